#pragma once
// The realtime-GI scene mapping as fuzz input: five count bytes (renderers, systems, atlases,
// terrain chunk records, scene ranges; each taken modulo 16), then the records of each array
// in that order as their plain bytes. Missing bytes read as zero. The seed writer encodes a
// valid mapping the same way.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"

namespace morix::fuzz
{
class SceneMappingBytes
{
public:
    SceneMappingBytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    template<class T>
    void Read(dynamic_array<T>& out, size_t count)
    {
        out.clear();
        for (size_t i = 0; i < count; ++i)
        {
            T record{};
            uint8_t bytes[sizeof(T)] = {};
            for (size_t b = 0; b < sizeof(T); ++b)
                bytes[b] = m_At < m_Size ? m_Data[m_At++] : 0;
            std::memcpy(&record, bytes, sizeof(T));
            out.push_back(record);
        }
    }
    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

inline void DecodeSceneMapping(const uint8_t* data, size_t size, EnlightenSceneMapping& mapping)
{
    SceneMappingBytes bytes(data, size);
    size_t counts[5];
    for (size_t& count : counts)
        count = bytes.Byte() % 16;
    bytes.Read(mapping.GetRenderers(), counts[0]);
    bytes.Read(mapping.GetSystems(), counts[1]);
    bytes.Read(mapping.GetSystemAtlases(), counts[2]);
    bytes.Read(mapping.GetTerrainChunkRecords(), counts[3]);
    bytes.Read(mapping.GetSceneRanges(), counts[4]);
}

template<class T>
void AppendRecords(dynamic_array<uint8_t>& out, const dynamic_array<T>& records)
{
    for (const T& record : records)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }
}

inline dynamic_array<uint8_t> EncodeSceneMapping(const EnlightenSceneMapping& mapping)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.push_back(uint8_t(mapping.GetRenderers().size()));
    out.push_back(uint8_t(mapping.GetSystems().size()));
    out.push_back(uint8_t(mapping.GetSystemAtlases().size()));
    out.push_back(uint8_t(mapping.GetTerrainChunkRecords().size()));
    out.push_back(uint8_t(mapping.GetSceneRanges().size()));
    AppendRecords(out, mapping.GetRenderers());
    AppendRecords(out, mapping.GetSystems());
    AppendRecords(out, mapping.GetSystemAtlases());
    AppendRecords(out, mapping.GetTerrainChunkRecords());
    AppendRecords(out, mapping.GetSceneRanges());
    return out;
}
} // namespace morix::fuzz
