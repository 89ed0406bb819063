// A mesh read from hostile bytes, then edited and queried at random: the sub-mesh table, the
// index bytes, the skin and the vertex data all come from the input, so every reader and
// writer of them meets ranges past the index bytes, odd offsets, indices past the vertices and
// skins of any length. The sanitizer stops on any access outside a block. The edited mesh is
// written and read back at the end, so that what the edits leave stays storable.
//
// Input: one byte choosing the read (bit 0: byte-swapping binary read, bit 1: the tolerant read
// under the mesh's own type tree), sixteen bytes of edit script (pairs of operation and
// argument), then the stored mesh.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;
constexpr size_t kScriptBytes = 16;
// Edits walk every vertex; a stored count may name far more vertices than the input holds.
constexpr uint32_t kMaxEditedVertices = 1 << 16;

Mesh* ProduceMesh()
{
    return static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

const TypeTree& MeshTree()
{
    static const TypeTree* tree = [] {
        TypeTree* built = new TypeTree();
        Mesh* mesh = ProduceMesh();
        test::BuildObjectTypeTree(*mesh, *built);
        Object::Delete(mesh);
        return built;
    }();
    return *tree;
}

void RunEdit(Mesh& mesh, uint8_t operation, uint8_t argument)
{
    const uint32_t subMeshes = mesh.GetSubMeshCount();
    switch (operation % 14)
    {
    case 0:
    {
        uint32_t indices[12];
        for (uint32_t i = 0; i < 12; ++i)
            indices[i] = (argument * 7u + i * 13u) % 300u;
        const MeshSetIndicesFlags flags = (argument & 0x40) != 0 ? kMeshIndicesNoRangeCheck : kMeshIndicesNone;
        mesh.SetSubMeshIndices(indices, (argument % 5) * 3, argument % (subMeshes + 1), static_cast<MeshTopology>(argument % 3), flags,
                               argument & 3);
        break;
    }
    case 1: mesh.SetSubMeshCount(1 + argument % 5, (argument & 1) != 0); break;
    case 2: mesh.SetIndexFormat((argument & 1) != 0 ? kMeshIndexFormat32 : kMeshIndexFormat16); break;
    case 3: mesh.RecalculateBounds(); break;
    case 4:
        if (subMeshes != 0)
            mesh.UpdateSubMeshVertexRange(argument % subMeshes);
        break;
    case 5:
    {
        (void)mesh.GetTriangleCount();
        (void)mesh.GetPrimitiveCount();
        (void)mesh.CheckIndicesBelow(argument);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            mesh.GetSubMeshIndices(s, indices);
            (void)mesh.GetSubMeshDrawRange(s, (argument & 1) != 0);
            (void)mesh.GetSubMeshIndexPointer(s);
        }
        break;
    }
    case 6:
    {
        std::vector<Vector3f> positions(argument % 9, Vector3f(1, 2, 3));
        mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        break;
    }
    case 7: (void)mesh.GetBoneBounds(); break;
    case 8:
        (void)mesh.GetSkinWeights(1 + argument % 4);
        (void)mesh.CheckBoneIndices(argument);
        break;
    case 9: mesh.ConvertUnsupportedChannelFormats(); break;
    case 10:
    {
        const uint32_t count = mesh.GetVertexCount();
        std::vector<Vector4f> out(count);
        mesh.GetVertices(reinterpret_cast<Vector3f*>(out.data()));
        mesh.GetTangents(out.data());
        mesh.GetColors(reinterpret_cast<ColorRGBA*>(out.data()));
        mesh.GetColors32(reinterpret_cast<ColorRGBA32*>(out.data()));
        mesh.GetUVs(argument % 4, reinterpret_cast<float*>(out.data()), 1 + argument % 4);
        break;
    }
    case 11: mesh.SwapIndexBytes(); break;
    case 12:
    {
        const int stream = argument % 4;
        const uint32_t stride = mesh.GetVertexData().GetStream(stream).stride;
        std::vector<uint8_t> bytes(size_t(stride) * mesh.GetVertexCount() + 1);
        mesh.GetVertexData(bytes.data(), stride, mesh.GetVertexCount(), stream);
        mesh.SetVertexData(bytes.data(), stride, mesh.GetVertexCount() / 2, argument % 3, stream);
        break;
    }
    default: mesh.Clear((argument & 1) != 0); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + kScriptBytes || size > kMaxInputSize)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* script = data + 1;
    const dynamic_array<uint8_t> bytes(data + 1 + kScriptBytes, data + size, kMemTempAlloc);
    Mesh* mesh = ProduceMesh();
    if ((selector & 2) != 0)
        test::ReadObjectWithStoredTree(MeshTree(), bytes, *mesh, (selector & 1) != 0 ? kTransferOptionSwapEndianess : kTransferOptionNone);
    else if ((selector & 1) != 0)
        test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *mesh, kTransferOptionSwapEndianess);
    else
        test::ReadObjectBytes<BinaryReadTransfer>(bytes, *mesh);
    if (mesh->GetVertexCount() <= kMaxEditedVertices)
    {
        for (size_t i = 0; i + 1 < kScriptBytes; i += 2)
            RunEdit(*mesh, script[i], script[i + 1]);
        dynamic_array<uint8_t> written(kMemTempAlloc);
        if (WriteObjectToVector(*mesh, written))
        {
            Mesh* again = ProduceMesh();
            ReadObjectFromVector(*again, written);
            Object::Delete(again);
        }
    }
    Object::Delete(mesh);
    return 0;
}
