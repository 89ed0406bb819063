// The environment cube's conversions on the CPU: a read-back face of floats or bytes, with and
// without linear input (the scale then works on gamma values), the refusals, the flat fill, the
// face table the capture shares with the ambient probe, and the frame step sending the cube of
// the scene's flat sky to the solver once its hash changes.
#include "Runtime/GI/Enlighten/GIEnvironmentCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/BuiltinLoop/AmbientProbeProjection.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
float Linear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return c == 1.0f ? 1.0f : std::pow(c, 2.2f);
}
float Gamma(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return c * 12.92f;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return c == 1.0f ? 1.0f : std::pow(c, 1.0f / 2.2f);
}

TEST(GIEnvironmentCapture, AFaceIsConvertedFromFloatsOrBytesWithItsScaleAndAlphaOne)
{
    constexpr int n = 2;
    // Floats A, R, G, B; texel i has R = 0.1 (i + 1), G = 0.5, B = 2.
    std::vector<float> floats(n * n * 4);
    for (int i = 0; i < n * n; ++i)
        floats[size_t(i) * 4] = 0.25f, floats[size_t(i) * 4 + 1] = 0.1f * float(i + 1), floats[size_t(i) * 4 + 2] = 0.5f,
                         floats[size_t(i) * 4 + 3] = 2.0f;
    ImageBuffer face;
    face.InitView(n, n, n * 16, kTexFormatARGBFloat, floats.data());
    std::vector<float> cube(6 * n * n * 4, -1.0f);
    ASSERT_TRUE(ConvertEnvironmentFace(face, 3, cube.data(), true, 1.5f));
    for (int i = 0; i < n * n; ++i)
    {
        const float* texel = &cube[(size_t(3 * n * n) + size_t(i)) * 4];
        EXPECT_NEAR(texel[0], Linear(0.1f * float(i + 1) * 1.5f), 1e-6f) << i;
        EXPECT_NEAR(texel[1], Linear(0.75f), 1e-6f);
        EXPECT_NEAR(texel[2], Linear(3.0f), 1e-5f);
        EXPECT_EQ(texel[3], 1.0f);
    }
    EXPECT_EQ(cube[0], -1.0f) << "other faces untouched";
    EXPECT_EQ(cube[size_t(4 * n * n) * 4], -1.0f);
    // Without linear input the scale works on the gamma value of a linear colour.
    ASSERT_TRUE(ConvertEnvironmentFace(face, 0, cube.data(), false, 1.5f));
    EXPECT_NEAR(cube[0], Linear(Gamma(0.1f) * 1.5f), 1e-6f);
    EXPECT_NEAR(cube[1], Linear(Gamma(0.5f) * 1.5f), 1e-6f);

    // Bytes A, R, G, B over 255.
    std::vector<uint8_t> bytes(n * n * 4);
    for (int i = 0; i < n * n; ++i)
        bytes[size_t(i) * 4] = 7, bytes[size_t(i) * 4 + 1] = 255, bytes[size_t(i) * 4 + 2] = 128, bytes[size_t(i) * 4 + 3] = 0;
    ImageBuffer byteFace;
    byteFace.InitView(n, n, n * 4, kTexFormatARGB32, bytes.data());
    ASSERT_TRUE(ConvertEnvironmentFace(byteFace, 5, cube.data(), true, 1.0f));
    const float* last = &cube[size_t(5 * n * n) * 4];
    EXPECT_EQ(last[0], 1.0f);
    EXPECT_NEAR(last[1], Linear(128.0f / 255.0f), 1e-6f);
    EXPECT_EQ(last[2], 0.0f);
    EXPECT_EQ(last[3], 1.0f);

    // Another format, a face out of range, an oblong face: nothing written.
    const std::vector<float> before = cube;
    ImageBuffer rgba;
    rgba.InitView(n, n, n * 4, kTexFormatRGBA32, bytes.data());
    EXPECT_FALSE(ConvertEnvironmentFace(rgba, 0, cube.data(), true, 1.0f));
    EXPECT_FALSE(ConvertEnvironmentFace(byteFace, 6, cube.data(), true, 1.0f));
    EXPECT_FALSE(ConvertEnvironmentFace(byteFace, -1, cube.data(), true, 1.0f));
    ImageBuffer oblong;
    oblong.InitView(n, 1, n * 4, kTexFormatARGB32, bytes.data());
    EXPECT_FALSE(ConvertEnvironmentFace(oblong, 0, cube.data(), true, 1.0f));
    EXPECT_EQ(cube, before);
}

TEST(GIEnvironmentCapture, TheFlatFillLinearisesTheColourAndKeepsItsAlpha)
{
    std::vector<float> cube(6 * 8 * 8 * 4, -1.0f);
    FillEnvironmentColor(ColorRGBA(0.5f, 1.0f, 2.0f, 0.25f), 8, cube.data());
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        ASSERT_NEAR(cube[i], 0.21404114f, 1e-6f);
        ASSERT_EQ(cube[i + 1], 1.0f);
        ASSERT_NEAR(cube[i + 2], 4.594794f, 1e-5f);
        ASSERT_EQ(cube[i + 3], 0.25f);
    }
}

TEST(GIEnvironmentCapture, TheFacesRowsAreTheCubesViewBases)
{
    // Right, up and forward rows of each face's view and the pass a six-pass sky draws it with.
    const float rows[6][9] = {
        {0, 0, -1, 0, -1, 0, -1, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0},   {1, 0, 0, 0, 0, 1, 0, -1, 0},
        {1, 0, 0, 0, 0, -1, 0, 1, 0},   {1, 0, 0, 0, -1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1},
    };
    const int passes[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
    {
        const AmbientProjectionFace& entry = kAmbientProjectionFaces[face];
        const Vector3f axes[3] = {entry.right, entry.up, entry.forward};
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(axes[r], Vector3f(rows[face][r * 3], rows[face][r * 3 + 1], rows[face][r * 3 + 2])) << "face " << face << " row " << r;
        EXPECT_EQ(entry.skyboxPass, passes[face]) << "face " << face;
    }
}

TEST(GIEnvironmentCapture, TheFrameStepSendsTheSceneSkyOnceItsHashChangesAndClearsItWithoutOne)
{
    test::MadeManagers managers;
    LightmapSettings* lightmaps = managers.Make<LightmapSettings>();
    SetGameManagerByIndex(kManagerSlotLightmapSettings, lightmaps);
    lightmaps->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
    RenderSettings* render = managers.Make<RenderSettings>();
    render->Reset();
    SetGameManagerByIndex(kManagerSlotRenderSettings, render);
    render->SetAmbientMode(kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    {
        RealtimeGIManager manager;
        HLRTManager* kit = manager.GetUpdateManager();
        kit->Flush();
        Enlighten::EnableJournal(true);
        Enlighten::TakeJournal();
        const auto calls = [] {
            std::vector<std::string> names;
            for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
                if (entry.name == "UpdateEnvironment" || entry.name == "ClearEnvironment" || entry.name == "RelightAll")
                    names.push_back(entry.name);
            return names;
        };
        manager.UpdateEnvironmentFromScene();
        kit->Flush();
        EXPECT_EQ(calls(), (std::vector<std::string>{"UpdateEnvironment", "RelightAll"}));
        const Geo::GeoGuid guid{manager.GetEnvironmentGuid()[0], manager.GetEnvironmentGuid()[1]};
        const Enlighten::Environment& sent = kit->GetWorker()->EnvironmentOf(guid);
        ASSERT_TRUE(sent.present);
        ASSERT_EQ(sent.resolution, 8);
        // Per texel the kit keeps its direction, solid angle and colour.
        ASSERT_EQ(sent.texels.size(), size_t(6 * 8 * 8 * 7));
        for (size_t i = 0; i < sent.texels.size(); i += 7)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(sent.texels[i + 4 + size_t(c)], 0.21404114f, 1e-6f);
        manager.UpdateEnvironmentFromScene();
        EXPECT_EQ(calls(), std::vector<std::string>{}) << "the same sky";
        render->SetAmbientEquatorColor(ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
        manager.UpdateEnvironmentFromScene();
        EXPECT_EQ(calls(), std::vector<std::string>{}) << "flat mode sees no equator";
        // Realtime GI no longer lit by the environment: the solver's is cleared.
        lightmaps->GetWritableGISettings().m_EnvironmentLightingMode = 1;
        manager.UpdateEnvironmentFromScene();
        EXPECT_EQ(calls(), (std::vector<std::string>{"ClearEnvironment", "RelightAll"}));
        Enlighten::EnableJournal(false);
    }
    SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
    SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
