// The realtime GI's debug view driven by scripts (RealtimeGIScripts.cs) on real Mono and drawn
// after the camera on the OpenGL device (llvmpipe), 128 x 96: a script selects the irradiance
// view and plays the cycle, and the first GI renderer's system is drawn in the corner in its
// white border; skipping one instance shows the second system. Each system's part of the
// irradiance atlas holds known shared-exponent values; the picture shows them linearised (the
// colour space is gamma), each texel against the sRGB curve computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GI/Debug/GIDebugVisualisation.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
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

// Builds a small realtime GI scene by hand, lets a script choose what the debug view shows, and
// checks the rendered picture texel by texel. SetUp swaps in its own script mapper and lightmap
// settings, and TearDown puts the previous ones back. MapTwoSystems then writes the GI data files,
// maps two systems to one atlas and fills it from AtlasValue. ExpectSystemShown computes its
// colours from the same AtlasValue through LinearByte, so the upload and the check can't drift
// apart.
constexpr int kWidth = 128;
constexpr int kHeight = 96;

// The atlas value of texel (x, y) of system s: quarters, which the shared-exponent format holds.
ColorRGBA AtlasValue(int s, int x, int y) { return ColorRGBA(0.25f * float(x + 1), 0.25f * float(y + 1), s == 0 ? 0.5f : 1.0f, 1.0f); }

// The steps of RealtimeGIScripts.Debug as a managed string.
MonoObject* Steps(const char* steps) { return reinterpret_cast<MonoObject*>(NewManagedString(steps)); }

// sRGB to linear, as a byte.
int LinearByte(float value)
{
    // The curve is linear up to 0.04045 and a power above it. The quarters used here all take the
    // power branch: 0.25 gives about 0.0509, byte 13; 0.5 gives about 0.214, byte 55; 1.0 gives
    // 255.
    const double v = value;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    // Values above 1 are cut to 1 before scaling, so the result stays at or below 255.
    return int(std::lround(std::fmin(linear, 1.0) * 255.0));
}

// Holds the scene and the global state the test replaces. The managers live in global slots, so
// what was there before is remembered and restored for later tests.
class GIDebugVisualisationScriptsGLTest : public test::GLSceneTest
{
protected:
    // The size is fixed because ExpectSystemShown probes pixel positions worked out for 128 x 96.
    GIDebugVisualisationScriptsGLTest() : GLSceneTest(kWidth, kHeight) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested for here before the device is used.
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        state = GetGIDebugVisualisationState();
        ASSERT_NE(state, nullptr) << "made at start-up";
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(
            ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // Each debug shader is loaded and listed under its own name in the test's mapper, which
        // must already be in its slot when the view looks shaders up by name.
        for (int kind = 0; kind < kGIDebugShaderCount; ++kind)
        {
            ShaderAssetDesc asset = MakeGIDebugShaderAsset(GIDebugShaderKind(kind));
            Shader& shader = Keep(test::LoadStoredShader(asset));
            m_Mapper->AddShaderWithName(String(GetGIDebugShaderName(GIDebugShaderKind(kind))), shader.GetInstanceID());
        }
        InitializeRealtimeGIModule(nullptr);
        ChooseIrradianceTextureFormat();
        m_PreviousSettings = GetGameManagerByIndexUnchecked(kManagerSlotLightmapSettings);
        m_Settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Settings);
        m_Settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
        MakeCamera(Vector3f(0, 0, -5), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    }
    void TearDown() override
    {
        // The state isn't owned by the fixture and outlives the test, so the script's changes, the
        // view's texture and its type are reset here. It is null when SetUp stopped before
        // fetching it.
        if (state != nullptr)
        {
            test::ScriptText("RealtimeGIScripts", "Debug", Steps("s"), &m_Three);
            state->ResetTexture();
            state->textureType = GITextureType::Irradiance;
        }
        DestroyMadeGameObjects();
        ShutdownRealtimeGIModule();
        // The module was just shut down by a direct call. Its callback is taken out so that the
        // clean-up of the engine doesn't run the shutdown a second time.
        GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
        // The slot gets its previous manager back before the test's own is deleted, so it never
        // points at a deleted object. The script mapper below follows the same order.
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_PreviousSettings);
        if (m_Settings != nullptr)
            Object::Delete(m_Settings);
        // The renderer objects go after the settings, whose mapping refers to them by instance ID.
        for (Object* object : m_Renderers)
            Object::Delete(object);
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }
    // Two systems of four 2 x 2 clusters (4 x 4 outputs) side by side in one atlas, one renderer
    // record each (plain objects), their atlas texels AtlasValue.
    void MapTwoSystems()
    {
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        for (int s = 0; s < 2; ++s)
        {
            GIDataWriter::PatchScene scene;
            std::string error;
            ASSERT_TRUE(GIDataWriter::ParsePatchScene("name debug_script_" + std::to_string(s) +
                                                          "\ntexels 2\nquadrature 2\npatch 0 0 0  1 0 0  0 1 0  4 1  0.5 0.5 0.5  0 0 0\n",
                                                      scene, error))
                << error;
            const GIDataWriter::GeneratedSystem generated = GIDataWriter::GenerateSystem(scene);
            // The files must be in the folder before SetupSceneGI is given its path below.
            ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(m_Folder.Path(), scene, generated));
            EnlightenSystemInformation system;
            // The generated ids are copied as 16 raw bytes into the hashes. The same data hash is
            // kept in m_DataHashes to ask the manager for the system's texture later.
            memcpy(static_cast<void*>(&system.inputSystemHash), &generated.guid, 16);
            memcpy(static_cast<void*>(&system.radiositySystemHash), &generated.dataHash, 16);
            // One renderer record is added in each pass of the loop, so record s sits at index s
            // and each system's range is that single entry.
            system.rendererIndex = uint32_t(s);
            system.rendererSize = 1;
            // System 0 fills columns 0 to 3 and system 1 columns 8 to 11, which leaves four unused
            // columns between them.
            system.atlasOffsetX = 8 * s;
            mapping.GetSystems().push_back(system);
            // The mapping needs only an instance ID for a renderer, so a registered texture object
            // serves as one.
            m_Renderers.push_back(
                ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            EnlightenRendererInformation record;
            record.renderer = m_Renderers.back()->GetInstanceID();
            record.systemId = s;
            mapping.GetRenderers().push_back(record);
            m_DataHashes.push_back(system.radiositySystemHash);
        }
        // The index is built once both records are in the list; a record added later would not be
        // in it.
        mapping.BuildRendererIndex();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 32;
        atlas.atlasHash = Hash128{5, 6};
        mapping.GetSystemAtlases().push_back(atlas);
        mapping.SetSingleSceneRange(1);
        RealtimeGIManager& manager = *GetRealtimeGIManager();
        manager.SetupSceneGI(1, false, String(m_Folder.Path().c_str()), true);
        Texture2D* atlasTexture = manager.GetSystemOutputTexture(m_DataHashes[0], 0);
        ASSERT_NE(atlasTexture, nullptr);
        // The loop below writes both systems into this one texture, which is right only if they
        // share it.
        ASSERT_EQ(manager.GetSystemOutputTexture(m_DataHashes[1], 0), atlasTexture) << "one atlas";
        const int32_t size = atlasTexture->GetDataWidth();
        // The whole atlas starts black, so a view that reads outside a system's 4 x 4 texels shows
        // up as a wrong colour.
        std::vector<ColorRGBA> texels(size_t(size) * size_t(atlasTexture->GetDataHeight()), ColorRGBA(0, 0, 0, 1));
        for (int s = 0; s < 2; ++s)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    texels[size_t(y) * size_t(size) + size_t(8 * s + x)] = AtlasValue(s, x, y);
        atlasTexture->SetPixels(0, 0, size, atlasTexture->GetDataHeight(), int32_t(texels.size()), texels.data(), 0, 0);
        atlasTexture->UpdateImageData();
    }
    // System s's 4 x 4 view fitted at scale 1 into 128 x 96: 86 x 86 at (5, 5) in its white border
    // at (4, 4, 88, 88), 21.5 pixels a texel, its first row at the top.
    void ExpectSystemShown(const GLTestImage& image, int s)
    {
        // The border spans 4 to 91 both ways (4 + 88 - 1), so column 4 is its left edge and row 91
        // its top edge. The three positions lie near both ends and the middle of each edge.
        for (int i : {10, 48, 80})
        {
            EXPECT_EQ(image.At(4, i).r, 255) << i;
            EXPECT_EQ(image.At(i, 91).g, 255) << i;
        }
        for (int ty = 0; ty < 4; ++ty)
            for (int tx = 0; tx < 4; ++tx)
            {
                // Takes the centre of each shown texel. Image rows count from the bottom while the
                // view's first row is at the top, hence 3 - ty. Texel (1, 0) is probed at x =
                // int(5 + 21.5 + 10.75) = 37 and y = int(5 + 64.5 + 10.75) = 80.
                const int x = int(5.0f + 21.5f * float(tx) + 10.75f), y = int(5.0f + 21.5f * float(3 - ty) + 10.75f);
                const ColorRGBA value = AtlasValue(s, tx, ty);
                const GLTestColor got = image.At(x, y);
                // One step of tolerance allows for the shader's arithmetic rounding to the
                // neighbouring byte.
                EXPECT_NEAR(got.r, LinearByte(value.r), 1) << "system " << s << " texel " << tx << ", " << ty;
                EXPECT_NEAR(got.g, LinearByte(value.g), 1) << "system " << s << " texel " << tx << ", " << ty;
                EXPECT_NEAR(got.b, LinearByte(value.b), 1) << "system " << s << " texel " << tx << ", " << ty;
            }
        // Column 110 is right of the border's last column, 91, so the camera's black background
        // must show there.
        EXPECT_EQ(image.At(110, 48).r, 0) << "outside the border";
    }

    GIDebugVisualisationState* state = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    LightmapSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    std::vector<Object*> m_Renderers;
    std::vector<Hash128> m_DataHashes;
    test::TempFolder m_Folder;
    // Script calls take the address of an int argument, so the value needs a variable to live in.
    int32_t m_Three = 3;
};

TEST_F(GIDebugVisualisationScriptsGLTest, AScriptSelectsTheIrradianceViewAndPlaysTheCycleAndEachCameraDrawsTheSelectedSystem)
{
    ASSERT_TRUE(GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5]) << "llvmpipe takes shared-exponent textures";
    ASSERT_TRUE(IsIrradianceFormatRGB9e5());
    // In gamma space the irradiance is linearised for the picture.
    const test::ScopedColorSpace gamma(kColorSpaceGamma);
    MapTwoSystems();
    // The assertions in MapTwoSystems leave only that function, so the test has to stop itself
    // when the scene is incomplete.
    if (HasFatalFailure())
        return;
    int32_t three = 3;
    // Each step letter adds one report to the text. The first flag turns True only after "p", and
    // with nothing skipped the selection is the first renderer record.
    EXPECT_EQ(test::ScriptText("RealtimeGIScripts", "Debug", Steps("tp"), &three), "3 False False; 3 True False");
    EXPECT_EQ(state->selectedRenderer, m_Renderers[0]->GetInstanceID());
    ExpectSystemShown(RenderAndReadBack(), 0);

    int32_t one = 1;
    // Only the selection moves: the view number and the flags read as they did after the previous
    // call, while the second record becomes the selected one.
    EXPECT_EQ(test::ScriptText("RealtimeGIScripts", "Debug", Steps("i"), &one), "3 True False");
    EXPECT_EQ(state->selectedRenderer, m_Renderers[1]->GetInstanceID());
    ExpectSystemShown(RenderAndReadBack(), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
