#pragma once
// Two-level segregated fit pools: one contiguous region managed in constant time, with free
// neighbours merged at once. The control structure sits at the start of the region, so a
// pool needs no memory besides its region.
//
// Every block size is a multiple of 8 and at least 24 bytes; a used block costs 8 bytes of
// header (its size word, just before the data). The pool takes no lock: its owner
// serialises every call on one control, from whichever thread it likes. Only the queries of
// one used block (TlsfBlockSize, TlsfBlockIsFree) may run beside them, on the thread that
// holds that block.

#include <cstddef>
#include <cstdint>

namespace morix
{
struct TlsfControl;

constexpr size_t kTlsfControlSize = 6536;
// The first block's size word and the closing sentinel block.
constexpr size_t kTlsfPoolOverhead = 16;
constexpr size_t kTlsfMinimumBlockSize = 24;
constexpr size_t kTlsfMinimumRegionSize = kTlsfControlSize + kTlsfPoolOverhead + kTlsfMinimumBlockSize;
// The largest usable size of one pool; one block of it must still map to a list.
constexpr size_t kTlsfMaximumPoolBytes = (size_t(1) << 32) - 8;

// Lays a control structure and one free block over the region (8-byte aligned). Null, with
// a line on standard output, when the usable size is out of range.
TlsfControl* TlsfCreateWithPool(void* region, size_t bytes);
// Called before the owner frees or unmaps the region; nothing else to release.
void TlsfDestroy(TlsfControl* control);

void* TlsfMalloc(TlsfControl* control, size_t size);
// The alignment must be a power of two.
void* TlsfMemalign(TlsfControl* control, size_t alignment, size_t size);
// Null is ignored; a block that is already free is reported and left alone.
void TlsfFree(TlsfControl* control, void* data);
// Null data allocates, size 0 frees and yields null. On failure the old block stays valid.
void* TlsfAlignedRealloc(TlsfControl* control, void* data, size_t alignment, size_t size);

// A block's size word sits just before its data: the usable size with two flag bits.
constexpr size_t kTlsfSizeWordOffset = 8;
constexpr size_t kTlsfFreeBit = 1;
constexpr size_t kTlsfFlagBits = 3;

// Read atomically, as the pool writes it: the owner of a used block may ask its size on one
// thread while the pool's owner, on another, rewrites the word's flag for the block in front.
// Not instrumented by the address sanitizer: the word of a block freed and absorbed by its
// neighbour is poisoned, and asking whether it is free is how a second free is recognised.
#if defined(__clang__)
__attribute__((no_sanitize("address")))
#endif
inline size_t
TlsfSizeWord(const void* data)
{
    return __atomic_load_n(reinterpret_cast<const size_t*>(static_cast<const char*>(data) - kTlsfSizeWordOffset), __ATOMIC_RELAXED);
}

// The usable size of a block of any pool; 0 for null. Inline: the heaps ask on every call.
// Any thread that holds the block may ask, whoever serialises the pool's other calls.
inline size_t TlsfBlockSize(const void* data) { return data == nullptr ? 0 : TlsfSizeWord(data) & ~kTlsfFlagBits; }

// Whether a block of any pool is on a free list (false for null).
inline bool TlsfBlockIsFree(const void* data) { return data != nullptr && (TlsfSizeWord(data) & kTlsfFreeBit) != 0; }

// 0 when the bitmaps, the free lists and the chain of blocks agree, else minus the number
// of problems found.
int TlsfCheck(TlsfControl* control);

// Visits every block from the first up to (not including) the closing sentinel. Without a
// walker each block is printed to standard output.
using TlsfWalker = void (*)(void* data, size_t size, bool used, void* userData);
void TlsfWalkPool(TlsfControl* control, TlsfWalker walker, void* userData);
} // namespace morix
