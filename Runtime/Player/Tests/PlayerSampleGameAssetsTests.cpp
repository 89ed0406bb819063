// The sample game's stored meshes, read back in this process through the object store as the
// game reads them: the plain quad, the quantised cube and the drawn cube of "sharedassets0.assets".
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
// Loads the three meshes one at a time by their path IDs and holds their stored properties to a
// table written out by hand. Vertex positions are not compared here; for the drawn cube the last
// test does that.
TEST(SampleGameAssets, TheSharedAssetsHoldAPlainQuadAQuantisedCubeAndTheDrawnCube)
{
    const std::string path = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/sharedassets0.assets";
    // A store that already exists is used and left in place; only one made here is destroyed at
    // the end.
    const bool ownStore = GetObjectStorePtr() == nullptr;
    if (ownStore)
        CreateObjectStore();
    struct Stored
    {
        int64_t pathID;
        const char* name;
        uint8_t compression;
        uint32_t vertices;
        uint32_t indices;
    };
    // The quad is two triangles over 4 vertices, hence 6 indices. Each cube has 4 vertices of its
    // own per face, 6 x 4 = 24, and two triangles per face, 6 x 2 x 3 = 36 indices.
    for (const Stored stored : {Stored{4, "Quad", 0, 4, 6}, Stored{5, "QuantisedCube", 2, 24, 36}, Stored{7, "Cube", 0, 24, 36}})
    {
        // Made anew for each mesh and before its load, so a logged message is put down to the mesh
        // that caused it.
        test::LogCapture capture;
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), stored.pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        ASSERT_NE(object, nullptr) << stored.name;
        // The cast below checks nothing itself, so the type has to be settled first.
        ASSERT_TRUE(object->IsDerivedFrom(Mesh::GetStaticTypeRecord())) << stored.name;
        const Mesh& mesh = *static_cast<Mesh*>(object);
        EXPECT_STREQ(mesh.GetName(), stored.name);
        EXPECT_EQ(mesh.GetMeshCompression(), stored.compression);
        EXPECT_EQ(mesh.GetVertexCount(), stored.vertices);
        EXPECT_EQ(mesh.GetTotalIndexCount(), stored.indices);
        EXPECT_EQ(mesh.GetIndexFormat(), kMeshIndexFormat16);
        // The largest index allowed is one less than the vertex count: 3 for the quad, 23 for the
        // cubes.
        EXPECT_TRUE(mesh.CheckIndicesBelow(stored.vertices));
        EXPECT_TRUE(capture.Messages().empty()) << stored.name;
        // The mesh reference must not be used after this.
        DeleteObjectByInstanceID(instanceID, false);
    }
    if (ownStore)
        DestroyObjectStore();
}

// The mode and the flags are stored settings, separate from the data they govern, so they are
// expected to be set although the lightmap list and the scene mapping are both empty.
TEST(SampleGameAssets, TheSceneCarriesLightmapSettingsWithoutLightmaps)
{
    const std::string path = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/level0";
    const bool ownStore = GetObjectStorePtr() == nullptr;
    if (ownStore)
        CreateObjectStore();
    test::LogCapture capture;
    const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 100);
    Object* object = LoadObjectByInstanceID(instanceID);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()));
    const LightmapSettings& settings = *static_cast<LightmapSettings*>(object);
    EXPECT_TRUE(settings.GetLightmaps().empty());
    EXPECT_EQ(settings.GetLightmapsMode(), kLightmapsModeDirectional);
    EXPECT_EQ(settings.GetSharedData().GetGISettings().m_IndirectOutputScale, 1.0f);
    EXPECT_TRUE(settings.GetSharedData().GetGISettings().m_EnableRealtimeLightmaps);
    EXPECT_TRUE(settings.GetUseShadowmask());
    EXPECT_TRUE(settings.GetEnlightenSceneMapping().IsEmpty());
    EXPECT_TRUE(capture.Messages().empty());
    DeleteObjectByInstanceID(instanceID, false);
    if (ownStore)
        DestroyObjectStore();
}

// The drawn cube as the builder stored it, against the scene file the screenshot checker casts
// its rays through: every vertex on its face's plane with the uv the face's axes give, the
// bounds of the half-size-1 cube; the checker texture texel by texel; the material's colour and
// texture.
TEST(SampleGameAssets, TheDrawnCubeItsTextureAndMaterialAreTheSceneFilesConstants)
{
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    const bool ownStore = GetObjectStorePtr() == nullptr;
    if (ownStore)
        CreateObjectStore();
    test::LogCapture capture;
    // Gives null both for an object that does not load and for one of another type, so a single
    // null check by the caller also covers the cast it makes.
    const auto load = [&](const std::string& file, int64_t pathID, const TypeRecord* type) -> Object* {
        const InstanceID id = GetObjectStore().InstanceIDForFileObject(String((folder + file).c_str()), pathID);
        Object* object = LoadObjectByInstanceID(id);
        return object != nullptr && object->IsDerivedFrom(type) ? object : nullptr;
    };

    const Mesh* cube = static_cast<Mesh*>(load("sharedassets0.assets", 7, Mesh::GetStaticTypeRecord()));
    ASSERT_NE(cube, nullptr);
    const uint32_t count = cube->GetVertexCount();
    // The arrays below are sized from this count, and the uvs are packed two floats a vertex: u at
    // 2 * i, v at 2 * i + 1.
    ASSERT_EQ(count, 24u);
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<float> uvs(count * 2);
    cube->GetVertices(positions.data());
    cube->GetNormals(normals.data());
    cube->GetUVs(0, uvs.data(), 2);
    int perFace[6] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        // A vertex belongs to the face whose normal is within 1e-5 of its own (1e-10 squared); -1
        // stays when none is.
        int face = -1;
        for (int f = 0; f < 6; ++f)
            if (SqrMagnitude(normals[i] - scene.faceNormal[f]) < 1e-10f)
                face = f;
        ASSERT_GE(face, 0) << "vertex " << i << " has no face of the scene file";
        ++perFace[face];
        // With half-size 1 a corner lies at distance 1 along its face's normal and at -1 or 1
        // along each face axis. The uv maps that range to 0..1: -1 gives (-1 + 1) * 0.5 = 0, and 1
        // gives 1.
        EXPECT_NEAR(Dot(positions[i], scene.faceNormal[face]), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(std::fabs(Dot(positions[i], scene.faceU[face])), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(uvs[2 * i], (Dot(positions[i], scene.faceU[face]) + 1.0f) * 0.5f, 1e-6f) << i;
        EXPECT_NEAR(uvs[2 * i + 1], (Dot(positions[i], scene.faceV[face]) + 1.0f) * 0.5f, 1e-6f) << i;
    }
    // The total of 24 alone would also allow 5 vertices on one face and 3 on another.
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(perFace[f], 4) << "face " << f;
    // The extent is half the box's size, so a cube from -1 to 1 has 1 on each axis.
    EXPECT_NEAR(cube->GetBounds().GetExtent().x, 1.0f, 1e-6f);
    EXPECT_NEAR(cube->GetBounds().GetExtent().y, 1.0f, 1e-6f);
    EXPECT_NEAR(cube->GetBounds().GetExtent().z, 1.0f, 1e-6f);

    const Texture2D* texture = static_cast<Texture2D*>(load("level0", 101, Texture2D::GetStaticTypeRecord()));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Checker");
    // Both sizes are asserted because the loop below reads textureSize x textureSize texels
    // through a raw pointer.
    ASSERT_EQ(texture->GetDataWidth(), scene.textureSize);
    ASSERT_EQ(texture->GetDataHeight(), scene.textureSize);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetSettings().filterMode, 0);
    EXPECT_EQ(texture->GetSettings().wrapU, 0);
    EXPECT_EQ(texture->GetSettings().wrapV, 0);
    ASSERT_NE(texture->GetImageData(), nullptr);
    const uint8_t* texels = texture->GetImageData()->GetData();
    for (int32_t y = 0; y < scene.textureSize; ++y)
    {
        for (int32_t x = 0; x < scene.textureSize; ++x)
        {
            // Neighbours alternate: texel (0,0) has colour 0, (1,0) and (0,1) colour 1, (1,1)
            // colour 0 again. Rows are tightly packed at 4 bytes a texel, so (1,0) starts at byte
            // 4. A channel of 0.5 is expected as 128, since 127.5 rounds away from zero.
            const ColorRGBA& color = scene.textureColors[(x + y) % 2];
            const float expected[4] = {color.r, color.g, color.b, color.a};
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(texels[4 * (y * scene.textureSize + x) + c], static_cast<uint8_t>(std::lround(expected[c] * 255.0f)))
                    << x << "," << y << " channel " << c;
        }
    }

    Material* material = static_cast<Material*>(load("level0", 102, Material::GetStaticTypeRecord()));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Checker");
    const MorixPropertySheet& saved = material->GetSavedProperties();
    // The saved properties are keyed by the ID of the property's name, so the name is turned into
    // its ID for the lookup.
    const auto color = saved.m_Colors.find(FastPropertyName("_Color").GetId());
    ASSERT_NE(color, saved.m_Colors.end());
    EXPECT_EQ(color->second.r, scene.materialColor.r);
    EXPECT_EQ(color->second.g, scene.materialColor.g);
    EXPECT_EQ(color->second.b, scene.materialColor.b);
    EXPECT_EQ(color->second.a, scene.materialColor.a);
    const auto mainTex = saved.m_TexEnvs.find(FastPropertyName("_MainTex").GetId());
    ASSERT_NE(mainTex, saved.m_TexEnvs.end());
    // The material's stored reference must resolve to the very object loaded above by path ID, not
    // merely to a texture of the same name.
    EXPECT_EQ(mainTex->second.m_Texture.GetInstanceID(), texture->GetInstanceID());
    // Only says that some shader is referenced; which one is not checked.
    EXPECT_NE(material->GetShaderID(), InstanceID());
    // Reported one by one, so that a failure shows the text of each message logged since the
    // capture began, before the first load.
    for (const std::string& message : capture.Messages())
        ADD_FAILURE() << "logged: " << message;
    if (ownStore)
        DestroyObjectStore();
}
} // namespace
} // namespace morix
