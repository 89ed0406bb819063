// The animation module's test program boots the real scripting runtime once, from its own data
// folder, before any test, as the scripting layer's program does (its fixtures' child
// scenarios run instead when asked for).
#include <gtest/gtest.h>

#include <cstdio>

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
    const int result = RUN_ALL_TESTS();
    morix::test::ShutDownTestRuntime();
    return result;
}
