// Graph value files on any bytes: what loads stays inside the series and
// value limits, and writing every value back with Print reads back the same
// series with the same values (as their "%f" text reads) for every name
// Print can write.
#include "fuzz_support.h"
#include "vendax/app/qmultigraph.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  std::string in = fuzz::WriteFile("graph.txt", data, size);
  auto graph = std::make_unique<QMultiGraph>(in.c_str(), QMultiGraph::NO_OUTPUT);
  if (!graph->Load("fuzz")) abort();
  int series = graph->GetSeriesCount();
  if (series < 0 || series > QMultiGraph::MAX_SERIES) abort();
  for (int s = 0; s < series; s++) {
    if (graph->GetCount(s) < 0 || graph->GetCount(s) > QMultiGraph::MAX_VALUES) abort();
    graph->GetMin(s);
    graph->GetMax(s);
  }

  // Print writes a name as it is: one that is empty, holds white space or
  // opens with a quote (which only a hand-made file has) can't come back.
  for (int s = 0; s < series; s++) {
    const char *name = graph->GetName(s);
    if (!name[0] || name[0] == '"') return 0;
    for (const char *c = name; *c; c++)
      if (strchr(" \t\r\n", *c)) return 0;
  }

  std::string out = fuzz::PrivateFile("printed.txt");
  {
    QMultiGraph writer(out.c_str());
    if (!writer.HasOutput()) abort();
    for (int s = 0; s < series; s++)
      for (int i = 0; i < graph->GetCount(s); i++)
        writer.Print(graph->GetName(s), graph->GetValue(s, i));
  }
  auto back = std::make_unique<QMultiGraph>(out.c_str(), QMultiGraph::NO_OUTPUT);
  if (!back->Load("printed")) abort();
  // Series without values are not written.
  int k = 0;
  for (int s = 0; s < series; s++) {
    if (graph->GetCount(s) == 0) continue;
    if (k >= back->GetSeriesCount() || strcmp(graph->GetName(s), back->GetName(k)) != 0 ||
        graph->GetCount(s) != back->GetCount(k))
      abort();
    for (int i = 0; i < graph->GetCount(s); i++)
      if (!fuzz::SameFloat(fuzz::AsStored(graph->GetValue(s, i)), back->GetValue(k, i))) abort();
    k++;
  }
  if (k != back->GetSeriesCount()) abort();
  return 0;
}
