#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Foundation/Startup/CommandLine.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Player/PlayerEngine.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Opened and registered as the plug-in loader does with a library it found.
void* Register(const char* path)
{
    void* library = dlopen(path, RTLD_NOW);
    if (library == nullptr)
        return nullptr;
    void* entries[kNativePluginEntryCount] = {};
    for (int entry = 0; entry < kNativePluginEntryCount; ++entry)
        entries[entry] = dlsym(library, kNativePluginEntryNames[entry]);
    RegisterNativePlugin(library, entries);
    return library;
}

template<class Result>
Result Read(void* library, const char* name)
{
    auto function = reinterpret_cast<Result (*)()>(dlsym(library, name));
    return function != nullptr ? function() : Result(-1);
}

// In a process of its own, the player's engine with its graphics on the forced renderer: a
// plug-in loaded before the device hears its initialisation and its shutdown (no device
// pointer); one loaded while it exists has its load entry run, then (an OpenGL device having
// forgotten its cached state in between) hears of the device with its native handle; the
// shutdown leaves the device type. A render event reaches the plug-ins on the thread that
// drives the back end (this one when direct, the render thread behind a threaded client), the
// back end's bracket closing around it by forgetting its state (every device forgets it there).
// A real back end draws into the screen manager's window, made first as the player makes it.
// The exit code names the first check that failed.
void RunPluginsAroundTheDevice(GfxDeviceRenderer renderer, bool announces, bool threaded = false)
{
    if (renderer != GfxDeviceRenderer::Null)
    {
        CreateScreenManager();
        ScreenManagerLinux* screen = GetScreenManagerLinux();
        if (screen == nullptr || !screen->InitializeScreenManager(true, 128, 128, false, 0, false))
            std::_Exit(10);
    }
    // The test program's game lists no graphics APIs: the forced one is taken without its shaders.
    const char* arguments[] = {"player", threaded ? "-force-gfx-mt" : "-force-gfx-direct", "-force-gfx-without-build"};
    SetupCommandLine(3, arguments);
    ParseGfxDeviceOptions();
    SetForcedGfxRenderer(renderer);
    engine::InstallPlayerEngine();
    void* early = Register(MORIX_DISPATCH_PROBE);
    if (early == nullptr || Read<int>(early, "morix_dispatch_probe_device_calls") != 0)
        std::_Exit(2);
    if (!engine::InitializeEngineGraphics(true) || GetMainGfxDevice() == nullptr)
        std::_Exit(3);
    const int32_t number = RendererNumber(renderer);
    if (Read<int>(early, "morix_dispatch_probe_device_calls") != (announces ? 1 : 0))
        std::_Exit(4);
    if (announces && (Read<int32_t>(early, "morix_dispatch_probe_renderer") != number ||
                      Read<int32_t>(early, "morix_dispatch_probe_event") != 0 || RendererNumber(GetPluginDeviceType()) != number))
        std::_Exit(5);

    GfxDevice& device = *GetMainGfxDevice();
    device.SetBuiltinStateDirty(false);
    void* late = Register(MORIX_ENTRY_POINT_PROBE);
    if (late == nullptr || Read<int>(late, "morix_probe_load_calls") != 1)
        std::_Exit(6);
    if (device.IsBuiltinStateDirty() != IsOpenGLRenderer(renderer))
        std::_Exit(7);
    if (Read<int>(late, "morix_probe_device_calls") != 1 || Read<void*>(late, "morix_probe_device") != device.GetNativeDevicePointer() ||
        Read<int32_t>(late, "morix_probe_renderer") != number || Read<int32_t>(late, "morix_probe_event") != 0)
        std::_Exit(8);

    // The back end is touched here only while the render thread, if any, waits.
    device.FinishRendering();
    GfxDevice* backend = BackendGfxDevice();
    if (backend == nullptr || (backend == &device) == threaded)
        std::_Exit(13);
    backend->SetBuiltinStateDirty(false);
    const int renderCalls = Read<int>(early, "morix_dispatch_probe_render_calls");
    device.IssuePluginEvent(5);
    device.FinishRendering();
    if (Read<int>(early, "morix_dispatch_probe_render_calls") != renderCalls + 1)
        std::_Exit(11);
    if (!backend->IsBuiltinStateDirty())
        std::_Exit(12);
    // The system keeps 15 characters of a thread's name.
    if (threaded &&
        std::string(Read<const char*>(early, "morix_dispatch_probe_render_thread")) != std::string("MorixGfxDeviceWorker").substr(0, 15))
        std::_Exit(14);

    engine::ShutdownEngine();
    if (announces && (Read<int>(early, "morix_dispatch_probe_device_calls") != 2 ||
                      Read<int32_t>(early, "morix_dispatch_probe_event") != 1 || Read<int>(late, "morix_probe_device_calls") != 2 ||
                      Read<int32_t>(late, "morix_probe_event") != 1 || RendererNumber(GetPluginDeviceType()) != number))
        std::_Exit(9);
    std::_Exit(0);
}

// The null device announces nothing of its own and keeps its state across a plug-in's load; a
// plug-in loaded while it exists hears of it through the player's view of the device.
TEST(NativePluginPlayer, TheNullDeviceKeepsItsStateAcrossAPluginsLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunPluginsAroundTheDevice(GfxDeviceRenderer::Null, false), testing::ExitedWithCode(0), "");
}

// The OpenGL core device on Mesa's llvmpipe, through SDL's offscreen driver: it announces its
// initialisation and its shutdown, and forgets its cached state after a plug-in's load.
TEST(NativePluginPlayer, TheOpenGLDeviceIsAnnouncedAndForgetsItsStateAcrossAPluginsLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    EXPECT_EXIT(RunPluginsAroundTheDevice(GfxDeviceRenderer::OpenGLCore, true), testing::ExitedWithCode(0), "");
}

// The same behind the render thread: the client's plug-in event runs the plug-ins there, and a
// plug-in loaded on this thread borrows the device for its load and its announcement.
TEST(NativePluginPlayer, TheThreadedOpenGLDeviceRunsThePluginsOnTheRenderThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    EXPECT_EXIT(RunPluginsAroundTheDevice(GfxDeviceRenderer::OpenGLCore, true, true), testing::ExitedWithCode(0), "");
}

// The Vulkan device on lavapipe needs an X server (SDL's offscreen driver offers no Vulkan): this
// test program runs again under xvfb-run with SDL's X11 driver, the child checking the rows in
// the test below, direct and then behind the render thread. It announces itself and does not
// forget state across a plug-in's load.
TEST(NativePluginPlayer, UnderAnXServerTheVulkanDeviceIsAnnouncedAndKeepsItsStateAcrossAPluginsLoad)
{
    char program[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    ASSERT_GT(length, 0);
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Mesa's and Xlib's allocations outlive the process's end.
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    for (const char* mode : {"direct", "threaded"})
    {
        SCOPED_TRACE(mode);
        const std::string command = "env SDL_VIDEODRIVER=x11 LP_NUM_THREADS=2 VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json "
                                    "MORIX_PLUGINS_ON_VULKAN_CHILD=" +
                                    std::string(mode) + " ASAN_OPTIONS='" + options + "' /usr/bin/xvfb-run -a -s '-screen 0 640x480x24' '" +
                                    std::string(program) +
                                    "' --gtest_filter=NativePluginPlayer.TheVulkanDeviceRowsInTheChildUnderXvfb > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the first failed check of the Vulkan child";
    }
}

// Run by the test above in its child only (elsewhere there is no X server to draw with).
TEST(NativePluginPlayer, TheVulkanDeviceRowsInTheChildUnderXvfb)
{
    const char* mode = std::getenv("MORIX_PLUGINS_ON_VULKAN_CHILD");
    if (mode == nullptr)
        GTEST_SKIP() << "run by UnderAnXServerTheVulkanDeviceIsAnnouncedAndKeepsItsStateAcrossAPluginsLoad";
    RunPluginsAroundTheDevice(GfxDeviceRenderer::Vulkan, true, std::string(mode) == "threaded");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
