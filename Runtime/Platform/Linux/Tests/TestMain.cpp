// The window layer's tests start as the player does, up to the platform layer, with SDL's
// video, timer and controller parts running (the driver comes from SDL_VIDEODRIVER: the
// offscreen driver, or X11 under the test's own Xvfb).
//
// Mesa's drivers are loaded for good before SDL opens them, so that what they keep until the
// process ends stays reachable for the leak checker instead of belonging to an unloaded
// library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"

namespace
{
// SDL starts before the first test and stops after the last, so that listing the tests
// touches no display.
class SdlEnvironment : public testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(morix::StartWindowLayer()); }
    void TearDown() override
    {
        morix::ShutdownInput();
        morix::StopWindowLayer();
    }
};
} // namespace

int main(int argc, char** argv)
{
    for (const char* library : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libvulkan_lvp.so"})
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    morix::InitializePlatformLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new SdlEnvironment);
    const int result = RUN_ALL_TESTS();
    morix::CleanupPlatformLayer();
    return result;
}
