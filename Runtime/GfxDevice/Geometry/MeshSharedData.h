#pragma once
// MeshSharedData: the reference-counted geometry block of a mesh (vertex data, index bytes,
// sub-meshes, bind poses, the skin and its two reduced forms, the index format). The mesh owns
// one reference and copies the block before it writes whenever anyone else holds one; draw
// records, the device during an upload and skinning records hold references to read it while
// the mesh goes on editing its own copy.
//
//     MeshSharedData* data = CreateMeshSharedData(kMemBaseObject);
//     RetainMeshSharedData(data);      // a reader keeps it alive
//     ReleaseMeshSharedData(data);     // any thread; the last release frees it
//
// Threads: the count is atomic and the last release frees the block on whichever thread drops
// it; the contents are written only by the owning mesh on the main thread while it holds the
// only reference.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

namespace morix
{
enum MeshIndexFormat : uint32_t
{
    kMeshIndexFormat16 = 0,
    kMeshIndexFormat32 = 1,
};
constexpr uint32_t GetMeshIndexSize(MeshIndexFormat format) { return format == kMeshIndexFormat32 ? 4u : 2u; }

enum MeshTopology : int32_t
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};
// Primitives that count indices of a topology make; 0 for topologies above points.
uint32_t GetPrimitiveCountForTopology(MeshTopology topology, uint32_t indexCount);

struct SubMesh
{
    // Quads and strips: where the upload puts their triangle-list form in the device buffer.
    uint32_t listFirstByte = 0;
    uint32_t listIndexCount = 0;
    AABB localAABB;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    MeshTopology topology = kMeshTopologyTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    static const char* GetTypeString() { return "SubMesh"; }
    static constexpr int kTransferVersion = 2;
    static constexpr size_t kMinimumStoredBytes = 48;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BoneWeights4
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};

    static const char* GetTypeString() { return "BoneWeights4"; }
    static constexpr size_t kMinimumStoredBytes = 32;
    bool operator==(const BoneWeights4&) const = default;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(BoneWeights4) == 32);

struct BoneWeights2
{
    float weight[2] = {};
    int32_t boneIndex[2] = {};
};
static_assert(sizeof(BoneWeights2) == 16);

struct alignas(16) MeshSharedData
{
    explicit MeshSharedData(MemoryLabel ownerLabel);
    MeshSharedData(const MeshSharedData&) = delete;
    MeshSharedData& operator=(const MeshSharedData&) = delete;

    uint32_t GetIndexSize() const { return GetMeshIndexSize(indexFormat); }
    // Indices the index bytes hold whole.
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(indexBuffer.size() / GetIndexSize()); }
    int32_t GetReferenceCount() const { return referenceCount.load(std::memory_order_acquire); }
    // Whether the colour/texture-coordinate channels of the mask have the table's formats
    // (batching admits only meshes that match the run's first).
    bool MatchesChannelFormats(uint32_t channelMask, const ChannelFormats& formats) const
    {
        return morix::MatchesChannelFormats(vertexData, channelMask, formats);
    }

    MemoryLabel label;
    std::atomic<int32_t> referenceCount{1};
    VertexData vertexData;
    dynamic_array<uint8_t> indexBuffer{kMemVertexData};
    dynamic_array<SubMesh> subMeshes;
    dynamic_array<Matrix4x4f> bindPoses{kMemVertexData};
    dynamic_array<BoneWeights4> skin{kMemVertexData};
    dynamic_array<BoneWeights2> skin2{kMemVertexData};
    dynamic_array<int32_t> skin1{kMemVertexData};
    MeshIndexFormat indexFormat = kMeshIndexFormat16;
};

// A fresh block (count 1, no vertices, 16-bit indices, no sub-mesh), or null when memory ran out.
MeshSharedData* CreateMeshSharedData(MemoryLabel label);
// A private copy of every array and the vertex data (count 1) under the source's label.
MeshSharedData* CopyMeshSharedData(const MeshSharedData& source);
void RetainMeshSharedData(MeshSharedData* data);
// Takes references at once (one add, for callers that hand one block to many records).
void RetainMeshSharedData(MeshSharedData* data, uint32_t references);
// Drops one reference; the last frees the block. Null does nothing. Any thread.
void ReleaseMeshSharedData(MeshSharedData* data);
} // namespace morix
