#pragma once
// A mesh's blend shapes: sparse per-vertex deltas (BlendShapeVertex), the frames that own runs
// of them (MeshBlendShape), named channels with their frame ranges (MeshBlendShapeChannel) and
// one full weight per frame. Kept per mesh object, never in the shared geometry.
//
// Main thread, or the loading thread while the mesh is read.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/InternedString.h"

namespace morix
{
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    static constexpr size_t kMinimumStoredBytes = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    // hasNormals and hasTangents from the frame's entries: any normal (tangent) delta above
    // the blend-shape epsilon (BlendShapeEditing.h).
    void UpdateNormalTangentFlags(const dynamic_array<BlendShapeVertex>& vertices);

    static const char* GetTypeString() { return "MeshBlendShape"; }
    static constexpr size_t kMinimumStoredBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShapeChannel
{
    InternedString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    // The name interned under "Geometry", its hash, and the frame range.
    void Set(const char* text, int32_t firstFrame, int32_t frames);

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    static constexpr size_t kMinimumStoredBytes = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    // Every array emptied: the frames' vertices, records and weights free their owned storage
    // (outside storage is left to its owner), the channels release their names.
    void Clear();
    void CopyFrom(const BlendShapeData& source);
    // "" for an index outside the channels.
    const char* GetChannelName(int32_t index) const;
    // The first channel whose name is the text byte for byte (null counts as ""), or -1.
    int32_t GetChannelIndex(const char* name) const;
    int32_t GetChannelIndexByHash(uint32_t hash) const;

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
} // namespace morix
