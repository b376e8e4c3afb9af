#include "vendax/core/elfsymbols.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// One loaded module: where it lies and its function symbols, mapped from
// its file (none when the file has no table or can't be read).
struct Module {
  uintptr_t base; // the lowest address it is mapped at (what dladdr names it by)
  uintptr_t bias; // what its symbols' values are moved by
  const Elf64_Sym *symbols;
  size_t count;
  const char *names;
  size_t namesSize;
};

// Filled in order and never changed once counted: a reader needs no lock.
constexpr int MAX_MODULES = 512;
Module modules[MAX_MODULES];
std::atomic<int> moduleCount{0};
std::mutex loading;

bool ReadAt(int fd, uint64_t at, void *buf, size_t n) {
  return pread(fd, buf, n, off_t(at)) == ssize_t(n);
}

// The file's full symbol table, else its dynamic one, mapped into m.
void Map(const char *path, Module &m) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  Elf64_Ehdr eh;
  if (!ReadAt(fd, 0, &eh, sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      eh.e_shnum > 4096) {
    close(fd);
    return;
  }
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!ReadAt(fd, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
    close(fd);
    return;
  }
  for (uint32_t want : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)}) {
    for (const Elf64_Shdr &s : sections) {
      if (s.sh_type != want || s.sh_link >= sections.size() || s.sh_entsize != sizeof(Elf64_Sym) ||
          s.sh_size < sizeof(Elf64_Sym))
        continue;
      const Elf64_Shdr &strs = sections[s.sh_link];
      if (strs.sh_size == 0) continue;
      // One mapping over both; pages are read only as they are looked at.
      const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
      const uint64_t from = std::min(s.sh_offset, strs.sh_offset) & ~(page - 1);
      const uint64_t to = std::max(s.sh_offset + s.sh_size, strs.sh_offset + strs.sh_size);
      void *at = mmap(nullptr, size_t(to - from), PROT_READ, MAP_PRIVATE, fd, off_t(from));
      if (at == MAP_FAILED) continue;
      const char *bytes = static_cast<const char *>(at);
      m.symbols = reinterpret_cast<const Elf64_Sym *>(bytes + (s.sh_offset - from));
      m.count = size_t(s.sh_size / sizeof(Elf64_Sym));
      m.names = bytes + (strs.sh_offset - from);
      m.namesSize = size_t(strs.sh_size);
      close(fd);
      return;
    }
  }
  close(fd);
}

// The lowest address a module's loaded segments start at.
uintptr_t BaseOf(const dl_phdr_info *info) {
  uintptr_t low = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; i++)
    if (info->dlpi_phdr[i].p_type == PT_LOAD)
      low = std::min<uintptr_t>(low, info->dlpi_phdr[i].p_vaddr & ~uintptr_t(0xFFF));
  return info->dlpi_addr + (low == UINTPTR_MAX ? 0 : low);
}

const Module *Loaded(uintptr_t base) {
  const int n = moduleCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++)
    if (modules[i].base == base) return &modules[i];
  return nullptr;
}

// Under the loading lock: a module of each loaded object not yet known.
void LoadMissing() {
  bool first = true; // the program comes first
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *first) {
        const uintptr_t base = BaseOf(info);
        const bool program = *static_cast<bool *>(first);
        *static_cast<bool *>(first) = false;
        const int n = moduleCount.load(std::memory_order_relaxed);
        if (Loaded(base) || n == MAX_MODULES) return 0;
        Module &m = modules[n];
        m = {base, uintptr_t(info->dlpi_addr), nullptr, 0, nullptr, 0};
        // The program is named by how it was started, which may no longer
        // lead to it: read it through /proc.
        const char *path = program ? "/proc/self/exe" : info->dlpi_name;
        if (path && *path) Map(path, m);
        moduleCount.store(n + 1, std::memory_order_release);
        return 0;
      },
      &first);
}

bool Find(const Module &m, const void *addr, char *name, size_t size, size_t *offset) {
  const uint64_t key = uint64_t(uintptr_t(addr) - m.bias);
  const Elf64_Sym *best = nullptr;
  for (size_t i = 0; i < m.count; i++) {
    const Elf64_Sym &sym = m.symbols[i];
    if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || !sym.st_value || sym.st_name >= m.namesSize ||
        sym.st_value > key)
      continue;
    // The nearest start below; of several there, one that reaches the address.
    if (!best || sym.st_value > best->st_value ||
        (sym.st_value == best->st_value && key >= best->st_value + best->st_size &&
         key < sym.st_value + sym.st_size))
      best = &sym;
  }
  if (!best || key >= best->st_value + std::max<uint64_t>(best->st_size, 1)) return false;
  const char *text = m.names + best->st_name;
  const size_t room = m.namesSize - best->st_name; // the table may lack its last terminator
  size_t n = strnlen(text, room);
  if (size) {
    n = std::min(n, size - 1);
    memcpy(name, text, n);
    name[n] = 0;
  }
  if (offset) *offset = size_t(key - best->st_value);
  return true;
}

} // namespace

void QLoadFunctionTables() {
  std::lock_guard lock(loading);
  LoadMissing();
}

bool QFindFunction(const void *addr, char *name, size_t size, size_t *offset) {
  Dl_info info;
  if (!dladdr(addr, &info) || !info.dli_fname) return false;
  const uintptr_t base = uintptr_t(info.dli_fbase);
  if (!Loaded(base)) QLoadFunctionTables();
  return QFindLoadedFunction(addr, name, size, offset);
}

bool QFindLoadedFunction(const void *addr, char *name, size_t size, size_t *offset) {
  Dl_info info;
  if (!dladdr(addr, &info) || !info.dli_fname) return false;
  const Module *m = Loaded(uintptr_t(info.dli_fbase));
  return m && Find(*m, addr, name, size, offset);
}
