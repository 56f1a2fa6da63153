/*
 * Finds a module file in the given folders, opens it with dlopen and asks its entry point for the
 * table of the version the caller was built for. rawTable runs that load once under call_once, so
 * every later call returns the same table or the same failure text. Only a successful load sets
 * open_, with release order, which isOpen reads with acquire order.
 */
#include "platform/on_demand_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/program_file.h"

namespace zelvane {
namespace {

// The running program's folder, or nothing when /proc is not mounted.
std::string programFolder() {
  const std::string path = programFile();
  const std::size_t slash = path.rfind('/');
  // A program at "/zelvane" gives the folder "/", not an empty string.
  return slash == std::string::npos ? std::string{} : path.substr(0, slash == 0 ? 1 : slash);
}

bool isFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string joined(const std::vector<std::string>& folders) {
  std::string all;
  for (const std::string& folder : folders) all += (all.empty() ? "" : ", ") + folder;
  return all.empty() ? "no folder" : all;
}

}  // namespace

std::vector<std::string> programModuleFolders() {
  const std::string folder = programFolder();
  if (folder.empty()) return {};
  const std::size_t slash = folder.rfind('/');
  // For "/opt/app/bin" the folders are "/opt/app/lib/zelvane" then "/opt/app/bin"; a program in
  // "/" or "/bin" gives "/lib/zelvane" first.
  const std::string parent = slash == std::string::npos || slash == 0 ? "" : folder.substr(0, slash);
  return {parent + "/lib/zelvane", folder};
}

OnDemandModule::OnDemandModule(ModuleDescription description, std::vector<std::string> folders)
    : description_(std::move(description)), folders_(std::move(folders)) {}

Result<const void*> OnDemandModule::rawTable(std::uint32_t version) const {
  std::call_once(once_, [&] { load(version); });
  // failure_ holds the text that load wrote, so every caller gets the same reason.
  if (!table_) return Failure{FailureKind::UnsupportedLayout, failure_};
  return table_;
}

void OnDemandModule::load(std::uint32_t version) const {
  const std::string cannot =
      "this installation cannot " + description_.purpose + ": the module " + description_.fileName;
  std::string path;
  for (const std::string& folder : folders_) {
    // The first folder holding a regular file of that name wins; later folders are not looked at.
    if (isFile(folder + "/" + description_.fileName)) {
      path = folder + "/" + description_.fileName;
      break;
    }
  }
  if (path.empty()) {
    failure_ = cannot + " is missing (not in " + joined(folders_) + ")";
    return;
  }
  // Local: the module's symbols stay its own. Now: a library it lacks is
  // found here, not at the first call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    failure_ = cannot + " is missing a library it needs (" + (why ? why : "unknown reason") + ")";
    return;
  }
  using Entry = const void* (*)(std::uint32_t);
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, description_.entryPoint.c_str()));
  if (!entry) {
    failure_ = cannot + " at " + path + " is not a module of this program (it has no " + description_.entryPoint + ")";
    return;
  }
  // A null table means the module was built for another table version.
  table_ = entry(version);
  if (!table_) {
    failure_ = cannot + " at " + path + " is of another version of this program";
    return;
  }
  open_.store(true, std::memory_order_release);
}

}  // namespace zelvane
