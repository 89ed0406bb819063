#pragma once
// One channel of vertex data read as Float components: straight from the block when the channel
// is stored as Float with at least the asked components, else converted once into a temporary
// copy of exactly that many (through the vertex converter, so a Float16 normal or an SNorm8
// texture coordinate reads as its value). Elements are read with memcpy: a Float channel may
// follow a 2-byte or 6-byte channel in its stream.
//
//     FloatChannelReader positions(vertexData, kShaderChannelVertex, 3);
//     if (positions.GetCount() != 0)
//         Vector3f p = positions.Get<Vector3f>(i);
//
// The reader borrows the vertex data, which must outlive it unchanged. Any thread that may read
// the data.

#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

namespace morix
{
class FloatChannelReader
{
public:
    // dimension is 1 to 4. A missing channel, or vertices without a block, reads as no elements.
    FloatChannelReader(const VertexData& data, int channel, uint8_t dimension);
    FloatChannelReader(const FloatChannelReader&) = delete;
    FloatChannelReader& operator=(const FloatChannelReader&) = delete;

    uint32_t GetCount() const { return m_Count; }
    const uint8_t* GetBase() const { return m_Base; }
    uint32_t GetStride() const { return m_Stride; }
    // Whether the elements are read from the vertex data itself (no conversion was needed).
    bool ReadsInPlace() const { return m_Converted.empty(); }

    // T holds at most the asked dimension of floats (Vector2f, Vector3f, Vector4f); i < GetCount().
    template<class T>
    T Get(uint32_t i) const
    {
        T value;
        std::memcpy(&value, m_Base + size_t(i) * m_Stride, sizeof(T));
        return value;
    }

private:
    dynamic_array<float> m_Converted;
    const uint8_t* m_Base = nullptr;
    uint32_t m_Stride = 0;
    uint32_t m_Count = 0;
};

// Whether the channel is stored as Float with at least dimension components (what the in-place
// writers of normals, tangents and positions need).
bool IsFloatChannelOfDimension(const VertexData& data, int channel, uint8_t dimension);
} // namespace morix
