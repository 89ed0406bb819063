// The closed box made live by the realtime-GI manager on the OpenGL device (llvmpipe), its
// patches' albedo and emission coming from the meta pass alone: each patch renderer draws with a
// meta material of its patch's albedo and emission (the ceiling glows), the frame steps extract
// them, dilate and halve them, hand the buffers to the solver and upload what it solves; the
// lights and the sky reach the kit directly (their hand-over is not the meta pass's). The atlas
// then equals the NumPy reference of the description within the output format's quantum, the
// emission lighting the box included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Tools/GIDataWriter/GISceneWriter.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Moves the GUID's 16 bytes over as they are, which gives the hash under which the manager files
// the system's data.
Hash128 HashOf(const Geo::GeoGuid& words)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &words, 16);
    return hash;
}

// Adds a registered LightmapSettings and the scene's GI objects to the GL scene fixture. The tests
// fill both, build a manager as a local and compare what it uploads with a reference solved
// outside the engine.
class GIAlbedoHandOverGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base class only leaves that function. Returning here keeps
        // settings null, and TearDown, which runs all the same, checks for that.
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
    }
    void TearDown() override
    {
        // The order matters: the scene objects go first, then the settings leave their slot and
        // are deleted, and the base class, which owns the device, is torn down last.
        objects.reset();
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        if (settings != nullptr)
            Object::Delete(settings);
        GLSceneTest::TearDown();
    }

    // Builds a shader and a material for one patch, with the albedo as the material's main colour
    // and the emission in a property of its own. Each patch needs its own material, since that is
    // the only way its colours reach the solver.
    Material& MetaMaterial(const float albedo[3], const float emission[3])
    {
        test::ScenePassDesc pass;
        pass.program = test::KitMetaProgram(Level());
        pass.lightMode = "META";
        // Without depth test, depth writes and culling, neither the facing of a triangle nor what
        // was drawn before it can keep a texel from being written.
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("Test/GIPatchMeta", {pass});
        Material& material = MakeMaterial(shader, ColorRGBA(albedo[0], albedo[1], albedo[2], 1.0f));
        material.SetColor(FastPropertyName("_EmissionColor"), ColorRGBA(emission[0], emission[1], emission[2], 1.0f));
        material.SetLightmapFlags(1); // realtime emission
        return material;
    }

    test::TempFolder folder;
    LightmapSettings* settings = nullptr;
    std::unique_ptr<GISceneObjects> objects;
};

// Declared ahead of the tests that use it. The default of glows stands only here; a scene with no
// emitting patch passes false, as the check for glowing texels could not hold there.
void ExpectAtlasSolves(RealtimeGIManager& manager, const PatchSceneFixture::LoadedScene& scene, const PatchSceneFixture::Reference& reference,
                       bool glows = true);

TEST_F(GIAlbedoHandOverGLTest, TheMetaPassesAlbedoAndEmissionSolveToTheNumPyReference)
{
    PatchSceneFixture::LoadedScene scene("closed_box");
    ASSERT_TRUE(scene.ok);
    // The expected values come from a separate solver that reads the same description file, so the
    // engine's result is not compared with itself.
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(scene.path, scene.system.clusterCount, int(scene.scene.probes.size()));
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scene.scene, scene.system));
    const float white[3] = {1, 1, 1}, none[3] = {0, 0, 0};
    // MakeGISceneObjects takes one material for all renderers. The placeholder fills that place
    // until the loop below gives each renderer the material of its patch; renderers and patches
    // share their order.
    Material& placeholder = MetaMaterial(white, none);
    objects = std::make_unique<GISceneObjects>();
    std::string error;
    ASSERT_TRUE(MakeGISceneObjects(scene.scene, scene.system, placeholder, kLightmapsModeNonDirectional, *settings, *objects, error)) << error;
    for (size_t patch = 0; patch < objects->renderers.size(); ++patch)
        objects->renderers[patch]->SetMaterialID(0, MetaMaterial(scene.scene.patches[patch].albedo, scene.scene.patches[patch].emission).GetInstanceID());
    GISettings& gi = settings->GetWritableGISettings();
    // Switched on before the manager is made and the scene is set up further down.
    gi.m_EnableRealtimeLightmaps = true;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // A range is added only if the mapping has none. The handle is then read back from the first
    // range, so it is right in either case.
    if (mapping.GetSceneRanges().empty())
        mapping.SetSingleSceneRange(1);
    const int32_t sceneHandle = mapping.GetSceneRanges()[0].sceneHandle;
    const Hash128 systemHash = HashOf(scene.system.dataHash);

    // Starts before the manager exists, so the check for no messages covers the setup and every
    // frame.
    test::LogCapture log;
    RealtimeGIManager manager;
    manager.SetupSceneGI(sceneHandle, false, String(folder.Path().c_str()), true);
    AtlasedSystem* system = manager.FindLiveSystem(systemHash);
    ASSERT_NE(system, nullptr);
    HLRTManager* kit = manager.GetUpdateManagerIfCreated();
    ASSERT_NE(kit, nullptr);
    // Setting up the scene has queued the system for extraction without any request from the test.
    ASSERT_EQ(manager.GetPendingAlbedoSystems().size(), 1u);
    // The lights go to the worker as commands, in the form the kit takes them, because this scene
    // has no Light components to find.
    for (const Enlighten::LightUpdateRecord& record : scene.lights->records)
        kit->GetWorker()->EnqueueCommand<KitTestObjects::LightCommand>(record);
    if (!scene.sky.empty())
        kit->UpdateEnvironment(KitTestObjects::kEnvironmentGuid, Enlighten::kEnvironmentResolution, scene.sky.data());

    int frames = 0;
    // At least three frames are run before the system's word is trusted: it could call itself
    // converged before the albedo has been extracted and handed over. The limit of 3000 turns a
    // solve that does not settle into a failure instead of a hang.
    while (frames < 3000 && !(frames > 2 && system->GetSolutionData() != nullptr && system->IsConverged()))
    {
        manager.Update();
        // Waits for the worker's queue after each frame, so the number of frames needed does not
        // depend on how the threads are scheduled.
        kit->Flush();
        ++frames;
    }
    ASSERT_LT(frames, 3000);
    EXPECT_TRUE(manager.GetPendingAlbedoSystems().empty()) << "extracted";
    EXPECT_TRUE(manager.GetAlbedoReadySystems().empty()) << "handed to the solver";
    manager.Update(); // commits the converged output and uploads it
    kit->Flush();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    // The extracted textures are the description's, texel for texel: rendered at twice the size,
    // dilated and halved, each patch's albedo bytes and emission halves.
    RadiosityData* data = manager.GetGIDataStore().FindSystem(systemHash);
    ASSERT_NE(data, nullptr);
    const std::vector<uint8_t> albedoTexture = GIDataWriter::AlbedoTexture(scene.scene, scene.system);
    const std::vector<uint8_t> emissionTexture = GIDataWriter::EmissionTexture(scene.scene, scene.system);
    // Compared byte for byte and without tolerance. The expected texture sets the length, since
    // the data only gives out a pointer.
    EXPECT_EQ(std::vector<uint8_t>(data->GetAlbedoTextureData(), data->GetAlbedoTextureData() + albedoTexture.size()), albedoTexture);
    EXPECT_EQ(std::vector<uint8_t>(data->GetEmissiveTextureData(), data->GetEmissiveTextureData() + emissionTexture.size()), emissionTexture);

    ExpectAtlasSolves(manager, scene, reference);

    // The ceiling's emission changed through the fast path, (2, 1, 0.5) in gamma space: the
    // frames that follow hand it over and solve to the reference of the description with the
    // ceiling's linear emission (2^2.2, 1, ((0.5 + 0.055) / 1.055)^2.4).
    std::ifstream in(scene.path);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string ceiling = "0.8 0.8 0.8  4 4 4";
    // If the fixture's text ever changes, the test stops here instead of solving the unchanged
    // description and blaming the engine.
    ASSERT_NE(description.find(ceiling), std::string::npos);
    // The solver works in linear space, so the description gets the converted colour while
    // SetEmissive below gets the gamma one: 2 becomes 4.594794, 1 stays 1 and 0.5 becomes
    // 0.21404114.
    description.replace(description.find(ceiling), ceiling.size(), "0.8 0.8 0.8  4.594794 1 0.21404114");
    const std::string changedPath = folder.Join("closed_box_changed.txt");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the reference solver opens it.
    std::ofstream(changedPath) << description;
    const PatchSceneFixture::Reference changed =
        PatchSceneFixture::SolveWithNumPy(changedPath, scene.system.clusterCount, int(scene.scene.probes.size()));
    ASSERT_TRUE(changed.ok);
    // Renderer 1 belongs to patch 1, the ceiling whose line was changed in the description.
    ASSERT_TRUE(manager.SetEmissive(objects->renderers[1]->GetInstanceID(), ColorRGBA(2.0f, 1.0f, 0.5f, 1.0f)));
    frames = 0;
    // The system is still converged from the first solve, so a test of IsConverged alone would
    // stop after one frame with the old result. The minimum of three frames lets the new emission
    // reach the solver first.
    do
    {
        manager.Update();
        kit->Flush();
        ++frames;
    } while (frames < 3000 && !(frames > 2 && system->IsConverged()));
    ASSERT_LT(frames, 3000);
    // One more frame commits the settled output and uploads it, as after the first solve.
    manager.Update();
    kit->Flush();
    ExpectAtlasSolves(manager, scene, changed);
}

// Walks the system's texels in the uploaded irradiance texture, decodes each one that belongs to a
// cluster and compares it with that cluster's reference value. It reads the texture's data on the
// CPU, so the caller must have run a frame after convergence.
void ExpectAtlasSolves(RealtimeGIManager& manager, const PatchSceneFixture::LoadedScene& scene, const PatchSceneFixture::Reference& reference,
                       bool glows)
{
    const Hash128 systemHash = HashOf(scene.system.dataHash);
    Texture2D* irradiance = manager.GetSystemOutputTexture(systemHash, 0);
    ASSERT_NE(irradiance, nullptr);
    // The output format depends on the device. Both formats take four bytes for a texel, so only
    // the decoding and the tolerance differ.
    const bool rgb9e5 = irradiance->GetTextureFormat() == kTexFormatRGB9E5;
    // Rows are as long as the atlas is wide, not as the system is. The system's rectangle starts
    // at the atlas's origin.
    const int32_t atlasSize = irradiance->GetDataWidth();
    const uint8_t* pixels = irradiance->GetImageData()->GetData();
    const int32_t w = scene.system.width, h = scene.system.height;
    int lit = 0, glowing = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // A negative entry marks a texel without a cluster. It has no reference value, so it
            // is skipped.
            const int32_t cluster = scene.system.texelMap[size_t(y) * size_t(w) + size_t(x)];
            if (cluster < 0)
                continue;
            // In an atlas 32 texels wide, texel (3, 2) starts at byte (2 * 32 + 3) * 4 = 268.
            const uint8_t* texel = pixels + (size_t(y) * size_t(atlasSize) + size_t(x)) * 4;
            float rgb[3];
            if (rgb9e5)
            {
                // Copied out through memcpy, because a byte pointer need not be aligned for a
                // 32-bit read.
                uint32_t packed;
                memcpy(&packed, texel, 4);
                Enlighten::DecodeRgb9e5(packed, rgb);
            }
            else
                Enlighten::DecodeRgbm(texel, rgb);
            const float* expected = &reference.output[3 * size_t(cluster)];
            const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
            // The three channels share one scale, so the largest one sets the error of all. With
            // nine mantissa bits, rounding is off by at most largest / 512: for 1.0 that is about
            // 0.00195. The other format allows about 0.0040 at 1.0, and its constant part keeps
            // the tolerance above zero for black texels.
            const float quantum = rgb9e5 ? largest / 512.0f : largest / 255.0f + 5.0f / 65025.0f;
            // The assertion stops at the first wrong texel, so a broken atlas gives one message
            // with its place and not thousands.
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_TRUE(PatchSceneFixture::Close(rgb[ch], expected[ch], quantum))
                    << "texel " << x << "," << y << " channel " << ch << ": " << rgb[ch] << " against " << expected[ch];
            lit += largest > 0.0f ? 1 : 0;
            // Taken from the loaded scene, which still holds the old colour after SetEmissive. It
            // is only used to count texels on an emitting patch, so its exact value does not
            // matter.
            const float* emission = scene.scene.patches[size_t(scene.system.clusterPatch[size_t(cluster)])].emission;
            glowing += emission[0] > 0.0f ? 1 : 0;
        }
    // Guards against an atlas that matches because every reference value is zero, or because no
    // texel was visited.
    EXPECT_GT(lit, 0);
    if (glows)
    {
        EXPECT_GT(glowing, 0) << "the glowing ceiling's texels were checked";
    }
}

// A sky of one pass shading each direction d (the sphere's point through the view ray) with
// "_Color" + "_Slope" d.y: a gradient from the ground up.
std::string SkyProgram(bool es)
{
    // The version directive has to be the first line of a GLSL source, so it is chosen before the
    // two stages are appended.
    std::string text = es ? "#version 300 es\n" : "#version 150\n";
    // The position itself is passed on as the direction. It needs no normal or texture coordinate,
    // as the sphere is drawn around the viewer.
    text += "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\nout vec3 v_Dir;\nvoid main()\n{\n"
            "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4morix_MatrixVP[1] * in_POSITION0.y +\n"
            "                  hlslcc_mtx4x4morix_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
            "    v_Dir = in_POSITION0.xyz;\n}\n#endif\n";
    // Interpolating between vertices shortens the direction, so it is normalized for each fragment
    // before its y is used. Straight up gives _Color + _Slope, straight down _Color - _Slope.
    text += "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nuniform vec4 _Slope;\nin vec3 v_Dir;\nout vec4 SV_Target0;\n"
            "void main()\n{\n    SV_Target0 = vec4(_Color.rgb + _Slope.rgb * normalize(v_Dir).y, 1.0);\n}\n#endif\n";
    return text;
}

// The open floor lit by the scene alone, on llvmpipe: its patches' albedo from the meta pass,
// its sky a gradient skybox material drawn into the environment cube, its sun and spot Light
// components through the frame step's light list. The atlas and the probes equal the NumPy
// reference of the description with the sky's gradient (each cube texel's direction, as the kit
// lays the cube out, so a face drawn upside down or turned shows) and the lights' linear colours;
// a new sky and a moved spot relight it to their references within frames.
TEST_F(GIAlbedoHandOverGLTest, TheScenesSkyboxAndLightsSolveToTheNumPyReference)
{
    PatchSceneFixture::LoadedScene scene("open_floor");
    ASSERT_TRUE(scene.ok);
    ASSERT_EQ(GetActiveColorSpace(), kColorSpaceUninitialized) << "the sky's read-back values are taken as linear";
    std::ifstream in(scene.path);
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sky read back from a half-float target in a project of no colour space goes through
    // gamma and back unchanged but for rounding (GammaToLinear(LinearToGamma(c))): the kit gets
    // the gradient's values.
    const auto referenceOf = [&](const ColorRGBA& sky, const ColorRGBA& slope, const char* spot, const char* name) {
        // Works on a copy of the description, so the two references are derived independently of
        // each other.
        std::string text = description;
        // Replaces the first match only. A missing text is reported under its own name, and the
        // function still goes on to return a reference.
        const auto replace = [&](const std::string& from, const std::string& to) {
            EXPECT_NE(text.find(from), std::string::npos) << from;
            if (text.find(from) != std::string::npos)
                text.replace(text.find(from), from.size(), to);
        };
        // The Light components below are given no colour, so the description's slightly yellow sun
        // is made white to match them.
        replace("light directional 0.3 -1 0.2  1 1 0.9", "light directional 0.3 -1 0.2  1 1 1");
        // Only the position is exchanged; the rest of the spot's line stays and must match the
        // values that makeLight sets.
        replace("light spot 0 1.5 0", std::string("light spot ") + spot);
        char line[128];
        // Nine significant digits are enough to write any float and read the same one back, so the
        // reference sees exactly the shader's values.
        snprintf(line, sizeof(line), "skygradient %.9g %.9g %.9g  %.9g %.9g %.9g", sky.r, sky.g, sky.b, slope.r, slope.g, slope.b);
        replace("sky 0.2 0.3 0.5", line);
        const std::string path = folder.Join(name);
        std::ofstream(path) << text;
        return PatchSceneFixture::SolveWithNumPy(path, scene.system.clusterCount, int(scene.scene.probes.size()));
    };
    // The slope has different signs in its channels: going from straight down to straight up, red
    // rises from 0.2 to 0.7 while blue falls from 0.75 to 0.35. A cube face drawn upside down
    // therefore gives plainly different light.
    const ColorRGBA firstSky(0.45f, 0.5f, 0.55f, 1.0f), firstSlope(0.25f, 0.15f, -0.2f, 0.0f);
    const ColorRGBA secondSky(0.6f, 0.4f, 0.3f, 1.0f), secondSlope(-0.2f, 0.1f, 0.25f, 0.0f);
    const PatchSceneFixture::Reference first = referenceOf(firstSky, firstSlope, "0 1.5 0", "first.txt");
    // The spot's new place is written here as text and set again on its transform before the
    // second solve; the two must stay equal.
    const PatchSceneFixture::Reference second = referenceOf(secondSky, secondSlope, "0.25 1.25 -0.25", "second.txt");
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);

    ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scene.scene, scene.system));
    const float white[3] = {1, 1, 1}, none[3] = {0, 0, 0};
    Material& placeholder = MetaMaterial(white, none);
    objects = std::make_unique<GISceneObjects>();
    std::string error;
    ASSERT_TRUE(MakeGISceneObjects(scene.scene, scene.system, placeholder, kLightmapsModeNonDirectional, *settings, *objects, error)) << error;
    for (size_t patch = 0; patch < objects->renderers.size(); ++patch)
        objects->renderers[patch]->SetMaterialID(0, MetaMaterial(scene.scene.patches[patch].albedo, scene.scene.patches[patch].emission).GetInstanceID());
    settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    if (mapping.GetSceneRanges().empty())
        mapping.SetSingleSceneRange(1);
    const int32_t sceneHandle = mapping.GetSceneRanges()[0].sceneHandle;

    test::ScenePassDesc skyPass;
    skyPass.program = SkyProgram(Level().es);
    // The sky fills its target whatever depth is there, and as it is seen from inside the sphere,
    // culling is off as well.
    skyPass.zTest = kGfxCompareAlways;
    skyPass.zWrite = false;
    skyPass.culling = kGfxCullOff;
    Material& sky = MakeMaterial(MakeShader("Test/GISceneSky", {skyPass}), firstSky);
    sky.SetColor(FastPropertyName("_Slope"), firstSlope);
    test::MadeManagers managers;
    RenderSettings* render = managers.Make<RenderSettings>();
    render->Reset();
    SetGameManagerByIndex(kManagerSlotRenderSettings, render);
    render->SetAmbientMode(kAmbientModeSkybox);
    render->SetSkyboxMaterial(&sky);
    // At intensity 1 the ambient setting leaves the gradient's values unscaled, as the reference
    // expects.
    render->SetAmbientIntensity(1.0f);

    // A global setting, saved here and put back at the end of the test. It makes the intensities 1
    // and 3 given below count as linear values.
    const bool savedLinear = GetGraphicsSettings().GetLightsUseLinearIntensity();
    GetGraphicsSettings().SetLightsUseLinearIntensity(true);
    const auto makeLight = [&](LightType type, const Vector3f& position, const Vector3f& direction, const Vector3f& up, float intensity) {
        GameObject& gameObject = Keep(CreateGameObject("GI light", "Transform", "Light", nullptr));
        // The rotation turns the light's forward axis to the given direction. The up vector must
        // not be parallel to it, which is why the spot shining straight down gets (0, 0, 1) and
        // the sun (0, 1, 0).
        Quaternionf rotation;
        EXPECT_TRUE(LookRotationToQuaternion(Normalize(direction), up, rotation));
        gameObject.QueryTransform()->SetPositionAndRotation(position, rotation);
        Light& light = *gameObject.QueryComponent<Light>();
        light.SetType(type);
        light.SetIntensity(intensity);
        light.SetRange(3.0f);
        light.SetSpotAngle(70.0f);
        return &light;
    };
    // Only the direction counts for the sun. Its position, range and spot angle are set merely
    // because both lights go through the same function.
    makeLight(LightType::Directional, Vector3f(0, 5, 0), Vector3f(0.3f, -1.0f, 0.2f), Vector3f(0, 1, 0), 1.0f);
    Light* spot = makeLight(LightType::Spot, Vector3f(0, 1.5f, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), 3.0f);

    {
        // The inner scope ends the manager's life before the render settings leave their slot and
        // the sky's meshes are released.
        test::LogCapture log;
        RealtimeGIManager manager;
        manager.SetupSceneGI(sceneHandle, false, String(folder.Path().c_str()), false);
        AtlasedSystem* system = manager.FindLiveSystem(HashOf(scene.system.dataHash));
        ASSERT_NE(system, nullptr);
        HLRTManager* kit = manager.GetUpdateManagerIfCreated();
        // Runs frames until the solution settles and then one more to upload it, and returns the
        // number of frames before that last one, 3000 meaning that the limit was reached. The
        // minimum of three frames matters for the second solve, which starts from a converged
        // system.
        const auto solve = [&] {
            int frames = 0;
            do
            {
                manager.Update();
                kit->Flush();
                ++frames;
            } while (frames < 3000 && !(frames > 2 && system->GetSolutionData() != nullptr && system->IsConverged()));
            manager.Update();
            kit->Flush();
            return frames;
        };
        const auto expectProbes = [&](const PatchSceneFixture::Reference& reference) {
            const dynamic_array<float>& output = manager.GetLiveSystems().GetProbeOutput();
            // The sizes must agree before the loop indexes both arrays. The fatal assertion needs
            // a function returning void, which this lambda is.
            ASSERT_EQ(output.size(), reference.probes.size());
            for (size_t i = 0; i < output.size(); ++i)
                EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << "probe value " << i;
        };
        ASSERT_LT(solve(), 3000);
        EXPECT_TRUE(manager.GetPendingAlbedoSystems().empty()) << "extracted";
        // The sun and the spot, both found by the frame step; the test itself hands no light to
        // the worker.
        EXPECT_EQ(kit->GetWorker()->GetLights().size(), 2u);
        ExpectAtlasSolves(manager, scene, first, false);
        expectProbes(first);

        // Only the material's colours and the spot's transform change. No update is requested, so
        // the frames have to notice both changes by themselves.
        sky.SetColor(FastPropertyName("_Color"), secondSky);
        sky.SetColor(FastPropertyName("_Slope"), secondSlope);
        spot->GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0.25f, 1.25f, -0.25f));
        ASSERT_LT(solve(), 3000);
        EXPECT_EQ(kit->GetWorker()->GetLights().size(), 2u) << "the moved spot replaced itself";
        ExpectAtlasSolves(manager, scene, second, false);
        expectProbes(second);
        // One capture covers both solves, so neither the first setup nor the relighting may log
        // anything.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    }
    GetGraphicsSettings().SetLightsUseLinearIntensity(savedLinear);
    // The slot is emptied while the render settings still exist; they belong to managers, which is
    // destroyed when the test returns.
    SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
    // The sky meshes were made on this test's device.
    ReleaseSkyboxBuffers();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
