// The quantised record of a mesh from hostile bytes (its binary form: ten bit-packed arrays and
// the texture-coordinate word), decoded into a mesh that already has geometry. Counts, bit
// sizes, stream lengths, texture-coordinate layouts and skin walks all come from the input; the
// sanitizer stops on any access outside a block. A record that decodes is encoded again and
// decoded once more, so that what the decoder builds stays encodable.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Mesh/CompressedMesh.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;
// Streams of 0-bit values cost no input: counts past this would only test the allocator.
constexpr uint32_t kMaxItems = 1 << 18;

Mesh* ProduceDecodeMesh()
{
    return static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

bool HasSmallCounts(const CompressedMesh& record)
{
    const uint32_t counts[] = {record.m_Vertices.m_NumItems,    record.m_UV.m_NumItems,          record.m_Normals.m_NumItems,
                               record.m_Tangents.m_NumItems,    record.m_Weights.m_NumItems,     record.m_NormalSigns.m_NumItems,
                               record.m_TangentSigns.m_NumItems, record.m_FloatColors.m_NumItems, record.m_BoneIndices.m_NumItems,
                               record.m_Triangles.m_NumItems};
    for (uint32_t count : counts)
    {
        if (count > kMaxItems)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    const dynamic_array<uint8_t> bytes(data, data + size, kMemTempAlloc);
    CompressedMesh record;
    {
        MemoryStreamCacheReader cache(bytes);
        BinaryReadTransfer read;
        read.GetCacheReader().InitRead(cache, 0, bytes.size());
        record.Transfer(read);
        read.GetCacheReader().EndReading();
    }
    if (!HasSmallCounts(record))
        return 0;
    Mesh* mesh = ProduceDecodeMesh();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    if (DecompressMesh(record, *mesh) && mesh->GetSharedData().indexFormat == kMeshIndexFormat16)
    {
        CompressedMesh again;
        CompressMesh(again, *mesh, GetMeshCompressionBitSizes(1 + (size != 0 ? data[0] : 0) % 3));
        Mesh* copy = ProduceDecodeMesh();
        DecompressMesh(again, *copy);
        Object::Delete(copy);
    }
    Object::Delete(mesh);
    return 0;
}
