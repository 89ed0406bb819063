#pragma once
// The blob write transfer: runs a blob structure's transfer routine and lays the structure out
// as a relocatable blob, one contiguous byte block in which every internal pointer is a
// self-relative offset (see OffsetPtr.h). Every value sits at the next multiple of its own
// alignment inside its structure; each non-null OffsetPtr is written as the distance from its
// own position to its target, and the target is appended after everything written so far
// (depth-first in transfer order); a null pointer and an empty array's pointer are 0.
//
//   dynamic_array<uint8_t> blob(kMemTempAlloc);
//   BlobWrite writer(blob, kTransferOptionNone, kBlobTargetRunningPlayer);
//   writer.TransferRoot(rootStructure);
//   // blob now holds the whole image; copy it into a 16-byte aligned block.
//
// Offsets are 8 bytes for the running player and the target platforms 19, 24 and 25, else 4
// bytes; option 0x200 stores every value and offset byte-swapped. The blob grows by appending
// only and every structure is zero-filled when it is placed (a block of numbers or of records
// of 4-byte numbers without padding, which is written whole, only in its alignment gap), so
// padding is zero and two builds of the same graph give identical bytes.
//
// A structure transfers itself through `template<class TransferFunction> void
// Transfer(TransferFunction&)`; its fields are numbers, bools, enums, fixed-size arrays of
// those, nested structures, OffsetPtr fields, BlobArray fields or, where the count is a field
// of its own, TransferBlobArray. Made on the stack for one blob; belongs to the thread that made
// it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/BlobSizeTransfer.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferTraits.h"

namespace morix
{
// The build target of a blob made for the player that runs.
constexpr int32_t kBlobTargetRunningPlayer = -2;

// Where one OffsetPtr was written: {field position, target position, blob length before the
// target}; all three are kNullOffsetPtrRecordValue for a null pointer.
struct BlobOffsetPtrRecord
{
    uint64_t fieldPosition;
    uint64_t targetPosition;
    uint64_t blobLength;
};
constexpr uint64_t kNullOffsetPtrRecordValue = 0xFFFFF;

class BlobWrite : public TransferBase
{
public:
    struct Context
    {
        uint64_t start;
        uint64_t cursor;
        const void* source;
        uint64_t size;
    };

    BlobWrite(dynamic_array<uint8_t>& output, TransferOptionFlags flags, int32_t targetPlatform);
    BlobWrite(const BlobWrite&) = delete;
    BlobWrite& operator=(const BlobWrite&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    bool ConvertEndianess() const { return m_SwapBytes; }
    void SetVersion(int) {}
    // Fields already sit at their natural alignment; a blob has no stream padding.
    void Align() {}

    bool Uses64BitOffsets() const { return m_Use64BitOffsets; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    // Sharing of identical blocks; off in every builder of the player. Set before the first
    // transfer: the offsets a shared block must not hold are recorded only while it is on.
    bool GetReduceCopy() const { return m_ReduceCopy; }
    void SetReduceCopy(bool reduceCopy) { m_ReduceCopy = reduceCopy; }
    bool GetPushNext() const { return m_PushNext; }
    size_t GetContextDepth() const { return m_Contexts.size(); }
    // Null when no structure is open.
    const Context* GetTopContext() const { return m_Contexts.empty() ? nullptr : &m_Contexts.back(); }
    dynamic_array<uint8_t>& GetOutput() { return m_Output; }

    // Starts a structure of size bytes at the end of the blob, rounded up to the alignment; the
    // new bytes are zero. Without zeroFill only the alignment gap before it is zeroed: for a
    // block of numbers whose every byte the caller then stores.
    void Push(size_t size, const void* source, size_t alignment, bool zeroFill = true);
    void Pop();

    // Writes the root at offset 0 (pushed at 8-byte alignment with its size rounded up to 8, which
    // holds at least the size pass's bytes for any target) and everything it points to.
    template<class T>
    void TransferRoot(T& root);

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        Transfer(data, name, metaFlags);
    }
    // A number, bool or enum at its natural alignment.
    template<class T>
    void TransferBasicData(T& data);
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name);
    // The element pointer of an array whose count is transferred as a field of its own.
    template<class T>
    void TransferBlobArray(OffsetPtr<T>& elements, uint32_t count, const char* name);

    // The pointer field at the top structure's cursor (the cursor at 8-byte alignment): its value
    // is the distance to where the next structure will be placed at the target alignment, or 0.
    // The next transferred value starts a new structure when the pointer is non-null.
    void WriteOffsetPtr(bool nonNull, BlobOffsetPtrRecord* record, size_t targetAlignment);
    // With reduceCopy, replaces the block just written for the pointer by the first identical
    // bytes at an earlier multiple of the alignment, and cuts the blob back. Blocks that hold
    // offsets are never shared (equal offset bytes at another position point elsewhere), and
    // structures still open are no candidates (their bytes may change later).
    void ReduceCopy(const BlobOffsetPtrRecord& record, size_t alignment);
    // Stores an offset at a blob position, with the offset width and byte order of the blob.
    void WriteOffsetValue(uint64_t position, int64_t value);

private:
    // Rounds the top cursor up so that the value starts at a multiple of the alignment. Inline,
    // as the store below: a blob's write is these two for every number it holds.
    void AlignCursor(size_t alignment);
    // Copies size bytes to the top cursor and advances it; false (logged) when they would run
    // past the structure pushed for them.
    bool StoreAtCursor(const void* bytes, size_t size);
    static uint64_t RoundUpToOddAlignment(uint64_t value, uint64_t alignment);
    bool RefuseStore(size_t size);
    template<class T>
    void TransferElements(T* elements, size_t count);
    static void ReportArrayWithoutStorage(uint32_t count);

    dynamic_array<uint8_t>& m_Output;
    int32_t m_TargetPlatform;
    bool m_PushNext = true;
    bool m_ReduceCopy = false;
    bool m_Use64BitOffsets;
    bool m_SwapBytes;
    // Only the top record is touched, and never held across a nested push, so growth may move
    // the records.
    dynamic_array<Context> m_Contexts;
    // Positions of the non-null offsets written, for the sharing test.
    dynamic_array<uint64_t> m_OffsetPositions;
};

// Builds the blob of root for the running player in a temporary array, then copies it into one
// 16-byte aligned block of the allocator and frees the array. Null when the allocator gives no
// storage; size (when asked for) receives the blob's length, 0 on failure.
template<class T>
T* BuildBlob(T& root, BlobAllocator& allocator, size_t* size = nullptr);
// A contiguous copy of a running structure as its blob: the size pass, then the writer through a
// "DynamicArray" buffer reserving the measured size rounded up to 16, copied into one block of
// the allocator at the alignment. size receives the written length, also when the allocator
// refuses; null then, and for an empty blob. The source is only read. expectedSize, when the
// caller knows about how long the whole image is (an earlier copy of the same structure), is
// reserved instead when it is larger, so that the buffer does not grow in steps from the root's.
template<class T>
T* CopyBlobImage(const T& source, BlobAllocator& allocator, size_t& size, size_t alignment = 16, size_t expectedSize = 0);

// The last step of BuildBlob: the output's bytes in a block of the allocator; the output is freed.
void* CopyBlobToAllocator(dynamic_array<uint8_t>& output, BlobAllocator& allocator, size_t* size);

template<class T>
T* CopyBlobImage(const T& source, BlobAllocator& allocator, size_t& size, size_t alignment, size_t expectedSize)
{
    // The writers only read the structure they are handed.
    T& root = const_cast<T&>(source);
    const size_t measured = BlobSizeTransfer::RootSize(root, kTransferOptionNone, kBlobTargetRunningPlayer);
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.reserve((std::max(measured, expectedSize) + 15) & ~size_t(15));
    BlobWrite writer(bytes, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.SetReduceCopy(false);
    writer.TransferRoot(root);
    size = bytes.size();
    void* copy = size != 0 ? allocator.Allocate(size, alignment) : nullptr;
    if (copy != nullptr)
        std::memcpy(copy, bytes.data(), size);
    return static_cast<T*>(copy);
}

template<class T>
T* BuildBlob(T& root, BlobAllocator& allocator, size_t* size)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    BlobWrite writer(output, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.SetReduceCopy(false);
    writer.TransferRoot(root);
    return static_cast<T*>(CopyBlobToAllocator(output, allocator, size));
}

inline void BlobWrite::AlignCursor(size_t alignment)
{
    if (m_Contexts.empty() || alignment <= 1)
        return;
    Context& top = m_Contexts.back();
    const uint64_t at = top.start + top.cursor;
    const uint64_t aligned =
        (alignment & (alignment - 1)) == 0 ? (at + alignment - 1) & ~uint64_t(alignment - 1) : RoundUpToOddAlignment(at, alignment);
    top.cursor = aligned - top.start;
}

inline bool BlobWrite::StoreAtCursor(const void* bytes, size_t size)
{
    if (m_Contexts.empty())
        return RefuseStore(size);
    Context& top = m_Contexts.back();
    if (top.cursor + size > top.size)
        return RefuseStore(size);
    std::memcpy(m_Output.data() + top.start + top.cursor, bytes, size);
    top.cursor += size;
    return true;
}

template<class T>
void BlobWrite::TransferRoot(T& root)
{
    Push((sizeof(T) + 7) & ~size_t(7), &root, 8);
    AlignCursor(8);
    root.Transfer(*this);
    Pop();
}

template<class T>
void BlobWrite::Transfer(T& data, const char* name, TransferMetaFlags)
{
    if constexpr (kIsTransferBasic<T>)
        TransferBasicData(data);
    else
    {
        // Right after a non-null offset the value becomes a new structure at the end of the blob.
        const bool pushed = m_PushNext;
        if (pushed)
            Push(sizeof(T), &data, alignof(T));
        AlignCursor(alignof(T));
        if constexpr (IsOffsetPtr<T>::kValue)
            TransferOffsetPtr(data, name);
        else if constexpr (IsBlobArray<T>::kValue)
        {
            TransferBasicData(data.m_Count);
            TransferBlobArray(data.m_Data, data.m_Count, name);
        }
        else if constexpr (std::is_array_v<T>)
        {
            using Element = std::remove_all_extents_t<T>;
            TransferElements(reinterpret_cast<Element*>(&data), sizeof(T) / sizeof(Element));
        }
        else if constexpr (kIsBlobImageWordRecord<T>)
            TransferElements(&data, 1);
        else
            data.Transfer(*this);
        if (pushed)
            Pop();
    }
}

template<class T>
void BlobWrite::TransferBasicData(T& data)
{
    static_assert(kIsTransferBasic<T>);
    const bool pushed = m_PushNext;
    if (pushed)
        Push(sizeof(T), &data, alignof(T));
    AlignCursor(alignof(T));
    if constexpr (std::is_same_v<T, bool>)
    {
        const uint8_t byte = data ? 1 : 0;
        StoreAtCursor(&byte, 1);
    }
    else
    {
        T value = data;
        if (m_SwapBytes)
            value = SwapTransferBytes(value);
        StoreAtCursor(&value, sizeof(T));
    }
    if (pushed)
        Pop();
}

template<class T>
void BlobWrite::TransferElements(T* elements, size_t count)
{
    if constexpr (kIsTransferBlockElement<T> || kIsBlobImageWordRecord<T>)
    {
        // Numbers, and records of 4-byte numbers laid out as their image, inside the structure
        // pushed for them move as blocks (each number swapped in place afterwards for a
        // big-endian target): one block for all of them, or one a record when a record ends in
        // padding, which the zero-filled structure keeps at zero.
        using Lane = std::conditional_t<kIsBlobImageWordRecord<T>, uint32_t, T>;
        constexpr size_t kValueBytes = kIsBlobImageWordRecord<T> ? BlobImageValueBytes<T>() : sizeof(T);
        static_assert(sizeof(T) % sizeof(Lane) == 0 && kValueBytes % sizeof(Lane) == 0 && kValueBytes <= sizeof(T));
        if (!m_PushNext && !m_Contexts.empty())
        {
            AlignCursor(alignof(T));
            const uint64_t position = m_Contexts.back().start + m_Contexts.back().cursor;
            bool stored = true;
            if constexpr (kValueBytes == sizeof(T))
                stored = StoreAtCursor(elements, count * sizeof(T));
            else
            {
                for (size_t i = 0; i < count && stored; ++i)
                {
                    AlignCursor(alignof(T));
                    stored = StoreAtCursor(elements + i, kValueBytes);
                }
            }
            if (stored && m_SwapBytes && sizeof(Lane) > 1)
            {
                // Padding swaps as the zeros it holds.
                const size_t lanes = count == 0 ? 0 : ((count - 1) * sizeof(T) + kValueBytes) / sizeof(Lane);
                for (size_t i = 0; i < lanes; ++i)
                {
                    Lane value;
                    std::memcpy(&value, m_Output.data() + position + i * sizeof(Lane), sizeof(Lane));
                    value = SwapTransferBytes(value);
                    std::memcpy(m_Output.data() + position + i * sizeof(Lane), &value, sizeof(Lane));
                }
            }
            return;
        }
    }
    for (size_t i = 0; i < count; ++i)
        Transfer(elements[i], "data");
}

template<class T>
void BlobWrite::TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name)
{
    AlignCursor(8);
    BlobOffsetPtrRecord record;
    T* target = pointer.Get();
    WriteOffsetPtr(target != nullptr, &record, alignof(T));
    if (target != nullptr)
        Transfer(*target, name);
    ReduceCopy(record, alignof(T));
}

template<class T>
void BlobWrite::TransferBlobArray(OffsetPtr<T>& elements, uint32_t count, const char* name)
{
    (void)name;
    T* first = elements.Get();
    // A count without storage cannot be written; the pointer is stored null.
    const bool nonEmpty = count != 0 && first != nullptr;
    if (count != 0 && first == nullptr)
        ReportArrayWithoutStorage(count);
    AlignCursor(8);
    BlobOffsetPtrRecord record;
    WriteOffsetPtr(nonEmpty, &record, alignof(T));
    if (nonEmpty)
    {
        // Numbers and records of 4-byte numbers without padding are stored as one block over
        // all of their bytes; other records may hold padding.
        constexpr bool kStoredWhole = kIsTransferBlockElement<T> || (kIsBlobImageWordRecord<T> && BlobImageValueBytes<T>() == sizeof(T));
        Push(static_cast<size_t>(count) * sizeof(T), first, alignof(T), !kStoredWhole);
        TransferElements(first, count);
        Pop();
    }
    ReduceCopy(record, alignof(T));
}
} // namespace morix
