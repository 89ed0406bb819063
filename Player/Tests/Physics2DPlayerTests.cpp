// The 2D physics module in the player's own run, in a process of its own: a variant of the sample
// game whose stored 2D settings give gravity (0, -20) and whose first scene holds a Rigidbody2D.
// Before the main loop the "physics2d" scenario runs frames until the world has taken 50 fixed
// steps with the body and prints the body's height then; the test checks it against a NumPy
// integration of the same steps and the game's log for errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"
#include "Player/PlayerLoop.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/LoggedPlayerRun.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

constexpr int kStepBeforeMainLoop = 37;
constexpr int kCountedSteps = 50;
// Frames are run on the game's own clock: 50 fixed steps of 0.02 s take a second of it.
constexpr int kMostFrames = 200000;

PlayerLoopCallback s_FixedStep = nullptr;
int s_Steps = 0;
Rigidbody2D* s_Body = nullptr;

Rigidbody2D* FindBody()
{
    dynamic_array<InstanceID> bodies(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(Rigidbody2D::GetStaticTypeRecord(), bodies, true);
    for (InstanceID id : bodies)
    {
        Rigidbody2D* body = PPtr<Rigidbody2D>::FromInstanceID(id).Get();
        if (body != nullptr && body->GetGameObjectPtr() != nullptr && std::string(body->GetGameObject().GetName()) == "Body2D")
            return body;
    }
    return nullptr;
}

// Position 46 as the module filled it, counting the steps taken with the body in the world.
void CountedFixedStep()
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    const float lastLength = world != nullptr ? world->GetLastStepLength() : 0.0f;
    const double lastTime = world != nullptr ? world->GetLastStepTime() : 0.0;
    s_FixedStep();
    if (world != nullptr && s_Body != nullptr && s_Body->GetBody() != nullptr &&
        (world->GetLastStepTime() != lastTime || world->GetLastStepLength() != lastLength))
    {
        ++s_Steps;
        if (s_Steps == kCountedSteps)
            std::printf("2D body y after %d fixed steps: %.9g\n", kCountedSteps, s_Body->GetGameObject().QueryTransform()->GetPosition().y);
    }
}

void StepTheBody(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    s_Body = FindBody();
    if (s_Body == nullptr || s_Body->GetBody() == nullptr)
    {
        std::printf("no 2D body in the first scene\n");
        return;
    }
    const TimeManager* time = TimeManagerInstance();
    std::printf("2D body starts at y %.9g, gravity %.9g, fixed step %.9g\n", s_Body->GetGameObject().QueryTransform()->GetPosition().y,
                GetPhysics2DWorld()->GetSolverWorld()->GetGravity().y, time != nullptr ? time->GetFixedDeltaTime() : 0.0f);
    PlayerLoopCallback& position = GetPlayerLoopTable().positions[kPlayerLoopPhysics2DFixedUpdate];
    s_FixedStep = position;
    if (s_FixedStep == nullptr)
    {
        std::printf("nothing at position 46\n");
        return;
    }
    position = &CountedFixedStep;
    for (int frame = 0; frame < kMostFrames && s_Steps < kCountedSteps; ++frame)
        PlayerLoop();
    position = s_FixedStep;
    std::fflush(stdout);
}

const PlayerStartupObserver kBodyObserver = {&StepTheBody};

class Physics2DPlayer : public test::LoggedPlayerRun
{
protected:
    Physics2DPlayer() : LoggedPlayerRun("physics2d") {}
};

using test::NumberAfter;

TEST_F(Physics2DPlayer, TheStoredGravityDropsTheSceneBodyAsANumPyIntegrationSays)
{
    const fs::path data = root / "Physics2D_Data";
    const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                                                 MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player",
                                                                                 MORIX_PLAYER_EXECUTABLE, "--physics2d-body"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "physics2d", (root / "Physics2D").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(NumberAfter(run.output, "2D body starts at y "), 10.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, ", gravity "), -20.0) << run.output;
    const double step = NumberAfter(run.output, ", fixed step ");
    const double y = NumberAfter(run.output, "2D body y after 50 fixed steps: ");
    ASSERT_FALSE(std::isnan(y)) << run.output;

    // The solver's integration of a free body of mass 1 in single precision: the velocity takes
    // the step's gravity, the position the step's velocity.
    char model[512];
    std::snprintf(model, sizeof(model),
                  "/usr/bin/python3 -c \"import numpy as np; f=np.float32; h=f(%.9g); g=f(-20); v=f(0); y=f(10)\n"
                  "for _ in range(50):\n  v=f(v+h*g); y=f(y+h*v)\nprint('%%.9g' %% y)\" 2>&1",
                  step);
    const double expected = std::strtod(test::CommandOutput(model).c_str(), nullptr);
    EXPECT_EQ(static_cast<float>(y), static_cast<float>(expected)) << run.output;
    // No error reached the log.
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
} // namespace MORIX_TEST_LOCAL

int test::RunPhysics2DScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kBodyObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
} // namespace morix
