#pragma once
// The input of the compressed rotation-curve fuzz target, shared with its seed writer: a record
// laid out field by field, little-endian, so that every count, bit size and stream length comes
// from the bytes.
//
//   u8 times bit size, u8 slope bit size, u32 times count, u32 values count, u32 slope count,
//   f32 slope range, f32 slope start, i32 pre-infinity, i32 post-infinity,
//   u16 times bytes, u16 values bytes, u16 slope bytes, the three byte runs, then the path.
//
// Byte runs that the input ends in are cut short; the path is what remains.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/CompressedRotationCurve.h"

namespace morix::fuzz
{
class RotationCurveInputReader
{
public:
    RotationCurveInputReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    template<class T>
    T Take()
    {
        uint8_t bytes[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T) && m_Position < m_Size; ++i)
            bytes[i] = m_Data[m_Position++];
        uint64_t bits = 0;
        for (size_t i = sizeof(T); i-- > 0;)
            bits = bits << 8 | bytes[i];
        T value;
        if constexpr (sizeof(T) == 1)
            value = static_cast<T>(bits);
        else
        {
            const auto narrow = static_cast<std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>(bits);
            std::memcpy(&value, &narrow, sizeof(T));
        }
        return value;
    }
    void TakeBytes(dynamic_array<uint8_t>& out, size_t count)
    {
        const size_t available = m_Size - m_Position < count ? m_Size - m_Position : count;
        out.assign(m_Data + m_Position, m_Data + m_Position + available);
        m_Position += available;
    }
    size_t Remaining() const { return m_Size - m_Position; }
    const char* Rest() const { return reinterpret_cast<const char*>(m_Data + m_Position); }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

inline void ReadRotationCurveInput(const uint8_t* data, size_t size, CompressedAnimationCurve& record)
{
    RotationCurveInputReader in(data, size);
    record.m_Times.m_BitSize = in.Take<uint8_t>();
    record.m_Slopes.m_BitSize = in.Take<uint8_t>();
    record.m_Times.m_NumItems = in.Take<uint32_t>();
    record.m_Values.m_NumItems = in.Take<uint32_t>();
    record.m_Slopes.m_NumItems = in.Take<uint32_t>();
    record.m_Slopes.m_Range = in.Take<float>();
    record.m_Slopes.m_Start = in.Take<float>();
    record.m_PreInfinity = in.Take<int32_t>();
    record.m_PostInfinity = in.Take<int32_t>();
    const uint16_t timesBytes = in.Take<uint16_t>();
    const uint16_t valuesBytes = in.Take<uint16_t>();
    const uint16_t slopeBytes = in.Take<uint16_t>();
    in.TakeBytes(record.m_Times.m_Data, timesBytes);
    in.TakeBytes(record.m_Values.m_Data, valuesBytes);
    in.TakeBytes(record.m_Slopes.m_Data, slopeBytes);
    record.m_Path = String(in.Rest(), in.Remaining());
}

inline void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> WriteRotationCurveInput(const CompressedAnimationCurve& record)
{
    std::vector<uint8_t> out;
    uint32_t range = 0, start = 0;
    std::memcpy(&range, &record.m_Slopes.m_Range, 4);
    std::memcpy(&start, &record.m_Slopes.m_Start, 4);
    AppendLittleEndian(out, record.m_Times.m_BitSize, 1);
    AppendLittleEndian(out, record.m_Slopes.m_BitSize, 1);
    AppendLittleEndian(out, record.m_Times.m_NumItems, 4);
    AppendLittleEndian(out, record.m_Values.m_NumItems, 4);
    AppendLittleEndian(out, record.m_Slopes.m_NumItems, 4);
    AppendLittleEndian(out, range, 4);
    AppendLittleEndian(out, start, 4);
    AppendLittleEndian(out, uint32_t(record.m_PreInfinity), 4);
    AppendLittleEndian(out, uint32_t(record.m_PostInfinity), 4);
    AppendLittleEndian(out, uint32_t(record.m_Times.m_Data.size()), 2);
    AppendLittleEndian(out, uint32_t(record.m_Values.m_Data.size()), 2);
    AppendLittleEndian(out, uint32_t(record.m_Slopes.m_Data.size()), 2);
    out.insert(out.end(), record.m_Times.m_Data.begin(), record.m_Times.m_Data.end());
    out.insert(out.end(), record.m_Values.m_Data.begin(), record.m_Values.m_Data.end());
    out.insert(out.end(), record.m_Slopes.m_Data.begin(), record.m_Slopes.m_Data.end());
    out.insert(out.end(), record.m_Path.c_str(), record.m_Path.c_str() + record.m_Path.size());
    return out;
}
} // namespace morix::fuzz
