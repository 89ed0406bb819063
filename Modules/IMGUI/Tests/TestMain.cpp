// The GUI module's test program boots the real scripting runtime once, from its own data folder,
// as the scripting layer's program does (its fixtures' child scenarios run instead when asked
// for). The module starts as the player's initialisation starts it: its bindings, then its
// interface, manager and display states.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/IMGUI/IMGUIModule.h"

namespace
{
class IMGUIModuleEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        morix::RegisterIMGUIBindings();
        morix::InitializeIMGUIModule();
    }
    void TearDown() override { morix::CleanupIMGUIModule(); }
};
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new IMGUIModuleEnvironment);
} // namespace

int main(int argc, char** argv) { return morix::test::RunScriptingTestProgram(argc, argv); }
