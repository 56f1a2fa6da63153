// The HEIF module's one exported function: the table of the HEIF reader.
#include "codec/heif/heif_decoder.h"
#include "formats/heif_module_table.h"
#include "platform/module_entry.h"

namespace {

const zelvane::HeifModuleTable kTable{zelvane::decodeHeif};

}  // namespace

extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_heif_module(std::uint32_t version) {
  if (version != zelvane::HeifModuleTable::kVersion) return nullptr;
  zelvane::startHeifDecoding();  // once: the program calls the entry point once
  return &kTable;
}
