// Skinning records whose counts, strides, offsets, weights, bone indices and blend shapes come
// from the input, each array sized exactly to what the record says it holds, deformed through
// the job body (blend shapes, then the kernels) and through the four-vertex blend: the
// sanitizer stops on any byte read or written outside them.
//
// Input: a 16-byte header (vertex count, bones per vertex, bone count, source and output
// strides, normal and tangent offsets, flags, channel and frame counts), then the bytes that
// fill the arrays in turn (zeros once the input runs out).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"
#include "Runtime/GraphicsAssets/Skinning/BlendShapeApplication.h"
#include "Runtime/GraphicsAssets/Skinning/SkinnedMeshDeformation.h"

namespace
{
using namespace morix;

class FuzzBytes
{
public:
    FuzzBytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    void Fill(void* out, size_t bytes)
    {
        if (bytes == 0)
            return;
        const size_t take = m_Position < m_Size ? std::min(bytes, m_Size - m_Position) : 0;
        if (take != 0)
            std::memcpy(out, m_Data + m_Position, take);
        std::memset(static_cast<uint8_t*>(out) + take, 0, bytes - take);
        m_Position += take;
    }
    uint8_t Byte()
    {
        uint8_t b;
        Fill(&b, 1);
        return b;
    }
    uint32_t Word()
    {
        uint32_t w;
        Fill(&w, 4);
        return w;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes in(data, size);
    const int32_t vertexCount = in.Byte() % 70;
    const uint8_t bonesPerVertexCode = in.Byte();
    const int32_t boneCount = in.Byte() % 9;
    const int32_t sourceStride = in.Byte();
    const int32_t outputStride = in.Byte();
    const int32_t normalOffset = int8_t(in.Byte()) * 2;
    const int32_t tangentOffset = int8_t(in.Byte()) * 2;
    const uint8_t flags = in.Byte();
    const int32_t channelCount = in.Byte() % 6;
    const int32_t frameCount = in.Byte() % 8;
    const int32_t entryCount = in.Byte() % 40;
    uint8_t spare[5];
    in.Fill(spare, sizeof(spare));
    const int32_t bonesPerVertex = bonesPerVertexCode % 6; // 1, 2, 4 and some that deform nothing

    std::vector<uint8_t> source(size_t(vertexCount) * sourceStride);
    in.Fill(source.data(), source.size());
    const size_t influenceStride = bonesPerVertex == 1 ? 4 : (bonesPerVertex == 2 ? 16 : 32);
    std::vector<uint8_t> influences(boneCount > 0 ? size_t(vertexCount) * influenceStride : 0);
    in.Fill(influences.data(), influences.size());

    BlendShapeData shapes;
    for (int32_t f = 0; f < frameCount; ++f)
    {
        MeshBlendShape frame;
        frame.firstVertex = in.Byte() % 48;
        frame.vertexCount = in.Byte() % 48;
        frame.hasNormals = in.Byte() & 1;
        frame.hasTangents = in.Byte() & 1;
        shapes.shapes.push_back(frame);
        float full;
        in.Fill(&full, 4);
        shapes.fullWeights.push_back(full);
    }
    for (int32_t e = 0; e < entryCount; ++e)
    {
        BlendShapeVertex entry;
        in.Fill(&entry.vertex, 12);
        in.Fill(&entry.normal, 12);
        in.Fill(&entry.tangent, 12);
        entry.index = in.Byte() % 80; // some past the vertex count
        shapes.vertices.push_back(entry);
    }
    for (int32_t c = 0; c < channelCount; ++c)
    {
        MeshBlendShapeChannel channel;
        channel.frameIndex = int8_t(in.Byte()) % 10;
        channel.frameCount = int8_t(in.Byte()) % 10;
        shapes.channels.emplace_back(std::move(channel));
    }

    SkinningRecord* record = SkinningRecord::Create(boneCount, channelCount);
    if (record == nullptr)
        return 0;
    in.Fill(record->boneMatrices, sizeof(Matrix4x4f) * size_t(boneCount > 0 ? boneCount : 1));
    if (channelCount > 0)
        in.Fill(record->blendShapeWeights, sizeof(float) * size_t(channelCount));
    std::vector<uint8_t> output(size_t(vertexCount) * outputStride);
    record->bonesPerVertex = bonesPerVertex;
    record->boneCount = boneCount;
    record->boneInfluences = influences.empty() ? nullptr : influences.data();
    record->sourceVertices = source.empty() ? nullptr : source.data();
    record->outputVertices = output.empty() ? nullptr : output.data();
    record->sourceStride = sourceStride;
    record->outputStride = outputStride;
    record->normalOffset = normalOffset;
    record->tangentOffset = tangentOffset;
    record->hasNormals = flags & 1;
    record->hasTangents = (flags >> 1) & 1;
    record->vertexCount = vertexCount;
    record->blendShapeCount = (flags & 4) ? channelCount : 0;
    record->blendShapeData = &shapes;
    if (flags & 8)
        record->boneMatrices = nullptr; // no cloth matrix
    // The four-vertex form reads the same record.
    uint32_t indices[4];
    for (uint32_t& index : indices)
        index = in.Byte() % 80;
    float positions[12] = {}, normals[12] = {};
    ApplyBlendShapesToFourVertices(*record, indices, positions, normals);
    DeformSkinnedMeshJob(record);
    return 0;
}
