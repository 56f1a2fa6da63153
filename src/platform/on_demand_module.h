#pragma once
// A shared module of ours, opened only when a file first needs it: a reader
// over a large library (libheif and its codecs, Qt's image readers) costs
// start-up time and memory that a process which never meets such a file
// should not pay.
//
// A module exports one C function, its entry point, which takes the version
// of the table the program was built for and gives that table of functions,
// or null when it has another:
//
//   // in the module (built as a CMake MODULE library, see zelvane_module):
//   extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_heif_module(std::uint32_t version) {
//     return version == HeifModuleTable::kVersion ? &kTable : nullptr;
//   }
//
//   // in the program (the object lives as long as the readers using it):
//   const OnDemandModule module({"zelvane_heif.so", "zelvane_heif_module", "read HEIF pictures"});
//   Result<const HeifModuleTable*> table = module.table<HeifModuleTable>();
//   if (!table) return table.failure();   // says what is missing and why
//   return (*table)->decode(bytes, budget);
//
// The table type names its version as `static constexpr std::uint32_t kVersion`.
// The module is opened once, by whichever thread asks first; every later call
// gives the same table or the same failure. It is never closed: the libraries
// it pulls in may keep threads and exit handlers.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/module_entry.h"

namespace zelvane {

struct ModuleDescription {
  std::string fileName;    // "zelvane_heif.so"
  std::string entryPoint;  // "zelvane_heif_module"
  std::string purpose;     // completes "cannot ...": "read HEIF pictures"
};

// Where the program's modules are: lib/zelvane beside the folder of the
// running program (an installed bin/zelvane), then the program's own folder
// (the build tree). Found from /proc/self/exe, so they follow the program.
std::vector<std::string> programModuleFolders();

class OnDemandModule {
 public:
  explicit OnDemandModule(ModuleDescription description, std::vector<std::string> folders = programModuleFolders());
  OnDemandModule(const OnDemandModule&) = delete;
  OnDemandModule& operator=(const OnDemandModule&) = delete;

  // The module's table, opening the module on the first call; or why not:
  // "cannot read HEIF pictures: the module zelvane_heif.so is missing (...)".
  template <typename Table>
  Result<const Table*> table() const {
    Result<const void*> raw = rawTable(Table::kVersion);
    if (!raw) return raw.failure();
    return static_cast<const Table*>(*raw);
  }

  // Whether the module has been opened (and so its libraries loaded).
  bool isOpen() const { return open_.load(std::memory_order_acquire); }

 private:
  Result<const void*> rawTable(std::uint32_t version) const;
  void load(std::uint32_t version) const;

  ModuleDescription description_;
  std::vector<std::string> folders_;
  mutable std::once_flag once_;
  // Written once inside call_once, read only after it: call_once orders them.
  mutable const void* table_ = nullptr;
  mutable std::string failure_;
  mutable std::atomic<bool> open_{false};
};

}  // namespace zelvane
