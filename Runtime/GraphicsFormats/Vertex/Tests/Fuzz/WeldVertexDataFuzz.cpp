// Welding over vertex data made of arbitrary bytes (positions and other channels that may hold
// NaN, infinities and any bit pattern, any tolerance), with and without extra per-vertex values;
// the result must stay consistent: one remap entry per vertex, each inside the kept list, which
// names input vertices in non-decreasing order.
//
// Input: vertex count (one byte), channel mask (one byte), one byte per channel choosing its
// format and dimension, the tolerance (4 bytes), a byte choosing the extra values, then the bytes
// of the vertex block (repeated to fill it).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Vertex/MeshVertexWelding.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

namespace
{
using namespace morix;

constexpr size_t kHeaderSize = 2 + kShaderChannelCount + 4 + 1;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const uint32_t vertexCount = data[0] % 64;
    const uint32_t mask = data[1];
    ChannelFormats formats = {};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const uint8_t choice = data[2 + channel];
        formats[channel] = ChannelFormat{uint8_t(choice % kVertexFormatCount), uint8_t(1 + (choice >> 4) % 4)};
    }
    float tolerance = 0.0f;
    std::memcpy(&tolerance, data + 2 + kShaderChannelCount, 4);
    const uint8_t extraChoice = data[kHeaderSize - 1];
    const uint8_t* block = data + kHeaderSize;
    const size_t blockSize = size - kHeaderSize;

    VertexData vertices;
    if (!vertices.Resize(vertexCount, mask, 0, DefaultStreamLayout, formats))
        return 0;
    if (vertices.GetDataPtr() != nullptr && blockSize != 0)
    {
        for (size_t i = 0; i < vertices.GetDataSize(); ++i)
            vertices.GetDataPtr()[i] = block[i % blockSize];
    }
    dynamic_array<uint32_t> extra(kMemTempAlloc);
    // 0: none; 1: one per vertex; 2: one too many (ignored).
    const uint32_t extraCount = extraChoice % 3 == 0 ? 0 : vertexCount + (extraChoice % 3 == 2 ? 1 : 0);
    for (uint32_t i = 0; i < extraCount; ++i)
        extra.push_back(uint32_t(block[blockSize != 0 ? i % blockSize : 0]) % 3);

    WeldResult result(kMemTempAlloc);
    result.kept.push_back(0xDEADBEEFu);
    WeldVertexData(vertices, extraCount != 0 ? &extra : nullptr, result, tolerance);
    // The first present channel is taken for the positions.
    int first = 0;
    while (first < kShaderChannelCount && !vertices.HasChannel(first))
        ++first;
    const bool positionsFirst = first < kShaderChannelCount && formats[first].format == kVertexFormatFloat && formats[first].dimension == 3;
    if (!positionsFirst)
    {
        Check(result.kept.size() == 1 && result.kept[0] == 0xDEADBEEFu);
        return 0;
    }
    Check(result.remap.size() == vertexCount);
    Check(result.kept.size() <= vertexCount);
    for (size_t k = 0; k < result.kept.size(); ++k)
    {
        Check(result.kept[k] < vertexCount);
        Check(k == 0 || result.kept[k - 1] <= result.kept[k]);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        Check(result.remap[v] < result.kept.size());
        Check(result.kept[result.remap[v]] <= v);
    }
    return 0;
}
