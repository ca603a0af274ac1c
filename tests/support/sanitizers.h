#pragma once
// Whether this build runs under AddressSanitizer: g++ and clang++ announce it differently.

#if defined(__SANITIZE_ADDRESS__)
#define OMBREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBREL_ASAN 1
#endif
#endif

namespace om::test {
#if defined(OMBREL_ASAN)
inline constexpr bool addressSanitized = true;
#else
inline constexpr bool addressSanitized = false;
#endif
} // namespace om::test
