#pragma once
// The C library's heap as a test sees it, where the scripting runtime and the system libraries
// keep their own records: the bytes in use and the bytes the heap holds. Under
// AddressSanitizer the sanitizer's allocator stands in for the C library's.

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MORIX_TEST_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORIX_TEST_ASAN_HEAP 1
#endif
#endif
#if defined(MORIX_TEST_ASAN_HEAP)
#include <sanitizer/allocator_interface.h>
#endif

namespace morix::test
{
struct CHeapFigures
{
    size_t used;
    size_t reserved;
};

inline CHeapFigures ReadCHeapFigures()
{
#if defined(MORIX_TEST_ASAN_HEAP)
    return {__sanitizer_get_current_allocated_bytes(), __sanitizer_get_heap_size()};
#else
    const struct mallinfo2 heap = mallinfo2();
    return {heap.uordblks + heap.hblkhd, heap.arena + heap.hblkhd};
#endif
}
} // namespace morix::test
