#include "core/shown_name.h"

#include <cstdint>
#include <optional>

namespace zelvane {
namespace {

// The length of the UTF-8 character at the start of `text` when it is a
// printable one: nothing for a control character (C0, DEL, C1), a byte that
// starts no character, an overlong or cut short sequence, or a surrogate.
std::optional<std::size_t> printableCharacter(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  if (first < 0x20 || first == 0x7F) return std::nullopt;
  if (first < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) length = 2, code = first & 0x1Fu;
  else if (first >= 0xE0 && first <= 0xEF) length = 3, code = first & 0x0Fu;
  else if (first >= 0xF0 && first <= 0xF4) length = 4, code = first & 0x07u;
  else return std::nullopt;
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return std::nullopt;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  if (code >= 0x80 && code <= 0x9F) return std::nullopt;  // C1 controls: CSI is 0x9B
  return length;
}

bool needsQuotes(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::optional<std::size_t> length = printableCharacter(name.substr(i));
    if (!length) return true;
    i += *length;
  }
  return false;
}

// The escapes bash's $'...' reads back as the same byte.
const char* namedEscape(char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '\033': return "\\e";
    case '\\': return "\\\\";
    case '\'': return "\\'";
    default: return nullptr;
  }
}

void appendOctal(std::string& out, std::uint8_t byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string shownName(std::string_view name) {
  if (!needsQuotes(name)) return std::string(name);
  std::string shown = "$'";
  for (std::size_t i = 0; i < name.size();) {
    if (const char* escape = namedEscape(name[i])) {
      shown += escape;
      ++i;
    } else if (const std::optional<std::size_t> length = printableCharacter(name.substr(i))) {
      shown += name.substr(i, *length);
      i += *length;
    } else {
      appendOctal(shown, static_cast<std::uint8_t>(name[i]));
      ++i;
    }
  }
  return shown + "'";
}

}  // namespace zelvane
