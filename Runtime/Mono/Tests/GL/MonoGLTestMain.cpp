// The scripting runtime's GL test program: the runtime booted as the scripting tests boot it,
// with the OpenGL back end started as the player starts it.
#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

int main(int argc, char** argv)
{
    int status = 0;
    if (morix::test::RunChildScenarioIfRequested(argc, argv, status))
        return status;
    testing::InitGoogleTest(&argc, argv);
    if (!morix::test::BootTestRuntime(argc, argv))
    {
        std::fprintf(stderr, "The scripting runtime did not start from %s\n", morix::test::BuiltDataFolder().c_str());
        return 1;
    }
    morix::InitializeGfxDeviceGLESLayer(argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupGfxDeviceGLESLayer();
    morix::test::ShutDownTestRuntime();
    return result;
}
