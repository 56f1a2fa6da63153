/*
 * Wraps one loadable module that supplies further picture formats, together with the signatures
 * that say which files it may take. recognises() first matches the head against those signatures
 * with no call into the module, and only then asks the module's table; decode(), patterns() and
 * names() go straight to that table. When the table cannot be had, decode() returns the table's
 * failure, while patterns() and names() return empty strings. The destructor calls the table's
 * close() only when the module is open.
 */
#include "codec/module_formats.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zelvane {

ModuleFormats::ModuleFormats(ModuleSpec spec, std::vector<FormatSignature> signatures,
                             std::vector<std::string> folders)
    : module_(std::move(spec), std::move(folders)), signatures_(std::move(signatures)) {}

ModuleFormats::~ModuleFormats() {
  if (!module_.isOpen()) return;
  if (const Result<const FormatsModuleTable*> table = module_.table<FormatsModuleTable>()) (*table)->close();
}

bool ModuleFormats::recognises(std::span<const std::uint8_t> head) const {
  const bool mayBeOurs = std::any_of(signatures_.begin(), signatures_.end(), [&](const FormatSignature& s) {
    return head.size() >= s.offset + s.magic.size() &&
           std::memcmp(head.data() + s.offset, s.magic.data(), s.magic.size()) == 0;
  });
  if (!mayBeOurs) return false;
  const Result<const FormatsModuleTable*> table = module_.table<FormatsModuleTable>();
  // When the table cannot be had, a signature match alone counts, so the file goes on to decode(),
  // which reports the module's failure.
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
