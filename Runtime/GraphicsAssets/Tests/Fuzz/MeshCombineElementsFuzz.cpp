// The script records of mesh combining and of the two static-batching steps from arbitrary
// bytes: mesh instance IDs (of the few meshes made at start-up, or any value), sub-mesh indices,
// vertex offsets, matrices and lightmap scale-offsets. Whatever they hold, every index of the
// mesh that comes out must name one of its vertices (the indices go to the device unchecked).
//
// Input: one byte choosing the entry (bit 0: static batching, bit 1: merged sub-meshes, bit 2:
// matrices, bit 3: lightmap data), then the records, whole ones only. An ID with its top bit
// clear names the start-up mesh of its low bits (or none); one with the top bit set stays as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshCombiner.h"
#include "Runtime/GraphicsAssets/Mesh/StaticBatchCombining.h"

namespace
{
using namespace morix;

constexpr size_t kMaxRecords = 64;

Mesh* ProduceMesh()
{
    return static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// A 16-bit quad with normals and texture coordinates, a 32-bit strip and quad mesh of two
// sub-meshes with colours, a skinned triangle, and a mesh that does not allow access.
std::vector<int32_t>& SourceIDs()
{
    static std::vector<int32_t> ids = [] {
        std::vector<int32_t> made = {0};
        const Vector3f positions[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(2, 2, 1),
                                       Vector3f(3, 0, 2)};
        const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
        Mesh* a = ProduceMesh();
        a->SetVertices(positions, 4);
        const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        a->SetNormals(normals, 4);
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        a->SetUVVector2(0, uvs, 4);
        a->SetIndices(quad, 6, 0, kMeshTopologyTriangles, true, 0);
        made.push_back(a->GetInstanceID());

        Mesh* b = ProduceMesh();
        b->SetIndexFormat(kMeshIndexFormat32);
        b->SetVertices(positions, 6);
        const ColorRGBA32 colors[6] = {};
        b->SetColors32(colors, 6);
        b->SetSubMeshCount(2, false);
        const uint32_t strip[6] = {0, 1, 2, 3, 4, 5};
        b->SetIndices(strip, 6, 0, kMeshTopologyTriangleStrip, true, 0);
        b->SetIndices(strip, 4, 1, kMeshTopologyQuads, true, 2);
        made.push_back(b->GetInstanceID());

        Mesh* c = ProduceMesh();
        c->SetVertices(positions, 3);
        BoneWeights4 weights[3];
        for (BoneWeights4& w : weights)
            w.weight[0] = 1.0f;
        const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        c->SetBindposes(poses, 2);
        c->SetBoneWeights(weights, 3);
        c->SetIndices(quad, 3, 0, kMeshTopologyTriangles, true, 0);
        made.push_back(c->GetInstanceID());

        Mesh* d = ProduceMesh();
        d->SetVertices(positions, 4);
        d->SetIndices(quad, 6, 0, kMeshTopologyTriangles, true, 0);
        d->SetIsReadable(false);
        made.push_back(d->GetInstanceID());
        return made;
    }();
    return ids;
}

void MapIDs(std::vector<uint8_t>& records, size_t recordSize, size_t idOffset)
{
    const std::vector<int32_t>& ids = SourceIDs();
    for (size_t at = 0; at + recordSize <= records.size(); at += recordSize)
    {
        int32_t id = 0;
        std::memcpy(&id, records.data() + at + idOffset, 4);
        if (id >= 0)
            id = ids[size_t(id) % ids.size()];
        std::memcpy(records.data() + at + idOffset, &id, 4);
    }
}

void CheckIndices(const Mesh& mesh)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh.GetIndices(indices, s, true);
        for (uint32_t index : indices)
            if (index >= vertexCount)
                __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    SourceIDs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((choice & 1) != 0)
    {
        // The vertex records and then the index records from the same bytes.
        const size_t count = std::min(bytes.size() / kStaticBatchingVertexElementSize, kMaxRecords);
        std::vector<uint8_t> vertexRecords(bytes.begin(), bytes.begin() + count * kStaticBatchingVertexElementSize);
        MapIDs(vertexRecords, kStaticBatchingVertexElementSize, 0);
        MapIDs(vertexRecords, kStaticBatchingVertexElementSize, 8);
        Mesh* batch = StaticBatchingCombineVertices(vertexRecords.data(), count, "batch");
        if (batch == nullptr)
            return 0;
        const size_t indexCount = std::min(bytes.size() / kStaticBatchingIndexElementSize, kMaxRecords);
        std::vector<uint8_t> indexRecords(bytes.begin(), bytes.begin() + indexCount * kStaticBatchingIndexElementSize);
        MapIDs(indexRecords, kStaticBatchingIndexElementSize, 0);
        // Without its CPU vertices afterwards the batch keeps its count; its indices are checked.
        const uint32_t vertexCount = batch->GetVertexCount();
        StaticBatchingCombineIndices(indexRecords.data(), indexCount, *batch);
        for (uint32_t s = 0; s < batch->GetSubMeshCount(); ++s)
        {
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            batch->GetIndices(indices, s, true);
            for (uint32_t index : indices)
                if (index >= vertexCount)
                    __builtin_trap();
        }
        Object::Delete(batch);
        return 0;
    }
    const size_t count = std::min(bytes.size() / kCombineMeshesElementSize, kMaxRecords);
    bytes.resize(count * kCombineMeshesElementSize);
    MapIDs(bytes, kCombineMeshesElementSize, 0);
    Mesh* target = ProduceMesh();
    CombineMeshesFromScript(*target, bytes.data(), count, (choice & 2) != 0, (choice & 4) != 0, (choice & 8) != 0);
    CheckIndices(*target);
    Object::Delete(target);
    return 0;
}
