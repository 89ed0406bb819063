// The GI debug view's texture drawn after a camera on the OpenGL device (llvmpipe), through the
// camera's GI debug hook, into a 128 x 96 back buffer: at scale 0 the texture at its own size in
// the corner inside its orange border, each pixel against a CPU picture of the two rectangles
// (border at (4, 4, W + 2, H + 2), texture at (5, 5, W, H), the texture's first row at the top
// of its rectangle, nearest texels); and without the texture shader the border alone. Then the
// whole road at scale 1: the debug state, selecting a mesh renderer of a live system, fetches its
// albedo view and draws the renderer's bounds, the texture fitted into the screen in its white
// border and the renderer's lightmap layout over it, each where the layout predicts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GI/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Debug/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GI/Tests/Fixtures/FakeTerrain.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/GIDebugShaders.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr int kTextureWidth = 20;
constexpr int kTextureHeight = 12;

Texture2D* g_Shown = nullptr;

GLTestColor TexelOf(int x, int y) { return GLTestColor{uint8_t(12 * x + 7), uint8_t(20 * y + 3), uint8_t(x * y % 256), 255}; }

class GIDebugDrawingGLTest : public test::GLSceneTest
{
protected:
    GIDebugDrawingGLTest() : GLSceneTest(kWidth, kHeight) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        m_Mapper = static_cast<ScriptMapper*>(
            ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        m_Hooks.Render = [] { DrawGIDebugTexture(g_Shown, 1, nullptr, GITextureType::Albedo, 0.0f); };
        m_SavedHooks = GetGIDebugVisualisationHooks();
        SetGIDebugVisualisationHooks(&m_Hooks);
    }
    void TearDown() override
    {
        SetGIDebugVisualisationHooks(m_SavedHooks);
        g_Shown = nullptr;
        DestroyMadeGameObjects();
        if (m_Texture != nullptr)
            Object::Delete(m_Texture);
        SetGameManagerByIndex(kManagerSlotScriptMapper, nullptr);
        Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }
    void AddShader(GIDebugShaderKind kind)
    {
        ShaderAssetDesc asset = MakeGIDebugShaderAsset(kind);
        Shader& shader = Keep(test::LoadStoredShader(asset));
        m_Mapper->AddShaderWithName(String(GetGIDebugShaderName(kind)), shader.GetInstanceID());
    }
    Texture2D& MakeTexture()
    {
        m_Texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_TRUE(m_Texture->InitTexture(kTextureWidth, kTextureHeight, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        std::vector<ColorRGBA32> texels;
        for (int y = 0; y < kTextureHeight; ++y)
            for (int x = 0; x < kTextureWidth; ++x)
            {
                const GLTestColor c = TexelOf(x, y);
                texels.emplace_back(c.r, c.g, c.b, c.a);
            }
        m_Texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
        m_Texture->SetFilterMode(kTexFilterNearest);
        m_Texture->SetWrapModeU(kTexWrapClamp);
        m_Texture->SetWrapModeV(kTexWrapClamp);
        m_Texture->Apply(false, false);
        return *m_Texture;
    }
    // The picture: the background, the border's rectangle and, with the texture, its texels
    // with the first row at the top (read-back rows count from the bottom).
    static GLTestImage Expected(bool withTexture)
    {
        GLTestImage image(kWidth, kHeight);
        const GLTestColor background{0, 0, 0, 255};
        const GLTestColor border{242, 184, 68, 255};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                GLTestColor c = background;
                if (x >= 4 && x < 4 + kTextureWidth + 2 && y >= 4 && y < 4 + kTextureHeight + 2)
                    c = border;
                if (withTexture && x >= 5 && x < 5 + kTextureWidth && y >= 5 && y < 5 + kTextureHeight)
                    c = TexelOf(x - 5, kTextureHeight - 1 - (y - 5));
                image.Set(x, y, c);
            }
        return image;
    }

    ScriptMapper* m_Mapper = nullptr;
    Texture2D* m_Texture = nullptr;
    GIDebugVisualisationHooks m_Hooks;
    const GIDebugVisualisationHooks* m_SavedHooks = nullptr;
};

TEST_F(GIDebugDrawingGLTest, AtScaleZeroTheTextureIsDrawnAtItsOwnSizeInItsOrangeBorderAndWithoutItsShaderTheBorderAlone)
{
    MakeCamera(Vector3f(0, 0, -5), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    g_Shown = &MakeTexture();
    AddShader(kGIDebugShaderColor);
    AddShader(kGIDebugShaderUV1sAsPositions);
    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(false), 1)) << "no texture shader: the border only";

    AddShader(kGIDebugShaderTextureUV);
    EXPECT_TRUE(Matches(RenderAndReadBack(), Expected(true), 1));
}
// Whether some pixel within one of (x, y) has the colour (within 2 per channel).
bool NearPixelOf(const GLTestImage& image, int x, int y, GLTestColor color)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const GLTestColor c = image.At(x + dx, y + dy);
            if (std::abs(c.r - color.r) <= 2 && std::abs(c.g - color.g) <= 2 && std::abs(c.b - color.b) <= 2)
                return true;
        }
    return false;
}

std::string Text(GLTestColor c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

GLTestColor AlbedoTexel(int x, int y) { return GLTestColor{uint8_t(60 * x + 20), uint8_t(60 * y + 30), 200, 255}; }

// The debug state with the module's manager running over one live system of four 2 x 2 clusters
// (a 4 x 4 albedo of AlbedoTexel) whose one renderer record is the object given, placed at the
// middle quarter of its system; the state selects it and shows its albedo.
class GIDebugSceneGLTest : public GIDebugDrawingGLTest
{
protected:
    void SetUp() override
    {
        GIDebugDrawingGLTest::SetUp();
        if (HasFatalFailure())
            return;
        SetGIDebugVisualisationHooks(m_SavedHooks);
        state = GetGIDebugVisualisationState();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(GetGIDebugVisualisationHooks(), nullptr) << "the state's record";
        InitializeRealtimeGIModule(nullptr);
        m_ModuleStarted = true;
        if (GetLightmapSettings() == nullptr)
        {
            m_MadeSettings = static_cast<LightmapSettings*>(
                ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
            SetGameManagerByIndex(kManagerSlotLightmapSettings, m_MadeSettings);
        }
        GetLightmapSettings()->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
        for (GIDebugShaderKind kind : {kGIDebugShaderColor, kGIDebugShaderTextureUV, kGIDebugShaderUV1sAsPositions})
            AddShader(kind);
        MakeCamera(Vector3f(0, 0, -5), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    }
    void TearDown() override
    {
        if (state != nullptr)
        {
            state->ResetTexture();
            state->selectedRenderer = 0;
            state->selectedSystem = Hash128();
            state->cycleIndex = 0;
            state->textureType = GITextureType::Irradiance;
        }
        DestroyMadeGameObjects();
        if (m_ModuleStarted)
        {
            ShutdownRealtimeGIModule();
            GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
        }
        if (LightmapSettings* settings = GetLightmapSettings())
            settings->GetEnlightenSceneMapping().Clear();
        if (m_MadeSettings != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
            Object::Delete(m_MadeSettings);
        }
        GIDebugDrawingGLTest::TearDown();
    }
    // A unit quad whose lightmap coordinates span the unit square.
    Mesh& MakeLightmappedQuad()
    {
        Mesh& mesh = MakePolygonMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)});
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh.SetUV(1, uvs, 2, 4);
        mesh.RecalculateBounds();
        return mesh;
    }
    void MapAndSelect(InstanceID renderer)
    {
        GIDataWriter::PatchScene scene;
        std::string error;
        ASSERT_TRUE(GIDataWriter::ParsePatchScene("name debug_drawn\ntexels 2\nquadrature 2\npatch 0 0 0  1 0 0  0 1 0  4 1  0.5 0.5 0.5  0 0 0\n",
                                                  scene, error))
            << error;
        const GIDataWriter::GeneratedSystem generated = GIDataWriter::GenerateSystem(scene);
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(m_Folder.Path(), scene, generated));
        EnlightenSceneMapping& mapping = GetLightmapSettings()->GetEnlightenSceneMapping();
        EnlightenSystemInformation system;
        memcpy(static_cast<void*>(&system.inputSystemHash), &generated.guid, 16);
        memcpy(static_cast<void*>(&system.radiositySystemHash), &generated.dataHash, 16);
        system.rendererSize = 1;
        mapping.GetSystems().push_back(system);
        EnlightenRendererInformation record;
        record.renderer = renderer;
        record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
        mapping.GetRenderers().push_back(record);
        mapping.BuildRendererIndex();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 32;
        atlas.atlasHash = Hash128{3, 4};
        mapping.GetSystemAtlases().push_back(atlas);
        mapping.SetSingleSceneRange(1);
        RealtimeGIManager& manager = *GetRealtimeGIManager();
        manager.SetupSceneGI(1, false, String(m_Folder.Path().c_str()), true);
        RadiosityData* data = manager.GetGIDataStore().FindSystem(system.radiositySystemHash);
        ASSERT_NE(data, nullptr);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(data->GetAlbedoTextureSize(width, height));
        ASSERT_EQ(width, 4);
        ASSERT_EQ(height, 4);
        uint8_t* albedo = data->GetAlbedoTextureData();
        ASSERT_NE(albedo, nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const GLTestColor c = AlbedoTexel(x, y);
                uint8_t* texel = albedo + 4 * (y * 4 + x);
                texel[0] = c.r, texel[1] = c.g, texel[2] = c.b, texel[3] = c.a;
            }
        state->textureType = GITextureType::Albedo;
        state->CycleSkipInstances(0);
        ASSERT_EQ(state->selectedRenderer, renderer);
    }
    // The picture with the selection's bounds around the unit quad at (3, 0, 0).
    void ExpectDebugPicture(const GLTestImage& image)
    {
        const GLTestColor white{255, 255, 255, 255}, wire{125, 176, 250, 255}, background{0, 0, 0, 255};
        // 4 x 4 on 128 x 96 at scale 1: H = min(trunc(86.5), trunc(118.5)) = 86 = W; the white
        // border (4, 4, 88, 88), the texture (5, 5, 86, 86), 21.5 pixels a texel, its first row at
        // the top.
        for (int i : {10, 48, 80})
        {
            EXPECT_EQ(Text(image.At(4, i)), Text(white)) << i;
            EXPECT_EQ(Text(image.At(91, i)), Text(white)) << i;
            EXPECT_EQ(Text(image.At(i, 4)), Text(white)) << i;
            EXPECT_EQ(Text(image.At(i, 91)), Text(white)) << i;
        }
        for (int ty = 0; ty < 4; ++ty)
            for (int tx = 0; tx < 4; ++tx)
            {
                // A pixel of the texel away from the layout's lines (at 26.5 and 69.5 on each axis
                // and the quad's diagonal, which runs through the middle texels' centres). OpenGL ES
                // has no polygon mode: there the layout's square is drawn filled.
                const int x = int(5.0f + 21.5f * float(tx) + 10.75f + 7.0f), y = int(5.0f + 21.5f * float(3 - ty) + 10.75f + 2.0f);
                const bool covered = Level().es && tx >= 1 && tx <= 2 && ty >= 1 && ty <= 2;
                EXPECT_EQ(Text(image.At(x, y)), Text(covered ? wire : AlbedoTexel(tx, ty))) << "texel " << tx << ", " << ty;
            }
        // The layout: the quad's lightmap square times (0.5, 0.5, 0.25, 0.25), its edges at
        // 5 + 86 x 0.25 = 26.5 and 5 + 86 x 0.75 = 69.5 across and up (v down from the top).
        for (int along : {36, 48, 60})
        {
            EXPECT_TRUE(NearPixelOf(image, 26, along, wire)) << "left edge at " << along;
            EXPECT_TRUE(NearPixelOf(image, 69, along, wire)) << "right edge at " << along;
            EXPECT_TRUE(NearPixelOf(image, along, 26, wire)) << "lower edge at " << along;
            EXPECT_TRUE(NearPixelOf(image, along, 69, wire)) << "upper edge at " << along;
        }
        // The bounds: the box grown by 1 %, x from 2.495 to 3.505 and y within 0.505, seen from 5
        // away through 60 degrees: 16.63 pixels a unit around the centre (64, 48).
        const float unit = 48.0f / (5.0f * std::tan(3.14159265f / 6.0f));
        const int left = int(64.0f + 2.495f * unit), right = int(64.0f + 3.505f * unit);
        const int bottom = int(48.0f - 0.505f * unit), top = int(48.0f + 0.505f * unit);
        for (int y : {44, 48, 52})
        {
            EXPECT_TRUE(NearPixelOf(image, left, y, wire)) << "bounds' left edge at " << y;
            EXPECT_TRUE(NearPixelOf(image, right, y, wire)) << "bounds' right edge at " << y;
        }
        for (int x : {110, 114, 118})
        {
            EXPECT_TRUE(NearPixelOf(image, x, bottom, wire)) << "bounds' lower edge at " << x;
            EXPECT_TRUE(NearPixelOf(image, x, top, wire)) << "bounds' upper edge at " << x;
        }
        EXPECT_EQ(Text(image.At(114, 48)), Text(background)) << "inside the bounds";
        EXPECT_EQ(Text(image.At(110, 80)), Text(background));
    }

    GIDebugVisualisationState* state = nullptr;
    bool m_ModuleStarted = false;
    LightmapSettings* m_MadeSettings = nullptr;
    test::TempFolder m_Folder;
};

TEST_F(GIDebugSceneGLTest, TheSelectedRenderersAlbedoIsDrawnFittedWithItsBoundsAndItsLayoutWherePredicted)
{
    // The quad at (3, 0, 0) in black, as the background.
    ShaderAssetDesc colorAsset = MakeGIDebugShaderAsset(kGIDebugShaderColor);
    Material& black = MakeMaterial(Keep(test::LoadStoredShader(colorAsset)), ColorRGBA(0, 0, 0, 1));
    MeshRenderer& renderer = MakeRenderer("GI renderer", MakeLightmappedQuad(), black, Vector3f(2.5f, -0.5f, 0), Quaternionf(0, 0, 0, 1));
    MapAndSelect(renderer.GetInstanceID());
    if (HasFatalFailure())
        return;
    const GLTestImage image = RenderAndReadBack();
    ASSERT_NE(state->texture, nullptr);
    ExpectDebugPicture(image);
}

TEST_F(GIDebugSceneGLTest, ATerrainsBoundsAndGIQuadLayoutComeFromTheTerrainModuleAndItsRealtimeRecord)
{
    // The terrain class of this program is the stand-in the meta pass's tests register.
    test::FakeTerrainModule module;
    test::FakeTerrain* terrain = static_cast<test::FakeTerrain*>(
        ProduceObject(&test::FakeTerrain::s_TypeRecord, &test::FakeTerrain::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(terrain, nullptr);
    terrain->quadMesh = &MakeLightmappedQuad();
    terrain->bounds = AABB(Vector3f(3, 0, 0), Vector3f(0.5f, 0.5f, 0));
    // Its own realtime scale-offset gives way to the mapping's record.
    terrain->lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    MapAndSelect(terrain->GetInstanceID());
    if (!HasFatalFailure())
    {
        const GLTestImage image = RenderAndReadBack();
        EXPECT_NE(state->texture, nullptr);
        ExpectDebugPicture(image);
    }
    state->ResetTexture();
    state->selectedRenderer = 0;
    Object::Delete(terrain);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

