/*
 * Runs the creation and destruction of the main graphics device and compares what is left behind
 * with the setup: the device slots, the threading mode, the printed text, the capabilities and the
 * thread count. The inputs are process-wide (command line, forced renderer, batch flag, processor
 * count), so they are set before CreateMainGfxDevice and put back by the fixture afterwards. Plain
 * function-pointer hooks write into file-level variables, which the tests then compare with the
 * expected order. Null devices, sometimes carrying another renderer's kind, stand in for real
 * ones. The first two tests look only at the kind tables and make no device.
 */
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The options of the command line, the forced renderer and the batch flag for one test.
class DeviceCreationTest : public testing::Test
{
protected:
    // The device goes first, while the options it was made with still stand. The saved arguments
    // then go back before the parse, because the parse reads the command line as it is at that
    // moment.
    void TearDown() override
    {
        // A test that has already destroyed its device still comes through here; without a main
        // device the call runs no clean-up.
        DestroyMainGfxDevice();
        SetupCommandLine(m_SavedArgc, m_SavedArgv);
        ParseGfxDeviceOptions();
        SetForcedGfxRenderer(GfxDeviceRenderer::None);
        SetBatchMode(m_SavedBatchMode);
        SetOnlineProcessorCountOverride(0);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        // The capabilities are one global record that listeners may write to, as ReportGpuFences
        // does. Without a fresh record a fence flag set in one test would show in the next.
        GraphicsCapabilitiesInstance() = GraphicsCapabilities();
    }
    // Sets the command line to a program name followed by the given options and parses it, so
    // {"-force-gfx-mt"} gives an argument count of 2. It has to come before the device is created,
    // and the strings must outlive the test, since just their pointers are kept; the callers pass
    // literals.
    void Use(std::vector<const char*> options)
    {
        // Assigning drops the options of an earlier call, so a test that calls this in a loop
        // doesn't pile them up.
        m_Arguments = {"player"};
        m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        ParseGfxDeviceOptions();
    }

    // The initialisers run when the fixture is constructed, before a test body can change these
    // values. Each test gets its own fixture object, so each saves what it found.
    int m_SavedArgc = GetArgc();
    const char* const* m_SavedArgv = GetArgv();
    bool m_SavedBatchMode = IsBatchMode();
    // A member and not a local of Use, so that the array handed to SetupCommandLine is still there
    // while the test runs.
    std::vector<const char*> m_Arguments;
};

// The kinds are cast from plain numbers so that numbers without a name can be asked too. Number 0
// gives an empty name, while -1 and 24, just outside the table on either side, give the text for
// unknown kinds.
TEST(GfxDeviceKinds, NamesAndThreadingModes)
{
    const std::pair<int, std::string> names[] = {{0, ""},
                                                 {2, "Direct3D 11"},
                                                 {4, "Null"},
                                                 {8, "OpenGL ES 2"},
                                                 {11, "OpenGL ES 3"},
                                                 {17, "OpenGL Core"},
                                                 {21, "Vulkan"},
                                                 {23, "Xbox One D3D12"},
                                                 {24, "Unknown device type"},
                                                 {-1, "Unknown device type"}};
    for (const auto& [kind, name] : names)
        EXPECT_EQ(GetDeviceKindName(static_cast<GfxDeviceRenderer>(kind)), name) << kind;

    // A mode asked for, a kind, and the mode that the kind really gets.
    struct Case
    {
        GfxThreadingMode mode;
        GfxDeviceRenderer kind;
        GfxThreadingMode expected;
    };
    // A kind that can't run the requested mode gets a lesser one and no error: native jobs become
    // legacy jobs for OpenGL Core and for the null device, but stay native for Vulkan. Kind 24
    // lies outside the table and falls back to direct.
    const Case cases[] = {
        {kGfxThreadingModeNativeJobs, GfxDeviceRenderer::OpenGLCore, kGfxThreadingModeLegacyJobs}, // OpenGL has no native jobs
        {kGfxThreadingModeNativeJobs, GfxDeviceRenderer::Vulkan, kGfxThreadingModeNativeJobs},
        {kGfxThreadingModeThreaded, static_cast<GfxDeviceRenderer>(3), kGfxThreadingModeDirect}, // kind 3 may not run behind a client
        {kGfxThreadingModeThreaded, GfxDeviceRenderer::Null, kGfxThreadingModeThreaded},
        {kGfxThreadingModeNativeJobs, GfxDeviceRenderer::Null, kGfxThreadingModeLegacyJobs},
        {kGfxThreadingModeNonThreadedClient, static_cast<GfxDeviceRenderer>(24), kGfxThreadingModeDirect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadingModeForKind(c.mode, c.kind), c.expected) << c.mode << " " << RendererNumber(c.kind);
}

// The typed kinds against the name table, which holds the same numbers on its own.
TEST(GfxDeviceKinds, EachNamedKindHasItsNameAndOnlyTheThreeOpenGLKindsAreOpenGL)
{
    // Each row ties a typed kind to its text and to the OpenGL question. None shares the text of
    // unknown kinds, so it must not land on a number that has a name of its own.
    const struct
    {
        GfxDeviceRenderer kind;
        const char* name;
        bool openGL;
    } kinds[] = {
        {GfxDeviceRenderer::D3D11, "Direct3D 11", false},
        {GfxDeviceRenderer::Null, "Null", false},
        {GfxDeviceRenderer::OpenGLES20, "OpenGL ES 2", true},
        {GfxDeviceRenderer::OpenGLES3x, "OpenGL ES 3", true},
        {GfxDeviceRenderer::PSVita, "PS Vita", false},
        {GfxDeviceRenderer::PS4, "PS4", false},
        {GfxDeviceRenderer::XboxOne, "Xbox One", false},
        {GfxDeviceRenderer::Metal, "Metal", false},
        {GfxDeviceRenderer::OpenGLCore, "OpenGL Core", true},
        {GfxDeviceRenderer::D3D12, "Direct3D 12", false},
        {GfxDeviceRenderer::N3DS, "Nintendo 3DS", false},
        {GfxDeviceRenderer::WiiU, "Wii U", false},
        {GfxDeviceRenderer::Vulkan, "Vulkan", false},
        {GfxDeviceRenderer::Switch, "Nintendo Switch (NVN)", false},
        {GfxDeviceRenderer::XboxOneD3D12, "Xbox One D3D12", false},
        {GfxDeviceRenderer::None, "Unknown device type", false},
    };
    for (const auto& k : kinds)
    {
        // Both sides are C strings, so this compares the characters; EXPECT_EQ would compare the
        // two addresses.
        EXPECT_STREQ(GetDeviceKindName(k.kind), k.name) << RendererNumber(k.kind);
        EXPECT_EQ(IsOpenGLRenderer(k.kind), k.openGL) << k.name;
    }
}

// Follows the automatic request through its cases: batch mode is looked at first, and the number
// of processors decides after that. One processor gives the direct mode, two give a render thread.
TEST_F(DeviceCreationTest, TheAutomaticRequestFollowsTheMachine)
{
    // No processor count is overridden yet, so this answer must come out the same whatever the
    // machine has.
    SetBatchMode(true);
    EXPECT_EQ(ResolveGfxThreadingMode(kGfxThreadingRequestAutomatic), kGfxThreadingModeNonThreadedClient) << "nobody at the controls";
    SetBatchMode(false);
    SetOnlineProcessorCountOverride(1);
    EXPECT_EQ(ResolveGfxThreadingMode(kGfxThreadingRequestAutomatic), kGfxThreadingModeDirect);
    SetOnlineProcessorCountOverride(2);
    EXPECT_EQ(ResolveGfxThreadingMode(kGfxThreadingRequestAutomatic), kGfxThreadingModeThreaded);
    // The global flag is off and two processors would give the threaded mode, so the second
    // argument alone turns the answer to the forwarding client.
    EXPECT_EQ(ResolveGfxThreadingMode(kGfxThreadingRequestAutomatic, true), kGfxThreadingModeNonThreadedClient)
        << "the player's batch mode before its frames set the flag";
    EXPECT_EQ(ResolveGfxThreadingMode(kGfxThreadingRequestDirect, true), kGfxThreadingModeDirect) << "a request of its own wins";
    EXPECT_EQ(ResolveGfxThreadingMode(kGfxThreadingRequestJobsFromSettings), kGfxThreadingModeNativeJobs) << "no settings: mode 0";
    EXPECT_EQ(ResolveGfxThreadingMode(kGfxThreadingRequestLegacyJobs), kGfxThreadingModeLegacyJobs);
}

// "nographics" with "force-gfx-direct": the null device on the main thread, bound as the main
// and back-end device, its capabilities printed.
TEST_F(DeviceCreationTest, TheForcedNullDeviceInTheDirectMode)
{
    Use({"-force-gfx-direct"});
    SetForcedGfxRenderer(GfxDeviceRenderer::Null);
    // The capture starts before creation because the line about the forced device is printed
    // first.
    test::ConsoleCapture printed(true);
    GfxDevice* device = CreateMainGfxDevice();
    ASSERT_NE(device, nullptr);
    // The whole text is compared, which also shows that the direct mode announces no device
    // client.
    EXPECT_EQ(printed.Take(), "Forcing GfxDevice: Null\nNullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n"
                              "    Vendor:   Morix\n");
    EXPECT_EQ(device->GetRenderer(), GfxDeviceRenderer::Null);
    // With no client in between, one object fills the main, back-end and current slots, and this
    // thread owns it.
    EXPECT_EQ(GetMainGfxDevice(), device);
    EXPECT_EQ(BackendGfxDevice(), device);
    EXPECT_EQ(CurrentGfxDevice(), device);
    EXPECT_TRUE(IsBackendGfxDeviceOwnerThread());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_EQ(GraphicsCapabilitiesInstance().rendererString, String("Null Device"));
    EXPECT_EQ(GraphicsCapabilitiesInstance().maxVSyncCount, 0) << "no display paces the null device";

    // It accepts every call of the frame and reads back consistently.
    EXPECT_TRUE(device->IsValidState());
    EXPECT_EQ(device->GetPresentMode(), kGfxPresentAtNextFrameStart);
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->SetSRGBWrite(true);
    // The write is accepted but not kept: the null device still reads back false after being set
    // to true.
    EXPECT_FALSE(device->GetSRGBWrite());
    // Presenting inside the frame is accepted here; the recording client's test presents after
    // EndFrame.
    device->PresentFrame(-1);
    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());
    RenderSurfaceHandle color = device->CreateRenderColorSurface(0, 64, 32, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->width, 64);
    EXPECT_EQ(color->colorSurface, 1);
    // The device's own pair is fetched before it is replaced, since these handles are needed to
    // put it back.
    RenderSurfaceHandle backBuffer = device->GetBackBufferColorSurface();
    RenderSurfaceHandle backBufferDepth = device->GetBackBufferDepthSurface();
    EXPECT_EQ(backBuffer->backBuffer, 1);
    // A colour surface without a depth surface is a valid pair. The original pair must return
    // before the colour surface is destroyed, or the device would still name a destroyed surface
    // as its back buffer.
    device->SetBackBufferColorDepthSurfaces(color, nullptr);
    EXPECT_EQ(device->GetBackBufferColorSurface(), color);
    device->SetBackBufferColorDepthSurfaces(backBuffer, backBufferDepth);
    EXPECT_EQ(device->GetBackBufferColorSurface(), backBuffer);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(backBuffer); // the back buffer's own record stays
    EXPECT_EQ(backBuffer->backBuffer, 1);

    // Destroyed here and not left to TearDown, so that the emptied slots can be checked.
    DestroyMainGfxDevice();
    EXPECT_FALSE(HasMainGfxDevice());
    EXPECT_EQ(BackendGfxDevice(), nullptr);
}

// Batch mode asks for the forwarding client: it stands in front of the null device, which
// becomes the back-end device; destroying the main device takes both down.
TEST_F(DeviceCreationTest, BatchModeDrawsThroughTheForwardingClient)
{
    // No option asks for a threading mode, so the request stays automatic and the batch flag
    // decides it.
    Use({});
    SetBatchMode(true);
    SetForcedGfxRenderer(GfxDeviceRenderer::Null);
    test::ConsoleCapture printed(true);
    GfxDevice* device = CreateMainGfxDevice();
    // The flag matters only while the device is created. Turning it off at once shows that the
    // chosen mode holds afterwards.
    SetBatchMode(false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(printed.Take(), "Forcing GfxDevice: Null\nGfxDevice: creating device client; threaded=0\nNullGfxDevice:\n"
                              "    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   Morix\n");
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeNonThreadedClient);
    EXPECT_EQ(GetMainGfxDevice(), device);
    ASSERT_NE(BackendGfxDevice(), nullptr);
    EXPECT_NE(BackendGfxDevice(), device);
    // The cast is valid because this mode puts a GfxDeviceClient in the main slot, as the printed
    // line and the mode above show.
    EXPECT_EQ(static_cast<GfxDeviceClient*>(device)->GetRealDevice(), BackendGfxDevice());
    EXPECT_EQ(device->GetRenderer(), GfxDeviceRenderer::Null) << "the client reads as its back end's kind";
    EXPECT_TRUE(IsBackendGfxDeviceOwnerThread());
    // The client counts as one user of the shared vertex declaration cache. The count must be back
    // at 0 after destruction, or the cache would outlive its last client.
    EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 1);

    device->BeginFrame();
    // The back end is asked straight after the call, with no flush or wait between, so a client
    // that recorded the call for later would fail here.
    EXPECT_TRUE(BackendGfxDevice()->IsInsideFrame()) << "forwarded at once";
    device->EndFrame();
    EXPECT_FALSE(BackendGfxDevice()->IsInsideFrame());

    DestroyMainGfxDevice();
    EXPECT_FALSE(HasMainGfxDevice());
    EXPECT_EQ(BackendGfxDevice(), nullptr);
    EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 0);
}

// Counts this process's threads by the entries that Linux keeps under /proc/self/task, one
// directory for each thread. A process with just its main thread gives 1; a directory that can't
// be opened gives 0.
int CountProcessThreads()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        // The names "." and ".." come back from readdir too, so entries that start with a dot add
        // nothing. The entry belongs to the directory stream and must not be freed.
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

// The threaded mode puts a recording client in front of the null device with its render thread
// running before creation returns; destroying the main device ends the thread and takes both
// down. The same holds the hundredth time.
TEST_F(DeviceCreationTest, TheRecordingClientReplaysOnARenderThread)
{
    // The test program may already have threads of its own, so the checks are relative: with 3
    // before, 4 are expected while the device lives and 3 again at the end.
    const int threadsBefore = CountProcessThreads();
    for (int round = 0; round < 100; ++round)
    {
        Use({"-force-gfx-mt"});
        SetForcedGfxRenderer(GfxDeviceRenderer::Null);
        test::ConsoleCapture printed(true);
        GfxDevice* device = CreateMainGfxDevice();
        ASSERT_NE(device, nullptr);
        // The way the device was set up is checked once; the later rounds look for things that
        // creation and destruction leave behind.
        if (round == 0)
        {
            EXPECT_NE(printed.Take().find("GfxDevice: creating device client; threaded=1\n"), std::string::npos);
            EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeThreaded);
            EXPECT_TRUE(static_cast<GfxDeviceClient*>(device)->IsSerializing());
            EXPECT_EQ(CountProcessThreads(), threadsBefore + 1) << "the render thread runs";
            EXPECT_FALSE(IsBackendGfxDeviceOwnerThread()) << "the render thread owns the back end";
        }
        // A short frame gives the client something to record and the render thread something to
        // replay before the device is taken down.
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        device->EndFrame();
        device->PresentFrame(-1);
        device->FinishRendering();
        DestroyMainGfxDevice();
        EXPECT_FALSE(HasMainGfxDevice());
        EXPECT_EQ(BackendGfxDevice(), nullptr);
        EXPECT_EQ(GetClientVertexDeclarationCacheUsers(), 0);
    }
    // Checked after the loop so that leaks add up: one thread left by each round would show as a
    // hundred more than before.
    EXPECT_EQ(CountProcessThreads(), threadsBefore) << "no render thread is left behind";
}

// A forced kind the build does not list makes no device, with its error.
TEST_F(DeviceCreationTest, WhatThisBuildCannotMake)
{
    // The renderer is forced through an option here and not by SetForcedGfxRenderer, so the
    // parsing of that option is covered as well.
    Use({"-force-gfx-direct", "-force-glcore"});
    test::LogCapture capture;
    EXPECT_EQ(CreateMainGfxDevice(), nullptr);
    // An assertion that stops the test, because the next lines read the first record.
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeError);
    EXPECT_EQ(capture.Records()[0].message, "Forced GfxDevice 'OpenGL Core' was not built from editor, shaders will not be available\n");
}

// The trace of one creation. The hooks are plain functions without a user pointer, so they can
// reach it only at file level; the test clears it before use.
std::vector<std::string> s_CreationSteps;
// The text depends on whether the main slot is filled at that moment, which proves that the
// binding comes before the listeners.
void StepCapsReady() { s_CreationSteps.push_back(std::string("caps ready") + (HasMainGfxDevice() ? " with main device" : "")); }
void StepDeviceCreated() { s_CreationSteps.push_back("device created"); }
void StepBackBuffer() { s_CreationSteps.push_back("back buffer active"); }
// Names the callback by its address: the frame boundary function means installed, null means
// removed, and anything else leaves a "?" that makes the comparison fail.
void StepFrameCallback(void (*callback)())
{
    s_CreationSteps.push_back(callback == &OnGfxDeviceFrameBoundary ? "frame step installed"
                              : callback == nullptr                 ? "frame step removed"
                                                                    : "?");
}
const RenderTextureHooks kStepRenderTextureHooks = {&StepBackBuffer, nullptr};
const GfxDeviceFrameHooks kStepFrameHooks = {&StepFrameCallback};

GfxDevice* s_MadeByCreator = nullptr;
// Makes a null device that carries the requested kind, so the creation path for a real renderer
// can run without that renderer. The pointer is kept just for comparison; the device belongs to
// the caller and goes with the main device.
GfxDevice* SpyCreator(const GfxDeviceCreationParams& params)
{
    const GfxDeviceRenderer kind = params.kind;
    // The owner is asked inside the creator, so "creator 17 on owner" also shows that the owner
    // thread was set before the device was made.
    s_CreationSteps.push_back("creator " + std::to_string(RendererNumber(kind)) + (IsBackendGfxDeviceOwnerThread() ? " on owner" : ""));
    s_MadeByCreator = MORIX_NEW(NullGfxDevice, kMemGfxDevice, kind);
    return s_MadeByCreator;
}

// After the device is made: the main binding, the capabilities' listeners, the listeners of
// the new device, the back buffer made active and the frame step, in this order; shutdown
// takes the frame step and the texture id map away again.
TEST_F(DeviceCreationTest, TheStepsAfterCreationRunInOrder)
{
    // The direct mode keeps the creator on this thread and puts no client in front, so the
    // returned device can be compared with the one the creator made.
    Use({"-force-gfx-direct"});
    s_CreationSteps.clear();
    // Listeners, hooks and creator must all be in place before creation, since each is called
    // during it.
    GetEngineCallbacks().graphicsCapsReady.Register(&StepCapsReady);
    GetEngineCallbacks().graphicsDeviceCreated.Register(&StepDeviceCreated);
    SetRenderTextureHooks(&kStepRenderTextureHooks);
    SetGfxDeviceFrameHooks(&kStepFrameHooks);
    RegisterGfxDeviceCreator(GfxDeviceRenderer::OpenGLCore, &SpyCreator);

    GfxDevice* device = CreateMainGfxDevice();
    EXPECT_EQ(device, s_MadeByCreator) << "no build list: the last resort, OpenGL core, from its creator";
    EXPECT_NE(GetTextureIdMap(), nullptr);
    DestroyMainGfxDevice();
    EXPECT_EQ(GetTextureIdMap(), nullptr);
    // The whole list is compared, so a step that is missing, doubled or out of place fails. The
    // last entry comes from the destruction.
    EXPECT_EQ(s_CreationSteps, (std::vector<std::string>{"creator 17 on owner", "caps ready with main device", "device created",
                                                         "back buffer active", "frame step installed", "frame step removed"}));

    // These registrations are global and the fixture doesn't undo them. A listener left behind
    // would go on writing to the trace in later tests.
    RegisterGfxDeviceCreator(GfxDeviceRenderer::OpenGLCore, nullptr);
    SetGfxDeviceFrameHooks(nullptr);
    SetRenderTextureHooks(nullptr);
    GetEngineCallbacks().graphicsDeviceCreated.Unregister(&StepDeviceCreated);
    GetEngineCallbacks().graphicsCapsReady.Unregister(&StepCapsReady);
    // The failed creation must leave no texture id map either.
    EXPECT_EQ(CreateMainGfxDevice(), nullptr) << "an empty creator slot makes nothing";
    EXPECT_EQ(GetTextureIdMap(), nullptr);
}

GfxDeviceCreationParams s_Handed;
// Keeps a copy of what it was handed and makes nothing, so there is no device to destroy after
// each case.
GfxDevice* RecordingCreator(const GfxDeviceCreationParams& params)
{
    s_Handed = params;
    return nullptr;
}
bool s_XRNoVSync = false;
// The returned address carries the renderer number it was asked with, so the test can tell that
// the number got through. It is only compared and must not be dereferenced.
void* XRDevice(int32_t renderer) { return reinterpret_cast<void*>(uintptr_t(0x100 + renderer)); }

// The creator is handed what the player settings say, and questions that reach the XR module
// installed when they are asked (none, then one, then none again).
TEST_F(DeviceCreationTest, TheCreatorIsHandedThePlayersValues)
{
    struct Case
    {
        bool settings;
        int32_t colorSpace;
        bool disableDepth;
        bool linear;
    };
    // Without player settings both values must be false. The linear flag follows the colour space,
    // and the depth flag is handed on unchanged.
    const Case cases[] = {
        {false, kColorSpaceUninitialized, false, false},
        {true, kColorSpaceLinear, true, true},
        {true, kColorSpaceGamma, false, false},
    };
    RegisterGfxDeviceCreator(GfxDeviceRenderer::Vulkan, &RecordingCreator);
    for (const Case& c : cases)
    {
        // Made anew for each case, so that the settings of one case don't reach the next.
        test::MadeManagers managers;
        if (c.settings)
        {
            PlayerSettings* player = managers.InstallPlayerSettings();
            player->SetColorSpace(c.colorSpace);
            player->disableDepthAndStencilBuffers = c.disableDepth;
        }
        // Wiped so that the values of the case before can't pass for this one's.
        s_Handed = {};
        EXPECT_EQ(CreateGfxDevice(GfxDeviceRenderer::Vulkan), nullptr);
        EXPECT_EQ(s_Handed.kind, GfxDeviceRenderer::Vulkan);
        EXPECT_EQ(s_Handed.backBufferWithoutDepth, c.disableDepth) << c.colorSpace;
        EXPECT_EQ(s_Handed.linearColorSpace, c.linear) << c.colorSpace;
    }
    RegisterGfxDeviceCreator(GfxDeviceRenderer::Vulkan, nullptr);

    // Fetched once, before a module is installed, and used for all three rounds of questions. Had
    // the functions kept the module they found at this point, the later answers would not change.
    const GfxDeviceCreationParams params = GetGfxDeviceCreationParams(GfxDeviceRenderer::Vulkan);
    ASSERT_NE(params.xrGraphicsDevice, nullptr);
    ASSERT_NE(params.xrWantsNoVSync, nullptr);
    EXPECT_EQ(params.xrGraphicsDevice(GfxDeviceRenderer::Vulkan), nullptr);
    EXPECT_FALSE(params.xrWantsNoVSync());
    VRDeviceModuleInterface xr;
    xr.GetGraphicsDevice = &XRDevice;
    xr.WantsNoVSync = [] { return s_XRNoVSync; };
    // The module is a local of this test, so the former one has to return to the slot before the
    // test ends, or the slot would point at a dead object.
    const VRDeviceModuleInterface* previous = GetVRDeviceInterface();
    SetVRDeviceInterface(&xr);
    // Vulkan is number 21, so the expected address is 0x100 + 21 = 0x115.
    EXPECT_EQ(params.xrGraphicsDevice(GfxDeviceRenderer::Vulkan), reinterpret_cast<void*>(uintptr_t(0x100 + 21)));
    s_XRNoVSync = true;
    EXPECT_TRUE(params.xrWantsNoVSync());
    s_XRNoVSync = false;
    EXPECT_FALSE(params.xrWantsNoVSync());
    SetVRDeviceInterface(previous);
    EXPECT_EQ(params.xrGraphicsDevice(GfxDeviceRenderer::Vulkan), nullptr);
}

// A number on either side of the table must be refused when registering, looking up and creating;
// used as an index it would reach memory outside the table. Number 24 is the first one past the
// last name.
TEST_F(DeviceCreationTest, KindsOutsideTheTableHaveNoCreator)
{
    for (int kind : {-5, -1, 24, 1000})
    {
        RegisterGfxDeviceCreator(static_cast<GfxDeviceRenderer>(kind), &SpyCreator);
        EXPECT_EQ(GetGfxDeviceCreator(static_cast<GfxDeviceRenderer>(kind)), nullptr) << kind;
        EXPECT_EQ(CreateGfxDevice(static_cast<GfxDeviceRenderer>(kind)), nullptr) << kind;
    }
    // A kind inside the table still has its creator after the refused registrations.
    EXPECT_NE(GetGfxDeviceCreator(GfxDeviceRenderer::Null), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Registered as a capabilities listener, it runs after the device has filled the record and before
// the fence manager is decided on, so a null device passes for one with fences.
void ReportGpuFences() { GraphicsCapabilitiesInstance().supportsGPUFence = true; }

// Creates the same device twice, first as it is and then with the fence flag added, so the flag is
// the one difference that brings the manager.
TEST_F(DeviceCreationTest, TheFenceManagerLivesWithADeviceThatReportsFences)
{
    Use({"-force-gfx-direct"});
    SetForcedGfxRenderer(GfxDeviceRenderer::Null);
    test::ConsoleCapture printed(true);
    ASSERT_NE(CreateMainGfxDevice(), nullptr);
    EXPECT_EQ(GetGpuFenceManager(), nullptr) << "the null device reports no fences";
    DestroyMainGfxDevice();

    GetEngineCallbacks().graphicsCapsReady.Register(&ReportGpuFences);
    ASSERT_NE(CreateMainGfxDevice(), nullptr);
    // Creation is over and the manager has been decided on, so the listener can go.
    GetEngineCallbacks().graphicsCapsReady.Unregister(&ReportGpuFences);
    GpuFenceManager* manager = GetGpuFenceManager();
    ASSERT_NE(manager, nullptr);
    GpuFenceRecord* fence = AcquireGpuFence(*manager);
    // The device's job sync polls the fences: the null back end passes them at once.
    GetMainGfxDevice()->SyncAsyncJobs();
    // The fence's version stands at 2 once it has passed, and the pool is at its initial size, so
    // the record is back in it. The record stays readable because the pool keeps it.
    EXPECT_EQ(fence->version.load(), 2);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), kInitialGpuFencePoolSize);
    DestroyMainGfxDevice();
    EXPECT_EQ(GetGpuFenceManager(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What the device-cleanup list saw of the device when it ran.
std::vector<std::string> s_CleanupSeen;
// Looks at the main and the current slot, because a system that lets go of its device objects may
// reach the device through either.
void RecordCleanup()
{
    s_CleanupSeen.push_back(GetMainGfxDevice() != nullptr && CurrentGfxDevice() != nullptr ? "device alive" : "device gone");
}

// Systems that keep device objects forget them from the device-cleanup list, which destroying
// the main device runs while the device still exists, once a destruction.
TEST_F(DeviceCreationTest, TheCleanupListRunsBeforeTheDeviceGoes)
{
    Use({"-force-gfx-direct"});
    SetForcedGfxRenderer(GfxDeviceRenderer::Null);
    s_CleanupSeen.clear();
    GetGfxDeviceCleanupCallbacks().Register(&RecordCleanup);
    test::ConsoleCapture printed(true);
    // Two rounds show that the callback stays registered after it has run: the list holds 0
    // entries after the first creation and 1 after the second.
    for (int made = 0; made < 2; ++made)
    {
        ASSERT_NE(CreateMainGfxDevice(), nullptr);
        EXPECT_EQ(s_CleanupSeen.size(), size_t(made)) << "nothing runs at creation";
        DestroyMainGfxDevice();
        EXPECT_FALSE(HasMainGfxDevice());
    }
    // A third destruction, with no device left, must add no entry.
    DestroyMainGfxDevice();
    EXPECT_EQ(s_CleanupSeen, (std::vector<std::string>{"device alive", "device alive"})) << "no device: no clean-up";
    GetGfxDeviceCleanupCallbacks().Unregister(&RecordCleanup);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
