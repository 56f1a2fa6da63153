/*
 * Gates a module's picture readers behind byte signatures: matches compares each signature's
 * magic, at its offset, with a file's first bytes. Only a match, or an explicit openForAnyOf or
 * openNow, makes module_ open the module through its table. Once it is open, each reading call is
 * forwarded to the formats object of the module's table. The destructor calls the table's close
 * only when the module was opened.
 */
#include "formats/module_formats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zelvane {

ModuleFormats::ModuleFormats(ModuleDescription description, std::vector<FormatSignature> signatures,
                             std::vector<std::string> folders)
    : module_(std::move(description), std::move(folders)), signatures_(std::move(signatures)) {}

ModuleFormats::~ModuleFormats() {
  // A module that was never opened is left alone, since asking for its table here would open it
  // only to close it.
  if (!module_.isOpen()) return;
  if (const Result<const FormatsModuleTable*> table = module_.table<FormatsModuleTable>()) (*table)->close();
}

bool ModuleFormats::matches(std::span<const std::uint8_t> head) const {
  return std::any_of(signatures_.begin(), signatures_.end(), [&](const FormatSignature& s) {
    // The length check comes first, so a short head is never read past its end; a signature with
    // offset 4 and magic "ftyp" needs at least 8 bytes.
    return head.size() >= s.offset + s.magic.size() &&
           std::memcmp(head.data() + s.offset, s.magic.data(), s.magic.size()) == 0;
  });
}

void ModuleFormats::openForAnyOf(const std::vector<std::string>& paths,
                                 const std::function<bool(std::span<const std::uint8_t>)>& takenElsewhere) const {
  for (const std::string& path : paths) {
    // Non-blocking so that a FIFO under the name cannot hang the look.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A path that cannot be opened is passed over, and a later path may still decide.
    if (fd < 0) continue;
    std::uint8_t head[kFormatSniffBytes];
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got < 0) continue;  // a folder, or a FIFO with nothing to read yet
    const std::span<const std::uint8_t> start(head, static_cast<std::size_t>(got));
    // The first file that decides ends the look. The table's result is dropped because only the
    // opening matters here.
    if (matches(start) || !takenElsewhere(start)) {
      (void)module_.table<FormatsModuleTable>();
      return;
    }
  }
}

void ModuleFormats::openNow() const { (void)module_.table<FormatsModuleTable>(); }

bool ModuleFormats::recognises(std::span<const std::uint8_t> head) const {
  if (!matches(head)) return false;
  const Result<const FormatsModuleTable*> table = module_.table<FormatsModuleTable>();
  // Once the module is open, its readers' own recognises has the last word on a file whose
  // signature matched.
  return !table || (*table)->formats->recognises(head);
}

Result<Picture> ModuleFormats::decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const {
  const Result<const FormatsModuleTable*> table = module_.table<FormatsModuleTable>();
  if (!table) return table.failure();
  return (*table)->formats->decode(bytes, budget);
}

std::string ModuleFormats::patterns() const {
  const Result<const FormatsModuleTable*> table = module_.table<FormatsModuleTable>();
  return table ? (*table)->formats->patterns() : std::string();
}

std::string ModuleFormats::names() const {
  const Result<const FormatsModuleTable*> table = module_.table<FormatsModuleTable>();
  return table ? (*table)->formats->names() : std::string();
}

}  // namespace zelvane
