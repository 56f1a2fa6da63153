#pragma once
// How many columns the terminal on a descriptor has.

namespace zelvane {

// 0 when `fd` is no terminal or the terminal does not say.
int terminalColumns(int fd);

}  // namespace zelvane
