// Writes the seed corpora of the graphics assets' fuzz targets with the blob packer and the
// engine's own write. ShaderReadFuzz: a shader with blobs for three platforms, one without
// blobs, and the engine's write of a new shader, each in both byte orders and for two device
// kinds. ShaderTolerantReadFuzz: the same shaders behind their type trees in the flat form.
// ShaderBuildFuzz: the same shaders in both byte orders, plus one whose passes use the other
// pass kinds, fallbacks and limits.
// ShaderBlobUnpackFuzz: a platform's blob with its lengths, a slice behind another, and a run of
// zeros at LZ4's highest ratio. StreamedTextureFuzz: padded, block-compressed, usage-mode-6, cube,
// short and crunched streams. Texture2DReadFuzz: the engine's write of an RGBA32 texture with
// mips and of a 6 x 6 DXT1 one, and of an RGBA32 cube with mips (class 89), in both byte orders,
// binary and behind their type trees.
// MeshReadFuzz: a mesh with two sub-meshes, 32-bit indices, a skin, bind poses and a blend shape,
// and a new mesh, each behind an edit script that runs every edit, and a skinned mesh with
// 16-bit indices stored quantised at level 2, and in both byte orders a mesh of four positions
// whose stored vertex count says 89,000,000 (a read that sized its block from the count took a
// gigabyte and many seconds). CompressedMeshDecodeFuzz: the quantised record of
// that mesh at levels 1 and 3. SubProgramBlobReadFuzz: the packer's entries of the five entry
// layouts and the entries of a platform's blob. ShaderVariantCollectionReadFuzz: the engine's
// write of a collection of two shaders and four variants. RenderQueueParseFuzz: queue texts.
// ComputeShaderReadFuzz: the engine's write of a compute shader with a Vulkan and an OpenGL core
// variant (every resource list filled, two constant buffers), in both byte orders, binary and
// behind its type tree, for both devices. CompressedRotationCurveDecodeFuzz: curves of six keys
// with split, shared and equal slopes, one with a key before 0, and an empty one.
// MoviePlaybackFuzz: Ogg movies of the test writer: pictures of odd size at an offset with stereo
// sound, pictures only, sound only, and an odd picture against its coded frame's far edges (the
// checked-in corpus adds two movies Debian's ffmpeg made, mono and 5.1).
// SpriteReadFuzz: the engine's write of a quad sprite (the layout the sprite tests hold to the
// struct writer's bytes) and of a new sprite, in both byte orders, binary and behind their type
// trees, with and without a texture.
// Usage: morix_graphics_assets_fuzz_seeds <corpus root>.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Mesh/CompressedMesh.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetContent.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/CompressedRotationCurveFuzzInput.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/OggMovieWriter.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace morix
{
namespace
{
// Holds any object's stored form, not just a shader's: the texture, sprite and compute seeds use
// it as well. The bytes stay in the order the write gave them. InByteOrder works on a copy, so one
// stored object yields the seeds of both byte orders.
struct StoredShader
{
    std::string name;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    // Serves twice: it tells the walker where each value starts and how wide it is when the bytes
    // are swapped, and it is itself written in front of the body for the tolerant read.
    TypeTree tree{kMemTypeTree};
};

// The object's stored bytes and type tree under the seed name; the object is deleted after.
bool StoreAndDelete(Object* object, const std::string& name, StoredShader& stored)
{
    stored.name = name;
    // The result is kept rather than returned at once, so the object is deleted on failure too. It
    // speaks for the write alone.
    const bool ok = WriteObjectToVector(*object, stored.bytes);
    // The tree must come from the same object in the same state as the bytes, since the walker
    // later steps through those bytes by it. That is why both are taken before the delete.
    GenerateTypeTree(*object, stored.tree, kTransferOptionNone);
    // The caller's pointer is dead from here on. Callers pass ownership in and go on with the
    // stored form only.
    Object::Delete(object);
    return ok;
}

// The stored bytes in one byte order (swapped: the other one, through the walker), alone and
// after their flat type tree.
bool InByteOrder(const StoredShader& stored, bool swapped, dynamic_array<uint8_t>& body, dynamic_array<uint8_t>& withTree)
{
    bool ok = true;
    // The walker swaps in place, so it gets a copy. Swapping stored.bytes itself would spoil the
    // later passes that start from them.
    body = stored.bytes;
    if (swapped)
    {
        // Bytes cannot be swapped blindly: a four-byte integer is reversed as one unit while a run
        // of single bytes stays as it is, so the swap has to follow the tree. A failed walk makes
        // the function return false, though the buffers are still filled.
        TypeTreeByteWalker walker(body.data(), body.size(), true, nullptr);
        ok = walker.Walk(stored.tree);
    }
    withTree.clear();
    // The tree is written in the same order as the body, because ObjectReadInput::Split uses a
    // single swap bit for both the tree and the object behind it. The object's bytes then follow
    // the tree directly, with no length between them.
    stored.tree.WriteFlat(withTree, swapped);
    withTree.insert(withTree.end(), body.begin(), body.end());
    return ok;
}

// Saves ten seeds for one shader: in each of the two byte orders, two device kinds for the plain
// read and for the tolerant read, and one for the build.
bool WriteShaderSeeds(const String& root, StoredShader& shader)
{
    bool ok = true;
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> body(kMemTempAlloc);
        dynamic_array<uint8_t> withTree(kMemTempAlloc);
        // The call stands to the left of "&& ok", here and throughout the writers, so it runs even
        // after an earlier failure. With the operands the other way round, one failed seed would
        // silently skip those that follow.
        ok = InByteOrder(shader, swapped, body, withTree) && ok;
        // Bits 1 and 2: OpenGL core, then the null device.
        for (uint8_t device : {uint8_t(0), uint8_t(2)})
        {
            // Bit 0 is the byte order and the device value sits above it: the unswapped passes
            // give selectors 0 and 2, the swapped ones 1 and 3. Body and selector have to change
            // together, or the target reads the bytes in the wrong order.
            const uint8_t selector = static_cast<uint8_t>(device | (swapped ? 1 : 0));
            ok = fuzz::SaveSelectedSeed(root, "ShaderReadFuzz", shader.name, selector, body) && ok;
            ok = fuzz::SaveSelectedSeed(root, "ShaderTolerantReadFuzz", shader.name, selector, withTree) && ok;
        }
        // The build target's selector carries the byte order only, so this save stands outside the
        // device loop.
        ok = fuzz::SaveSelectedSeed(root, "ShaderBuildFuzz", shader.name, swapped ? 1 : 0, body) && ok;
    }
    return ok;
}

// Builds a twelve-byte header of three words with the compressed data behind it. The lengths and
// the offset are the caller's, not taken from the vector, so that a seed can describe a slice that
// starts further into the data.
bool WriteBlobSeed(const String& root, const char* name, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset,
                   const std::vector<uint8_t>& compressed)
{
    std::vector<uint8_t> bytes;
    // Each word is written lowest byte first whatever the host's order. A decompressed length of
    // 262144, which is 0x00040000, becomes the bytes 00 00 04 00.
    for (uint32_t word : {decompressedLength, compressedLength, offset})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    bytes.insert(bytes.end(), compressed.begin(), compressed.end());
    return fuzz::SaveSeed(root, "ShaderBlobUnpackFuzz", name, bytes.data(), bytes.size());
}

// The caller owns the new mesh and ends it with Object::Delete once its bytes have been taken.
Mesh* ProduceSeedMesh()
{
    return static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// Gives the mesh six vertices, and every per-vertex array passed here has six entries to match. A
// change to the vertex count has to reach the colours, the indices, the skin and the blend shape
// vertex too.
void FillSeedMesh(Mesh& mesh)
{
    Vector3f positions[6];
    for (int i = 0; i < 6; ++i)
        positions[i] = Vector3f(float(i), float(i % 2), float(i % 3));
    mesh.SetVertices(positions, 6);
    const ColorRGBA32 colors[6] = {};
    mesh.SetColors32(colors, 6);
    mesh.SetIndexFormat(kMeshIndexFormat32);
    // Both sub-meshes are made before SetIndices addresses them as 0 and 1.
    mesh.SetSubMeshCount(2, false);
    // One array feeds both sub-meshes: the triangle list takes the first three entries, one
    // triangle, and the strip takes all six, which makes four triangles. Every index is below the
    // vertex count of six.
    const uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0);
    mesh.SetIndices(indices, 6, 1, kMeshTopologyTriangleStrip, true, 0);
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh.SetBindposes(poses, 2);
    BoneWeights4 skin[6];
    // The two weights add up to 1, and the bone indices stay below the two bind poses. Even
    // vertices use bones 0 and 1; odd ones name bone 1 twice, so vertex 3 gets {1, 1, 0, 0}.
    for (int i = 0; i < 6; ++i)
        skin[i] = BoneWeights4{{0.5f, 0.5f, 0, 0}, {i % 2, 1, 0, 0}};
    mesh.SetBoneWeights(skin, 6);
    BlendShapeData shapes;
    BlendShapeVertex vertex;
    // The blend shape moves one vertex, and its index has to lie within the mesh's six.
    vertex.index = 3;
    vertex.vertex = Vector3f(0, 1, 0);
    shapes.vertices.push_back(vertex);
    mesh.SetBlendShapeData(shapes);
}

// Four positions (48 bytes) under a stored vertex count of 89,000,000: 1.07 GB of positions,
// just within what one vertex block may take.
bool WriteVertexCountPastTheBytesSeeds(const String& root, const uint8_t* script)
{
    constexpr uint32_t kStoredVertexCount = 89000000;
    Mesh* mesh = ProduceSeedMesh();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 4);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    bool ok = mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // The mesh is stored with its true count of four, and the large count is patched into the
    // bytes afterwards. That way the rest of the object stays exactly what the engine writes for
    // four positions.
    ok = WriteObjectToVector(*mesh, stored) && ok;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*mesh, tree, kTransferOptionNone);
    Object::Delete(mesh);
    dynamic_array<RootFieldSpan> fields(kMemTempAlloc);
    // This walker passes false where the swapping ones pass true: it leaves the bytes alone and
    // only notes where each root field lies. The spans are filled during Walk, so they are read
    // after it.
    TypeTreeByteWalker finder(stored.data(), stored.size(), false, nullptr);
    finder.RecordRootFieldSpans(&fields);
    ok = finder.Walk(tree) && ok;
    // "m_VertexData" opens with the channel mask, then the vertex count.
    const RootFieldSpan* vertexData = nullptr;
    // The pointer goes into the fields array, which must not grow or be cleared while vertexData
    // is in use.
    for (const RootFieldSpan& field : fields)
        vertexData = std::strcmp(field.name, "m_VertexData") == 0 ? &field : vertexData;
    // Patching needs eight bytes from the field's start, four of mask and four of count. When the
    // field is not found or is too short, the function gives up before any seed is saved, rather
    // than write over some other field.
    if (!ok || vertexData == nullptr || vertexData->start + 8 > stored.size())
        return false;
    // With a field that starts at byte 100, the mask takes bytes 100 to 103 and the count bytes
    // 104 to 107. The patch goes in before the swap below, so the walker turns the new count round
    // together with everything else; memcpy copes with any alignment.
    std::memcpy(stored.data() + vertexData->start + 4, &kStoredVertexCount, 4);
    for (const bool swapped : {false, true})
    {
        // Each pass starts from the patched, unswapped bytes, since the walker changes its buffer
        // in place.
        dynamic_array<uint8_t> object = stored;
        if (swapped)
        {
            TypeTreeByteWalker walker(object.data(), object.size(), true, nullptr);
            ok = walker.Walk(tree) && ok;
        }
        dynamic_array<uint8_t> body(kMemTempAlloc);
        // The script is a run of single bytes, so it stays the same in both byte orders and goes
        // in front of the object after the swap. The length 16 is fixed here, while WriteMeshSeeds
        // uses sizeof(kScript); a script of another length has to be changed in both places.
        body.insert(body.end(), script, script + 16);
        body.insert(body.end(), object.begin(), object.end());
        ok = fuzz::SaveSelectedSeed(root, "MeshReadFuzz", "vertex-count-past-its-bytes", swapped ? 1 : 0, body) && ok;
    }
    return ok;
}

bool WriteMeshSeeds(const String& root)
{
    bool ok = true;
    // Operation, argument: every edit once, sub-mesh edits first.
    static constexpr uint8_t kScript[16] = {0, 0x41, 4, 1, 5, 1, 7, 0, 8, 1, 3, 0, 10, 2, 12, 5};
    // Each mesh is stored once and deleted, and its bytes are then saved under two selectors: the
    // filled one as "skinned", the untouched one as "new".
    for (const bool filled : {true, false})
    {
        Mesh* mesh = ProduceSeedMesh();
        if (filled)
            FillSeedMesh(*mesh);
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        ok = WriteObjectToVector(*mesh, stored) && ok;
        Object::Delete(mesh);
        dynamic_array<uint8_t> body(kMemTempAlloc);
        body.insert(body.end(), kScript, kScript + sizeof(kScript));
        body.insert(body.end(), stored.begin(), stored.end());
        // Bit 0 stays clear because these bytes are in the order the write gave them. The
        // byte-swapped mesh seeds come from WriteVertexCountPastTheBytesSeeds.
        for (uint8_t selector : {uint8_t(0), uint8_t(2)})
            ok = fuzz::SaveSelectedSeed(root, "MeshReadFuzz", filled ? "skinned" : "new", selector, body) && ok;
    }

    // The quantised forms: a 16-bit skinned mesh with normals, colours and texture coordinates.
    Mesh* quantised = ProduceSeedMesh();
    FillSeedMesh(*quantised);
    // Has to follow FillSeedMesh, which sets the 32-bit format; called earlier, it would be
    // overridden. The indices 0 to 5 fit easily into 16 bits.
    quantised->SetIndexFormat(kMeshIndexFormat16);
    Vector3f normals[6];
    Vector2f uvs[6];
    for (int i = 0; i < 6; ++i)
    {
        // Each normal has unit length, as 0.36 + 0.64 = 1, and z changes sign from one vertex to
        // the next, so the quantised form has to hold both directions.
        normals[i] = Vector3f(0.6f, 0.0f, i % 2 == 0 ? 0.8f : -0.8f);
        // Both coordinates stay between 0 and 1: vertex 0 gets (0, 1) and vertex 5 gets (1, 0.5).
        uvs[i] = Vector2f(float(i) * 0.2f, 1.0f - float(i) * 0.1f);
    }
    quantised->SetNormals(normals, 6);
    quantised->SetUVVector2(0, uvs, 6);
    // Set before the object is written, since it is the write that stores the quantised form.
    quantised->SetMeshCompression(2);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    ok = WriteObjectToVector(*quantised, stored) && ok;
    dynamic_array<uint8_t> body(kMemTempAlloc);
    body.insert(body.end(), kScript, kScript + sizeof(kScript));
    body.insert(body.end(), stored.begin(), stored.end());
    for (uint8_t selector : {uint8_t(0), uint8_t(2)})
        ok = fuzz::SaveSelectedSeed(root, "MeshReadFuzz", "quantised", selector, body) && ok;
    // Level 2 is covered by the mesh seed above; these two levels are encoded from the same mesh.
    // The bit sizes come from the loop's level and not from the mesh's own setting, so the mesh
    // has to stay alive until the loop ends.
    for (int level : {1, 3})
    {
        CompressedMesh record;
        CompressMesh(record, *quantised, GetMeshCompressionBitSizes(level));
        dynamic_array<uint8_t> recordBytes(kMemTempAlloc);
        // A CompressedMesh is a plain record rather than an object, so it is written by hand
        // through a cache over recordBytes. CompleteWriting has to run before recordBytes is read,
        // as it ends the write into that buffer.
        MemoryStreamCacheWriter cache(recordBytes);
        BinaryWriteTransfer write;
        write.GetCacheWriter().InitWrite(cache);
        record.Transfer(write);
        write.GetCacheWriter().CompleteWriting();
        const std::string name = "level" + std::to_string(level);
        // Saved without a selector byte: the seed is the bare record in the order it was written.
        ok = fuzz::SaveSeed(root, "CompressedMeshDecodeFuzz", name.c_str(), recordBytes.data(), recordBytes.size()) && ok;
    }
    Object::Delete(quantised);
    return WriteVertexCountPastTheBytesSeeds(root, kScript) && ok;
}

bool WriteTextureSeeds(const String& root)
{
    bool ok = true;
    struct Made
    {
        const char* name;
        int32_t size;
        TextureFormat format;
        Texture2DCreationFlags flags;
        bool cube;
    };
    // The sizes are kept small. The 8 x 8 chain has levels of 8, 4, 2 and 1, which is 85 texels or
    // 340 bytes. The 6 x 6 DXT1 image is not a whole number of blocks across, so it takes 2 x 2
    // blocks of 8 bytes, 32 in all.
    for (const Made made : {Made{"rgba32-mips", 8, kTexFormatRGBA32, kTexture2DCreateMipmaps, false},
                            Made{"dxt1-6x6", 6, kTexFormatDXT1, kTexture2DCreateNone, false},
                            Made{"cube-rgba32-mips", 4, kTexFormatRGBA32, kTexture2DCreateMipmaps, true}})
    {
        // A cube is produced with its own type but handled through a Texture2D pointer, so a
        // single InitTexture call serves all three rows. This relies on Cubemap deriving from
        // Texture2D.
        const TypeRecord* type = made.cube ? Cubemap::GetStaticTypeRecord() : Texture2D::GetStaticTypeRecord();
        Texture2D* texture = static_cast<Texture2D*>(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
        ok = texture->InitTexture(made.size, made.size, made.format, made.flags, 1, -1, 0) && ok;
        StoredShader stored;
        ok = StoreAndDelete(texture, made.name, stored) && ok;
        for (bool swapped : {false, true})
        {
            dynamic_array<uint8_t> body(kMemTempAlloc);
            dynamic_array<uint8_t> withTree(kMemTempAlloc);
            ok = InByteOrder(stored, swapped, body, withTree) && ok;
            for (uint8_t npot : {uint8_t(0), uint8_t(4)})
            {
                // Bit 0 is the byte order, bit 1 the tolerant read, bit 2 comes from the npot loop
                // and bit 3 marks a cube. A swapped cube with npot set gets 13 for the plain body
                // and 15 for the one with its tree. Bit 1 has to go with withTree, because it
                // tells the read to expect a tree first.
                const uint8_t order = static_cast<uint8_t>((swapped ? 1 : 0) | (made.cube ? 8 : 0));
                ok = fuzz::SaveSelectedSeed(root, "Texture2DReadFuzz", stored.name, static_cast<uint8_t>(order | npot), body) && ok;
                ok = fuzz::SaveSelectedSeed(root, "Texture2DReadFuzz", stored.name, static_cast<uint8_t>(order | 2 | npot), withTree) && ok;
            }
        }
    }
    return ok;
}

bool WriteVariantCollectionSeeds(const String& root)
{
    auto produce = [](const TypeRecord* type) { return ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister); };
    Shader* first = static_cast<Shader*>(produce(Shader::GetStaticTypeRecord()));
    Shader* second = static_cast<Shader*>(produce(Shader::GetStaticTypeRecord()));
    auto* collection = static_cast<ShaderVariantCollection*>(produce(ShaderVariantCollection::GetStaticTypeRecord()));
    collection->SetName("Seed");
    ShaderKeywordSet fog;
    fog.Enable(GetOrCreateShaderKeyword("FOG_LINEAR"));
    fog.Enable(GetOrCreateShaderKeyword("LIGHTMAP_ON"));
    // The four variants differ in one respect at a time: the first two only in their keywords, the
    // second and third only in the number, and the last belongs to the other shader. So no two of
    // them are the same entry.
    collection->AddVariant(first, 4, fog);
    collection->AddVariant(first, 4, ShaderKeywordSet());
    collection->AddVariant(first, 8, ShaderKeywordSet());
    collection->AddVariant(second, 0, fog);
    // The leading zero takes the place of the selector byte, as SaveSeed adds none here: bit 0
    // clear means the unswapped order in which the collection is written.
    std::vector<uint8_t> bytes{0};
    dynamic_array<uint8_t> written(kMemTempAlloc);
    bool ok = WriteObjectToVector(*collection, written);
    bytes.insert(bytes.end(), written.begin(), written.end());
    ok = fuzz::SaveSeed(root, "ShaderVariantCollectionReadFuzz", "engine-write", bytes.data(), bytes.size()) && ok;
    // The collection goes before the shaders it refers to, and all three have to live until
    // WriteObjectToVector above has run.
    Object::Delete(collection);
    Object::Delete(second);
    Object::Delete(first);
    // The texts cover a plus sign, a minus sign with a lower-case name, and a space in place of a
    // sign. The last offset is 4000 below the largest int32, so a base queue of 4000 would land
    // exactly on that limit and a higher one would overflow.
    const char* queues[] = {"Transparent+100", "geometry-1", "AlphaTest 5", "Overlay+2147479647"};
    for (size_t index = 0; index < std::size(queues); ++index)
    {
        const std::string name = "queue-" + std::to_string(index);
        // strlen leaves the terminator out of the seed; RenderQueueParseFuzz puts its own zero
        // behind the bytes it gets.
        ok = fuzz::SaveSeed(root, "RenderQueueParseFuzz", name.c_str(), queues[index], std::strlen(queues[index])) && ok;
    }
    return ok;
}

// Texture3DReadFuzz: an RGBA32 volume with its chain and an Alpha8 one without, in both byte
// orders, plain and with their tree, with and without volume support.
bool WriteVolumeSeeds(const String& root)
{
    bool ok = true;
    struct Made
    {
        const char* name;
        int32_t width;
        int32_t depth;
        TextureFormat format;
        bool mipmaps;
    };
    for (const Made made : {Made{"rgba32-mips", 4, 2, kTexFormatRGBA32, true}, Made{"alpha8-4x4x16", 4, 16, kTexFormatAlpha8, false}})
    {
        Texture3D* texture = static_cast<Texture3D*>(
            ProduceObject(Texture3D::GetStaticTypeRecord(), Texture3D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // The width also serves as the height. The RGBA32 volume's chain is 4 x 4 x 2, 2 x 2 x 1
        // and 1 x 1 x 1, which is 37 texels or 148 bytes; the Alpha8 volume is a single level of
        // 256 bytes.
        ok = texture->InitTexture(made.width, made.width, made.depth, made.format, made.mipmaps) && ok;
        StoredShader stored;
        ok = StoreAndDelete(texture, made.name, stored) && ok;
        for (bool swapped : {false, true})
        {
            dynamic_array<uint8_t> body(kMemTempAlloc);
            dynamic_array<uint8_t> withTree(kMemTempAlloc);
            ok = InByteOrder(stored, swapped, body, withTree) && ok;
            for (uint8_t volumes : {uint8_t(0), uint8_t(4)})
            {
                // Bit 2 switches volume support and bit 0 the byte order. The swapped body with
                // support gets 5, and 7 once its tree stands in front.
                const uint8_t order = static_cast<uint8_t>((swapped ? 1 : 0) | volumes);
                ok = fuzz::SaveSelectedSeed(root, "Texture3DReadFuzz", stored.name, order, body) && ok;
                ok = fuzz::SaveSelectedSeed(root, "Texture3DReadFuzz", stored.name, static_cast<uint8_t>(order | 2), withTree) && ok;
            }
        }
    }
    return ok;
}

// CustomRenderTextureReadFuzz: a texture with wrapped, swapping zones in texels and a volume
// without zones, in both byte orders, plain and with their tree.
bool WriteCustomRenderTextureSeeds(const String& root)
{
    bool ok = true;
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(ProduceObject(CustomRenderTexture::GetStaticTypeRecord(),
                                                                                       CustomRenderTexture::GetStaticTypeRecord(), 0,
                                                                                       kMemBaseObject, CreationMode::kRegister));
        texture->SetWidth(32);
        texture->SetHeight(16);
        if (kind == 0)
        {
            UpdateZoneInfo zones[2];
            // Placed to cross two edges of the 32 x 16 texture: in texels the zone runs from 26 to
            // 34 across and from 13 to 17 down, so wrapping has something to carry over. A larger
            // texture would leave the zone inside and the wrap without effect.
            zones[0].updateZoneCenter = Vector3f(30.0f, 15.0f, 0.5f);
            zones[0].updateZoneSize = Vector3f(8.0f, 4.0f, 1.0f);
            // The second zone changes only its pass and its swap flag and leaves its centre and
            // size at the defaults.
            zones[1].passIndex = 1;
            zones[1].needSwap = true;
            texture->SetUpdateZones(zones, 2);
            texture->SetUpdateZoneSpace(CustomRenderTexture::UpdateZoneSpace::Pixels);
            texture->SetWrapUpdateZones(true);
            texture->SetDoubleBuffered(true);
        }
        else
        {
            // The second texture takes the other branches of the settings: three dimensions with a
            // depth of 8, an update every frame and a period, but no zones.
            texture->SetDimension(kTexDim3D);
            texture->SetVolumeDepth(8);
            texture->SetUpdateMode(CustomRenderTexture::UpdateMode::EveryFrame);
            texture->SetUpdatePeriod(0.25f);
        }
        StoredShader stored;
        ok = StoreAndDelete(texture, kind == 0 ? "wrapped-zones" : "volume", stored) && ok;
        for (bool swapped : {false, true})
        {
            dynamic_array<uint8_t> body(kMemTempAlloc);
            dynamic_array<uint8_t> withTree(kMemTempAlloc);
            ok = InByteOrder(stored, swapped, body, withTree) && ok;
            const uint8_t order = swapped ? 1 : 0;
            ok = fuzz::SaveSelectedSeed(root, "CustomRenderTextureReadFuzz", stored.name, order, body) && ok;
            ok = fuzz::SaveSelectedSeed(root, "CustomRenderTextureReadFuzz", stored.name, static_cast<uint8_t>(order | 2), withTree) && ok;
        }
    }
    return ok;
}

// TextureArrayReadFuzz: a 2D array with mips and a DXT5 one, and a cube array with mips, in
// both byte orders, plain and with their tree, with and without array support.
bool WriteArraySeeds(const String& root)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // A copy of the shared capabilities, put back at the end. The function has no early return
    // between here and the restore; adding one would leave the changed limits in force for the
    // writers that run later.
    const GraphicsCapabilities saved = caps;
    caps.shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
    // The maximum only raises a limit and leaves a larger one as it is. The arrays below need no
    // more than 8 texels a side and 3 slices, so 64 leaves ample room.
    caps.maxTextureSize = std::max(caps.maxTextureSize, 64);
    caps.maxTextureArraySlices = std::max(caps.maxTextureArraySlices, 64);
    bool ok = true;
    struct Made
    {
        const char* name;
        bool cubes;
        TextureFormat format;
    };
    for (const Made made : {Made{"array-rgba32-mips", false, kTexFormatRGBA32}, Made{"array-dxt5-mips", false, kTexFormatDXT5},
                            Made{"cubes-rgba32-mips", true, kTexFormatRGBA32}})
    {
        // Held by the common base so that both kinds of array can share the storing and saving
        // below.
        Texture* texture = nullptr;
        if (made.cubes)
        {
            CubemapArray* cubes = static_cast<CubemapArray*>(ProduceObject(
                CubemapArray::GetStaticTypeRecord(), CubemapArray::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            ok = cubes->InitTexture(4, 4, 2, made.format, true) && ok;
            texture = cubes;
        }
        else
        {
            Texture2DArray* array = static_cast<Texture2DArray*>(ProduceObject(
                Texture2DArray::GetStaticTypeRecord(), Texture2DArray::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            ok = array->InitTexture(8, 4, 3, made.format, true) && ok;
            texture = array;
        }
        StoredShader stored;
        ok = StoreAndDelete(texture, made.name, stored) && ok;
        for (bool swapped : {false, true})
        {
            dynamic_array<uint8_t> body(kMemTempAlloc);
            dynamic_array<uint8_t> withTree(kMemTempAlloc);
            ok = InByteOrder(stored, swapped, body, withTree) && ok;
            for (uint8_t arrays : {uint8_t(0), uint8_t(4)})
            {
                // Bit 2 stands for array support and bit 3 for a cube array. The swapped cube
                // array with support gets 13 for the plain body and 15 with its tree.
                const uint8_t order = static_cast<uint8_t>((swapped ? 1 : 0) | arrays | (made.cubes ? 8 : 0));
                ok = fuzz::SaveSelectedSeed(root, "TextureArrayReadFuzz", stored.name, order, body) && ok;
                ok = fuzz::SaveSelectedSeed(root, "TextureArrayReadFuzz", stored.name, static_cast<uint8_t>(order | 2), withTree) && ok;
            }
        }
    }
    // Runs after the last InitTexture, and on failure as well, since errors are only gathered in
    // ok.
    caps = saved;
    return ok;
}

// SparseTextureReadFuzz: the stored fields of a named texture in both byte orders, plain
// and with their tree.
bool WriteSparseSeeds(const String& root)
{
    SparseTexture* texture = static_cast<SparseTexture*>(ProduceObject(
        SparseTexture::GetStaticTypeRecord(), SparseTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    texture->SetName("Sparse");
    // The name is the one field set here; the rest of the stored form holds whatever a new sparse
    // texture starts with.
    StoredShader stored;
    bool ok = StoreAndDelete(texture, "fields", stored);
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> body(kMemTempAlloc);
        dynamic_array<uint8_t> withTree(kMemTempAlloc);
        ok = InByteOrder(stored, swapped, body, withTree) && ok;
        const uint8_t order = swapped ? 1 : 0;
        ok = fuzz::SaveSelectedSeed(root, "SparseTextureReadFuzz", stored.name, order, body) && ok;
        ok = fuzz::SaveSelectedSeed(root, "SparseTextureReadFuzz", stored.name, static_cast<uint8_t>(order | 2), withTree) && ok;
    }
    return ok;
}

// StreamedTextureFuzz: {flags, format index, width - 1, height - 1} and the resource file's bytes.
bool WriteStreamedTextureSeeds(const String& root)
{
    struct Seed
    {
        const char* name;
        uint8_t flags;
        uint8_t formatIndex;
        // Width and height are stored minus one, so a single byte covers sides from 1 to 256 and
        // zero is still a valid size: 99 means 100 texels.
        uint8_t width;
        uint8_t height;
        // Counts only the bytes behind the four header bytes. For the cube it is the exact need:
        // 256 + 64 + 16 + 4 + 1 texels of 4 bytes on 6 faces make 8184.
        size_t fileSize;
    };
    // A padded RGBA32 chain, a 6 x 6 DXT1 image padded to whole blocks, usage mode 6, a cube
    // with mips on a device with non-power-of-two support, and a file too short for its texels.
    const Seed seeds[] = {{"rgba32-padded", 0x4, 0, 99, 99, 53264},
                          {"dxt1-6x6", 0x0, 4, 5, 5, 32},
                          {"rgba32-usage6", 0xC, 0, 39, 23, 4800},
                          {"cube-mips", 0x7, 0, 15, 15, 8184},
                          {"short-file", 0x0, 1, 63, 63, 100}};
    bool ok = true;
    // The generator is not reset between seeds, so the texels of each one depend on the file sizes
    // before it. Every run gives the same corpus, but adding, resizing or moving a row changes the
    // bytes of the rows behind it.
    uint32_t state = 1;
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes = {seed.flags, seed.formatIndex, seed.width, seed.height};
        for (size_t i = 0; i < seed.fileSize; ++i)
        {
            // The unsigned product wraps at 32 bits, which is the generator's modulus. The byte is
            // taken from bits 16 to 23, because the lowest bits of such a generator repeat after
            // very few steps. From state 1 the first new state is 0x41C67EA6, which gives the byte
            // 0xC6.
            state = state * 1103515245u + 12345u;
            bytes.push_back(static_cast<uint8_t>(state >> 16));
        }
        ok = fuzz::SaveSeed(root, "StreamedTextureFuzz", seed.name, bytes.data(), bytes.size()) && ok;
    }
    // The project's crunch container of one 8 x 8 level of red DXT1 blocks (CrunchKit.h).
    std::vector<uint8_t> crunched = {0x4, 10, 7, 7, 'M', 'X', 'C', 'K'};
    // Ten words of four bytes make 40 bytes, which is also the value of the first word. They are
    // copied in the host's byte order, unlike the words of WriteBlobSeed.
    const uint32_t record[10] = {40, 8, 8, 1, 1, 8, 1, 0, 0, 0};
    crunched.insert(crunched.end(), reinterpret_cast<const uint8_t*>(record), reinterpret_cast<const uint8_t*>(record + 10));
    // An 8 x 8 DXT1 level is four blocks of 4 x 4 texels, 8 bytes each. Both end colours are
    // 0xF800, stored low byte first, which is full red in 5:6:5, and the four zero index bytes
    // select the first of them.
    for (int block = 0; block < 4; ++block)
        crunched.insert(crunched.end(), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    ok = fuzz::SaveSeed(root, "StreamedTextureFuzz", "crunched-8x8", crunched.data(), crunched.size()) && ok;
    return ok;
}

// Derives the counter's values from the bind point, so that they differ from it in storage: bind
// point 2 gives a counter at 3 with offset 8.
ComputeShaderResource SeedResource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.name.SetName(name);
    resource.bindPoint = bindPoint;
    resource.counter.bindpoint = bindPoint + 1;
    resource.counter.offset = 4 * bindPoint;
    return resource;
}

bool WriteComputeSeeds(const String& root)
{
    const TypeRecord* type = ComputeShader::GetStaticTypeRecord();
    ComputeShader* shader = static_cast<ComputeShader*>(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName("Seed");
    for (const int32_t renderer : {21, 17})
    {
        // The reference holds only until the variant list grows again, so each variant is
        // completed before the next pass adds another.
        ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
        variant.targetRenderer = renderer;
        // The two variants differ in their level and in the resolved flag, so both values of that
        // flag end up in the stored bytes.
        variant.targetLevel = renderer == 17 ? 10 : 0;
        variant.resourcesResolved = renderer == 17;
        ComputeShaderKernel& kernel = variant.kernels.emplace_back();
        kernel.name.SetName("CSMain");
        // The two names match the constant buffers added to the variant below; renaming one means
        // changing both places.
        kernel.cbs.push_back(SeedResource("Params", 0));
        kernel.cbs.push_back(SeedResource("More", 1));
        kernel.textures.push_back(SeedResource("_Input", 0));
        kernel.builtinSamplers.emplace_back().bindPoint = 2;
        kernel.inBuffers.push_back(SeedResource("Source", 1));
        kernel.outBuffers.push_back(SeedResource("Target", 2));
        kernel.outBuffers.push_back(SeedResource("_Output", 3));
        const uint8_t code[] = {'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i', 'n', '(', ')', '{', '}'};
        kernel.code.assign(code, code + sizeof(code));
        kernel.threadGroupSize[0] = 64;
        kernel.threadGroupSize[1] = 1;
        kernel.threadGroupSize[2] = 1;
        // The empty kernel is added only after the last use of the kernel reference above, because
        // growing the list may move its elements and leave that reference dangling.
        variant.kernels.emplace_back().name.SetName("Empty");
        for (const char* name : {"Params", "More"})
        {
            ComputeShaderCB& buffer = variant.constantBuffers.emplace_back();
            buffer.name.SetName(name);
            buffer.byteSize = 96;
            int32_t offset = 0;
            // The parameters fill the 96 bytes exactly: "scale" is two rows of four floats, 32
            // bytes at offset 0, and "transform" is a 4 x 4 matrix, 64 bytes at offset 32. The
            // fixed step of 32 is right because only the first parameter has another one behind
            // it.
            for (const int32_t rows : {1, 4})
            {
                ComputeShaderParam& param = buffer.params.emplace_back();
                param.name.SetName(rows == 1 ? "scale" : "transform");
                param.offset = offset;
                param.rowCount = rows;
                param.colCount = 4;
                param.arraySize = rows == 1 ? 2 : 0;
                offset += 32;
            }
        }
    }
    StoredShader stored;
    bool ok = StoreAndDelete(shader, "two-variants", stored);
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> body(kMemTempAlloc);
        dynamic_array<uint8_t> withTree(kMemTempAlloc);
        ok = InByteOrder(stored, swapped, body, withTree) && ok;
        for (uint8_t device : {uint8_t(0), uint8_t(4)})
        {
            const uint8_t order = static_cast<uint8_t>((swapped ? 1 : 0) | device);
            ok = fuzz::SaveSelectedSeed(root, "ComputeShaderReadFuzz", stored.name, order, body) && ok;
            ok = fuzz::SaveSelectedSeed(root, "ComputeShaderReadFuzz", stored.name, static_cast<uint8_t>(order | 2), withTree) && ok;
        }
    }
    return ok;
}

bool WriteRotationCurveSeeds(const String& root)
{
    // kSplit gives each key an out slope unlike its in slope. kShared uses one slope for both
    // sides that changes from key to key, and kEqual uses the same slope for every key.
    enum class Slopes
    {
        kSplit,
        kShared,
        kEqual,
    };
    struct Made
    {
        const char* name;
        int keys;
        Slopes slopes;
        float firstTime;
    };
    const Made made[] = {{"split", 6, Slopes::kSplit, 0.0f},
                         {"shared", 6, Slopes::kShared, 0.0f},
                         {"equal", 6, Slopes::kEqual, 0.0f},
                         {"negative", 6, Slopes::kSplit, -0.25f},
                         {"empty", 0, Slopes::kShared, 0.0f}};
    bool ok = true;
    for (const Made& m : made)
    {
        QuaternionCurve curve;
        curve.path = "Root/Arm";
        curve.curve.ResizeKeys(m.keys);
        for (int i = 0; i < m.keys; ++i)
        {
            KeyframeQuaternion& key = curve.curve.GetKey(i);
            const float angle = 0.4f * float(i);
            // The keys lie 0.37 apart. A first time of -0.25 puts just one key before zero, as the
            // next one falls at 0.12.
            key.time = m.firstTime + 0.37f * float(i);
            // A turn about the y axis, with unit length because the squares of sine and cosine add
            // up to 1.
            key.value = Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle));
            // Without kEqual the slope climbs from -0.5 at the first key to 0.5 at the sixth.
            const float slope = m.slopes == Slopes::kEqual ? 0.5f : 0.2f * float(i) - 0.5f;
            key.inSlope = Quaternionf(slope, -slope, 0.0f, slope * 0.5f);
            key.outSlope = m.slopes == Slopes::kSplit ? Quaternionf(-slope, slope, 0.1f, 0.0f) : key.inSlope;
        }
        // The keys were changed through references from GetKey, which the curve cannot notice, so
        // anything it has cached is dropped before Compress reads it.
        curve.curve.InvalidateCache();
        curve.curve.SetPostInfinity(kCurveWrapRepeat);
        CompressedAnimationCurve record;
        CompressedAnimationCurve::Compress(record, curve);
        const std::vector<uint8_t> bytes = fuzz::WriteRotationCurveInput(record);
        ok = fuzz::SaveSeed(root, "CompressedRotationCurveDecodeFuzz", m.name, bytes.data(), bytes.size()) && ok;
    }
    return ok;
}

bool WriteMovieSeeds(const String& root)
{
    struct Movie
    {
        const char* name;
        int32_t width, height, x, y, channels;
    };
    bool ok = true;
    // "edge-offset": a 17 x 9 picture placed against the far edges of its 32 x 16 coded frame.
    for (const Movie& m : {Movie{"odd-stereo", 17, 9, 3, 2, 2}, Movie{"pictures", 16, 16, 0, 0, 0}, Movie{"sound", 0, 0, 0, 0, 1},
                           Movie{"edge-offset", 17, 9, 15, 7, 1}})
    {
        test::OggMovieRecipe recipe;
        recipe.width = m.width;
        recipe.height = m.height;
        // For "edge-offset" the offset and the picture together fill the coded frame: 15 + 17 = 32
        // across and 7 + 9 = 16 down. A larger offset would push the picture out of that frame.
        recipe.pictureX = m.x;
        recipe.pictureY = m.y;
        // The width test keeps the sound-only movie free of pictures. The others get three flat
        // ones whose first value goes 60, 100, 140, so that successive pictures differ.
        for (int k = 0; m.width > 0 && k < 3; ++k)
            recipe.pictures.push_back(test::FlatPicture(m.width, m.height, static_cast<uint8_t>(60 + 40 * k), 100, 150));
        recipe.audioChannels = m.channels;
        recipe.audioRate = m.channels > 0 ? 22050 : 0;
        // A tenth of a second of sound: 2205 samples a channel at a rate of 22050, so 4410 for
        // stereo. With no channels the loop does not run and the rate above stays zero.
        for (int i = 0; i < 2205 * m.channels; ++i)
            recipe.audioSamples.push_back(0.25f * static_cast<float>(std::sin(i * 0.05)));
        const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
        // An empty result means that the movie could not be written. The test comes first on
        // purpose, so that no empty seed is saved and the failure still reaches ok.
        ok = !bytes.empty() && fuzz::SaveSeed(root, "MoviePlaybackFuzz", m.name, bytes.data(), bytes.size()) && ok;
    }
    return ok;
}

bool WriteSpriteSeeds(const String& root)
{
    bool ok = true;
    for (const bool quad : {true, false})
    {
        Sprite* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->SetName(quad ? "quad" : "new");
        if (quad)
        {
            // Comes before GenerateQuadMesh below, which is handed the rectangle, the offset and
            // the scale as the sprite reports them at that moment.
            sprite->SetRectAndPivot(Rectf(2.0f, 4.0f, 16.0f, 24.0f), Vector2f(0.25f, 0.5f));
            sprite->SetBorder(Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
            // A reference into the sprite, so the values set here are part of what StoreAndDelete
            // writes.
            SpriteRenderData& data = sprite->GetRenderData();
            data.textureRect = sprite->GetRect();
            // Assigns the whole settings word: the packing rotation field becomes 1 and all other
            // bits are zero.
            data.settingsRaw = 1u << kSpriteSettingPackingRotationShift;
            data.GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), sprite->GetPixelsToUnits());
        }
        StoredShader stored;
        ok = StoreAndDelete(sprite, quad ? "quad" : "new", stored) && ok;
        for (bool swapped : {false, true})
        {
            dynamic_array<uint8_t> body(kMemTempAlloc);
            dynamic_array<uint8_t> withTree(kMemTempAlloc);
            ok = InByteOrder(stored, swapped, body, withTree) && ok;
            for (uint8_t texture : {uint8_t(0), uint8_t(4)})
            {
                const uint8_t order = static_cast<uint8_t>((swapped ? 1 : 0) | texture);
                ok = fuzz::SaveSelectedSeed(root, "SpriteReadFuzz", stored.name, order, body) && ok;
                ok = fuzz::SaveSelectedSeed(root, "SpriteReadFuzz", stored.name, static_cast<uint8_t>(order | 2), withTree) && ok;
            }
        }
    }
    return ok;
}

// An empty atlas and one with two packed sprites (one with render data).
bool WriteSpriteAtlasSeeds(const String& root)
{
    SpriteAtlas* atlas = fuzz::ProduceStoredObject<SpriteAtlas>();
    // The empty form is saved before anything is added, as the same atlas is then filled and saved
    // a second time.
    bool ok = fuzz::SaveStoredObjectSeeds(root, "SpriteAtlasReadFuzz", "empty", *atlas);
    Sprite* sprite = fuzz::ProduceStoredObject<Sprite>();
    SpriteAtlasData data;
    data.textureRect = Rectf(0.0f, 0.0f, 16.0f, 8.0f);
    data.uvTransform = Vector4f(100.0f, 0.0f, 100.0f, 0.0f);
    atlas->AddPackedSprite(sprite, "first", &data);
    // The second entry has neither a sprite nor render data, just its name, so the stored atlas
    // holds a null reference beside a full entry.
    atlas->AddPackedSprite(nullptr, "second", nullptr);
    atlas->SetTag("fuzz");
    ok = fuzz::SaveStoredObjectSeeds(root, "SpriteAtlasReadFuzz", "packed", *atlas) && ok;
    // The atlas refers to the sprite, so the sprite has to live until the packed form is saved,
    // and it is deleted after the atlas.
    Object::Delete(atlas);
    Object::Delete(sprite);
    return ok;
}

// Runs every writer even when one fails and returns false if any of them did, so one broken kind
// of seed does not keep the others from being written.
bool WriteSeeds(const String& root)
{
    bool ok = WriteSpriteSeeds(root);
    ok = WriteSpriteAtlasSeeds(root) && ok;
    ok = WriteMovieSeeds(root) && ok;
    ok = WriteRotationCurveSeeds(root) && ok;
    ok = WriteTextureSeeds(root) && ok;
    ok = WriteStreamedTextureSeeds(root) && ok;
    ok = WriteComputeSeeds(root) && ok;
    ok = WriteVariantCollectionSeeds(root) && ok;
    ok = WriteVolumeSeeds(root) && ok;
    ok = WriteCustomRenderTextureSeeds(root) && ok;
    ok = WriteArraySeeds(root) && ok;
    ok = WriteSparseSeeds(root) && ok;
    ok = WriteMeshSeeds(root) && ok;
    // The second, empty list gives the shader without any blobs, which is what the seed name below
    // is chosen by.
    for (const std::vector<uint32_t>& platforms : {std::vector<uint32_t>{9, 15, 5}, std::vector<uint32_t>{}})
    {
        ShaderAssetDesc asset = test::MakeShaderAsset("Fuzz/Lit", platforms);
        asset.dependencies.push_back(ShaderAssetReference{0, 2});
        StoredShader stored;
        stored.name = platforms.empty() ? "no-blobs" : "three-platforms";
        ShaderAssetWriter::WriteShaderObject(asset, stored.bytes, stored.tree);
        ok = WriteShaderSeeds(root, stored) && ok;
    }
    {
        ShaderAssetDesc asset = test::MakeShaderAsset("Fuzz/Rich", {15});
        SerializedSubShader& subShader = asset.parsedForm.m_SubShaders[0];
        SerializedPass grab;
        grab.m_Type = kSerializedPassGrab;
        grab.m_TextureName = "_Grab";
        subShader.m_Passes.push_back(grab);
        // The shader names itself as its fallback, so building it meets a reference that leads
        // back to its own name.
        asset.parsedForm.m_FallbackName = "Fuzz/Rich";
        // Taken only after the grab pass has been added: growing m_Passes may move the first pass,
        // and a reference into it from before would dangle.
        SerializedSubProgram& vertex = subShader.m_Passes[0].m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
        vertex.m_GpuProgramType = 2;
        vertex.m_ShaderHardwareTier = 1;
        ConstantBuffer& buffer = vertex.m_ConstantBuffers.emplace_back();
        buffer.m_Name = "MorixInstancingProps";
        // An odd size, a multiple of neither 4 nor 16 bytes.
        buffer.m_Size = 17;
        vertex.m_Channels.m_Channels.push_back(ShaderBindChannel{3, 12});
        vertex.m_UAVParams.emplace_back().m_Name = "_Out";
        SerializedPass use;
        use.m_Type = kSerializedPassUse;
        use.m_UseName = "Fuzz/Rich/FORWARD";
        // Adding a sub-shader may move the first one, so subShader, vertex and buffer must not be
        // used from here on.
        asset.parsedForm.m_SubShaders.emplace_back().m_Passes.push_back(use);
        StoredShader stored;
        stored.name = "rich";
        ShaderAssetWriter::WriteShaderObject(asset, stored.bytes, stored.tree);
        ok = WriteShaderSeeds(root, stored) && ok;
    }
    // A shader with nothing set on it, written by the engine itself, unlike the ones above that
    // come from ShaderAssetWriter.
    Shader* fresh = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    StoredShader written;
    written.name = "engine-write";
    ok = WriteObjectToVector(*fresh, written.bytes) && ok;
    GenerateTypeTree(*fresh, written.tree, kTransferOptionNone);
    Object::Delete(fresh);
    ok = WriteShaderSeeds(root, written) && ok;

    const std::vector<uint8_t> blob = test::PlatformBlob(15);
    const std::vector<uint8_t> block = CompressShaderBlob(blob);
    const uint32_t blockSize = static_cast<uint32_t>(block.size());
    ok = WriteBlobSeed(root, "platform", static_cast<uint32_t>(blob.size()), blockSize, 0, block) && ok;
    std::vector<uint8_t> behind = CompressShaderBlob(test::PlatformBlob(9));
    // The size is read before the second block is appended, so it is the length of the first slice
    // and thus the place where the second begins. If the first were 300 bytes long, the header
    // would say offset 300. The lengths passed below describe only the second slice.
    const uint32_t behindOffset = static_cast<uint32_t>(behind.size());
    behind.insert(behind.end(), block.begin(), block.end());
    ok = WriteBlobSeed(root, "second-slice", static_cast<uint32_t>(blob.size()), blockSize, behindOffset, behind) && ok;
    // One version for each entry layout. Two pairs are just one apart, so the seeds stand on both
    // sides of those steps; a new layout needs a value of its own here.
    for (uint32_t version : {201609011u, 201703279u, 201703280u, 201708219u, 201708220u})
    {
        ShaderBlobEntryDesc entry;
        entry.version = version;
        entry.gpuProgramType = 2;
        entry.keywords = {"SPOT", "_EXTRA"};
        entry.code = {'m', 'a', 'i', 'n', '(', ')'};
        entry.sourceMap = 5;
        entry.bindings = {{0, 0}, {2, 1}, {3, 3}};
        ShaderBlobConstantBufferDesc globals;
        globals.parameters.push_back(ShaderBlobParameterDesc{"_Color", 0, 1, 4, 0, 0, 0});
        ShaderBlobConstantBufferDesc perDraw;
        perDraw.name = "PerDraw";
        // The size is the sum of the contents: the 4 x 4 matrix takes bytes 0 to 63, and the one
        // 16-byte Light structure at offset 64 ends at 80.
        perDraw.size = 80;
        perDraw.parameters.push_back(ShaderBlobParameterDesc{"_Object", 0, 4, 4, 1, 0, 0});
        perDraw.structs.push_back(ShaderBlobStructDesc{"Light", 64, 1, 16, {ShaderBlobParameterDesc{"dir", 0, 1, 4, 0, 0, 0}}});
        entry.constantBuffers = {globals, perDraw};
        // The first number differs in each row, 0 to 4, so every entry has one resource of each of
        // these kinds. "PerDraw" repeats the name of the constant buffer above.
        entry.resources = {{"_MainTex", 0, 0, 0xFFFFFF02u, 1},
                           {"PerDraw", 1, 1, 0, 0},
                           {"_Data", 2, 2, 0, 0},
                           {"_Out", 3, 3, 1, 0},
                           {"sampler_MainTex", 4, 0, 5, 0}};
        const std::vector<uint8_t> bytes = EncodeShaderBlobEntry(entry);
        const std::string seed = "entry-" + std::to_string(version);
        ok = fuzz::SaveSeed(root, "SubProgramBlobReadFuzz", seed.c_str(), bytes.data(), bytes.size()) && ok;
    }
    // A run of 262144 zeros. In LZ4 each further length byte of a match stands for up to 255
    // bytes, so the block shrinks to around a thousand bytes, and the unpacker sees a length far
    // beyond its input that is nevertheless right.
    const std::vector<uint8_t> zeros(1 << 18, 0);
    const std::vector<uint8_t> zeroBlock = CompressShaderBlob(zeros);
    ok = WriteBlobSeed(root, "zeros", static_cast<uint32_t>(zeros.size()), static_cast<uint32_t>(zeroBlock.size()), 0, zeroBlock) && ok;
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    // The layer's start and cleanup are handed over together with WriteSeeds, because the writers
    // produce engine objects and change the shared capabilities. The result becomes the exit code
    // of the process.
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeGraphicsAssetsLayer, &morix::CleanupGraphicsAssetsLayer,
                                      &morix::WriteSeeds);
}
