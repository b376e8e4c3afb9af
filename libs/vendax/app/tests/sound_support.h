// Sound test helpers: RIFF WAVE files built in memory, generated tones, and
// the loopback output measured by channel.
#pragma once

#include "platform/sound/aldevice.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace stest {

// Settings text in the info format from "a.b.c=value" lines: the dotted
// paths become nested trees.
inline std::string InfoText(const std::string &lines) {
  struct Node {
    std::map<std::string, Node> children;
    std::vector<std::pair<std::string, std::string>> keys;
  } root;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string path = line.substr(0, eq), value = line.substr(eq + 1);
    Node *n = &root;
    size_t dot;
    while ((dot = path.find('.')) != std::string::npos) {
      n = &n->children[path.substr(0, dot)];
      path = path.substr(dot + 1);
    }
    n->keys.emplace_back(path, value);
  }
  std::string out;
  auto write = [&out](auto &self, const Node &n) -> void {
    for (auto &k : n.keys) out += k.first + "=" + k.second + "\n";
    for (auto &c : n.children) {
      out += c.first + "\n{\n";
      self(self, c.second);
      out += "}\n";
    }
  };
  write(write, root);
  return out;
}

inline std::string LE16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
inline std::string LE32(uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }

// One chunk: id, size, body, pad byte when the size is odd.
inline std::string Chunk(const std::string &id, const std::string &body) {
  std::string c = id + LE32(uint32_t(body.size())) + body;
  if (body.size() & 1) c += '\0';
  return c;
}

inline std::string FmtBody(int tag, int channels, int rate, int bits) {
  int align = channels * bits / 8;
  return LE16(unsigned(tag)) + LE16(unsigned(channels)) + LE32(uint32_t(rate)) +
         LE32(uint32_t(rate * align)) + LE16(unsigned(align)) + LE16(unsigned(bits));
}

inline std::string Riff(const std::string &chunks) {
  return "RIFF" + LE32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

inline std::string Wav(int channels, int bits, int rate, const std::string &pcm) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", pcm));
}

// A sine of amplitude 0.5 as 16-bit mono samples.
inline std::vector<int16_t> Tone(double hz, int rate, int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; i++)
    s[size_t(i)] = int16_t(std::lround(16383.0 * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

inline std::string Bytes(const std::vector<int16_t> &s) {
  return std::string(reinterpret_cast<const char *>(s.data()), s.size() * 2);
}

// Root mean square of each output channel over a stretch of loopback output.
struct Level {
  double left = 0, right = 0;
  double both() const { return std::sqrt((left * left + right * right) / 2); }
};

inline Level Render(int frames) {
  int ch = psnd::LoopbackChannels();
  std::vector<float> out(size_t(frames) * size_t(ch > 0 ? ch : 1));
  Level l;
  if (ch < 2 || !psnd::RenderLoopback(out.data(), frames)) return l;
  for (int i = 0; i < frames; i++) {
    l.left += double(out[size_t(i * ch)]) * out[size_t(i * ch)];
    l.right += double(out[size_t(i * ch + 1)]) * out[size_t(i * ch + 1)];
  }
  l.left = std::sqrt(l.left / frames);
  l.right = std::sqrt(l.right / frames);
  return l;
}

} // namespace stest
