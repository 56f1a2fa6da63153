#pragma once
// The table of the on-demand loader's test module, and a table type of
// another version for the same module.
#include <cstdint>

struct TestModuleTable {
  static constexpr std::uint32_t kVersion = 1;
  int (*answer)();
};

struct TestModuleTableOfAnotherVersion {
  static constexpr std::uint32_t kVersion = 2;
  int (*answer)();
};
