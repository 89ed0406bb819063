#pragma once
// The blob size pass: runs a blob structure's transfer routine and adds up the bytes the
// structure itself takes in a blob image (see BlobWrite.h), without the blocks its pointers
// lead to: every value at the next multiple of its own alignment, an OffsetPtr at a multiple
// of 8 taking 8 bytes for the running player and the 64-bit targets, else 4, a BlobArray field
// {count, pointer} at a multiple of 8 (a count kept beside another 4-byte field is a field of
// its own, with TransferBlobArray of BlobTransfers.h). The caller
// rounds the sum up to 8 before reserving the root.
//
//   BlobSizeTransfer size(kTransferOptionNone, kBlobTargetRunningPlayer);
//   root.Transfer(size);
//   const size_t rootBytes = (size.GetSize() + 7) & ~size_t(7);
//
// Visits the same fields in the same order as the blob write. Made on the stack for one
// structure; belongs to the thread that made it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferTraits.h"

namespace morix
{
// True for the running player and the target platforms 19, 24 and 25.
bool BlobPlatformUses64BitOffsets(int32_t targetPlatform);

class BlobSizeTransfer : public TransferBase
{
public:
    BlobSizeTransfer(TransferOptionFlags flags, int32_t targetPlatform)
        : TransferBase(flags, nullptr)
        , m_OffsetBytes(BlobPlatformUses64BitOffsets(targetPlatform) ? 8 : 4)
    {
    }

    // Routines that differ between reading and writing size what they would write.
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool ConvertEndianess() { return false; }
    void SetVersion(int) {}
    void Align() {}

    size_t GetSize() const { return m_Size; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBasicData(T&)
    {
        static_assert(kIsTransferBasic<T>);
        Add(sizeof(T), alignof(T));
    }
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>&, const char*)
    {
        Add(m_OffsetBytes, 8);
    }
    // The element pointer of an array whose count is transferred as a field of its own.
    template<class T>
    void TransferBlobArray(OffsetPtr<T>&, uint32_t, const char*)
    {
        Add(m_OffsetBytes, 8);
    }

    // The bytes of one structure, rounded up to 8: what a blob write reserves for its root.
    template<class T>
    static size_t RootSize(T& root, TransferOptionFlags flags, int32_t targetPlatform)
    {
        BlobSizeTransfer size(flags, targetPlatform);
        root.Transfer(size);
        return (size.GetSize() + 7) & ~size_t(7);
    }

private:
    // Alignments are powers of two but for odd callers: those round without a division.
    static size_t RoundUp(size_t value, size_t alignment)
    {
        if ((alignment & (alignment - 1)) == 0)
            return (value + alignment - 1) & ~(alignment - 1);
        return (value + alignment - 1) / alignment * alignment;
    }
    void Add(size_t bytes, size_t alignment) { m_Size = RoundUp(m_Size, alignment) + bytes; }
    void AlignTo(size_t alignment) { m_Size = RoundUp(m_Size, alignment); }

    size_t m_OffsetBytes;
    size_t m_Size = 0;
};

template<class T>
void BlobSizeTransfer::Transfer(T& data, const char* name, TransferMetaFlags)
{
    if constexpr (kIsTransferBasic<T>)
        TransferBasicData(data);
    else if constexpr (IsOffsetPtr<T>::kValue)
        TransferOffsetPtr(data, name);
    else if constexpr (IsBlobArray<T>::kValue)
    {
        // The array is one 8-aligned record {count, pointer}, as the blob write places it.
        AlignTo(alignof(T));
        TransferBasicData(data.m_Count);
        TransferBlobArray(data.m_Data, data.m_Count, name);
    }
    else if constexpr (std::is_array_v<T>)
    {
        using Element = std::remove_all_extents_t<T>;
        Element* elements = reinterpret_cast<Element*>(&data);
        for (size_t i = 0; i < sizeof(T) / sizeof(Element); ++i)
            Transfer(elements[i], "data");
    }
    else
    {
        AlignTo(alignof(T));
        data.Transfer(*this);
    }
}
} // namespace morix
