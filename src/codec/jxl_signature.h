#pragma once
// JPEG XL files, known by their first bytes: a bare codestream or the
// ISOBMFF container that carries one with its metadata boxes.
#include <cstdint>
#include <span>

namespace zelvane {

bool looksLikeJxl(std::span<const std::uint8_t> head);

}  // namespace zelvane
