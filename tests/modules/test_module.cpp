// A module for the on-demand loader's tests: its table for version 1, and
// nothing for another version. It needs a library of its own
// (test_module_dependency.cpp), which one build of it finds and another lacks.
#include <cstdint>

#include "platform/module_entry.h"
#include "test_module_table.h"

int testModuleDependencyAnswer();

namespace {

int answer() { return testModuleDependencyAnswer(); }

const TestModuleTable kTable{answer};

}  // namespace

extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_test_module(std::uint32_t version) {
  return version == TestModuleTable::kVersion ? &kTable : nullptr;
}
