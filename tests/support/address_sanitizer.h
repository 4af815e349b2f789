#pragma once
// Whether this build runs under AddressSanitizer: its code runs several times slower, and it maps
// terabytes of shadow memory, so that no address-space limit can be set.

#if defined(__SANITIZE_ADDRESS__)  // gcc
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)  // clang
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
