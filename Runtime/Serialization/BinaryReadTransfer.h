#pragma once
// The binary read transfer: reads back, in the same order, the bytes the binary write
// transfer stored. The byte-swapping form (SwappedBinaryReadTransfer) reads big-endian
// data: every value of 2, 4 or 8 bytes is swapped after reading, counts and lengths
// included.
//
// The read does no validation of the layout: a read past the reader's range yields zeros
// and the reader's out-of-bounds report, and the caller compares the consumed size
// (GetCacheReader().EndReading()) with the stored one. Counts and lengths that are
// negative, or larger than the bytes left in the range can hold (at the least stored size
// of one element, TransferMinimumStoredBytes), are refused before anything is allocated:
// the reader reports the range violation, the container is left empty and everything read
// afterwards is zero, as if the data had ended there.
//
// Made on the stack for one object, bound with GetCacheReader().InitRead. Belongs to the
// thread that made it.

#include <cstdint>
#include <cstring>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferTraits.h"

namespace morix
{
struct StreamingInfo;

template<bool kSwapBytes>
class BasicBinaryReadTransfer : public TransferBase
{
public:
    explicit BasicBinaryReadTransfer(TransferOptionFlags flags = kTransferOptionNone, MemoryLabel label = kMemDefault,
                                     void* userData = nullptr)
        : TransferBase(flags, userData)
        , m_Label(label)
    {
    }

    MemoryLabel GetMemoryLabel() const { return m_Label; }
    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool ConvertEndianess() { return kSwapBytes; }
    void SetVersion(int) {}
    BlockCacheReader& GetCacheReader() { return m_Reader; }

    // Transfer, the array routine and the element routine are always inlined into their caller:
    // a record's fields are then read with the cursor held in a register, where a call per field
    // stores it and the next loads it back (blob records are thousands of small arrays).
    template<class T>
    [[gnu::always_inline]] void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
            data = m_Reader.ReadUInt8() != 0;
        else
        {
            // Read into a local, then stored as its type: a copy of bytes straight into the
            // field could alias the reader's cursor, which the next value would load again.
            T value;
            m_Reader.ReadValue(value);
            if constexpr (kSwapBytes)
                value = SwapTransferBytes(value);
            data = value;
        }
    }
    template<class Array>
    [[gnu::always_inline]] void TransferSTLStyleArray(Array& data, TransferMetaFlags metaFlags = kMetaFlagNone);

    void ReadRaw(void* buffer, size_t size) { m_Reader.ReadLarge(buffer, size); }
    void Align() { m_Reader.Align(); }
    void TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    // The size of a typeless block; a size that cannot be stored in the range reads as 0.
    void TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    // Reads size bytes into the buffer, or skips them when it is null; then aligns.
    void TransferTypelessData(uint32_t size, void* buffer);
    void TransferString(String& data);
    // A list of strings: the count, each string as TransferString reads it (length, bytes,
    // padding to 4), then the padding to 4. The count is bounded by 4 bytes per string.
    template<class StringList>
    void TransferStringVector(StringList& list);
    void TransferStreamingInfo(int32_t resourceKind, const char* name, StreamingInfo& info, void* data, uint32_t size);

    // Reads an int32 element count and checks it against the bytes left in the range for
    // elements of at least elementBytes each; a count that cannot be right reads as 0. A count
    // whose elements fit in the held block (which never reaches past the range) is settled
    // inline; the rest is bounded against the range out of line.
    int32_t ReadCount(size_t elementBytes)
    {
        int32_t count = 0;
        TransferBasicData(count);
        if (count == 0 || (count > 0 && m_Reader.HeldBlockHas(static_cast<uint64_t>(count) * elementBytes)))
            return count;
        return CheckCountAgainstRange(count, elementBytes);
    }

    // The innermost compound or container field being read (an array's elements go by the
    // array's name): what an object reference read now is stored in.
    const char* GetReferenceFieldName() const { return m_ReferenceFieldName; }

private:
    template<class Element>
    [[gnu::always_inline]] void TransferElement(Element& element);
    // The bound of a count the held block could not settle: the bytes left in the range.
    int32_t CheckCountAgainstRange(int32_t count, size_t elementBytes);
    // Records of 4-byte numbers stored as their memory, read as one block.
    template<class Record>
    void ReadWordRecords(Record* records, size_t count);

    MemoryLabel m_Label;
    BlockCacheReader m_Reader;
    const char* m_ReferenceFieldName = nullptr;
};

using BinaryReadTransfer = BasicBinaryReadTransfer<false>;
using SwappedBinaryReadTransfer = BasicBinaryReadTransfer<true>;

template<bool kSwapBytes>
template<class T>
inline void BasicBinaryReadTransfer<kSwapBytes>::Transfer(T& data, const char* name, TransferMetaFlags metaFlags)
{
    if constexpr (std::is_same_v<T, String>)
        TransferString(data);
    else if constexpr (kIsTransferArray<T>)
    {
        m_ReferenceFieldName = name;
        TransferSTLStyleArray(data, metaFlags);
    }
    else if constexpr (kIsTransferBasic<T>)
        TransferBasicData(data);
    else if constexpr (kIsTransferWordRecord<T>)
        ReadWordRecords(&data, 1);
    else
    {
        // One pointer a compound field: the name a reference inside it is reported under.
        m_ReferenceFieldName = name;
        data.Transfer(*this);
    }
}

template<bool kSwapBytes>
template<class Record>
void BasicBinaryReadTransfer<kSwapBytes>::ReadWordRecords(Record* records, size_t count)
{
    static_assert(sizeof(Record) % sizeof(uint32_t) == 0, "a word record is a whole number of 4-byte values");
    if (sizeof(Record) <= 16 && count == 1)
    {
        // A single small record is a copy the compiler sizes.
        uint8_t bytes[sizeof(Record)];
        m_Reader.ReadValue(bytes);
        std::memcpy(static_cast<void*>(records), bytes, sizeof(Record));
    }
    else
        m_Reader.ReadLarge(records, count * sizeof(Record));
    if constexpr (kSwapBytes)
    {
        // Through bytes: the words are the records' floats and ints.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(records);
        const size_t wordCount = count * (sizeof(Record) / sizeof(uint32_t));
        for (size_t i = 0; i < wordCount; ++i)
        {
            uint32_t word;
            std::memcpy(&word, bytes + 4 * i, 4);
            word = SwapTransferBytes(word);
            std::memcpy(bytes + 4 * i, &word, 4);
        }
    }
}

template<bool kSwapBytes>
template<class Element>
inline void BasicBinaryReadTransfer<kSwapBytes>::TransferElement(Element& element)
{
    if constexpr (std::is_same_v<Element, String> || kIsTransferArray<Element> || kIsTransferBasic<Element> ||
                  kIsTransferWordRecord<Element>)
        Transfer(element, "data");
    else
        element.Transfer(*this);
}

template<bool kSwapBytes>
template<class Array>
inline void BasicBinaryReadTransfer<kSwapBytes>::TransferSTLStyleArray(Array& data, TransferMetaFlags)
{
    using Element = typename TransferArrayTraits<Array>::Element;
    if constexpr (std::is_same_v<Element, String>)
    {
        TransferStringVector(data);
        return;
    }
    const int32_t count = ReadCount(TransferMinimumStoredBytes<Element>());
    if (count == 0)
    {
        // Most arrays of a record-heavy stream are empty: nothing to size or read.
        data.clear();
        m_Reader.Align();
        return;
    }
    // Elements read as one block are all written by the read (zeros past the end of the data):
    // zeroing them first would only double the work.
    if constexpr ((kIsTransferBlockElement<Element> || kIsTransferWordRecord<Element>)&&requires { data.resize_uninitialized(size_t(0)); })
        data.resize_uninitialized(static_cast<size_t>(count));
    else
        data.resize(static_cast<size_t>(count));
    if (data.size() != static_cast<size_t>(count))
    {
        // The storage could not be had (reported by the memory system).
        data.clear();
        return;
    }
    if constexpr (kIsTransferBlockElement<Element>)
    {
        m_Reader.ReadLarge(data.data(), data.size() * sizeof(Element));
        if constexpr (kSwapBytes && sizeof(Element) > 1)
        {
            for (Element& element : data)
                element = SwapTransferBytes(element);
        }
    }
    else if constexpr (kIsTransferWordRecord<Element>)
        ReadWordRecords(data.data(), data.size());
    else
    {
        for (Element& element : data)
            TransferElement(element);
    }
    m_Reader.Align();
}

template<bool kSwapBytes>
template<class StringList>
void BasicBinaryReadTransfer<kSwapBytes>::TransferStringVector(StringList& list)
{
    const int32_t count = ReadCount(TransferMinimumStoredBytes<String>());
    list.resize(static_cast<size_t>(count));
    if (list.size() != static_cast<size_t>(count))
    {
        // The storage could not be had (reported by the memory system).
        list.clear();
        return;
    }
    for (String& entry : list)
        TransferString(entry);
    m_Reader.Align();
}

extern template class BasicBinaryReadTransfer<false>;
extern template class BasicBinaryReadTransfer<true>;
} // namespace morix
