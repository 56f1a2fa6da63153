#include "codec/jxl_signature.h"

#include <algorithm>

namespace zelvane {
namespace {

constexpr std::uint8_t kCodestream[] = {0xFF, 0x0A};
// The container's first box: 12 bytes of type "JXL " holding 0D 0A 87 0A.
constexpr std::uint8_t kContainer[] = {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

bool startsWith(std::span<const std::uint8_t> head, std::span<const std::uint8_t> signature) {
  return head.size() >= signature.size() && std::equal(signature.begin(), signature.end(), head.begin());
}

}  // namespace

bool looksLikeJxl(std::span<const std::uint8_t> head) {
  return startsWith(head, kCodestream) || startsWith(head, kContainer);
}

}  // namespace zelvane
