#pragma once
// Readers of other formats that live in a module of ours (codec/
// on_demand_module.h), opened only when a file's first bytes say it is one of
// theirs: a batch of BMP and JPEG files never loads the module's libraries.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/on_demand_module.h"
#include "formats/other_formats.h"

namespace zelvane {

// What a readers module gives: its readers, made when the module is opened,
// and the call that puts them away before the program ends (the owner of the
// ModuleFormats makes it by dropping that object).
struct FormatsModuleTable {
  static constexpr std::uint32_t kVersion = 1;
  const OtherFormats* formats;
  void (*close)();
};

// A format the module may read, by the first bytes of its files.
struct FormatSignature {
  std::size_t offset;
  std::string magic;
};

class ModuleFormats final : public OtherFormats {
 public:
  ModuleFormats(ModuleDescription description, std::vector<FormatSignature> signatures,
                std::vector<std::string> folders = programModuleFolders());
  // Puts the module's readers away when it was opened.
  ~ModuleFormats() override;
  ModuleFormats(const ModuleFormats&) = delete;
  ModuleFormats& operator=(const ModuleFormats&) = delete;

  // Without opening the module when no signature matches. When the module
  // cannot be opened, a matching file is taken, so that decode says why.
  bool recognises(std::span<const std::uint8_t> head) const override;
  Result<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const override;
  // These open the module; "" when it cannot be opened.
  std::string patterns() const override;
  std::string names() const override;

  // Opens the module now, on this thread, when one of the files begins as a
  // format of the module's, or as no format `takenElsewhere` says another
  // reader takes: the module's readers may need to be set up on the program's
  // main thread, and the message refusing a file that is no picture names the
  // module's formats.
  void openForAnyOf(const std::vector<std::string>& paths,
                    const std::function<bool(std::span<const std::uint8_t>)>& takenElsewhere) const;
  // Opens the module now, on this thread, whatever the files: for names not
  // known yet (a list read as the run goes).
  void openNow() const;

  bool isOpen() const { return module_.isOpen(); }

 private:
  bool matches(std::span<const std::uint8_t> head) const;

  OnDemandModule module_;
  std::vector<FormatSignature> signatures_;
};

}  // namespace zelvane
