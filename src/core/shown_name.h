#pragma once
// A file's name as it may be printed on a terminal or shown in a message:
// a name may hold any byte but '/' and NUL, and a new line or an escape
// sequence in it must not forge a line or drive the terminal.
#include <string>
#include <string_view>

namespace zelvane {

// The name as it is when it holds only printable UTF-8; otherwise quoted as
// `ls` and bash quote it, $'...', with control characters as \n, \t, \e ...
// and bytes that are no UTF-8 (and C1 controls) as octal \ooo: "new\nline"
// shows as $'new\nline'.
std::string shownName(std::string_view name);

}  // namespace zelvane
