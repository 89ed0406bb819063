// MorixEngine.SystemInfo through the real runtime: the capability answers from a record the
// test fills, the three conversions, the format queries' ranges, the shadow switch of the build
// settings and the machine's facts.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Platform/Linux/DeviceIdentity.h"
#include "Runtime/Platform/Linux/SystemFacts.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Asks the script class SystemInfoScripts for properties and format support by name and compares
// the printed answers. The graphics tests fill the process-wide capability record, which the
// fixture swaps for a fresh one and restores, so each answer can be traced to a field set in the
// test. The shadow test adds build settings on top, and the machine tests compare scripts with the
// native functions for the same facts. State outside that record, such as the threading mode, the
// build settings slot and the audio interface, is put back by the tests themselves.
std::string Get(const char* property)
{
    void* arguments[] = {NewManagedString(property)};
    return test::CallForString("SystemInfoScripts", "Get", arguments);
}

std::string Format(const char* query, int32_t format)
{
    void* arguments[] = {NewManagedString(query), &format};
    return test::CallForString("SystemInfoScripts", "Format", arguments);
}

class SystemInfoBindings : public testing::Test
{
protected:
    // The whole record is copied out and replaced by a default-built one, so values found on the
    // real machine cannot leak into the answers. TearDown copies the saved record back.
    void SetUp() override
    {
        saved = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance() = GraphicsCapabilities();
    }
    void TearDown() override { GraphicsCapabilitiesInstance() = saved; }

    GraphicsCapabilities saved;
};

TEST_F(SystemInfoBindings, GraphicsAnswersComeFromTheCapabilities)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.rendererString = String("Test \"GPU\"");
    caps.vendorString = String("Vendor");
    caps.fixedVersionString = String("OpenGL 4.5");
    // Scripts print both identifiers in decimal: 0x1234 is the 4660 and 0x10de the 4318 in the
    // rows below.
    caps.rendererID = 0x1234;
    caps.vendorID = 0x10de;
    caps.videoMemoryMB = 2048;
    // The level comes from the capability bits below (instancing and compute: 45), not from this.
    caps.shaderLevel = 50;
    caps.npotSupport = 2;
    caps.maxTextureSize = 16384;
    caps.maxCubemapSize = 8192;
    caps.maxRenderTextureSize = 4096;
    caps.maxMRTs = 8;
    caps.copyTextureSupport = 31;
    caps.npotRenderTextureSupport = 1;
    caps.sparseTextureSupport = 2;
    caps.has3DTexture = true;
    caps.supportsGPUFence = true;
    caps.shaderCaps = kShaderRequireInstancing | kShaderRequireCompute;
    // RGHalf renders, but no graphics settings name a motion-vector shader here.
    caps.supportsRenderTextureFormat[13] = true;
    // Cube-map rendering is on by default; this device has none.
    caps.hasRenderToCubemap = false;

    struct Row
    {
        const char* property;
        const char* expected;
    };
    // Some rows are not copies of one field. The device identifiers change base, the shader level
    // is worked out from the capability bits, and motion vectors stay False although their render
    // format is marked as supported.
    const Row rows[] = {
        {"graphicsDeviceName", "Test \"GPU\""},
        {"graphicsDeviceVendor", "Vendor"},
        {"graphicsDeviceVersion", "OpenGL 4.5"},
        {"graphicsDeviceID", "4660"},
        {"graphicsDeviceVendorID", "4318"},
        {"graphicsMemorySize", "2048"},
        {"graphicsShaderLevel", "45"},
        {"graphicsDeviceType", "4"},
        {"graphicsMultiThreaded", "False"},
        // The texture origin is not at the bottom: UV starts at the top.
        {"graphicsUVStartsAtTop", "True"},
        {"usesReversedZBuffer", "False"},
        {"npotSupport", "2"},
        {"maxTextureSize", "16384"},
        {"maxCubemapSize", "8192"},
        {"maxRenderTextureSize", "4096"},
        {"supportedRenderTargetCount", "8"},
        {"copyTextureSupport", "31"},
        {"supportsRenderTextures", "True"},
        {"supportsStencil", "True"},
        {"supportsRenderToCubemap", "False"},
        {"supportsImageEffects", "True"},
        {"supports3DTextures", "True"},
        {"supports3DRenderTextures", "False"},
        {"supportsSparseTextures", "True"},
        {"supportsGPUFence", "True"},
        {"supportsAsyncCompute", "False"},
        {"supports2DArrayTextures", "False"},
        {"supportsInstancing", "True"},
        {"supportsCubemapArrayTextures", "False"},
        {"supportsComputeShaders", "True"},
        {"supportsMotionVectors", "False"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Get(row.property), row.expected) << row.property;

    // Flips three inputs on the same record to see that the answers follow it: OpenGL texture
    // coordinates turn the UV answer to False, and zero for the other two levels turns image
    // effects and sparse textures off.
    caps.usesOpenGLTextureCoords = true;
    caps.npotRenderTextureSupport = 0;
    caps.sparseTextureSupport = 0;
    EXPECT_EQ(Get("graphicsUVStartsAtTop"), "False");
    EXPECT_EQ(Get("supportsImageEffects"), "False");
    EXPECT_EQ(Get("supportsSparseTextures"), "False");
    // Only the threaded mode counts as multi-threaded; the legacy jobs mode answers False just
    // like direct mode.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(Get("graphicsMultiThreaded"), "True");
    SetGfxThreadingMode(kGfxThreadingModeLegacyJobs);
    EXPECT_EQ(Get("graphicsMultiThreaded"), "False");
    // The threading mode is not part of the saved capability record, so TearDown would not bring
    // it back.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST_F(SystemInfoBindings, FormatQueriesThrowOutsideTheirRanges)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // Formats 1 and 65 are the two ends of the accepted texture range, and 0 and 27 those of the
    // render texture range. Marking the ends as supported shows that they are looked up and not
    // refused.
    caps.supportsTextureFormat[1] = true;
    caps.supportsTextureFormat[65] = true;
    caps.supportsRenderTextureFormat[0] = true;
    caps.supportsRenderTextureFormat[27] = true;
    caps.supportsBlendingOnRenderTextureFormat[27] = true;
    caps.supportsBlendingOnRenderTextureFormat[5] = true;
    // Blending is on for every format by default; this device lacks it on format 0.
    caps.supportsBlendingOnRenderTextureFormat[0] = false;
    struct Row
    {
        const char* query;
        int32_t format;
        const char* expected;
    };
    // A number just outside a range throws, with the query's own name in the text: 0 and 66 for
    // textures, 28 and -1 for render textures. Inside the range an unsupported format, such as
    // texture format 2, answers False and does not throw.
    const Row rows[] = {
        {"SupportsTextureFormat", 0, "ArgumentException: Failed SupportsTextureFormat; format is not a valid TextureFormat"},
        {"SupportsTextureFormat", 66, "ArgumentException: Failed SupportsTextureFormat; format is not a valid TextureFormat"},
        {"SupportsTextureFormat", 1, "True"},
        {"SupportsTextureFormat", 65, "True"},
        {"SupportsTextureFormat", 2, "False"},
        {"SupportsRenderTextureFormat", 28,
         "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat"},
        {"SupportsRenderTextureFormat", -1,
         "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat"},
        {"SupportsRenderTextureFormat", 0, "True"},
        {"SupportsRenderTextureFormat", 27, "True"},
        {"SupportsBlendingOnRenderTextureFormat", 28,
         "ArgumentException: Failed SupportsBlendingOnRenderTextureFormat; format is not a valid RenderTextureFormat"},
        {"SupportsBlendingOnRenderTextureFormat", 27, "True"},
        // Blending on a format the device cannot render to is false, whatever its flag says.
        {"SupportsBlendingOnRenderTextureFormat", 5, "False"},
        {"SupportsBlendingOnRenderTextureFormat", 0, "False"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Format(row.query, row.format), row.expected) << row.query << " " << row.format;
}

TEST_F(SystemInfoBindings, ShadowsNeedTheBuildSwitchAndTheDevice)
{
    // The device supports shadows from the start, so the first False answers come from the build
    // side alone: once with no build settings and once with their switch off. Both must be on for
    // True, and taking the device's support away turns the answers False again, raw depth sampling
    // included.
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.hasShadows = true;
    caps.hasRawShadowDepthSampling = true;
    EXPECT_EQ(Get("supportsShadows"), "False"); // no build settings
    test::MadeManagers made;
    BuildSettings* settings = made.Make<BuildSettings>();
    SetGameManagerByIndex(kManagerSlotBuildSettings, settings);
    settings->hasShadows = false;
    EXPECT_EQ(Get("supportsShadows"), "False");
    EXPECT_EQ(Get("supportsRawShadowDepthSampling"), "False");
    settings->hasShadows = true;
    EXPECT_EQ(Get("supportsShadows"), "True");
    EXPECT_EQ(Get("supportsRawShadowDepthSampling"), "True");
    caps.hasShadows = false;
    EXPECT_EQ(Get("supportsShadows"), "False");
    EXPECT_EQ(Get("supportsRawShadowDepthSampling"), "False");
    // The slot is emptied while the settings still exist; the holder that made them goes out of
    // scope only after this line.
    SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
}

// The audio interface is a table of plain functions that carry no state, so the callback reports
// that it was called through this variable.
bool s_AudioAsked = false;
bool AudioAvailable()
{
    s_AudioAsked = true;
    return true;
}
// Only the callback the test needs is named; the remaining members take their defaults. The table
// has static storage, as the engine is handed its address.
const AudioModuleInterface kAudio = {.IsAudioOutputAvailable = &AudioAvailable};

TEST(SystemInfoMachine, MachineAndPlatformFacts)
{
    struct Row
    {
        const char* property;
        std::string expected;
    };
    // Answers that depend on the machine are taken from the native functions, so the rows hold on
    // whichever host runs them; the others are fixed for this platform. With no battery reading
    // the level is -1 and not 0.
    const Row rows[] = {
        {"deviceType", "3"},
        {"deviceModel", "PC"},
        {"deviceName", GetHostName()},
        {"deviceUniqueIdentifier", GetDeviceUniqueIdentifier()},
        {"operatingSystemFamily", "3"},
        {"processorType", GetProcessorModelName().c_str()},
        {"processorFrequency", std::to_string(GetProcessorFrequencyMHz())},
        {"systemMemorySize", std::to_string(GetPhysicalMemoryMB())},
        {"batteryLevel", "-1"},
        {"batteryStatus", "0"},
        {"supportsAccelerometer", "False"},
        {"supportsGyroscope", "False"},
        {"supportsLocationService", "False"},
        {"supportsVibration", "False"},
        {"supportsAudio", "False"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Get(row.property), row.expected) << row.property;
    EXPECT_EQ(Get("operatingSystem"), GetOperatingSystemDescription().c_str());
    EXPECT_GE(std::stoi(Get("processorCount")), 1);
    // Compares the length as well, because the row above would also hold if both sides returned
    // the same empty text.
    EXPECT_EQ(std::string(GetDeviceUniqueIdentifier()).size(), 32u);

    // Without the audio module nothing is asked; with it, its answer.
    s_AudioAsked = false;
    EXPECT_EQ(Get("supportsAudio"), "False");
    SetAudioInterface(&kAudio);
    EXPECT_EQ(Get("supportsAudio"), "True");
    // The interface is taken out again before the flag is checked, so later tests find no audio
    // module.
    SetAudioInterface(nullptr);
    EXPECT_TRUE(s_AudioAsked);
}

TEST(SystemFacts, PlatformNamesAndLanguageCodes)
{
    EXPECT_EQ(GetRuntimePlatform(), 13);
    EXPECT_EQ(GetRuntimePlatformName(), String("LinuxPlayer"));
    EXPECT_EQ(RuntimePlatformToString(3), String("Unknown"));
    EXPECT_EQ(RuntimePlatformToString(32), String("SwitchPlayer"));
    struct Row
    {
        int32_t language;
        const char* code;
    };
    // Codes exist for languages 0 to 41. The two Chinese variants, 40 and 41, have codes of their
    // own besides the plain zh of 6, and the numbers just outside, 42 and -1, give an empty string
    // and no error.
    for (const Row& row : {Row{0, "af"}, Row{6, "zh"}, Row{31, "hr"}, Row{40, "zh-hans"}, Row{41, "zh-hant"}, Row{42, ""}, Row{-1, ""}})
        EXPECT_EQ(SystemLanguageToCode(row.language), String(row.code)) << row.language;
    EXPECT_EQ(SystemLanguageName(41), String("ChineseTraditional"));
    EXPECT_EQ(SystemLanguageName(42), String(""));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
