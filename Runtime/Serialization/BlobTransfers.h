#pragma once
// How OffsetPtr and BlobArray fields move through every transfer kind. The owner of a blob
// stores its BlobAllocator in the transfer's user data before calling the root's routine (in
// every kind, writing and the reference remap included); the routines here allocate from it.
//
// - Type-tree build: a pointer is an "OffsetPtr" node whose child "data" describes the target;
//   an array is "vector" > "Array" ("size" int) > "data" (a pointer element is an "OffsetPtr"
//   with its own "data").
// - Binary read and write: a pointer takes no bytes, its target's fields follow in place; a
//   null pointer is first given a default target from the allocator, so a written null reads
//   back as a default target and no pointer is null after a binary read. An array is an int32
//   count, its elements, then the padding to 4 (number arrays as one block of bytes).
// - Tolerant read: an absent pointer field leaves the pointer as it was (null stays null);
//   found, a null pointer is given a default target and "data" is read field by field by name.
// - Reads of an array store the count, allocate the elements at their alignment (nothing for
//   0, which stores null), fill them with their defaults and read them in place, depth-first
//   in stream order.
// - Blob write and size pass: the count is a field of its own (the blob image; BlobWrite.h).
// - Reference remap: nothing inside a blob holds a reference; no blob field is visited.
//
// The routines here are always inlined into the record routine that names the field, so that
// a binary read keeps the reader's cursor in a register across a record's pointers and arrays.
//
// A read that cannot get storage logs one error and stops there: the reader reports out of
// bounds and everything after reads as if the data had ended, so the owner discards the blob.
//
// A record whose count is not directly before its pointer (another 4-byte field sharing the
// pointer's 8 bytes) transfers the pair with TransferBlobArray:
//   TransferBlobArray(transfer, m_Targets, m_TargetCount, "m_Targets", "m_TargetCount");

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/BlobSizeTransfer.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferTraits.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
template<class TransferFunction>
inline constexpr bool kIsBlobImageTransfer =
    std::is_same_v<TransferFunction, BlobWrite> || std::is_same_v<TransferFunction, BlobSizeTransfer>;
template<class TransferFunction>
inline constexpr bool kIsBlobStreamRead = std::is_same_v<TransferFunction, BinaryReadTransfer> ||
                                          std::is_same_v<TransferFunction, SwappedBinaryReadTransfer> ||
                                          std::is_same_v<TransferFunction, TypeTreeReadTransfer>;

// The allocator the owner stored in the transfer's user data; null when none was set.
inline BlobAllocator* GetTransferBlobAllocator(const TransferBase& transfer)
{
    return static_cast<BlobAllocator*>(transfer.GetUserData());
}

// Logs (once per read: not when the read already stopped) that a blob read got no storage
// of size bytes, and stops the read.
void ReportBlobReadWithoutStorage(BlockCacheReader& reader, size_t size, size_t alignment, bool hasAllocator);

// The transfer-time view of one array: its pointer, its count and the allocator to read into.
// It is the container the shared array routines of every kind fill and walk.
template<class T>
struct BlobArrayTransfer
{
    OffsetPtr<T>* elements;
    uint32_t* count;
    BlobAllocator* allocator;
    // Bytes a read asked for and did not get (0 when every allocation succeeded).
    size_t refusedBytes = 0;

    size_t size() const { return elements->IsNull() ? 0 : *count; }
    bool empty() const { return size() == 0; }
    T* data() const { return elements->Get(); }
    T& operator[](size_t index) const { return elements->Get()[index]; }
    T* begin() const { return elements->Get(); }
    T* end() const { return elements->Get() + size(); }
    void clear()
    {
        *count = 0;
        elements->Set(nullptr);
    }
    // Fresh storage for newCount elements, zero bytes then each element's default; the
    // previous storage stays with the allocator. Count 0 stores null and allocates nothing.
    void resize(size_t newCount) { Allocate(newCount, true); }
    // The same without the fill, for numbers and records of numbers a block read writes whole
    // (zeros past the end of the data).
    void resize_uninitialized(size_t newCount) { Allocate(newCount, !(kIsTransferBlockElement<T> || kIsTransferWordRecord<T>)); }

private:
    void Allocate(size_t newCount, bool fill)
    {
        clear();
        if (newCount == 0)
            return;
        const size_t bytes = newCount * sizeof(T);
        void* storage = nullptr;
        if (allocator != nullptr && newCount <= UINT32_MAX && bytes / sizeof(T) == newCount)
            storage = allocator->AllocateInline(bytes, alignof(T));
        if (storage == nullptr)
        {
            refusedBytes = bytes;
            return;
        }
        T* first = static_cast<T*>(storage);
        if (fill)
        {
            std::memset(storage, 0, bytes);
            for (size_t i = 0; i < newCount; ++i)
                new (first + i) T();
        }
        elements->Set(first);
        *count = static_cast<uint32_t>(newCount);
    }
};

template<class T>
struct TransferArrayTraits<BlobArrayTransfer<T>>
{
    static constexpr bool kIsArray = true;
    using Element = T;
};

// An array whose count is a separate field, as one "vector" field of the stream kinds.
template<class T>
struct BlobArrayField
{
    OffsetPtr<T>& elements;
    uint32_t& count;

    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBlobArrayElements(transfer, elements, count);
    }
};

template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferBlobArrayElements(TransferFunction& transfer, OffsetPtr<T>& elements, uint32_t& count)
{
    static_assert(!kIsBlobImageTransfer<TransferFunction>, "the blob image kinds lay arrays out themselves");
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        BlobArrayTransfer<T> view{&elements, &count, GetTransferBlobAllocator(transfer)};
        transfer.TransferSTLStyleArray(view);
        if constexpr (kIsBlobStreamRead<TransferFunction>)
        {
            if (view.refusedBytes != 0)
                ReportBlobReadWithoutStorage(transfer.GetCacheReader(), view.refusedBytes, alignof(T), view.allocator != nullptr);
        }
    }
}

template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferOffsetPtrTarget(TransferFunction& transfer, OffsetPtr<T>& pointer)
{
    static_assert(!kIsBlobImageTransfer<TransferFunction>, "the blob image kinds lay pointers out themselves");
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        // The description is the same whatever the pointer holds.
        T target = T();
        transfer.Transfer(target, "data");
    }
    else
    {
        if (pointer.IsNull())
        {
            BlobAllocator* allocator = GetTransferBlobAllocator(transfer);
            T* target = allocator != nullptr ? allocator->template Construct<T>(alignof(T)) : nullptr;
            if (target == nullptr)
            {
                if constexpr (kIsBlobStreamRead<TransferFunction>)
                    ReportBlobReadWithoutStorage(transfer.GetCacheReader(), sizeof(T), alignof(T), allocator != nullptr);
                else
                {
                    // Without storage a writer still stores what a null pointer reads back as.
                    T defaults = T();
                    transfer.Transfer(defaults, "data");
                }
                return;
            }
            pointer.Set(target);
        }
        transfer.Transfer(*pointer, "data");
    }
}

// An array given as its pointer and a count field of its own, in every kind.
template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferBlobArray(TransferFunction& transfer, OffsetPtr<T>& elements, uint32_t& count, const char* name,
                                                     const char* countName)
{
    if constexpr (kIsBlobImageTransfer<TransferFunction>)
    {
        transfer.Transfer(count, countName);
        transfer.TransferBlobArray(elements, count, name);
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        BlobArrayField<T> field{elements, count};
        transfer.Transfer(field, name);
    }
}
} // namespace morix
