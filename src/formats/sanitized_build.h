#pragma once
// Whether this build runs under AddressSanitizer, which reserves terabytes of
// address space for its shadow memory at start: a limit on a process's
// address space (RLIMIT_AS, or RLIMIT_DATA, which counts the same private
// mappings) makes such a process fail at once, so a sanitized build bounds
// its decoder children's memory by their resident size instead.
namespace zelvane {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

}  // namespace zelvane
