#include "Foundation/Memory/Tlsf.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/AddressSanitizerPoison.h"

// Under the address sanitizer the data of every free block is poisoned (see the poisoning
// below); the pool's own code reads and writes headers inside free blocks, so it is not
// instrumented.
#if defined(MORIX_ADDRESS_SANITIZER) && defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("address"))), apply_to = function)
#define MORIX_TLSF_UNINSTRUMENTED 1
#endif

#if defined(MORIX_ADDRESS_SANITIZER)
// The leak checker passes over poisoned memory: a pointer left in a freed pool block keeps what
// it names reachable, as it did before free blocks were poisoned. (Without this the UI canvas's
// Vulkan picture test reports 18 image views of textures still registered when its device goes.)
// Nor does it follow __tls_get_addr: under load it recorded a garbage range for a dynamic TLS
// block of the GL driver and its tracer faulted reading it at exit. The scan stays whole without
// it: dynamic TLS blocks are heap blocks that the thread's vector, reached from its static TLS,
// points to.
extern "C" const char* __lsan_default_options() { return "use_poisoned=1:intercept_tls_get_addr=0"; }
#endif

namespace morix
{
namespace
{
constexpr size_t kAlignSize = 8;
constexpr int kSecondLevelLog2 = 5;
constexpr int kSecondLevelCount = 1 << kSecondLevelLog2;
constexpr int kFirstLevelShift = kSecondLevelLog2 + 3;
constexpr int kFirstLevelCount = 25;
constexpr size_t kSmallBlockSize = 256;
constexpr size_t kBlockHeaderOverhead = 8;
// The data starts after the previous-physical word and the size word.
constexpr size_t kBlockStartOffset = 16;
constexpr size_t kLargestBlockSize = size_t(1) << 32;

constexpr size_t kFreeBit = 1;
constexpr size_t kPreviousFreeBit = 2;
constexpr size_t kFlagBits = kFreeBit | kPreviousFreeBit;
} // namespace

struct TlsfBlockHeader
{
    TlsfBlockHeader* previousPhysical;
    size_t size;
    TlsfBlockHeader* nextFree;
    TlsfBlockHeader* previousFree;
};

struct TlsfControl
{
    TlsfBlockHeader nullBlock;
    uint32_t firstLevelBitmap;
    uint32_t secondLevelBitmaps[kFirstLevelCount];
    TlsfBlockHeader* blocks[kFirstLevelCount][kSecondLevelCount];
};

static_assert(sizeof(TlsfBlockHeader) == 32, "a free block needs 32 bytes of header");
static_assert(offsetof(TlsfBlockHeader, size) + sizeof(size_t) == kBlockStartOffset && kTlsfSizeWordOffset == sizeof(size_t),
              "the size word sits just before the data");
static_assert(kTlsfFreeBit == kFreeBit && kTlsfFlagBits == kFlagBits, "the flag bits of the size word");
static_assert(sizeof(TlsfControl) == kTlsfControlSize, "the control structure has a fixed size");
static_assert(sizeof(TlsfBlockHeader) - sizeof(TlsfBlockHeader*) == kTlsfMinimumBlockSize, "smallest block");

namespace
{
int HighestSetBit(uint64_t word) { return word == 0 ? -1 : 63 - __builtin_clzll(word); }
int LowestBit(uint32_t word) { return word == 0 ? -1 : __builtin_ctz(word); }

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
bool IsPowerOfTwoSize(size_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A used block's size word may be read on another thread (TlsfBlockSize) while the pool's
// owner rewrites its previous-free bit for the neighbour in front. Every access to the word is
// therefore atomic; relaxed is enough, since the size bits of a used block never change and
// the reader learns nothing else from the word. On this machine these are plain moves.
size_t SizeWord(const TlsfBlockHeader* block) { return __atomic_load_n(&block->size, __ATOMIC_RELAXED); }
void SetSizeWord(TlsfBlockHeader* block, size_t word) { __atomic_store_n(&block->size, word, __ATOMIC_RELAXED); }

size_t BlockSize(const TlsfBlockHeader* block) { return SizeWord(block) & ~kFlagBits; }
void SetBlockSize(TlsfBlockHeader* block, size_t size) { SetSizeWord(block, size | (SizeWord(block) & kFlagBits)); }
bool IsLast(const TlsfBlockHeader* block) { return BlockSize(block) == 0; }
bool IsFree(const TlsfBlockHeader* block) { return (SizeWord(block) & kFreeBit) != 0; }
void SetFree(TlsfBlockHeader* block) { SetSizeWord(block, SizeWord(block) | kFreeBit); }
void SetUsed(TlsfBlockHeader* block) { SetSizeWord(block, SizeWord(block) & ~kFreeBit); }
bool IsPreviousFree(const TlsfBlockHeader* block) { return (SizeWord(block) & kPreviousFreeBit) != 0; }
void SetPreviousFree(TlsfBlockHeader* block) { SetSizeWord(block, SizeWord(block) | kPreviousFreeBit); }
void SetPreviousUsed(TlsfBlockHeader* block) { SetSizeWord(block, SizeWord(block) & ~kPreviousFreeBit); }

TlsfBlockHeader* BlockFromData(const void* data)
{
    return reinterpret_cast<TlsfBlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - kBlockStartOffset);
}
void* DataFromBlock(const TlsfBlockHeader* block) { return const_cast<char*>(reinterpret_cast<const char*>(block)) + kBlockStartOffset; }
TlsfBlockHeader* OffsetToBlock(const void* address, ptrdiff_t offset)
{
    return reinterpret_cast<TlsfBlockHeader*>(const_cast<char*>(static_cast<const char*>(address)) + offset);
}

// The next block's header starts at this block's size word plus its size.
TlsfBlockHeader* NextBlock(const TlsfBlockHeader* block)
{
    return OffsetToBlock(DataFromBlock(block), static_cast<ptrdiff_t>(BlockSize(block) - kBlockHeaderOverhead));
}

TlsfBlockHeader* LinkNext(TlsfBlockHeader* block)
{
    TlsfBlockHeader* next = NextBlock(block);
    next->previousPhysical = block;
    return next;
}

void MarkAsFree(TlsfBlockHeader* block)
{
    TlsfBlockHeader* next = LinkNext(block);
    SetPreviousFree(next);
    SetFree(block);
}

void MarkAsUsed(TlsfBlockHeader* block)
{
    SetPreviousUsed(NextBlock(block));
    SetUsed(block);
}

TlsfBlockHeader* FirstBlock(TlsfControl* control)
{
    return OffsetToBlock(reinterpret_cast<char*>(control) + kTlsfControlSize, -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
}

void MappingInsert(size_t size, int* firstLevel, int* secondLevel)
{
    if (size < kSmallBlockSize)
    {
        *firstLevel = 0;
        *secondLevel = static_cast<int>(size / kAlignSize);
        return;
    }
    const int highest = HighestSetBit(size);
    *secondLevel = static_cast<int>(size >> (highest - kSecondLevelLog2)) ^ kSecondLevelCount;
    *firstLevel = highest - (kFirstLevelShift - 1);
}

// Rounds up to the next list boundary so that any block of the list found is big enough.
void MappingSearch(size_t size, int* firstLevel, int* secondLevel)
{
    if (size >= 32)
        size += (size_t(1) << (HighestSetBit(size) - kSecondLevelLog2)) - 1;
    MappingInsert(size, firstLevel, secondLevel);
}

TlsfBlockHeader* SearchSuitableBlock(TlsfControl* control, int* firstLevel, int* secondLevel)
{
    int first = *firstLevel;
    uint32_t secondMap = control->secondLevelBitmaps[first] & (~0u << *secondLevel);
    if (secondMap == 0)
    {
        const uint32_t firstMap = first + 1 < 32 ? control->firstLevelBitmap & (~0u << (first + 1)) : 0;
        if (firstMap == 0)
            return nullptr;
        first = LowestBit(firstMap);
        secondMap = control->secondLevelBitmaps[first];
    }
    *firstLevel = first;
    *secondLevel = LowestBit(secondMap);
    return control->blocks[first][*secondLevel];
}

void RemoveFreeBlock(TlsfControl* control, TlsfBlockHeader* block, int firstLevel, int secondLevel)
{
    TlsfBlockHeader* previous = block->previousFree;
    TlsfBlockHeader* next = block->nextFree;
    next->previousFree = previous;
    previous->nextFree = next;
    if (control->blocks[firstLevel][secondLevel] == block)
    {
        control->blocks[firstLevel][secondLevel] = next;
        if (next == &control->nullBlock)
        {
            control->secondLevelBitmaps[firstLevel] &= ~(1u << secondLevel);
            if (control->secondLevelBitmaps[firstLevel] == 0)
                control->firstLevelBitmap &= ~(1u << firstLevel);
        }
    }
}

void InsertFreeBlock(TlsfControl* control, TlsfBlockHeader* block, int firstLevel, int secondLevel)
{
    TlsfBlockHeader* current = control->blocks[firstLevel][secondLevel];
    block->nextFree = current;
    block->previousFree = &control->nullBlock;
    current->previousFree = block;
    control->blocks[firstLevel][secondLevel] = block;
    control->firstLevelBitmap |= 1u << firstLevel;
    control->secondLevelBitmaps[firstLevel] |= 1u << secondLevel;
}

// Inlined by force: the free path calls it twice and must not pay for a call.
[[gnu::always_inline]] inline void BlockRemove(TlsfControl* control, TlsfBlockHeader* block)
{
    int firstLevel, secondLevel;
    MappingInsert(BlockSize(block), &firstLevel, &secondLevel);
    RemoveFreeBlock(control, block, firstLevel, secondLevel);
}

void BlockInsert(TlsfControl* control, TlsfBlockHeader* block)
{
    int firstLevel, secondLevel;
    MappingInsert(BlockSize(block), &firstLevel, &secondLevel);
    InsertFreeBlock(control, block, firstLevel, secondLevel);
}

bool CanSplit(const TlsfBlockHeader* block, size_t size) { return BlockSize(block) >= sizeof(TlsfBlockHeader) + size; }

// Cuts the block at size; the remainder becomes a free block whose successor learns of it.
TlsfBlockHeader* SplitBlock(TlsfBlockHeader* block, size_t size)
{
    TlsfBlockHeader* remaining = OffsetToBlock(DataFromBlock(block), static_cast<ptrdiff_t>(size - kBlockHeaderOverhead));
    const size_t remainingSize = BlockSize(block) - (size + kBlockHeaderOverhead);
    SetSizeWord(remaining, remainingSize);
    SetBlockSize(block, size);
    MarkAsFree(remaining);
    return remaining;
}

TlsfBlockHeader* Absorb(TlsfBlockHeader* previous, TlsfBlockHeader* block)
{
    SetSizeWord(previous, SizeWord(previous) + BlockSize(block) + kBlockHeaderOverhead);
    LinkNext(previous);
    return previous;
}

TlsfBlockHeader* MergeNext(TlsfControl* control, TlsfBlockHeader* block)
{
    TlsfBlockHeader* next = NextBlock(block);
    if (IsFree(next))
    {
        BlockRemove(control, next);
        block = Absorb(block, next);
    }
    return block;
}

void TrimUsed(TlsfControl* control, TlsfBlockHeader* block, size_t size)
{
    if (CanSplit(block, size))
    {
        TlsfBlockHeader* remaining = SplitBlock(block, size);
        SetPreviousUsed(remaining);
        remaining = MergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

TlsfBlockHeader* LocateFree(TlsfControl* control, size_t size)
{
    int firstLevel, secondLevel;
    MappingSearch(size, &firstLevel, &secondLevel);
    if (firstLevel >= kFirstLevelCount)
        return nullptr;
    TlsfBlockHeader* block = SearchSuitableBlock(control, &firstLevel, &secondLevel);
    if (block == nullptr || block == &control->nullBlock)
        return nullptr;
    RemoveFreeBlock(control, block, firstLevel, secondLevel);
    return block;
}

// Hands out a free block already taken off its list: a gap in front (0, or at least the
// smallest block) goes back as a free block of its own, and a tail of a whole free block or
// more beyond the request is split off. The headers are written once each, in one pass.
void* UseFreeBlock(TlsfControl* control, TlsfBlockHeader* block, size_t gap, size_t size)
{
    TlsfBlockHeader* following = NextBlock(block);
    TlsfBlockHeader* used = block;
    size_t usedSize = BlockSize(block);
    size_t previousFlag = SizeWord(block) & kPreviousFreeBit;
    if (gap != 0)
    {
        used = OffsetToBlock(DataFromBlock(block), static_cast<ptrdiff_t>(gap - kBlockStartOffset));
        usedSize -= gap;
        SetBlockSize(block, gap - kBlockHeaderOverhead);
        used->previousPhysical = block;
        previousFlag = kPreviousFreeBit;
        BlockInsert(control, block);
    }
    if (usedSize >= sizeof(TlsfBlockHeader) + size)
    {
        // The block after the tail already knows its predecessor is free.
        TlsfBlockHeader* tail = OffsetToBlock(DataFromBlock(used), static_cast<ptrdiff_t>(size - kBlockHeaderOverhead));
        tail->previousPhysical = used;
        SetSizeWord(tail, (usedSize - size - kBlockHeaderOverhead) | kFreeBit);
        following->previousPhysical = tail;
        SetSizeWord(used, size | previousFlag);
        BlockInsert(control, tail);
    }
    else
    {
        following->previousPhysical = used;
        SetPreviousUsed(following);
        SetSizeWord(used, usedSize | previousFlag);
    }
    return DataFromBlock(used);
}

// 0 for a size that no block can hold.
size_t AdjustRequestSize(size_t size, size_t alignment)
{
    if (size == 0 || size >= kLargestBlockSize)
        return 0;
    const size_t aligned = AlignUp(size, alignment);
    if (aligned >= kLargestBlockSize)
        return 0;
    return aligned < kTlsfMinimumBlockSize ? kTlsfMinimumBlockSize : aligned;
}

// A used block's data and its size word are open to its user; a free block's data is
// poisoned whole, list links and neighbour words included, which only the pool touches.
void* OpenBlock(void* data)
{
    if (data != nullptr)
        UnpoisonUsedRegion(static_cast<char*>(data) - kBlockHeaderOverhead, BlockSize(BlockFromData(data)) + kBlockHeaderOverhead);
    return data;
}

void PrintBlock(void* data, size_t size, bool used, void* userData)
{
    (void)userData;
    std::printf("\t%p %s size: %x (%p)\n", data, used ? "used" : "free", static_cast<unsigned int>(size),
                static_cast<void*>(BlockFromData(data)));
}
} // namespace

TlsfControl* TlsfCreateWithPool(void* region, size_t bytes)
{
    if (region == nullptr || (reinterpret_cast<uintptr_t>(region) & (kAlignSize - 1)) != 0)
    {
        MORIX_LOG_ERROR("A pool region must be 8-byte aligned (%p).", region);
        return nullptr;
    }
    const size_t overhead = kTlsfControlSize + kTlsfPoolOverhead;
    const size_t poolBytes = bytes > overhead ? (bytes - overhead) & ~(kAlignSize - 1) : 0;
    if (poolBytes < kTlsfMinimumBlockSize)
    {
        std::printf("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(kTlsfMinimumRegionSize));
        return nullptr;
    }
    if (poolBytes > kTlsfMaximumPoolBytes)
    {
        std::printf("tlsf_create: Pool size must be at most %llu bytes.\n",
                    static_cast<unsigned long long>(kTlsfMaximumPoolBytes + overhead));
        return nullptr;
    }

    TlsfControl* control = static_cast<TlsfControl*>(region);
    control->nullBlock.previousPhysical = nullptr;
    SetSizeWord(&control->nullBlock, 0);
    control->nullBlock.nextFree = &control->nullBlock;
    control->nullBlock.previousFree = &control->nullBlock;
    control->firstLevelBitmap = 0;
    for (int first = 0; first < kFirstLevelCount; ++first)
    {
        control->secondLevelBitmaps[first] = 0;
        for (int second = 0; second < kSecondLevelCount; ++second)
            control->blocks[first][second] = &control->nullBlock;
    }

    // The first block's previous-physical word overlaps the control's tail; it is never
    // read because the first block never has a free predecessor.
    TlsfBlockHeader* block = FirstBlock(control);
    SetSizeWord(block, poolBytes | kFreeBit);
    BlockInsert(control, block);
    PoisonFreeRegion(DataFromBlock(block), poolBytes);
    TlsfBlockHeader* sentinel = LinkNext(block);
    SetSizeWord(sentinel, kPreviousFreeBit);
    // The null block never has a physical neighbour; its word keeps the pool's end for
    // the check, which must not wander out of the region however damaged the pool is.
    control->nullBlock.previousPhysical = sentinel;
    return control;
}

// The region goes back to its owner open: memory mapped there anew must not inherit the
// poisoned free blocks.
void TlsfDestroy(TlsfControl* control)
{
    const char* end = reinterpret_cast<const char*>(control->nullBlock.previousPhysical) + kBlockStartOffset;
    UnpoisonUsedRegion(control, static_cast<size_t>(end - reinterpret_cast<const char*>(control)));
}

void* TlsfMalloc(TlsfControl* control, size_t size)
{
    const size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0)
        return nullptr;
    TlsfBlockHeader* block = LocateFree(control, adjusted);
    return block != nullptr ? OpenBlock(UseFreeBlock(control, block, 0, adjusted)) : nullptr;
}

void* TlsfMemalign(TlsfControl* control, size_t alignment, size_t size)
{
    if (!IsPowerOfTwoSize(alignment))
        return nullptr;
    if (alignment <= kAlignSize)
        return TlsfMalloc(control, size);
    const size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0 || alignment >= kLargestBlockSize)
        return nullptr;

    // Room for the worst gap in front: the alignment plus the smallest free block.
    const size_t gapMinimum = sizeof(TlsfBlockHeader);
    const size_t sizeWithGap = AdjustRequestSize(adjusted + alignment + gapMinimum, alignment);
    if (sizeWithGap == 0)
        return nullptr;
    TlsfBlockHeader* block = LocateFree(control, sizeWithGap);
    if (block == nullptr)
        return nullptr;

    const uintptr_t data = reinterpret_cast<uintptr_t>(DataFromBlock(block));
    uintptr_t aligned = AlignUp(data, alignment);
    size_t gap = aligned - data;
    if (gap != 0 && gap < gapMinimum)
    {
        const size_t remainder = gapMinimum - gap;
        const size_t offset = remainder > alignment ? remainder : alignment;
        aligned = AlignUp(aligned + offset, alignment);
        gap = aligned - data;
    }
    if (gap != 0 && !CanSplit(block, gap))
    {
        BlockInsert(control, block);
        return nullptr;
    }
    return OpenBlock(UseFreeBlock(control, block, gap, adjusted));
}

void TlsfFree(TlsfControl* control, void* data)
{
    if (data == nullptr)
        return;
    TlsfBlockHeader* block = BlockFromData(data);
    if (IsFree(block))
    {
        MORIX_LOG_ERROR("A pool block was freed twice (%p).", data);
        return;
    }
    PoisonFreeRegion(data, BlockSize(block));
    // The block's own word keeps the free bit even when a free predecessor absorbs it, so
    // a second free of the same address is still recognised.
    SetFree(block);
    // Both free neighbours are merged in; the headers are rewritten once at the end.
    size_t size = BlockSize(block);
    TlsfBlockHeader* next = NextBlock(block);
    if (IsPreviousFree(block))
    {
        TlsfBlockHeader* previous = block->previousPhysical;
        BlockRemove(control, previous);
        size += BlockSize(previous) + kBlockHeaderOverhead;
        block = previous;
    }
    if (IsFree(next))
    {
        BlockRemove(control, next);
        size += BlockSize(next) + kBlockHeaderOverhead;
        next = NextBlock(next);
    }
    SetSizeWord(block, size | kFreeBit | (SizeWord(block) & kPreviousFreeBit));
    next->previousPhysical = block;
    SetPreviousFree(next);
    BlockInsert(control, block);
}

void* TlsfAlignedRealloc(TlsfControl* control, void* data, size_t alignment, size_t size)
{
    if (data == nullptr)
        return TlsfMemalign(control, alignment, size);
    if (size == 0)
    {
        TlsfFree(control, data);
        return nullptr;
    }
    const size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0 || !IsPowerOfTwoSize(alignment))
        return nullptr;

    TlsfBlockHeader* block = BlockFromData(data);
    TlsfBlockHeader* next = NextBlock(block);
    const size_t currentSize = BlockSize(block);
    const size_t combinedSize = currentSize + BlockSize(next) + kBlockHeaderOverhead;
    const bool isAligned = (reinterpret_cast<uintptr_t>(data) & (alignment - 1)) == 0;

    if (!isAligned || (adjusted > currentSize && (!IsFree(next) || adjusted > combinedSize)))
    {
        void* moved = TlsfMemalign(control, alignment, size);
        if (moved != nullptr)
        {
            std::memcpy(moved, data, currentSize < size ? currentSize : size);
            TlsfFree(control, data);
        }
        return moved;
    }
    if (adjusted > currentSize)
    {
        MergeNext(control, block);
        MarkAsUsed(block);
    }
    TrimUsed(control, block, adjusted);
    // A tail cut off is free from now on; a grown block opens what it took from its neighbour.
    if (BlockSize(block) < currentSize)
        PoisonFreeRegion(static_cast<char*>(data) + BlockSize(block), currentSize - BlockSize(block));
    return OpenBlock(data);
}

int TlsfCheck(TlsfControl* control)
{
    int problems = 0;
    size_t listedFreeBlocks = 0;
    const TlsfBlockHeader* poolBegin = FirstBlock(control);
    const TlsfBlockHeader* poolEnd = control->nullBlock.previousPhysical;
    const size_t mostBlocks = (reinterpret_cast<const char*>(poolEnd) - reinterpret_cast<const char*>(poolBegin)) / kAlignSize;
    auto inPool = [&](const TlsfBlockHeader* block) { return block >= poolBegin && block < poolEnd; };
    for (int first = 0; first < kFirstLevelCount; ++first)
    {
        const bool firstBit = (control->firstLevelBitmap & (1u << first)) != 0;
        const uint32_t secondList = control->secondLevelBitmaps[first];
        if (firstBit != (secondList != 0))
            ++problems;
        for (int second = 0; second < kSecondLevelCount; ++second)
        {
            const bool secondBit = (secondList & (1u << second)) != 0;
            TlsfBlockHeader* block = control->blocks[first][second];
            if (!secondBit)
            {
                if (block != &control->nullBlock)
                    ++problems;
                continue;
            }
            if (block == &control->nullBlock)
                ++problems;
            for (size_t steps = 0; block != &control->nullBlock; block = block->nextFree)
            {
                if (!inPool(block) || ++steps > mostBlocks)
                {
                    ++problems;
                    break;
                }
                ++listedFreeBlocks;
                if (!IsFree(block))
                    ++problems;
                if (IsPreviousFree(block))
                    ++problems;
                const TlsfBlockHeader* next = NextBlock(block);
                if ((BlockSize(block) & (kAlignSize - 1)) != 0 || next <= block || next > poolEnd)
                {
                    ++problems;
                    continue;
                }
                if (IsFree(next) || !IsPreviousFree(next))
                    ++problems;
                if (BlockSize(block) < kTlsfMinimumBlockSize)
                    ++problems;
                int mappedFirst, mappedSecond;
                MappingInsert(BlockSize(block), &mappedFirst, &mappedSecond);
                if (mappedFirst != first || mappedSecond != second)
                    ++problems;
            }
        }
    }

    // The chain of blocks: flags agree with neighbours, and every free block is listed.
    size_t chainedFreeBlocks = 0;
    bool previousFree = false;
    TlsfBlockHeader* block = FirstBlock(control);
    for (; !IsLast(block); block = NextBlock(block))
    {
        const TlsfBlockHeader* next = NextBlock(block);
        if ((BlockSize(block) & (kAlignSize - 1)) != 0 || next <= block || next > poolEnd)
        {
            ++problems;
            return -problems;
        }
        if (IsPreviousFree(block) != previousFree)
            ++problems;
        if (IsFree(block))
        {
            ++chainedFreeBlocks;
            if (previousFree)
                ++problems;
            if (NextBlock(block)->previousPhysical != block)
                ++problems;
        }
        previousFree = IsFree(block);
    }
    if (block != poolEnd || IsPreviousFree(block) != previousFree || IsFree(block))
        ++problems;
    if (chainedFreeBlocks != listedFreeBlocks)
        ++problems;
    return -problems;
}

void TlsfWalkPool(TlsfControl* control, TlsfWalker walker, void* userData)
{
    if (walker == nullptr)
        walker = &PrintBlock;
    for (TlsfBlockHeader* block = FirstBlock(control); !IsLast(block); block = NextBlock(block))
        walker(DataFromBlock(block), BlockSize(block), !IsFree(block), userData);
}
} // namespace morix

#if defined(MORIX_TLSF_UNINSTRUMENTED)
#pragma clang attribute pop
#endif
