#pragma once
// The binary write transfer: a class's transfer routine stores its fields in declaration
// order, little-endian, at their natural width, padded to 4 bytes only where the routine
// asks for alignment. Strings and arrays store an int32 count first and align after their
// elements. Names, type names and meta flags are not stored.
//
// Object references are not handled here: the object model adds its own reference
// transfer on top of TransferBasicData (an int32 file index or instance ID, then an int64
// path ID).
//
// Made on the stack for one object or memory image, bound to a cache through
// GetCacheWriter().InitWrite and finished with GetCacheWriter().CompleteWriting. Belongs to
// the thread that made it.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/BlockCacheWriter.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferTraits.h"

namespace morix
{
struct StreamingInfo;

class BinaryWriteTransfer : public TransferBase
{
public:
    explicit BinaryWriteTransfer(TransferOptionFlags flags = kTransferOptionNone, void* userData = nullptr) : TransferBase(flags, userData)
    {
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool ConvertEndianess() { return false; }
    // Versions live in type trees; a binary stream holds the current layout only.
    void SetVersion(int) {}
    BlockCacheWriter& GetCacheWriter() { return m_Writer; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
            m_Writer.WriteUInt8(data ? 1 : 0);
        else
            m_Writer.WriteValue(data);
    }
    template<class Array>
    void TransferSTLStyleArray(Array& data, TransferMetaFlags metaFlags = kMetaFlagNone);

    void Align() { m_Writer.Align(); }
    void TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    void TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        TransferInt32(size, name, metaFlags);
    }
    // The bytes, then the padding to 4.
    void TransferTypelessData(uint32_t size, const void* data);
    void TransferString(String& data);
    // Offset, size and path as a string; the resource kind, data and size are for kinds
    // that write the bulk data elsewhere.
    void TransferStreamingInfo(int32_t resourceKind, const char* name, StreamingInfo& info, const void* data, uint32_t size);

private:
    BlockCacheWriter m_Writer;
    // Every writer of the player keeps these at {-2, 0} and 0.
    static constexpr int32_t kTargetPair[2] = {-2, 0};
    static constexpr int32_t kTargetValue = 0;
};

template<class T>
void BinaryWriteTransfer::Transfer(T& data, const char*, TransferMetaFlags metaFlags)
{
    if constexpr (std::is_same_v<T, String>)
        TransferString(data);
    else if constexpr (kIsTransferArray<T>)
        TransferSTLStyleArray(data, metaFlags);
    else if constexpr (kIsTransferBasic<T>)
        TransferBasicData(data);
    else
        data.Transfer(*this);
}

template<class Array>
void BinaryWriteTransfer::TransferSTLStyleArray(Array& data, TransferMetaFlags)
{
    using Element = typename TransferArrayTraits<Array>::Element;
    int32_t count = static_cast<int32_t>(data.size());
    m_Writer.WriteInt32(count);
    if constexpr (kIsTransferBlockElement<Element>)
        m_Writer.WriteLarge(data.data(), data.size() * sizeof(Element));
    else
    {
        for (Element& element : data)
            Transfer(element, "data");
    }
    m_Writer.Align();
}
} // namespace morix
