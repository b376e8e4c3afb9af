#include "vendax/core/elfsymbols.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Function {
  uint64_t start, size;
  uint32_t name; // into the module's names
};

struct Module {
  std::string path;
  bool relative; // a shared object or position-independent program
  std::vector<Function> functions;
  std::string names;
};

bool readAt(FILE *f, uint64_t at, void *buf, size_t n) {
  return fseek(f, long(at), SEEK_SET) == 0 && fread(buf, 1, n, f) == n;
}

// The functions of the file's full symbol table, else of its dynamic one.
void load(Module &m) {
  FILE *f = fopen(m.path.c_str(), "rb");
  if (!f) return;
  Elf64_Ehdr eh;
  if (!readAt(f, 0, &eh, sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      eh.e_shnum > 4096) {
    fclose(f);
    return;
  }
  m.relative = eh.e_type == ET_DYN;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!readAt(f, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
    fclose(f);
    return;
  }
  for (uint32_t want : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)}) {
    for (const Elf64_Shdr &s : sections) {
      if (s.sh_type != want || s.sh_link >= sections.size() || s.sh_entsize != sizeof(Elf64_Sym))
        continue;
      const Elf64_Shdr &strs = sections[s.sh_link];
      std::vector<Elf64_Sym> syms(s.sh_size / sizeof(Elf64_Sym));
      m.names.resize(strs.sh_size + 1);
      if (!readAt(f, s.sh_offset, syms.data(), syms.size() * sizeof(Elf64_Sym)) ||
          !readAt(f, strs.sh_offset, m.names.data(), strs.sh_size))
        continue;
      m.names.back() = 0;
      for (const Elf64_Sym &sym : syms)
        if (ELF64_ST_TYPE(sym.st_info) == STT_FUNC && sym.st_value && sym.st_name < strs.sh_size)
          m.functions.push_back({sym.st_value, sym.st_size, sym.st_name});
      if (!m.functions.empty()) break;
    }
    if (!m.functions.empty()) break;
  }
  fclose(f);
  std::sort(m.functions.begin(), m.functions.end(),
            [](const Function &a, const Function &b) { return a.start < b.start; });
}

std::mutex modulesLock;
std::vector<Module> modules;

Module &moduleOf(const char *path) {
  for (Module &m : modules)
    if (m.path == path) return m;
  modules.push_back({path, false, {}, {}});
  load(modules.back());
  return modules.back();
}

// Where the program's ELF header is mapped: its lowest loaded segment.
const void *programBase() {
  static const void *base = [] {
    uintptr_t found = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
          uintptr_t low = UINTPTR_MAX;
          for (int i = 0; i < info->dlpi_phnum; i++)
            if (info->dlpi_phdr[i].p_type == PT_LOAD)
              low = std::min<uintptr_t>(low, info->dlpi_phdr[i].p_vaddr & ~uintptr_t(0xFFF));
          *static_cast<uintptr_t *>(data) = info->dlpi_addr + (low == UINTPTR_MAX ? 0 : low);
          return 1; // the program comes first
        },
        &found);
    return reinterpret_cast<const void *>(found);
  }();
  return base;
}

} // namespace

bool QFindFunction(const void *addr, char *name, size_t size, size_t *offset) {
  Dl_info info;
  if (!dladdr(addr, &info) || !info.dli_fname) return false;
  // The program itself is named by how it was started, which may no longer
  // lead to it: read it through /proc.
  const char *path = info.dli_fbase == programBase() ? "/proc/self/exe" : info.dli_fname;
  std::lock_guard lock(modulesLock);
  Module &m = moduleOf(path);
  uint64_t key = uint64_t(uintptr_t(addr)) - (m.relative ? uint64_t(uintptr_t(info.dli_fbase)) : 0);
  auto it = std::upper_bound(m.functions.begin(), m.functions.end(), key,
                             [](uint64_t k, const Function &f) { return k < f.start; });
  if (it == m.functions.begin()) return false;
  --it;
  if (key >= it->start + std::max<uint64_t>(it->size, 1)) return false;
  snprintf(name, size, "%s", m.names.c_str() + it->name);
  if (offset) *offset = size_t(key - it->start);
  return true;
}
