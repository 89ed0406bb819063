#pragma once
// Pointers inside relocatable blobs. An OffsetPtr holds the signed distance in bytes from its
// own address to its target (0 is null), so a blob whose internal pointers are all OffsetPtrs
// can be copied anywhere with a plain memory copy, or read straight from a file, and still
// resolve. The value means something only at its own address: an OffsetPtr is never copied or
// assigned from another one (copying it elsewhere would make it point elsewhere); blob
// structures are filled in place and copied as a whole block.
//
// A BlobArray is a uint32 element count followed by an OffsetPtr (8-aligned) to the first of
// `count` contiguous elements; an empty array has count 0 and a null pointer.
//
// Both are described, read and written in every transfer kind by the routines of
// BlobTransfers.h, which a source transferring them includes.
//
// Threads: plain data; blobs are built on one thread and only read afterwards.

#include <cstddef>
#include <cstdint>

namespace morix
{
template<class T>
class OffsetPtr;
template<class T>
struct BlobArray;
template<class TransferFunction, class T>
void TransferOffsetPtrTarget(TransferFunction& transfer, OffsetPtr<T>& pointer);
template<class TransferFunction, class T>
void TransferBlobArrayElements(TransferFunction& transfer, OffsetPtr<T>& elements, uint32_t& count);

template<class T>
class OffsetPtr
{
public:
    using element_type = T;

    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;
    OffsetPtr& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this));
    }
    bool IsNull() const { return m_Offset == 0; }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + static_cast<uintptr_t>(m_Offset));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    explicit operator bool() const { return m_Offset != 0; }

    int64_t GetOffset() const { return m_Offset; }
    void SetOffset(int64_t offset) { m_Offset = offset; }

    static const char* GetTypeString() { return "OffsetPtr"; }
    // The target under "data", constructed through the transfer's allocator when a read or
    // write finds the pointer null.
    template<class TransferFunction>
    [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrTarget(transfer, *this);
    }

private:
    int64_t m_Offset = 0;
};

static_assert(sizeof(OffsetPtr<int>) == 8 && alignof(OffsetPtr<int>) == 8, "an OffsetPtr is 8 bytes at 8-byte alignment");

template<class T>
struct BlobArray
{
    BlobArray() = default;
    BlobArray(const BlobArray&) = delete;
    BlobArray& operator=(const BlobArray&) = delete;

    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T* data() const { return m_Data.Get(); }
    T& operator[](size_t index) const { return m_Data[index]; }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + m_Count; }
    // Points the array at count elements that live inside the same blob.
    void Assign(T* elements, uint32_t count)
    {
        m_Count = elements == nullptr ? 0 : count;
        m_Data = m_Count == 0 ? nullptr : elements;
    }

    static const char* GetTypeString() { return "vector"; }
    // "Array" with its "size" and the elements under "data"; reads allocate the elements
    // from the transfer's allocator.
    template<class TransferFunction>
    [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBlobArrayElements(transfer, m_Data, m_Count);
    }

    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;
};

template<class T>
struct IsOffsetPtr
{
    static constexpr bool kValue = false;
};
template<class T>
struct IsOffsetPtr<OffsetPtr<T>>
{
    static constexpr bool kValue = true;
};
template<class T>
struct IsBlobArray
{
    static constexpr bool kValue = false;
};
template<class T>
struct IsBlobArray<BlobArray<T>>
{
    static constexpr bool kValue = true;
};
} // namespace morix
