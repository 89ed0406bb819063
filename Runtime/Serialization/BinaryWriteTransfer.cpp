/*
 * Sends the non-template field kinds to the block cache writer; typeless data, strings and a
 * streaming record's path end with padding, plain integers do not.
 */
#include "Runtime/Serialization/BinaryWriteTransfer.h"

#include "Runtime/Serialization/StreamingInfo.h"

namespace morix
{
void BinaryWriteTransfer::TransferInt32(int32_t& value, const char*, TransferMetaFlags) { m_Writer.WriteInt32(value); }

void BinaryWriteTransfer::TransferTypelessData(uint32_t size, const void* data)
{
    if (data != nullptr)
        m_Writer.WriteLarge(data, size);
    else
    {
        // A null source still takes its full size in zeros, so the fields after it keep their
        // positions.
        for (uint32_t i = 0; i < size; ++i)
            m_Writer.WriteUInt8(0);
    }
    m_Writer.Align();
}

void BinaryWriteTransfer::TransferString(String& data)
{
    m_Writer.WriteInt32(static_cast<int32_t>(data.length()));
    m_Writer.WriteLarge(data.c_str(), data.length());
    m_Writer.Align();
}

void BinaryWriteTransfer::TransferStreamingInfo(int32_t, const char*, StreamingInfo& info, const void*, uint32_t)
{
    m_Writer.WriteUInt32(info.offset);
    m_Writer.WriteUInt32(info.size);
    TransferString(info.path);
}
} // namespace morix
