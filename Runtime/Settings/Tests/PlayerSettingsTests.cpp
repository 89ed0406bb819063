/*
 * Checks the player settings object: its defaults and reset, its stored byte layout and type tree,
 * reads of older and damaged data, and its clamps, setters and awake callbacks. The layout is
 * compared with two separate descriptions, the offsets printed by a Python script and the kTopRows
 * table, so a changed field has to be changed in those as well. Most tests build settings through
 * the fixture, run one transfer or call, and compare fields. Stack trace types and the display
 * services are global, so tests that change the former put the defaults back at their end.
 */
#include "Runtime/Settings/PlayerSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LayoutImages.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class PlayerSettingsTest : public testing::Test
{
protected:
    // Each call gives a separate object with constructor defaults. Tests keep the plain pointer
    // and do not delete it.
    PlayerSettings* Make() { return m_Made.Make<PlayerSettings>(); }

    // Settings with a value unlike its default in every kind of field.
    PlayerSettings* MakeFilled()
    {
        PlayerSettings* settings = Make();
        settings->productGUID = GUID(1, 2, 3, 4);
        settings->companyName = "Company";
        settings->productName = "Product";
        // The cursor and the logo below carry null references, so this object needs no other
        // object to exist. References that are set are covered by the remap test.
        settings->defaultCursor.instanceID = 0;
        settings->cursorHotspot = Vector2f(3.5f, -1.0f);
        settings->m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference(), 2.5f});
        settings->m_SplashScreen.m_SplashScreenBackgroundColor = ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f);
        settings->m_SplashScreen.m_SplashScreenDrawMode = 1;
        settings->m_SplashScreen.m_SplashScreenBackgroundPortraitUvs = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
        settings->defaultScreenWidth = 1920;
        settings->defaultScreenHeight = 1080;
        settings->m_ActiveColorSpace = kColorSpaceLinear;
        settings->m_MTRendering = false;
        // Index 3 exists because construction has already filled the array with six entries.
        // Writing it before that would be out of range.
        settings->m_StackTraceTypes[3] = 2;
        settings->allowedAutorotateToLandscapeLeft = false;
        settings->runInBackground = true;
        settings->reservedByte = 7;
        settings->macAppStoreCategory = "public.app-category.puzzle-games";
        settings->macFullscreenMode = kMacFullscreenModeFullscreenWindow;
        // This is above the largest signed 32-bit value, so the round trip also covers the upper
        // half of the unsigned field.
        settings->xboxSpeechDB = 0xDEADBEEF;
        settings->m_SupportedAspectRatios.ratio5x4 = false;
        settings->bundleVersion = "2.3.4";
        settings->vrSettings.daydream.maximumSupportedHeadTracking = 7;
        settings->vrSettings.oculus.dashSupport = false;
        // Added behind the default entry, which gives {0, 3}. A reset has to drop the 3 and not
        // just put a 0 in front.
        settings->m_ColorGamuts.push_back(3);
        settings->targetPixelDensity = 400;
        settings->androidMaxAspectRatio = 2.5f;
        settings->cloudProjectId = "cloud";
        settings->disableOldInputManagerSupport = true;
        return settings;
    }

    // Makes the settings for the tests and, through InstallPlayerSettings, the instance that the
    // global getters find. Being a fixture member, it starts anew for each test.
    test::MadeManagers m_Made;
};

// Copies into a std::vector so that whole arrays can be compared in one check, contents and length
// together.
std::vector<int32_t> Values(const dynamic_array<int32_t>& array) { return std::vector<int32_t>(array.begin(), array.end()); }

TEST_F(PlayerSettingsTest, ConstructionGivesEveryStoredFieldItsResetDefault)
{
    PlayerSettings& fresh = *Make();
    PlayerSettings& reset = *MakeFilled();
    // Reset leaves the strings and the GUID alone, so they are put back by hand to what
    // construction gives. The stack trace types are emptied for the same reason: Reset keeps
    // existing entries, and the 2 at index 3 would survive.
    reset.companyName = "";
    reset.productName = "";
    reset.productGUID = GUID();
    reset.cloudProjectId = "";
    reset.m_StackTraceTypes.clear();
    reset.Reset();
    // Compares the stored form of both objects, so a field that MakeFilled changed and Reset
    // forgot shows up here without a check of its own.
    EXPECT_TRUE(CompareSerializedData(fresh, reset));

    EXPECT_STREQ(fresh.bundleVersion.c_str(), "1.0");
    EXPECT_STREQ(fresh.macAppStoreCategory.c_str(), "public.app-category.games");
    EXPECT_EQ(Values(fresh.m_StackTraceTypes), (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Values(fresh.m_ColorGamuts), std::vector<int32_t>{0});
    EXPECT_EQ(fresh.defaultScreenOrientation, kScreenOrientationAutoRotation);
    EXPECT_EQ(fresh.macFullscreenMode, 2);
    EXPECT_EQ(fresh.androidMaxAspectRatio, 2.1f);
    // This flag is not part of what a write describes, so the comparison above cannot see it and
    // it is checked directly.
    EXPECT_FALSE(fresh.mobileMTRenderingBaked);
    EXPECT_TRUE(fresh.companyName.empty() && fresh.productName.empty() && fresh.cloudProjectId.empty() && fresh.absoluteURL.empty());
    // The splash screen keeps a pointer back to the settings that hold it. It is not a stored
    // field either, so the comparison says nothing about it.
    EXPECT_EQ(fresh.m_SplashScreen.GetOwner(), &fresh);
    EXPECT_EQ(fresh.m_SplashScreen.m_SplashScreenBackgroundLandscapeUvs, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
}

TEST_F(PlayerSettingsTest, ResetKeepsTheIdentityAndTheExistingStackTraceTypes)
{
    PlayerSettings& settings = *Make();
    settings.productGUID = GUID(5, 6, 7, 8);
    settings.companyName = "Co";
    settings.productName = "Game";
    settings.cloudProjectId = "cloud";
    settings.projectName = "project";
    settings.organizationId = "org";
    settings.absoluteURL = "http://example.invalid/";
    // Two entries instead of six: Reset has to keep the 2 and the 0 in their places and add the
    // default 1 four times, giving {2, 0, 1, 1, 1, 1}.
    settings.m_StackTraceTypes.clear();
    settings.m_StackTraceTypes.push_back(2);
    settings.m_StackTraceTypes.push_back(0);
    settings.preloadedAssets.push_back(PPtr<Object>::FromInstanceID(42));
    // Unlike the stack trace types, the gamuts are replaced as a whole: {4, 5} becomes {0}, with
    // no old entry kept.
    settings.m_ColorGamuts.clear();
    settings.m_ColorGamuts.push_back(4);
    settings.m_ColorGamuts.push_back(5);
    settings.bundleVersion = "9";
    settings.targetDevice = 9;

    settings.Reset();
    EXPECT_EQ(settings.productGUID, GUID(5, 6, 7, 8));
    EXPECT_STREQ(settings.companyName.c_str(), "Co");
    EXPECT_STREQ(settings.productName.c_str(), "Game");
    EXPECT_STREQ(settings.cloudProjectId.c_str(), "cloud");
    EXPECT_STREQ(settings.projectName.c_str(), "project");
    EXPECT_STREQ(settings.organizationId.c_str(), "org");
    EXPECT_STREQ(settings.absoluteURL.c_str(), "http://example.invalid/");
    EXPECT_EQ(Values(settings.m_StackTraceTypes), (std::vector<int32_t>{2, 0, 1, 1, 1, 1}));
    EXPECT_TRUE(settings.preloadedAssets.empty());
    EXPECT_EQ(Values(settings.m_ColorGamuts), std::vector<int32_t>{0});
    EXPECT_STREQ(settings.bundleVersion.c_str(), "1.0");
    EXPECT_EQ(settings.targetDevice, 2);
}

// ---- Stored layout.

struct ComputedField
{
    // Counted in bytes from the start of the object's written data, with the alignment padding
    // before the field included.
    size_t offset;
    std::string name;
    // The default value in its stored form. The size of this vector is also the number of bytes
    // compared at the offset.
    std::vector<uint8_t> bytes;
};

// The default layout as the independent script lays it out from the field table.
std::vector<ComputedField> ComputedDefaultLayout(size_t& total)
{
    // The script runs as a separate program, so the test needs Python at this path and the
    // fixtures folder that the build defines.
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_SETTINGS_FIXTURES_DIR + "/player_settings_offsets.py";
    const std::string output = test::CommandOutput(command);
    std::vector<ComputedField> fields;
    std::istringstream lines(output);
    std::string line;
    // Stays zero if the script prints no "end" line. A script that fails to run gives no fields,
    // which the caller's count check catches.
    total = 0;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // A line is either "offset name hex" or the closing "end total". The first word has to be
        // looked at before it is turned into a number, as std::stoul throws on "end".
        if (first == "end")
        {
            words >> total;
            continue;
        }
        ComputedField field;
        field.offset = std::stoul(first);
        std::string hex;
        words >> field.name >> hex;
        field.bytes = test::BytesFromHex(hex);
        fields.push_back(field);
    }
    return fields;
}

TEST_F(PlayerSettingsTest, DefaultBytesStandWhereTheIndependentLayoutPutsThem)
{
    size_t total = 0;
    const std::vector<ComputedField> fields = ComputedDefaultLayout(total);
    // Every row of the table, the seventeen splash rows inline.
    ASSERT_EQ(fields.size(), 130u);
    const std::vector<uint8_t> written = test::AsVector(test::WriteObjectBytes(*Make()));
    EXPECT_EQ(written.size(), total);
    for (const ComputedField& field : fields)
    {
        // Asserted and not just expected, because the slice taken next would otherwise run past
        // the end of the written bytes.
        ASSERT_LE(field.offset + field.bytes.size(), written.size()) << field.name;
        // The cast is there because iterator arithmetic takes a signed distance while the offset
        // is unsigned.
        const std::vector<uint8_t> actual(written.begin() + static_cast<std::ptrdiff_t>(field.offset),
                                          written.begin() + static_cast<std::ptrdiff_t>(field.offset + field.bytes.size()));
        // The name and offset in the message point to the first field that moved. When a field
        // changes size, the fields after it usually fail too.
        EXPECT_EQ(actual, field.bytes) << field.name << " at " << field.offset;
    }
}

TEST_F(PlayerSettingsTest, EveryKindCarriesTheFieldsThroughAWriteAndARead)
{
    // Both states are needed: with defaults alone, a field that the read skipped would still
    // compare equal.
    for (bool filled : {false, true})
    {
        SCOPED_TRACE(filled ? "filled" : "defaults");
        PlayerSettings& source = filled ? *MakeFilled() : *Make();
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(source);

        PlayerSettings& binary = *Make();
        // Set to the opposite of its default, so that afterwards the flag shows whether the read
        // touched it. The binary read overwrites it with false, while the tolerant read leaves it
        // true.
        binary.mobileMTRenderingBaked = true;
        // The returned position equals the size, so the read consumed the data to its last byte. A
        // field missed or read twice would shift it.
        EXPECT_EQ(test::ReadObjectBytes(bytes, binary), bytes.size());

        TypeTree tree;
        // The tree is taken from the source object and describes the bytes above. The tolerant
        // read uses it to find fields by name and not by position.
        test::BuildObjectTypeTree(source, tree);
        PlayerSettings& tolerant = *Make();
        tolerant.mobileMTRenderingBaked = true;
        EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, tolerant), bytes.size());

        for (PlayerSettings* read : {&binary, &tolerant})
        {
            EXPECT_TRUE(CompareSerializedData(source, *read));
            // Written by this build: the binary read finds the padding byte, the tree has no node.
            if (read == &binary)
            {
                EXPECT_FALSE(read->mobileMTRenderingBaked);
            }
            EXPECT_EQ(read->macFullscreenMode, source.macFullscreenMode);
            EXPECT_STREQ(read->bundleVersion.c_str(), source.bundleVersion.c_str());
            EXPECT_EQ(read->m_SplashScreen.m_SplashScreenLogos.size(), source.m_SplashScreen.m_SplashScreenLogos.size());
            // The owner must be the object that was read into. A pointer taken over from the
            // source would still look valid here but name the wrong settings.
            EXPECT_EQ(read->m_SplashScreen.GetOwner(), read);
        }
        EXPECT_TRUE(tolerant.mobileMTRenderingBaked) << "the tolerant read keeps a field the data lacks";
    }
}

// "mobileMTRenderingBaked" is read from the byte after "m_MTRendering", which a write pads.
TEST_F(PlayerSettingsTest, BinaryReadTakesTheBakedFlagFromThePaddingAfterMTRendering)
{
    size_t total = 0;
    // Zero serves as "not found". That works because productGUID is the first field, so
    // m_MTRendering can never stand at offset zero.
    size_t mtRendering = 0;
    for (const ComputedField& field : ComputedDefaultLayout(total))
        if (field.name == "m_MTRendering")
            mtRendering = field.offset;
    ASSERT_NE(mtRendering, 0u);
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*Make());
    // Confirms the offset before the byte after it is changed: m_MTRendering is true by default
    // and is stored as 1.
    ASSERT_EQ(bytes[mtRendering], 1);
    EXPECT_EQ(bytes[mtRendering + 1], 0);
    // This one byte is the sole difference from the written data, so a flag that reads true can
    // only have come from here.
    bytes[mtRendering + 1] = 1;
    PlayerSettings& read = *Make();
    EXPECT_EQ(test::ReadObjectBytes(bytes, read), bytes.size());
    EXPECT_TRUE(read.mobileMTRenderingBaked);
    // The neighbouring field must keep its own value, which shows that the two bytes are read
    // separately.
    EXPECT_TRUE(read.m_MTRendering);
}

TEST_F(PlayerSettingsTest, MacFullscreenModeZeroBecomesOneInEveryKind)
{
    PlayerSettings& zero = *Make();
    zero.macFullscreenMode = kMacFullscreenModeCaptureDisplay;
    // A write changes the object as well: the bytes keep the 0, and the field in memory is 1
    // afterwards. Code that writes settings must not count on them staying untouched.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(zero);
    EXPECT_EQ(zero.macFullscreenMode, 1) << "the write leaves 1";

    // The stored 0 the write put there.
    PlayerSettings& reference = *Make();
    reference.macFullscreenMode = kMacFullscreenModeFullscreenWindow;
    const dynamic_array<uint8_t> ones = test::WriteObjectBytes(reference);
    // The integers 0 and 1 differ in one byte. Had the write stored the corrected 1, the two
    // images would be equal and the count would be 0. Both objects have the same strings and
    // arrays, so the images are equally long and one index serves both.
    size_t differing = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        differing += bytes[i] != ones[i] ? 1 : 0;
    EXPECT_EQ(differing, 1u);

    PlayerSettings& binary = *Make();
    test::ReadObjectBytes(bytes, binary);
    EXPECT_EQ(binary.macFullscreenMode, 1);
    TypeTree tree;
    // The tree may come from a fresh object, because it describes the layout and not the values of
    // the settings that were written.
    test::BuildObjectTypeTree(*Make(), tree);
    PlayerSettings& tolerant = *Make();
    test::ReadObjectWithStoredTree(tree, bytes, tolerant);
    EXPECT_EQ(tolerant.macFullscreenMode, 1);

    // The kinds that move no values turn it too.
    PlayerSettings& described = *Make();
    described.macFullscreenMode = 0;
    TypeTree scratch;
    // Building a tree from the settings also changes them, so an object handed in for a
    // description does not come back as it was.
    test::BuildObjectTypeTree(described, scratch);
    EXPECT_EQ(described.macFullscreenMode, 1);
    PlayerSettings& remapped = *Make();
    remapped.macFullscreenMode = 0;
    test::RecordingRemap remap;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, false);
    remapped.VirtualTransfer(transfer);
    EXPECT_EQ(remapped.macFullscreenMode, 1);
}

// One expected child of the type tree's root. The last member says whether the node carries
// kMetaFlagAlignBytes, meaning that padding follows the field. In a run of bools it is normally
// set on the last one, so the run is packed and padded once, as with useOSAutorotation up to
// disableDepthAndStencilBuffers.
struct TopRow
{
    const char* name;
    const char* type;
    bool aligned;
};

// The fields directly under the root, in stored order, with the alignment after each.
// clang-format off
const TopRow kTopRows[] = {
    {"productGUID", "GUID", false}, {"AndroidProfiler", "bool", false}, {"AndroidFilterTouchesWhenObscured", "bool", true},
    {"defaultScreenOrientation", "int", false}, {"targetDevice", "int", false}, {"useOnDemandResources", "bool", true},
    {"accelerometerFrequency", "int", true}, {"companyName", "string", false}, {"productName", "string", false},
    {"defaultCursor", "PPtr<Texture2D>", false}, {"cursorHotspot", "Vector2f", false},
    {"m_SplashScreenBackgroundColor", "ColorRGBA", false}, {"m_ShowMorixSplashScreen", "bool", false},
    {"m_ShowMorixSplashLogo", "bool", true}, {"m_SplashScreenOverlayOpacity", "float", false},
    {"m_SplashScreenAnimation", "int", false}, {"m_SplashScreenLogoStyle", "int", false}, {"m_SplashScreenDrawMode", "int", true},
    {"m_SplashScreenBackgroundAnimationZoom", "float", false}, {"m_SplashScreenLogoAnimationZoom", "float", false},
    {"m_SplashScreenBackgroundLandscapeAspect", "float", false}, {"m_SplashScreenBackgroundPortraitAspect", "float", false},
    {"m_SplashScreenBackgroundLandscapeUvs", "Rectf", false}, {"m_SplashScreenBackgroundPortraitUvs", "Rectf", false},
    {"m_SplashScreenLogos", "vector", false}, {"m_SplashScreenBackgroundLandscape", "PPtr<Texture2D>", false},
    {"m_SplashScreenBackgroundPortrait", "PPtr<Texture2D>", false}, {"m_VirtualRealitySplashScreen", "PPtr<Texture2D>", false},
    {"m_HolographicTrackingLossScreen", "PPtr<Texture2D>", false}, {"defaultScreenWidth", "int", false},
    {"defaultScreenHeight", "int", false}, {"defaultScreenWidthWeb", "int", false}, {"defaultScreenHeightWeb", "int", false},
    {"m_StereoRenderingPath", "int", false}, {"m_ActiveColorSpace", "int", false}, {"m_MTRendering", "bool", true},
    {"m_StackTraceTypes", "vector", false}, {"iosShowActivityIndicatorOnLoading", "int", false},
    {"androidShowActivityIndicatorOnLoading", "int", false}, {"tizenShowActivityIndicatorOnLoading", "int", false},
    {"iosAppInBackgroundBehavior", "int", false}, {"displayResolutionDialog", "int", false}, {"iosAllowHTTPDownload", "bool", false},
    {"allowedAutorotateToPortrait", "bool", false}, {"allowedAutorotateToPortraitUpsideDown", "bool", false},
    {"allowedAutorotateToLandscapeRight", "bool", false}, {"allowedAutorotateToLandscapeLeft", "bool", false},
    {"useOSAutorotation", "bool", false}, {"use32BitDisplayBuffer", "bool", false}, {"preserveFramebufferAlpha", "bool", false},
    {"disableDepthAndStencilBuffers", "bool", true}, {"androidBlitType", "int", true}, {"defaultIsFullScreen", "bool", false},
    {"defaultIsNativeResolution", "bool", false}, {"macRetinaSupport", "bool", false}, {"runInBackground", "bool", false},
    {"captureSingleScreen", "bool", false}, {"muteOtherAudioSources", "bool", false}, {"Prepare IOS For Recording", "bool", false},
    {"Force IOS Speakers When Recording", "bool", true}, {"deferSystemGesturesMode", "int", false}, {"hideHomeButton", "bool", false},
    {"submitAnalytics", "bool", false}, {"usePlayerLog", "bool", false}, {"bakeCollisionMeshes", "bool", false},
    {"forceSingleInstance", "bool", false}, {"resizableWindow", "bool", false}, {"reservedByte", "UInt8", true},
    {"macAppStoreCategory", "string", false}, {"gpuSkinning", "bool", false}, {"graphicsJobs", "bool", false},
    {"xboxPIXTextureCapture", "bool", false}, {"xboxEnableAvatar", "bool", false}, {"xboxEnableKinect", "bool", false},
    {"xboxEnableKinectAutoTracking", "bool", false}, {"xboxEnableFitness", "bool", false}, {"visibleInBackground", "bool", false},
    {"allowFullscreenSwitch", "bool", true}, {"graphicsJobMode", "int", false}, {"macFullscreenMode", "int", false},
    {"d3d11FullscreenMode", "int", true}, {"xboxSpeechDB", "unsigned int", false}, {"xboxEnableHeadOrientation", "bool", true},
    {"xboxEnableGuest", "bool", true}, {"xboxEnablePIXSampling", "bool", true}, {"metalFramebufferOnly", "bool", false},
    {"n3dsDisableStereoscopicView", "bool", false}, {"n3dsEnableSharedListOpt", "bool", false}, {"n3dsEnableVSync", "bool", false},
    {"xboxOneResolution", "int", false}, {"xboxOneSResolution", "int", false}, {"xboxOneXResolution", "int", false},
    {"xboxOneMonoLoggingLevel", "int", false}, {"xboxOneLoggingLevel", "int", false}, {"xboxOneDisableEsram", "bool", true},
    {"xboxOnePresentImmediateThreshold", "unsigned int", false}, {"videoMemoryForVertexBuffers", "int", false},
    {"psp2PowerMode", "int", false}, {"psp2AcquireBGM", "bool", true}, {"wiiUTVResolution", "int", false},
    {"wiiUGamePadMSAA", "int", false}, {"wiiUSupportsNunchuk", "bool", false}, {"wiiUSupportsClassicController", "bool", false},
    {"wiiUSupportsBalanceBoard", "bool", false}, {"wiiUSupportsMotionPlus", "bool", false}, {"wiiUSupportsProController", "bool", false},
    {"wiiUAllowScreenCapture", "bool", true}, {"wiiUControllerCount", "int", false}, {"m_SupportedAspectRatios", "AspectRatios", false},
    {"bundleVersion", "string", false}, {"preloadedAssets", "vector", false}, {"metroInputSource", "int", false},
    {"wsaTransparentSwapchain", "bool", true}, {"m_HolographicPauseOnTrackingLoss", "bool", false},
    {"xboxOneDisableKinectGpuReservation", "bool", false}, {"xboxOneEnable7thCore", "bool", true}, {"vrSettings", "VRSettings", true},
    {"protectGraphicsMemory", "bool", true}, {"useHDRDisplay", "bool", true}, {"m_ColorGamuts", "vector", false},
    {"targetPixelDensity", "int", false}, {"resolutionScalingMode", "int", false}, {"androidSupportedAspectRatio", "int", false},
    {"androidMaxAspectRatio", "float", true}, {"cloudProjectId", "string", false}, {"projectName", "string", false},
    {"organizationId", "string", false}, {"cloudEnabled", "bool", false},
    {"enableNativePlatformBackendsForNewInputSystem", "bool", false}, {"disableOldInputManagerSupport", "bool", false},
};
// clang-format on

std::vector<test::NodeRow> Subtree(const TypeTreeCursor& root, const char* name)
{
    // Gathers the named child of the root with everything below it, depth first, the child itself
    // at level 1. A name that is not in the tree gives an empty list, which is how the test below
    // shows that a field is not described.
    std::vector<test::NodeRow> rows;
    for (TypeTreeCursor child = root.FirstChild(); child.IsValid(); child = child.NextSibling())
        if (std::string(child.FieldName()) == name)
            test::Flatten(child, 1, rows);
    return rows;
}

TEST_F(PlayerSettingsTest, TypeTreeFollowsTheFieldTable)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*Make(), tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "PlayerSettings");
    // Older data is recognised by the version stored on the root, so it has to match the constant
    // the code declares.
    EXPECT_EQ(root.Node().version, kPlayerSettingsVersion);

    size_t index = 0;
    for (TypeTreeCursor child = root.FirstChild(); child.IsValid(); child = child.NextSibling(), ++index)
    {
        // Stops before the table is read past its end when the tree has more children than rows.
        // The check after the loop catches the opposite case, a tree with too few.
        ASSERT_LT(index, std::size(kTopRows)) << child.FieldName();
        const TopRow& row = kTopRows[index];
        EXPECT_STREQ(child.FieldName(), row.name) << index;
        EXPECT_STREQ(child.TypeName(), row.type) << row.name;
        // Compares the alignment flag alone, so other flags on a node do not matter here. The full
        // flag values are checked for the chosen subtrees below.
        EXPECT_EQ((child.Node().metaFlags & kMetaFlagAlignBytes) != 0, row.aligned) << row.name;
    }
    EXPECT_EQ(index, std::size(kTopRows));

    using test::NodeRow;
    // The names in the tree are the stored ones, such as "4:3", and not the C++ member names. The
    // size of 5 is the five one-byte bools.
    EXPECT_EQ(Subtree(root, "m_SupportedAspectRatios"), (std::vector<NodeRow>{{1, "m_SupportedAspectRatios", "AspectRatios", 5, 0x8000},
                                                                              {2, "4:3", "bool", 1, 0},
                                                                              {2, "5:4", "bool", 1, 0},
                                                                              {2, "16:10", "bool", 1, 0},
                                                                              {2, "16:9", "bool", 1, 0},
                                                                              {2, "Others", "bool", 1, 0x4000}}));
    // The sizes add up without padding: cardboard 5, daydream 4+1+1+1+4+4 = 15, hololens 5 and
    // oculus 2 make the 27 of the parent, with the empty "none" adding 0.
    EXPECT_EQ(Subtree(root, "vrSettings"), (std::vector<NodeRow>{{1, "vrSettings", "VRSettings", 27, 0xC000},
                                                                 {2, "none", "DeviceNone", 0, 0x4000},
                                                                 {2, "cardboard", "Google", 5, 0xC000},
                                                                 {3, "depthFormat", "int", 4, 0x4000},
                                                                 {3, "enableTransitionView", "bool", 1, 0},
                                                                 {2, "daydream", "Google", 15, 0xC000},
                                                                 {3, "depthFormat", "int", 4, 0},
                                                                 {3, "useSustainedPerformanceMode", "bool", 1, 0},
                                                                 {3, "enableVideoLayer", "bool", 1, 0},
                                                                 {3, "useProtectedVideoMemory", "bool", 1, 0x4000},
                                                                 {3, "minimumSupportedHeadTracking", "int", 4, 0},
                                                                 {3, "maximumSupportedHeadTracking", "int", 4, 0},
                                                                 {2, "hololens", "HoloLens", 5, 0x4000},
                                                                 {3, "depthFormat", "int", 4, 0},
                                                                 {3, "depthBufferSharingEnabled", "bool", 1, 0},
                                                                 {2, "oculus", "Oculus", 2, 0xC000},
                                                                 {3, "sharedDepthBuffer", "bool", 1, 0},
                                                                 {3, "dashSupport", "bool", 1, 0x4000}}));
    EXPECT_EQ(Subtree(root, "cursorHotspot"),
              (std::vector<NodeRow>{
                  {1, "cursorHotspot", "Vector2f", 8, 0x200000}, {2, "x", "float", 4, 0x200000}, {2, "y", "float", 4, 0x200000}}));
    // A stored reference is a 4-byte file ID and an 8-byte path ID, 12 bytes in all. The instance
    // ID used in memory does not appear.
    EXPECT_EQ(Subtree(root, "defaultCursor"),
              (std::vector<NodeRow>{
                  {1, "defaultCursor", "PPtr<Texture2D>", 12, 0}, {2, "m_FileID", "int", 4, 0x1}, {2, "m_PathID", "SInt64", 8, 0x1}}));
    // The size of -1 marks a length that depends on the contents. The element row still has its
    // fixed 12 bytes.
    EXPECT_EQ(Subtree(root, "preloadedAssets"), (std::vector<NodeRow>{{1, "preloadedAssets", "vector", -1, 0x8000},
                                                                      {2, "Array", "Array", -1, 0x4000},
                                                                      {3, "size", "int", 4, 0},
                                                                      {3, "data", "PPtr<Object>", 12, 0},
                                                                      {4, "m_FileID", "int", 4, 0x1},
                                                                      {4, "m_PathID", "SInt64", 8, 0x1}}));
    EXPECT_EQ(Subtree(root, "m_StackTraceTypes"), (std::vector<NodeRow>{{1, "m_StackTraceTypes", "vector", -1, 0x8000},
                                                                        {2, "Array", "Array", -1, 0x4000},
                                                                        {3, "size", "int", 4, 0},
                                                                        {3, "data", "int", 4, 0}}));
    // "mobileMTRenderingBaked" is read but never described.
    EXPECT_TRUE(Subtree(root, "mobileMTRenderingBaked").empty());
}

// ---- Older layouts.

// The layout of a version-12 file: the renamed fields under their old names, no
// "mobileMTRenderingBaked", and only some of the fields.
struct PlayerSettingsVersion12
{
    // Goes into the tree through SetVersion, so the read can tell that the data is older. The
    // values below mostly differ from the current defaults, so a rename that is not handled shows
    // up as a default left in place.
    int32_t version = 12;
    int32_t defaultWebScreenWidth = 800;
    int32_t defaultWebScreenHeight = 450;
    bool m_MTRendering = false;
    bool enableHWStatistics = false;
    bool overrideIPodMusic = true;
    bool preloadShaders = true;
    // Zero on purpose: the read must both find the field and turn the old value into 1.
    int32_t macFullscreenMode = 0;
    String iPhoneBundleVersion = String("0.9");
    int32_t singlePassStereoRendering = 2;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One template both describes the layout and writes the values, so the tree and the bytes
        // of the image cannot disagree.
        transfer.SetVersion(version);
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight");
        transfer.Transfer(singlePassStereoRendering, "singlePassStereoRendering");
        transfer.Transfer(m_MTRendering, "m_MTRendering");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        // The read looks for this quoted name, spaces included. The C++ member name plays no part
        // in the match.
        transfer.Transfer(overrideIPodMusic, "Override IPod Music");
        transfer.Transfer(preloadShaders, "preloadShaders");
        transfer.Align();
        transfer.Transfer(macFullscreenMode, "macFullscreenMode");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
    }
};

// A stored layout that has the read-only flag.
struct WithBakedFlag
{
    // Both are true, while a constructed PlayerSettings has the baked flag off. A true after the
    // read therefore has to come from the data.
    bool m_MTRendering = true;
    bool mobileMTRenderingBaked = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(14);
        transfer.Transfer(m_MTRendering, "m_MTRendering");
        transfer.Transfer(mobileMTRenderingBaked, "mobileMTRenderingBaked");
        transfer.Align();
    }
};

TEST_F(PlayerSettingsTest, TolerantReadOfAnOlderLayoutFindsTheRenamedFields)
{
    PlayerSettingsVersion12 older;
    // The root type is given the name "PlayerSettings", so the stored tree is taken as an earlier
    // form of the class being read.
    test::StoredLayoutImage<PlayerSettingsVersion12> image(older, "PlayerSettings");
    PlayerSettings& settings = *Make();
    // Set against its default beforehand, so that the check further down can tell "left alone"
    // from "reset to false".
    settings.mobileMTRenderingBaked = true;
    EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, settings), image.bytes.size());
    // Each check pairs a current field with an old name: defaultWebScreenWidth gives
    // defaultScreenWidthWeb, singlePassStereoRendering gives m_StereoRenderingPath,
    // enableHWStatistics gives submitAnalytics, "Override IPod Music" gives muteOtherAudioSources,
    // and iPhoneBundleVersion gives bundleVersion.
    EXPECT_EQ(settings.defaultScreenWidthWeb, 800);
    EXPECT_EQ(settings.defaultScreenHeightWeb, 450);
    EXPECT_EQ(settings.m_StereoRenderingPath, 2);
    EXPECT_FALSE(settings.m_MTRendering);
    EXPECT_FALSE(settings.submitAnalytics);
    EXPECT_TRUE(settings.muteOtherAudioSources);
    EXPECT_STREQ(settings.bundleVersion.c_str(), "0.9");
    EXPECT_EQ(settings.macFullscreenMode, 1);
    // Absent from the old data: the constructor's defaults stay.
    EXPECT_TRUE(settings.mobileMTRenderingBaked);
    EXPECT_EQ(settings.targetDevice, 2);
    EXPECT_EQ(settings.defaultScreenWidth, 1024);
    EXPECT_STREQ(settings.macAppStoreCategory.c_str(), "public.app-category.games");
    EXPECT_EQ(Values(settings.m_StackTraceTypes), (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));

    // A stream that has the baked flag gives its value.
    WithBakedFlag baked;
    test::StoredLayoutImage<WithBakedFlag> bakedImage(baked, "PlayerSettings");
    PlayerSettings& withFlag = *Make();
    test::ReadObjectWithStoredTree(bakedImage.tree, bakedImage.bytes, withFlag);
    EXPECT_TRUE(withFlag.mobileMTRenderingBaked);
}

// Counts and lengths that cannot fit the bytes left are refused before anything is sized;
// the rest reads as zeros, as data that ended there would.
TEST_F(PlayerSettingsTest, OversizedCountsAreRefusedBeforeAnythingIsSized)
{
    size_t total = 0;
    const std::vector<ComputedField> fields = ComputedDefaultLayout(total);
    // Returns a value, so the fatal ASSERT macros cannot be used in it. An unknown name is
    // reported as a failure and gives 0. The explicit size_t keeps both return statements the same
    // type, which the deduced return type requires.
    const auto offsetOf = [&fields](const char* name) {
        for (const ComputedField& field : fields)
            if (field.name == name)
                return field.offset;
        ADD_FAILURE() << name;
        return size_t(0);
    };
    const dynamic_array<uint8_t> good = test::WriteObjectBytes(*Make());
    // Strings and arrays alike begin with a 4-byte count at their offset, so one loop can damage
    // both. The names follow the stored order, which the checks on later fields depend on.
    const char* counts[] = {"companyName",     "m_SplashScreenLogos", "m_StackTraceTypes", "macAppStoreCategory",
                            "preloadedAssets", "m_ColorGamuts",       "organizationId"};
    for (const char* name : counts)
    {
        // The first is the largest signed value, the second is -1 when taken as signed, and 100000
        // is an ordinary number that is still more than the data holds. A check of the sign alone
        // would let the first and the last through.
        for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 100000u})
        {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(count));
            dynamic_array<uint8_t> bytes = good;
            const size_t offset = offsetOf(name);
            // Writes the count with its lowest byte first: 100000 is 0x000186A0 and becomes A0 86
            // 01 00.
            for (int i = 0; i < 4; ++i)
                bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
            test::LogCapture capture;
            PlayerSettings& settings = *Make();
            // The reported position may be up to three bytes past the end, but no further. A read
            // that believed the count would land far beyond that.
            EXPECT_LE(test::ReadObjectBytes(bytes, settings), bytes.size() + 3);
            EXPECT_TRUE(capture.Contains("corrupted"));
            EXPECT_TRUE(settings.m_SplashScreen.m_SplashScreenLogos.empty());
            EXPECT_TRUE(settings.preloadedAssets.empty());
            // Six entries are right when the damaged count comes later in the stream, since the
            // array was read before it. The same holds for the single gamut in the next check.
            EXPECT_LE(settings.m_StackTraceTypes.size(), 6u);
            EXPECT_LE(settings.m_ColorGamuts.size(), 1u);
            EXPECT_LE(settings.macAppStoreCategory.length(), bytes.size());
            // Zeros after the refused count.
            EXPECT_FALSE(settings.disableOldInputManagerSupport);
            // This field stands after m_ColorGamuts and before organizationId. Only when
            // organizationId is damaged is it read from good bytes, giving its default of 1; for
            // every other name it lies behind the refused count and reads as 0.
            EXPECT_EQ(settings.androidSupportedAspectRatio, std::string(name) == "organizationId" ? 1 : 0);
        }
    }
    // Cut short anywhere, the read stays inside what it has.
    for (size_t size = 0; size < good.size(); size += 7)
    {
        // A step of 7 moves the cut through every position within a 4-byte group: 0, 7, 14 and 21
        // leave remainders of 0, 3, 2 and 1. Counts, numbers and padding are thus all cut in the
        // middle somewhere.
        test::LogCapture capture;
        const dynamic_array<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size), kMemTempAlloc);
        EXPECT_LE(test::ReadObjectBytes(cut, *Make()), size + 3) << size;
    }
}

TEST_F(PlayerSettingsTest, ReferenceRemapVisitsTheReferencesInTheirOrder)
{
    // The IDs are handed out in the order in which the visits are expected, so a rising list from
    // 11 to 19 proves the order. They cover single references, references inside the logo entries
    // and an array of them.
    PlayerSettings& settings = *Make();
    settings.defaultCursor.instanceID = 11;
    settings.m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference{12}, 1.0f});
    settings.m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{ObjectIDReference{13}, 1.0f});
    settings.m_SplashScreen.m_SplashScreenBackgroundLandscape.instanceID = 14;
    settings.m_SplashScreen.m_SplashScreenBackgroundPortrait.instanceID = 15;
    settings.m_SplashScreen.m_VirtualRealitySplashScreen.instanceID = 16;
    settings.m_HolographicTrackingLossScreen.instanceID = 17;
    settings.preloadedAssets.push_back(PPtr<Object>::FromInstanceID(18));
    settings.preloadedAssets.push_back(PPtr<Object>::FromInstanceID(19));

    test::RecordingRemap remap;
    // With false as the last argument the references are reported but not replaced, which leaves
    // the settings as they are for the second transfer below.
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, false);
    settings.VirtualTransfer(transfer);
    std::vector<InstanceID> visited;
    for (const auto& visit : remap.visits)
        visited.push_back(visit.first);
    EXPECT_EQ(visited, (std::vector<InstanceID>{11, 12, 13, 14, 15, 16, 17, 18, 19}));

    // Applied, a result naming no object clears the reference.
    test::RecordingRemap clearing;
    // Maps instance ID 11, the cursor, to 0, which names no object. With true as the last argument
    // the result is written back, so the cursor becomes null.
    clearing.mapping.push_back({11, 0});
    PPtrRemapTransfer applying(kTransferOptionNone, clearing, true);
    settings.VirtualTransfer(applying);
    EXPECT_TRUE(settings.defaultCursor.IsNull());
}

// ---- Checks and queries.

TEST_F(PlayerSettingsTest, CheckConsistencyClampsTheFourRanges)
{
    // The inputs of one row followed by the values expected after the check. In the first row the
    // color space goes from 5 to linear, the density from 0 to 30 and the threshold from 101 to
    // 100. Values on a limit, such as 30, 1000 and 100, must stay.
    struct Case
    {
        int32_t colorSpace;
        int32_t density;
        size_t stackTraceCount;
        uint32_t threshold;
        int32_t expectedColorSpace;
        int32_t expectedDensity;
        uint32_t expectedThreshold;
    };
    const Case cases[] = {
        {5, 0, 2, 101, kColorSpaceLinear, 30, 100}, {-3, 5000, 8, 100, kColorSpaceGamma, 1000, 100},
        {0, 30, 0, 0, kColorSpaceGamma, 30, 0},     {1, 1000, 6, 0xFFFFFFFFu, kColorSpaceLinear, 1000, 100},
        {1, 29, 7, 99, kColorSpaceLinear, 30, 99},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.colorSpace);
        PlayerSettings& settings = *Make();
        settings.m_ActiveColorSpace = entry.colorSpace;
        settings.targetPixelDensity = entry.density;
        settings.m_StackTraceTypes.clear();
        // Starts at 10, so that kept entries cannot be confused with the filler 1. Two entries
        // become {10, 11, 1, 1, 1, 1}, and eight are cut to 10 up to 15.
        for (size_t i = 0; i < entry.stackTraceCount; ++i)
            settings.m_StackTraceTypes.push_back(static_cast<int32_t>(10 + i));
        settings.xboxOnePresentImmediateThreshold = entry.threshold;
        settings.CheckConsistency();
        EXPECT_EQ(settings.m_ActiveColorSpace, entry.expectedColorSpace);
        EXPECT_EQ(settings.targetPixelDensity, entry.expectedDensity);
        EXPECT_EQ(settings.xboxOnePresentImmediateThreshold, entry.expectedThreshold);
        // Asserted, because the loop below indexes all six entries.
        ASSERT_EQ(settings.m_StackTraceTypes.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ(settings.m_StackTraceTypes[i], i < entry.stackTraceCount ? static_cast<int32_t>(10 + i) : 1) << i;
        }
    }
}

TEST_F(PlayerSettingsTest, ActiveColorSpaceIsMinusOneWithoutSettings)
{
    // These checks have to run before settings are installed, as they cover the state with none
    // present. The color space query then has its own value to return and does not fall back to
    // gamma.
    EXPECT_EQ(GetActiveColorSpace(), kColorSpaceUninitialized);
    EXPECT_EQ(GetPlayerSettingsIfPresent(), nullptr);
    {
        test::LogCapture capture;
        // Returns null and also logs, so code that can run before the settings exist should ask
        // through GetPlayerSettingsIfPresent and test the result.
        EXPECT_EQ(GetPlayerSettings(), nullptr);
        EXPECT_FALSE(capture.Records().empty());
    }
    PlayerSettings* settings = m_Made.InstallPlayerSettings();
    EXPECT_EQ(GetPlayerSettings(), settings);
    // The value is written out of range and brought back by CheckConsistency. The global query
    // follows the installed object, so both changes show without installing it again.
    settings->m_ActiveColorSpace = 5;
    settings->CheckConsistency();
    EXPECT_EQ(GetActiveColorSpace(), kColorSpaceLinear);
    settings->SetColorSpace(-3);
    settings->CheckConsistency();
    EXPECT_EQ(GetActiveColorSpace(), kColorSpaceGamma);
}

TEST_F(PlayerSettingsTest, AspectRatiosFollowTheirFlags)
{
    // A size, the five flags and the expected answer. Rows for one size come with opposite flags,
    // so that the answer is shown to follow the flag for that ratio and not the others. For
    // example, 1290 by 1000 is 1.29, about 0.04 from both 4:3 and 5:4, and either flag enables it;
    // with both off the answer is false even with "Others" on.
    struct Case
    {
        int32_t width;
        int32_t height;
        bool ratio4x3;
        bool ratio5x4;
        bool ratio16x10;
        bool ratio16x9;
        bool others;
        bool expected;
    };
    const Case cases[] = {
        {1280, 720, true, true, true, false, true, false},    // 16:9 follows its flag
        {1280, 720, false, false, false, true, false, true},  //
        {1280, 1024, true, false, true, true, true, false},   // 5:4
        {1280, 1024, false, true, false, false, false, true}, //
        {2560, 1080, true, true, true, true, false, false},   // near none: "Others"
        {2560, 1080, false, false, false, false, true, true}, //
        {0, 600, true, true, true, true, false, false},       // a zero side: "Others"
        {800, 0, false, false, false, false, true, true},     //
        {1024, 768, false, true, true, true, true, false},    // 4:3 off, "Others" on
        {1290, 1000, true, false, false, false, false, true}, // 1.29 is near 4:3 and 5:4
        {1290, 1000, false, true, false, false, false, true}, //
        {1290, 1000, false, false, true, true, true, false},  //
        {1680, 1050, false, false, true, false, false, true}, // 16:10
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.width) + "x" + std::to_string(entry.height));
        PlayerSettings& settings = *Make();
        // The initialiser goes by position and AspectRatios declares "others" first, unlike the
        // rows above. A changed member order there would still compile, as all five are bools.
        settings.m_SupportedAspectRatios = AspectRatios{entry.others, entry.ratio4x3, entry.ratio5x4, entry.ratio16x10, entry.ratio16x9};
        EXPECT_EQ(settings.IsAspectRatioEnabled(entry.width, entry.height), entry.expected);
    }
}

TEST_F(PlayerSettingsTest, OrientationFlagsAndTheirErrors)
{
    PlayerSettings& settings = *Make();
    // Alternates the values, so the even orientations end up allowed and the odd ones not. An
    // orientation that wrote to another one's flag would be noticed, and the checks after the loop
    // build on this state.
    for (int32_t orientation = 0; orientation < 4; ++orientation)
    {
        settings.SetAutorotationAllowed(orientation, orientation % 2 == 0);
        EXPECT_EQ(settings.GetAutorotationAllowed(orientation), orientation % 2 == 0) << orientation;
    }
    {
        test::LogCapture capture;
        // 4 is the first value past the four orientations. The query answers false and logs, and
        // does not stop.
        EXPECT_FALSE(settings.GetAutorotationAllowed(4));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"orientation out of range"});
    }

    // All four off under auto-rotation: portrait comes back, also after an ignored write.
    settings.SetAutorotationAllowed(kScreenOrientationLandscapeRight, false);
    // Capturing starts here, so the list below holds just the messages of the next calls. Portrait
    // is by now the last orientation allowed, and turning it off is what triggers the repair.
    test::LogCapture capture;
    settings.SetAutorotationAllowed(kScreenOrientationPortrait, false);
    EXPECT_TRUE(settings.allowedAutorotateToPortrait);
    // Written directly, which goes round the repair in the setter and leaves all four off. The
    // call with 7 changes no flag itself but still runs the check at its end, so portrait comes
    // back and two messages are logged.
    settings.allowedAutorotateToPortrait = false;
    settings.SetAutorotationAllowed(7, true);
    EXPECT_TRUE(settings.allowedAutorotateToPortrait);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"all orientations are disabled for auto-rotation. Enabling Portrait",
                                                            "orientation out of range, ignoring",
                                                            "all orientations are disabled for auto-rotation. Enabling Portrait"}));
    for (const test::CapturedRecord& record : capture.Records())
    {
        EXPECT_EQ(record.type, kLogTypeError);
    }

    // Not under auto-rotation, all four may be off.
    capture.Clear();
    // The repair depends on the default orientation being auto-rotation, as it is after
    // construction. With a fixed orientation the flag stays off and nothing is logged.
    settings.defaultScreenOrientation = kScreenOrientationPortrait;
    settings.SetAutorotationAllowed(kScreenOrientationPortrait, false);
    EXPECT_FALSE(settings.allowedAutorotateToPortrait);
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(PlayerSettingsTest, CaptureDisplayIsReplacedWithAWarningOnEveryCall)
{
    PlayerSettings& settings = *Make();
    test::LogCapture capture;
    // A supported mode is stored as given and logs nothing, so the records counted below belong to
    // the two replaced calls.
    settings.SetMacFullscreenMode(kMacFullscreenModeFullscreenWindowWithMenuBarAndDock);
    EXPECT_EQ(settings.macFullscreenMode, 2);
    EXPECT_TRUE(capture.Records().empty());
    // Called twice, as a warning given just once per run would pass with a single call.
    for (int call = 0; call < 2; ++call)
    {
        settings.SetMacFullscreenMode(kMacFullscreenModeCaptureDisplay);
        EXPECT_EQ(settings.macFullscreenMode, kMacFullscreenModeFullscreenWindow);
    }
    const std::vector<test::CapturedRecord> records = capture.Records();
    // Asserted before the records are indexed. Both calls must have logged.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use "
                                  "MacFullscreenMode.FullscreenWindow instead.");
    EXPECT_EQ(records[0].type, kLogTypeWarning);
}

TEST_F(PlayerSettingsTest, AccessorsOfTheStoredValues)
{
    PlayerSettings& settings = *Make();
    settings.SetMTRendering(false);
    EXPECT_FALSE(settings.GetMTRendering());
    settings.SetSubmitAnalytics(false);
    EXPECT_FALSE(settings.GetSubmitAnalytics());
    settings.SetWiiUTVResolution(3);
    EXPECT_EQ(settings.wiiUTVResolution, 3);

    // The setter changes two places, the settings object and the global table that logging reads,
    // and both are checked. The global part outlives this test, which is why the defaults are put
    // back at the end.
    settings.SetStackTraceType(kLogTypeWarning, kStackTraceFull);
    EXPECT_EQ(settings.GetStackTraceType(kLogTypeWarning), kStackTraceFull);
    EXPECT_EQ(GetStackTraceType(kLogTypeWarning), kStackTraceFull);
    ResetStackTraceTypesToDefaults();
}

// ---- Awake, cursor and class callbacks.

TEST_F(PlayerSettingsTest, AwakeAppliesTheCursorOnlyForAFileLoadWithADeviceAndTheStackTracesAlways)
{
    // The cursor is expected when there is a device and the mode is a load from file or one of the
    // two modes given by number. In all rows the stack trace types are applied, whatever the mode
    // or device.
    struct Case
    {
        AwakeFromLoadMode mode;
        bool device;
        bool cursor;
    };
    const Case cases[] = {
        {kAwakeModeLoadedFromFile, true, true}, {kAwakeModeLoadedFromFile, false, false}, {kAwakeModeDefault, true, false},
        {kAwakeModeClone, true, false},         {AwakeFromLoadMode(1), true, true},       {AwakeFromLoadMode(2), true, true},
        {kAwakeModeActivation, true, false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(static_cast<int>(entry.mode));
        // Made anew for each row, so the number of recorded cursors starts at zero and the device
        // state is that of the row.
        test::RecordingDisplay display(entry.device);
        PlayerSettings& settings = *Make();
        settings.cursorHotspot = Vector2f(4.0f, 5.0f);
        // Two entries, as a read leaves them before (or without) the consistency check.
        settings.m_StackTraceTypes.clear();
        settings.m_StackTraceTypes.push_back(kStackTraceFull);
        settings.m_StackTraceTypes.push_back(kStackTraceNone);
        // Puts every global type at "none" first, so that the script-only values expected below
        // must have been set by AwakeFromLoad and not left from the row before.
        SetAllStackTraceTypes(kStackTraceNone);
        settings.AwakeFromLoad(entry.mode);
        EXPECT_EQ(display.Cursors().size(), entry.cursor ? 1u : 0u);
        // The two stored entries come first, and the four missing ones are taken as script-only. A
        // short array must therefore not leave the remaining log types at "none" or read past its
        // end.
        const StackTraceLogType expected[] = {kStackTraceFull,       kStackTraceNone,       kStackTraceScriptOnly,
                                              kStackTraceScriptOnly, kStackTraceScriptOnly, kStackTraceScriptOnly};
        for (int logType = 0; logType < 6; ++logType)
        {
            EXPECT_EQ(GetStackTraceType(logType), expected[logType]) << logType;
        }
    }
    // The table is global and would otherwise carry the last row's values into later tests.
    ResetStackTraceTypesToDefaults();
}

TEST_F(PlayerSettingsTest, DefaultCursorIsTheTextureWhenItCanBeFoundAndThePlatformsOtherwise)
{
    test::RecordingDisplay display(true);
    PlayerSettings& settings = *Make();
    settings.cursorHotspot = Vector2f(1.0f, 2.0f);
    // The reference is still null here, so the platform's cursor is asked for. The hotspot is
    // passed on all the same.
    settings.ApplyDefaultCursor();
    // Any object stands in for the texture: the settings hand over what they find.
    PlayerSettings& texture = *Make();
    settings.defaultCursor.instanceID = texture.GetInstanceID();
    settings.ApplyDefaultCursor();
    // An ID that belongs to no object. It has to end like a null reference, with no texture, and
    // not fail.
    settings.defaultCursor.instanceID = 987654;
    settings.ApplyDefaultCursor();
    // One record per call, in call order: no reference, a reference that is found, and one that is
    // not.
    ASSERT_EQ(display.Cursors().size(), 3u);
    EXPECT_EQ(display.Cursors()[0].texture, nullptr);
    EXPECT_EQ(display.Cursors()[0].hotspot, Vector2f(1.0f, 2.0f));
    EXPECT_EQ(display.Cursors()[1].texture, &texture);
    EXPECT_EQ(display.Cursors()[2].texture, nullptr);

    // Without a record nothing is asked of anyone.
    SetPlayerDisplayServices(nullptr);
    settings.ApplyDefaultCursor();
    // Uses the mode that would apply the cursor, so it is the absent display services that prevent
    // it. The stack trace types still go to the global table, so the defaults are put back below.
    settings.AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(display.Cursors().size(), 3u);
    ResetStackTraceTypesToDefaults();
}

TEST_F(PlayerSettingsTest, PostInitializeClassAppliesTheCursorOfLoadedSettingsOnly)
{
    test::RecordingDisplay display(true);
    // Runs before settings are installed: the class callback has to cope with none being present,
    // and the display, though it has a device, is asked for nothing.
    PlayerSettings::PostInitializeClass();
    EXPECT_TRUE(display.Cursors().empty());
    PlayerSettings* settings = m_Made.InstallPlayerSettings();
    // An unusual hotspot, so that the recorded cursor can be tied to the installed settings.
    // PostInitializeClass is static and has to find that object by itself.
    settings->cursorHotspot = Vector2f(8.0f, 9.0f);
    PlayerSettings::PostInitializeClass();
    ASSERT_EQ(display.Cursors().size(), 1u);
    EXPECT_EQ(display.Cursors()[0].hotspot, Vector2f(8.0f, 9.0f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
