// The detail prototypes' geometry and the atlas: each test of a mesh prototype in order (an
// unusable one keeps its normals, loses the rest, logs nothing), default normals and colours,
// sub-mesh indices, the grass quad, the atlas (empty list, rectangles checked against the atlas's
// own pixels, sRGB), the loading-thread build finished by the main thread, a prebuilt atlas
// with too few rectangles packed afresh, and the notification of a new list.
#include "Modules/Terrain/DetailDatabase.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/Tests/DetailTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DetailMeshDesc;

// A five-vertex fan over two sub-meshes, with normals and colours.
DetailMeshDesc FanDesc()
{
    DetailMeshDesc desc;
    desc.vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 1)};
    desc.normals = {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.6f, 0.8f, 0), Vector3f(0, 0.6f, 0.8f)};
    desc.colors = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(50, 60, 70, 80), ColorRGBA32(90, 100, 110, 120), ColorRGBA32(1, 2, 3, 4),
                   ColorRGBA32(255, 0, 255, 0)};
    desc.uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1), Vector2f(0.5f, 0.5f)};
    desc.subMeshes = {{0, 1, 4}, {1, 2, 4, 2, 3, 4}};
    return desc;
}

class DetailPrototypesTest : public test::DetailTestBase
{
protected:
    void TearDown() override
    {
        if (data != nullptr)
            data->GetDetailDatabase().DestroyAtlas();
        data = nullptr;
        test::DetailTestBase::TearDown();
    }

    DetailDatabase& Details()
    {
        if (data == nullptr)
            data = MakeTerrainData();
        return data->GetDetailDatabase();
    }

    std::vector<ColorRGBA32> AtlasPixels()
    {
        Texture2D* atlas = Details().GetAtlasTexture();
        std::vector<ColorRGBA32> pixels(size_t(atlas->GetDataWidth()) * size_t(atlas->GetDataHeight()));
        EXPECT_TRUE(atlas->GetPixels32(0, pixels.data(), int32_t(pixels.size())));
        return pixels;
    }

    // The atlas texel at (u, v), both in 0 .. 1.
    ColorRGBA32 AtlasAt(const std::vector<ColorRGBA32>& pixels, float u, float v)
    {
        Texture2D* atlas = Details().GetAtlasTexture();
        const int32_t x = int32_t(u * float(atlas->GetDataWidth())), y = int32_t(v * float(atlas->GetDataHeight()));
        return pixels[size_t(x) + size_t(y) * size_t(atlas->GetDataWidth())];
    }

    TerrainData* data = nullptr;
};

bool SameColor(const ColorRGBA32& a, const ColorRGBA32& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A usable mesh prototype takes the mesh's positions, normals, colours and UVs and the indices of
// both sub-meshes in order; the atlas texture is the material's "_MainTex".
TEST_F(DetailPrototypesTest, AMeshPrototypeTakesItsMesh)
{
    const DetailMeshDesc desc = FanDesc();
    Texture2D* texture = MakeTexture(8, 8, ColorRGBA32(9, 8, 7, 6));
    const std::vector<InstanceID> material = {MakeMaterial(texture)->GetInstanceID()};
    GameObject* object = MakePrototypeObject(MakeMesh(desc), &material);
    DetailDatabase& details = Details();
    const DetailPrototype list[1] = {MeshPrototype(object, kDetailModeLit)};
    details.SetDetailPrototypes(list, 1);
    Texture2D* textures[1] = {nullptr};
    details.SetupPrototypeGeometry(textures);
    EXPECT_EQ(textures[0], texture);
    const DetailPrototype& p = details.GetDetailPrototypes()[0];
    ASSERT_EQ(p.m_Vertices.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(p.m_Vertices[k], desc.vertices[k]);
        EXPECT_EQ(p.m_Normals[k], desc.normals[k]);
        EXPECT_TRUE(SameColor(p.m_Colors[k], desc.colors[k])) << k;
        EXPECT_EQ(p.m_UVs[k], desc.uvs[k]);
    }
    const std::vector<uint16_t> indices(p.m_Triangles.begin(), p.m_Triangles.end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 4, 1, 2, 4, 2, 3, 4}));
}

// Without normals every vertex gets (0, 1, 0), without colours white.
TEST_F(DetailPrototypesTest, MissingNormalsAndColoursGetDefaults)
{
    DetailMeshDesc desc = FanDesc();
    desc.normals.clear();
    desc.colors.clear();
    const std::vector<InstanceID> material = {MakeMaterial(nullptr)->GetInstanceID()};
    GameObject* object = MakePrototypeObject(MakeMesh(desc), &material);
    const DetailPrototype list[1] = {MeshPrototype(object, kDetailModeWaving)};
    Details().SetDetailPrototypes(list, 1);
    const DetailPrototype& p = Details().GetDetailPrototypes()[0];
    ASSERT_EQ(p.m_Vertices.size(), 5u);
    ASSERT_EQ(p.m_Normals.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(p.m_Normals[k], Vector3f(0, 1, 0));
        EXPECT_TRUE(SameColor(p.m_Colors[k], ColorRGBA32(255, 255, 255, 255)));
    }
}

// Every failing test leaves the prototype without geometry and logs nothing; its normals stay as
// they were, which after the normals' own step (UVs and triangles come later) are the mesh's. A
// renderer with two materials is one of them, and one material then makes it usable.
TEST_F(DetailPrototypesTest, EachFailedTestLeavesNoGeometry)
{
    const DetailMeshDesc desc = FanDesc();
    DetailMeshDesc noUVs = desc, noTriangles = desc;
    noUVs.uvs.clear();
    noTriangles.subMeshes = {{}};
    Material* material = MakeMaterial(nullptr);
    const std::vector<InstanceID> one = {material->GetInstanceID()}, two = {material->GetInstanceID(), material->GetInstanceID()},
                                  none = {}, lost = {0};
    Mesh* good = MakeMesh(desc);
    GameObject* twoMaterials = MakePrototypeObject(good, &two);
    const struct
    {
        const char* name;
        GameObject* object;
        bool meshNormals;
    } rows[] = {
        {"no object", nullptr, false},
        {"no renderer", MakePrototypeObject(good, nullptr), false},
        {"no material", MakePrototypeObject(good, &none), false},
        {"two materials", twoMaterials, false},
        {"material missing", MakePrototypeObject(good, &lost), false},
        {"no mesh", MakePrototypeObject(nullptr, &one), false},
        {"no vertices", MakePrototypeObject(MakeMesh(DetailMeshDesc()), &one), false},
        {"no UVs", MakePrototypeObject(MakeMesh(noUVs), &one), true},
        {"no triangles", MakePrototypeObject(MakeMesh(noTriangles), &one), true},
    };
    DetailDatabase& details = Details();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const DetailPrototype list[1] = {MeshPrototype(row.object, kDetailModeLit)};
        details.SetDetailPrototypes(list, 1);
        DetailPrototype& p = details.GetDetailPrototypes()[0];
        // Geometry of an earlier refresh, and normals that must stay.
        p.m_Vertices.assign(desc.vertices.data(), desc.vertices.data() + 5);
        p.m_UVs.assign(desc.uvs.data(), desc.uvs.data() + 5);
        p.m_Colors.assign(desc.colors.data(), desc.colors.data() + 5);
        p.m_Triangles.assign(desc.subMeshes[0].data(), desc.subMeshes[0].data() + 3);
        const Vector3f marker(7, 7, 7);
        p.m_Normals.assign(&marker, &marker + 1);
        test::LogCapture capture;
        details.RefreshPrototypes();
        EXPECT_TRUE(capture.Records().empty());
        EXPECT_TRUE(p.m_Vertices.empty());
        EXPECT_TRUE(p.m_UVs.empty());
        EXPECT_TRUE(p.m_Colors.empty());
        EXPECT_TRUE(p.m_Triangles.empty());
        if (row.meshNormals)
            EXPECT_EQ(std::vector<Vector3f>(p.m_Normals.begin(), p.m_Normals.end()), desc.normals);
        else
            EXPECT_EQ(std::vector<Vector3f>(p.m_Normals.begin(), p.m_Normals.end()), std::vector<Vector3f>(1, marker));
    }
    const DetailPrototype list[1] = {MeshPrototype(twoMaterials, kDetailModeLit)};
    details.SetDetailPrototypes(list, 1);
    EXPECT_TRUE(details.GetDetailPrototypes()[0].m_Vertices.empty());
    twoMaterials->QueryComponent<Renderer>()->SetMaterialCount(1);
    details.RefreshPrototypes();
    EXPECT_EQ(details.GetDetailPrototypes()[0].m_Vertices.size(), 5u);
}

// A texture prototype is the unit quad, corners in the billboard order, its UVs moved into its atlas
// rectangle; the rectangles are found again in the atlas's own pixels. A prototype whose texture
// reference is unset has no geometry. Any sRGB texture makes the atlas sRGB.
TEST_F(DetailPrototypesTest, GrassQuadsSitInTheirAtlasRectangles)
{
    const ColorRGBA32 red(250, 10, 10, 255), blue(10, 10, 250, 255);
    Texture2D* small = MakeTexture(8, 8, red);
    Texture2D* large = MakeTexture(16, 32, blue, true);
    const DetailPrototype list[3] = {GrassPrototype(small, kDetailModeBillboard), GrassPrototype(nullptr, kDetailModeBillboard),
                                     GrassPrototype(large, kDetailModeWaving)};
    DetailDatabase& details = Details();
    details.SetDetailPrototypes(list, 3);
    EXPECT_FALSE(details.ArePrototypesDirty());
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    EXPECT_EQ(int(atlas->GetHideFlags()), DetailDatabase::kAtlasHideFlags);
    EXPECT_EQ(atlas->GetColorSpaceMode(), int32_t(kTexColorSpaceSRGB));
    EXPECT_TRUE(details.GetDetailPrototypes()[1].m_Vertices.empty());

    const std::vector<ColorRGBA32> pixels = AtlasPixels();
    const Vector2f quadUVs[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    const ColorRGBA32 expectedColor[3] = {red, red, blue};
    for (size_t i : {size_t(0), size_t(2)})
    {
        SCOPED_TRACE(i);
        const DetailPrototype& p = details.GetDetailPrototypes()[i];
        ASSERT_EQ(p.m_Vertices.size(), 4u);
        EXPECT_EQ(p.m_Vertices[0], Vector3f(-0.5f, 0, 0));
        EXPECT_EQ(p.m_Vertices[1], Vector3f(-0.5f, 1, 0));
        EXPECT_EQ(p.m_Vertices[2], Vector3f(0.5f, 1, 0));
        EXPECT_EQ(p.m_Vertices[3], Vector3f(0.5f, 0, 0));
        EXPECT_TRUE(SameColor(p.m_Colors[0], ColorRGBA32(160, 160, 160, 0)));
        EXPECT_TRUE(SameColor(p.m_Colors[1], ColorRGBA32(255, 255, 255, 255)));
        EXPECT_TRUE(SameColor(p.m_Colors[2], ColorRGBA32(255, 255, 255, 255)));
        EXPECT_TRUE(SameColor(p.m_Colors[3], ColorRGBA32(160, 160, 160, 0)));
        EXPECT_EQ(std::vector<uint16_t>(p.m_Triangles.begin(), p.m_Triangles.end()), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
        EXPECT_TRUE(p.m_Normals.empty());
        // The rectangle: corner 0 is (x, y), corner 2 is (x + w, y + h); the other two follow.
        const Vector2f low = p.m_UVs[0], high = p.m_UVs[2];
        const float w = high.x - low.x, h = high.y - low.y;
        EXPECT_GT(w, 0.0f);
        EXPECT_GT(h, 0.0f);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(p.m_UVs[k], Vector2f(quadUVs[k].x * w + low.x, quadUVs[k].y * h + low.y)) << k;
        EXPECT_TRUE(SameColor(AtlasAt(pixels, low.x + w * 0.5f, low.y + h * 0.5f), expectedColor[i]));
        EXPECT_TRUE(SameColor(AtlasAt(pixels, low.x + w * 0.01f, low.y + h * 0.99f), expectedColor[i]));
    }
    // The large texture has eight times the small one's texels, and so eight times its area.
    const DetailPrototype& a = details.GetDetailPrototypes()[0];
    const DetailPrototype& b = details.GetDetailPrototypes()[2];
    const float areaA = (a.m_UVs[2].x - a.m_UVs[0].x) * (a.m_UVs[2].y - a.m_UVs[0].y);
    const float areaB = (b.m_UVs[2].x - b.m_UVs[0].x) * (b.m_UVs[2].y - b.m_UVs[0].y);
    EXPECT_FLOAT_EQ(areaB, 8.0f * areaA);
}

// With no prototypes the first refresh still makes the 2 x 2 clamped atlas and clears the dirty
// flag; a second refresh repacks the same texture.
TEST_F(DetailPrototypesTest, AnEmptyListStillMakesTheAtlas)
{
    DetailDatabase& details = Details();
    EXPECT_TRUE(details.ArePrototypesDirty());
    EXPECT_EQ(details.GetAtlasTexture(), nullptr);
    details.RefreshPrototypesIfDirty();
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_FALSE(details.ArePrototypesDirty());
    EXPECT_EQ(atlas->GetDataWidth(), 2);
    EXPECT_EQ(atlas->GetDataHeight(), 2);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(atlas->GetSettings().wrapU, kTexWrapClamp);
    EXPECT_EQ(atlas->GetSettings().wrapV, kTexWrapClamp);
    EXPECT_EQ(int(atlas->GetHideFlags()), 61);
    details.RefreshPrototypes();
    EXPECT_EQ(details.GetAtlasTexture(), atlas);
    const InstanceID id = atlas->GetInstanceID();
    details.DestroyAtlas();
    EXPECT_EQ(details.GetAtlasTexture(), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(id, true), nullptr);
}

// A new list: refreshed, then every user told 8 once.
TEST_F(DetailPrototypesTest, ANewListTellsTheUsers)
{
    DetailDatabase& details = Details();
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    Texture2D* texture = MakeTexture(4, 4, ColorRGBA32(1, 2, 3, 4));
    DetailPrototype list[1] = {GrassPrototype(texture, kDetailModeBillboard)};
    list[0].lightmapFactor = 0.25f;
    details.SetDetailPrototypes(list, 1);
    EXPECT_EQ(test::TakeScriptLog(), "U 8");
    EXPECT_EQ(details.GetDetailPrototypes()[0].m_Vertices.size(), 4u);
    EXPECT_EQ(details.GetDetailPrototypes()[0].lightmapFactor, 0.25f);
}

// The loading thread's build with every preload texture in memory: an atlas without instance ID
// and one pending rectangle per entry. The main thread's refresh registers it, applies those
// rectangles and frees them. With an entry not in memory nothing is built and the main thread
// packs the atlas itself.
TEST_F(DetailPrototypesTest, TheLoadingThreadPrebuildsTheAtlas)
{
    const ColorRGBA32 green(10, 240, 10, 255), white(255, 255, 255, 255);
    Texture2D* first = MakeTexture(8, 8, green);
    Texture2D* second = MakeTexture(8, 8, white);
    DetailDatabase& details = Details();
    details.GetDetailPrototypes().push_back(GrassPrototype(first, kDetailModeBillboard));
    details.GetDetailPrototypes().push_back(GrassPrototype(second, kDetailModeBillboard));
    details.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(first->GetInstanceID()));
    details.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(second->GetInstanceID()));
    EXPECT_FALSE(details.IsAtlasFromLoadingThread());

    std::thread loader([&details] { details.AwakeOnLoadingThread(); });
    loader.join();
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetInstanceID(), 0);
    EXPECT_TRUE(details.HasPendingAtlasRects());
    EXPECT_TRUE(details.ArePrototypesDirty());
    EXPECT_EQ(int(atlas->GetHideFlags()), 61);

    details.AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_TRUE(details.IsAtlasFromLoadingThread());
    EXPECT_EQ(details.GetAtlasTexture(), atlas);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    EXPECT_FALSE(details.HasPendingAtlasRects());
    EXPECT_FALSE(details.ArePrototypesDirty());
    EXPECT_EQ(atlas->GetSettings().wrapU, kTexWrapClamp);
    const std::vector<ColorRGBA32> pixels = AtlasPixels();
    const ColorRGBA32 colors[2] = {green, white};
    for (size_t i = 0; i < 2; ++i)
    {
        const DetailPrototype& p = details.GetDetailPrototypes()[i];
        ASSERT_EQ(p.m_UVs.size(), 4u);
        const Vector2f low = p.m_UVs[0], high = p.m_UVs[2];
        EXPECT_GT(high.x - low.x, 0.0f);
        EXPECT_TRUE(SameColor(AtlasAt(pixels, (low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f), colors[i])) << i;
    }

    // An entry whose object is not in memory: the loading thread gives up silently.
    TerrainData* other = MakeTerrainData();
    DetailDatabase& later = other->GetDetailDatabase();
    later.GetDetailPrototypes().push_back(GrassPrototype(first, kDetailModeBillboard));
    later.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(first->GetInstanceID()));
    later.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(0x7FFFFF00));
    test::LogCapture capture;
    std::thread second_loader([&later] { later.AwakeOnLoadingThread(); });
    second_loader.join();
    EXPECT_EQ(later.GetAtlasTexture(), nullptr);
    EXPECT_TRUE(capture.Records().empty());
    later.AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_NE(later.GetAtlasTexture(), nullptr);
    EXPECT_NE(later.GetAtlasTexture()->GetInstanceID(), 0);
    later.DestroyAtlas();
}

// A prebuilt atlas with fewer rectangles than prototypes (the list grew after the save) is
// dropped and packed afresh on the main thread: every prototype gets its own rectangle.
TEST_F(DetailPrototypesTest, TooFewPendingRectanglesRepack)
{
    const ColorRGBA32 green(10, 240, 10, 255), red(240, 10, 10, 255);
    Texture2D* first = MakeTexture(8, 8, green);
    Texture2D* second = MakeTexture(8, 8, red);
    DetailDatabase& details = Details();
    details.GetDetailPrototypes().push_back(GrassPrototype(first, kDetailModeBillboard));
    details.GetDetailPrototypes().push_back(GrassPrototype(second, kDetailModeBillboard));
    details.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(first->GetInstanceID()));
    std::thread loader([&details] { details.AwakeOnLoadingThread(); });
    loader.join();
    ASSERT_TRUE(details.HasPendingAtlasRects());
    details.AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_FALSE(details.HasPendingAtlasRects());
    EXPECT_FALSE(details.IsAtlasFromLoadingThread());
    ASSERT_NE(details.GetAtlasTexture(), nullptr);
    EXPECT_NE(details.GetAtlasTexture()->GetInstanceID(), 0);
    const std::vector<ColorRGBA32> pixels = AtlasPixels();
    const ColorRGBA32 colors[2] = {green, red};
    for (size_t i = 0; i < 2; ++i)
    {
        const DetailPrototype& p = details.GetDetailPrototypes()[i];
        const Vector2f low = p.m_UVs[0], high = p.m_UVs[2];
        EXPECT_GT(high.x - low.x, 0.0f) << i;
        EXPECT_TRUE(SameColor(AtlasAt(pixels, (low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f), colors[i])) << i;
    }
}
// A real load: the textures come from one file and are in memory; terrain data naming them for its
// atlas comes from a second file, read on the loading thread by the preload queue. Its awake there
// packs the atlas, the main thread's awake registers it; the grass quads land on their textures.
TEST_F(DetailPrototypesTest, ALoadedTerrainPrebuildsItsAtlasOnTheLoadingThread)
{
    // The store and the loading thread of this test alone; what they loaded goes before they do.
    CreateObjectStore();
    PreloadQueue queue;
    std::vector<InstanceID> loaded;
    struct StoreScope
    {
        PreloadQueue& queue;
        std::vector<InstanceID>& loaded;
        ~StoreScope()
        {
            queue.StopThread();
            for (size_t k = loaded.size(); k-- > 0;)
                if (Object* object = FindInInstanceIDMap(loaded[k], true))
                    DestroyObjectImmediate(object);
            DestroyObjectStore();
        }
    } scope{queue, loaded};
    test::TempFolder folder;
    const ColorRGBA32 green(10, 240, 10, 255), red(240, 10, 10, 255);
    Texture2D* madeTextures[2] = {MakeTexture(8, 8, green), MakeTexture(16, 8, red)};
    AssetFileWriter textureWriter;
    std::vector<int64_t> texturePaths;
    for (Texture2D* texture : madeTextures)
        texturePaths.push_back(textureWriter.AddObject(*texture));
    ASSERT_TRUE(textureWriter.WriteFile(folder.Join("detail_textures.assets").c_str()));
    GetObjectStore().SetPathRemap(String("detail_textures.assets"), String(folder.Join("detail_textures.assets").c_str()));

    TerrainData* source = MakeTerrainData();
    DetailDatabase& written = source->GetDetailDatabase();
    for (Texture2D* texture : madeTextures)
    {
        written.GetDetailPrototypes().push_back(GrassPrototype(texture, kDetailModeBillboard));
        written.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID()));
    }
    AssetFileWriter terrainWriter;
    terrainWriter.MapExternalObjects(textureWriter, "detail_textures.assets");
    const int64_t terrainPath = terrainWriter.AddObject(*source);
    ASSERT_TRUE(terrainWriter.WriteFile(folder.Join("detail_terrain.assets").c_str()));
    GetObjectStore().SetPathRemap(String("detail_terrain.assets"), String(folder.Join("detail_terrain.assets").c_str()));

    // The textures as the first file gives them, in memory before the terrain loads.
    for (int64_t path : texturePaths)
    {
        const InstanceID id = GetObjectStore().InstanceIDForFileObject(String("detail_textures.assets"), path);
        ASSERT_NE(DereferenceInstanceID(id), nullptr);
        loaded.push_back(id);
    }
    const InstanceID terrainID = GetObjectStore().InstanceIDForFileObject(String("detail_terrain.assets"), terrainPath);
    ASSERT_EQ(FindInInstanceIDMap(terrainID, true), nullptr);
    auto* operation = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
    operation->GetInstanceIDs().push_back(terrainID);
    queue.AddOperation(operation);
    for (int frame = 0; frame < 10000 && !operation->IsDone(); ++frame)
    {
        queue.Update();
        Thread::SleepSeconds(0.001);
    }
    ASSERT_TRUE(operation->IsDone());
    operation->Release();

    auto* terrain = static_cast<TerrainData*>(FindInInstanceIDMap(terrainID, true));
    ASSERT_NE(terrain, nullptr);
    loaded.push_back(terrainID);
    DetailDatabase& details = terrain->GetDetailDatabase();
    EXPECT_TRUE(details.IsAtlasFromLoadingThread());
    EXPECT_FALSE(details.HasPendingAtlasRects());
    EXPECT_FALSE(details.ArePrototypesDirty());
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    std::vector<ColorRGBA32> pixels(size_t(atlas->GetDataWidth()) * size_t(atlas->GetDataHeight()));
    ASSERT_TRUE(atlas->GetPixels32(0, pixels.data(), int32_t(pixels.size())));
    const ColorRGBA32 colors[2] = {green, red};
    ASSERT_EQ(details.GetDetailPrototypes().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const DetailPrototype& p = details.GetDetailPrototypes()[i];
        ASSERT_EQ(p.m_UVs.size(), 4u);
        const float u = (p.m_UVs[0].x + p.m_UVs[2].x) * 0.5f, v = (p.m_UVs[0].y + p.m_UVs[2].y) * 0.5f;
        const ColorRGBA32 at =
            pixels[size_t(u * float(atlas->GetDataWidth())) + size_t(v * float(atlas->GetDataHeight())) * size_t(atlas->GetDataWidth())];
        EXPECT_TRUE(SameColor(at, colors[i])) << i;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
