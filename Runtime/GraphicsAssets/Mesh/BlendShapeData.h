#pragma once
// A mesh's blend shapes: sparse per-vertex deltas (BlendShapeVertex), the frames that own runs
// of them (MeshBlendShape), named channels with their frame ranges (MeshBlendShapeChannel) and
// one full weight per frame. Kept per mesh object, never in the shared geometry.
//
// Main thread, or the loading thread while the mesh is read.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Strings/InternedString.h"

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

    // Every array emptied, channel names released.
    void Clear();
    void CopyFrom(const BlendShapeData& source);

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
} // namespace morix
