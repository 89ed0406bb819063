#pragma once
// The engine's allocators hand out blocks of regions the sanitizer sees as one live
// allocation: they mark what they hold free as poisoned, so that a read or write of a freed
// block is reported as the C library's heap would report it. Without the sanitizer these do
// nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MORIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORIX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(MORIX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace morix
{
inline void PoisonFreeRegion(const void* begin, size_t size)
{
#if defined(MORIX_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(begin, size);
#else
    (void)begin;
    (void)size;
#endif
}

inline void UnpoisonUsedRegion(const void* begin, size_t size)
{
#if defined(MORIX_ADDRESS_SANITIZER)
    ASAN_UNPOISON_MEMORY_REGION(begin, size);
#else
    (void)begin;
    (void)size;
#endif
}
} // namespace morix
