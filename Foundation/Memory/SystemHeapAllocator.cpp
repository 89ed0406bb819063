/*
 * Passes blocks through from the system heap while recording the address of each one in a sparse
 * bitmap tree, so that a pointer can be checked before its header is read. An address is split in
 * two: the high 32 bits select a range, the low 32 bits a path through four node levels to one
 * bit. Allocation writes the header and then registers the block; freeing checks, unregisters and
 * only then returns the raw address to the heap. Helpers ending in Locked expect the caller to
 * hold the mutex, which guards the ranges, the lookup cache and the trees.
 */
#include "Foundation/Memory/SystemHeapAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/LargeBlockHeader.h"

namespace morix
{
// The bitmap tree of one 4 GB range: one bit per 16-byte granule, a set bit marking the
// start of a live block. Each node counts its live children; a node whose count drops to
// 0 is freed.
namespace
{
// One leaf covers 16 words x 32 bits x 16 bytes = 8 KB of addresses.
struct LeafNode
{
    uint32_t words[16]; // selected by address bits 9 to 12; bit number from bits 4 to 8
    uint32_t count;
};

// Covers 32 leaves, or 256 KB. The count is the number of non-null children, not of blocks.
struct ThirdNode
{
    LeafNode* children[32]; // bits 13 to 17
    uint32_t count;
};

// Covers 128 third-level nodes, or 32 MB.
struct SecondNode
{
    ThirdNode* children[128]; // bits 18 to 24
    uint32_t count;
};
} // namespace

// Covers the whole 4 GB of a range. A null root also marks one of the five fixed ranges as
// unclaimed.
struct SystemHeapAllocator::RootNode
{
    SecondNode* children[128]; // bits 25 to 31
    uint32_t count;
};

namespace
{
struct TreePath
{
    uint32_t root, second, third, word, bit;
};

TreePath PathOf(uintptr_t address)
{
    // Bits 0 to 3 are dropped, so addresses must be multiples of 16 to be told apart. For
    // 0x12345670 the path is root 9, second 13, third 2, word 11, bit 7.
    const uint32_t low = static_cast<uint32_t>(address);
    return TreePath{(low >> 25) & 127, (low >> 18) & 127, (low >> 13) & 31, (low >> 9) & 15, (low >> 4) & 31};
}

void* SystemAllocate(size_t size) { return std::malloc(size); }
void* SystemReallocate(void* block, size_t size) { return std::realloc(block, size); }
void SystemFree(void* block) { std::free(block); }
} // namespace

SystemHeapAllocator::SystemHeap SystemHeapAllocator::DefaultSystemHeap()
{
    return SystemHeap{SystemAllocate, SystemReallocate, SystemFree};
}

SystemHeapAllocator::SystemHeapAllocator(const char* name, const SystemHeap& heap) : AllocatorBase(name), m_Heap(heap)
{
    // Zero would be a real range index, so empty entries need -1.
    for (int16_t& entry : m_RangeCache)
        entry = -1;
}

SystemHeapAllocator::~SystemHeapAllocator() { std::free(m_ExtraRanges); }

// The zero fill matters: a new node starts with null children, clear bits and a count of 0. Nodes
// come from the C library directly, not through m_Heap.
void* SystemHeapAllocator::NewNode(size_t bytes)
{
    // Nodes are zero-filled system blocks; the tree's own bytes count as overhead.
    void* node = std::calloc(1, bytes);
    if (node != nullptr)
        m_OverheadBytes.fetch_add(bytes, std::memory_order_relaxed);
    return node;
}

void SystemHeapAllocator::FreeNode(void* node, size_t bytes)
{
    std::free(node);
    m_OverheadBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

// Maps an address to its range, trying the cache before the full search. The result may point into
// the extra table, which can move when it grows, so the cache keeps indices and the pointer should
// not outlive the locked section.
SystemHeapAllocator::AddressRange* SystemHeapAllocator::FindRangeLocked(uintptr_t address, bool create)
{
    // The first range is kept for addresses below 4 GB: lending it to another range would
    // mix two ranges' addresses in one tree.
    const uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
    if (high == 0)
        return &m_Ranges[0];
    // A cached answer holds while it passes the test the search below would apply to it.
    int16_t& cached = m_RangeCache[high % kRangeCacheSize];
    // The root test matters because a fixed range that lost its last block may be claimed for
    // other high bits.
    if (cached > 0 && cached < kAddressRangeCount && m_Ranges[cached].root != nullptr && m_Ranges[cached].highBits == high)
        return &m_Ranges[cached];
    // Extra ranges keep their high bits for good, so no root test is needed here.
    if (cached >= kAddressRangeCount && cached - kAddressRangeCount < m_ExtraRangeCount &&
        m_ExtraRanges[cached - kAddressRangeCount].highBits == high)
        return &m_ExtraRanges[cached - kAddressRangeCount];
    AddressRange* range = SearchRangeLocked(high, create);
    if (range == nullptr)
        return nullptr;
    const bool inFive = range >= m_Ranges && range < m_Ranges + kAddressRangeCount;
    const ptrdiff_t index = inFive ? range - m_Ranges : kAddressRangeCount + (range - m_ExtraRanges);
    // An index too large for the 16-bit entry is not cached; the range is still found by
    // searching.
    if (index < INT16_MAX)
        cached = static_cast<int16_t>(index);
    return range;
}

SystemHeapAllocator::AddressRange* SystemHeapAllocator::SearchRangeLocked(uint32_t high, bool create)
{
    for (int i = 1; i < kAddressRangeCount; ++i)
    {
        if (m_Ranges[i].root != nullptr && m_Ranges[i].highBits == high)
            return &m_Ranges[i];
    }
    // Both tables are searched before a new range is claimed. Otherwise a freed fixed range could
    // be claimed for high bits that already have an extra entry, splitting one range over two
    // trees.
    for (int i = 0; i < m_ExtraRangeCount; ++i)
    {
        if (m_ExtraRanges[i].highBits == high)
            return &m_ExtraRanges[i];
    }
    if (!create)
        return nullptr;
    for (int i = 1; i < kAddressRangeCount; ++i)
    {
        if (m_Ranges[i].root == nullptr)
        {
            // The claim takes hold once RegisterLocked attaches a root; until then the entry still
            // counts as free.
            m_Ranges[i].highBits = high;
            return &m_Ranges[i];
        }
    }
    PostLogMessage("Using memoryadresses from more that 16GB of memory", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
    if (m_ExtraRangeCount == m_ExtraRangeCapacity)
    {
        // Capacity goes 8, 16, 32 and so on. If realloc fails, the old table is untouched and
        // remains in use.
        const int capacity = m_ExtraRangeCapacity == 0 ? 8 : m_ExtraRangeCapacity * 2;
        AddressRange* grown = static_cast<AddressRange*>(std::realloc(m_ExtraRanges, sizeof(AddressRange) * capacity));
        if (grown == nullptr)
            return nullptr;
        m_OverheadBytes.fetch_add(sizeof(AddressRange) * (capacity - m_ExtraRangeCapacity), std::memory_order_relaxed);
        m_ExtraRanges = grown;
        m_ExtraRangeCapacity = capacity;
    }
    m_ExtraRanges[m_ExtraRangeCount] = AddressRange{high, nullptr};
    return &m_ExtraRanges[m_ExtraRangeCount++];
}

// Walks down the path, creating missing nodes, and sets the block's bit. The address must not be
// registered yet: the bit would stay as it is while the leaf's count rose again. False means a
// range or node could not be obtained, and in that case the block counters are unchanged.
bool SystemHeapAllocator::RegisterLocked(uintptr_t address, size_t size)
{
    AddressRange* range = FindRangeLocked(address, true);
    if (range == nullptr)
        return false;
    const TreePath path = PathOf(address);
    if (range->root == nullptr && (range->root = static_cast<RootNode*>(NewNode(sizeof(RootNode)))) == nullptr)
        return false;
    RootNode* root = range->root;
    // A reference to the parent's slot, so that the assignment below links the new node; the
    // parent's count rises only if the node was obtained. The two lower levels work the same way.
    SecondNode*& second = root->children[path.root];
    if (second == nullptr && (second = static_cast<SecondNode*>(NewNode(sizeof(SecondNode)))) != nullptr)
        ++root->count;
    if (second == nullptr)
        return false;
    ThirdNode*& third = second->children[path.second];
    if (third == nullptr && (third = static_cast<ThirdNode*>(NewNode(sizeof(ThirdNode)))) != nullptr)
        ++second->count;
    if (third == nullptr)
        return false;
    LeafNode*& leaf = third->children[path.third];
    if (leaf == nullptr && (leaf = static_cast<LeafNode*>(NewNode(sizeof(LeafNode)))) != nullptr)
        ++third->count;
    if (leaf == nullptr)
        return false;
    leaf->words[path.word] |= 1u << path.bit;
    ++leaf->count;

    m_OverheadBytes.fetch_add(kBlockOverhead, std::memory_order_relaxed);
    // A 100-byte block adds 123 to the reserved bytes and 23 to the overhead.
    m_ReservedBytes.fetch_add(size + kBlockOverhead, std::memory_order_relaxed);
    RegisterAllocation(size);
    return true;
}

// The size must be the one given at registration, since the counters subtract it. An unknown
// address changes nothing.
void SystemHeapAllocator::UnregisterLocked(uintptr_t address, size_t size)
{
    AddressRange* range = FindRangeLocked(address, false);
    if (range == nullptr || range->root == nullptr)
        return;
    const TreePath path = PathOf(address);
    RootNode* root = range->root;
    SecondNode* second = root->children[path.root];
    ThirdNode* third = second ? second->children[path.second] : nullptr;
    LeafNode* leaf = third ? third->children[path.third] : nullptr;
    if (leaf == nullptr || (leaf->words[path.word] & (1u << path.bit)) == 0)
        return;
    leaf->words[path.word] &= ~(1u << path.bit);
    // Each emptied node is freed and unlinked from its parent, which may empty the parent in turn,
    // up to the root.
    if (--leaf->count == 0)
    {
        FreeNode(leaf, sizeof(LeafNode));
        third->children[path.third] = nullptr;
        if (--third->count == 0)
        {
            FreeNode(third, sizeof(ThirdNode));
            second->children[path.second] = nullptr;
            if (--second->count == 0)
            {
                FreeNode(second, sizeof(SecondNode));
                root->children[path.root] = nullptr;
                if (--root->count == 0)
                {
                    FreeNode(root, sizeof(RootNode));
                    range->root = nullptr;
                }
            }
        }
    }
    m_OverheadBytes.fetch_sub(kBlockOverhead, std::memory_order_relaxed);
    m_ReservedBytes.fetch_sub(size + kBlockOverhead, std::memory_order_relaxed);
    RegisterDeallocation(size);
}

bool SystemHeapAllocator::IsRegisteredLocked(uintptr_t address) const
{
    // PathOf ignores the low four bits, so without this test 0x1008 would be taken for a block at
    // 0x1000.
    if (address == 0 || (address & 15) != 0)
        return false;
    // The const_cast is needed because a lookup may refresh the cache; with create false it claims
    // no range.
    AddressRange* range = const_cast<SystemHeapAllocator*>(this)->FindRangeLocked(address, false);
    if (range == nullptr || range->root == nullptr)
        return false;
    const TreePath path = PathOf(address);
    const SecondNode* second = range->root->children[path.root];
    const ThirdNode* third = second ? second->children[path.second] : nullptr;
    const LeafNode* leaf = third ? third->children[path.third] : nullptr;
    return leaf != nullptr && (leaf->words[path.word] & (1u << path.bit)) != 0;
}

void* SystemHeapAllocator::Allocate(size_t size, size_t alignment)
{
    void* raw = m_Heap.allocate(LargeBlockHeader::RawSize(size, alignment));
    if (raw == nullptr)
        return nullptr;
    // The tree records the aligned address handed to the caller, not the raw one from the heap.
    void* block = LargeBlockHeader::Write(raw, size, alignment);
    MutexLock lock(m_Mutex);
    if (!RegisterLocked(reinterpret_cast<uintptr_t>(block), size))
    {
        // A block that cannot be tracked would later be freed by address alone, which is
        // not the address the system heap gave: refuse it instead.
        m_Heap.free(raw);
        return nullptr;
    }
    return block;
}

void* SystemHeapAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    // Held across the system call: until the old address is unregistered, nobody else may
    // register a block the heap places there.
    MutexLock lock(m_Mutex);
    if (!IsRegisteredLocked(reinterpret_cast<uintptr_t>(block)))
        return nullptr;
    // Both values are read before the heap call, after which the old header may no longer exist.
    const size_t oldSize = LargeBlockHeader::Size(block);
    const size_t oldPadding = LargeBlockHeader::Padding(block);
    void* raw = m_Heap.reallocate(LargeBlockHeader::Raw(block), LargeBlockHeader::RawSize(size, alignment));
    if (raw == nullptr)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // Repeats the layout of an 8-byte header just before the aligned block. For raw 0x1010 and
    // alignment 64 the block lands at 0x1040, with 40 bytes of padding.
    const uintptr_t address = (start + 8 + alignment - 1) & ~(uintptr_t(alignment) - 1);
    const size_t newPadding = address - 8 - start;
    // The heap keeps contents at their old distance from the raw start, so a changed padding means
    // shifting them. The regions can overlap, hence memmove, and it runs before the new header is
    // written, which may cover old contents.
    if (newPadding != oldPadding)
        std::memmove(reinterpret_cast<void*>(address), static_cast<char*>(raw) + oldPadding + 8, oldSize < size ? oldSize : size);
    void* moved = LargeBlockHeader::Write(raw, size, alignment);
    // The old address goes first because the block may not have moved: registering first would
    // count one bit twice and then clear it.
    UnregisterLocked(reinterpret_cast<uintptr_t>(block), oldSize);
    if (!RegisterLocked(reinterpret_cast<uintptr_t>(moved), size))
    {
        m_Heap.free(raw);
        return nullptr;
    }
    return moved;
}

void SystemHeapAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    {
        MutexLock lock(m_Mutex);
        if (!IsRegisteredLocked(reinterpret_cast<uintptr_t>(block)))
        {
            PostLogMessage("Invalid memory pointer freed from the system heap allocator", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
            return;
        }
        // Unregistered before the heap gets the block back. In the other order, another thread
        // could receive and register the same address, and this call would erase its entry.
        UnregisterLocked(reinterpret_cast<uintptr_t>(block), LargeBlockHeader::Size(block));
    }
    m_Heap.free(LargeBlockHeader::Raw(block));
}

bool SystemHeapAllocator::Contains(const void* pointer) const
{
    MutexLock lock(m_Mutex);
    return IsRegisteredLocked(reinterpret_cast<uintptr_t>(pointer));
}

// Reads the header without consulting the tree, so the pointer must be a live block of this
// allocator.
size_t SystemHeapAllocator::GetBlockSize(const void* block) const { return LargeBlockHeader::Size(block); }
} // namespace morix
