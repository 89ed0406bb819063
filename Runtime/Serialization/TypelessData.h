#pragma once
// An opaque byte block, serialized as its size followed by its bytes and the padding to 4.
// The transfer moves it in two calls: the size (TransferTypelessDataHeader), then the
// bytes (TransferTypelessData); a read resizes the block between the two.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class TypelessData
{
public:
    explicit TypelessData(MemoryLabel label = kMemDefault) : m_Data(label) {}

    dynamic_array<uint8_t>& GetData() { return m_Data; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int32_t size = static_cast<int32_t>(m_Data.size());
        transfer.TransferTypelessDataHeader(size, "size", kMetaFlagNone);
        if (transfer.IsReading())
        {
            const size_t wanted = size > 0 ? static_cast<size_t>(size) : 0;
            m_Data.resize_uninitialized(wanted);
            // Storage that could not be had (reported by the memory system): the bytes
            // are skipped so the fields after the block still line up.
            if (m_Data.size() != wanted)
            {
                m_Data.clear();
                transfer.TransferTypelessData(static_cast<uint32_t>(wanted), nullptr);
                return;
            }
        }
        transfer.TransferTypelessData(static_cast<uint32_t>(size > 0 ? size : 0), m_Data.data());
    }

private:
    dynamic_array<uint8_t> m_Data;
};
} // namespace morix
