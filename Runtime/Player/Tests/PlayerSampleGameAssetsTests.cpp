// The sample game's stored meshes, read back in this process through the object store as the
// game reads them: the plain quad, the quantised cube and the drawn cube of "sharedassets0.assets".
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
TEST(SampleGameAssets, TheSharedAssetsHoldAPlainQuadAQuantisedCubeAndTheDrawnCube)
{
    const std::string path = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/sharedassets0.assets";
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
    for (const Stored stored : {Stored{4, "Quad", 0, 4, 6}, Stored{5, "QuantisedCube", 2, 24, 36}, Stored{7, "Cube", 0, 24, 36}})
    {
        test::LogCapture capture;
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), stored.pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        ASSERT_NE(object, nullptr) << stored.name;
        ASSERT_TRUE(object->IsDerivedFrom(Mesh::GetStaticTypeRecord())) << stored.name;
        const Mesh& mesh = *static_cast<Mesh*>(object);
        EXPECT_STREQ(mesh.GetName(), stored.name);
        EXPECT_EQ(mesh.GetMeshCompression(), stored.compression);
        EXPECT_EQ(mesh.GetVertexCount(), stored.vertices);
        EXPECT_EQ(mesh.GetTotalIndexCount(), stored.indices);
        EXPECT_EQ(mesh.GetIndexFormat(), kMeshIndexFormat16);
        EXPECT_TRUE(mesh.CheckIndicesBelow(stored.vertices));
        EXPECT_TRUE(capture.Messages().empty()) << stored.name;
        DeleteObjectByInstanceID(instanceID, false);
    }
    if (ownStore)
        DestroyObjectStore();
}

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
} // namespace
} // namespace morix
