#pragma once
// Marks a module's entry point as the one symbol it exports (see
// platform/on_demand_module.h); a module includes only this.
#define ZELVANE_MODULE_ENTRY __attribute__((visibility("default")))
