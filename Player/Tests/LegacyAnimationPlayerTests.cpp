// The legacy Animation component in the player's own run, in a process of its own: before the
// main loop the "legacy-animation" scenario gives a new game object of the sample game's first
// scene an Animation component playing a looping legacy clip that slides it along x at one unit
// per second over two seconds, and a second one that animates physics, then runs frames of the
// player's frame table. It prints what frame positions 43 and 65 hold, and after the frames the
// clock's elapsed time and both objects' x; the test checks that positions 43 and 65 step them
// (x follows the clip's curve, x = time wrapped into [0, 2)).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationManager.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"
#include "Player/PlayerLoop.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/LoggedPlayerRun.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

constexpr int kStepBeforeMainLoop = 37;
constexpr int kFrames = 90;

AnimationClip* MakeSlideClip()
{
    AnimationClip* clip = static_cast<AnimationClip*>(ProduceObject(
        AnimationClip::GetStaticTypeRecord(), AnimationClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    clip->SetLegacy(true);
    clip->SetName("Slide");
    clip->SetWrapMode(kClipWrapLoop);
    Vector3Curve& curve = AppendClipCurve(clip->GetPositionCurves());
    curve.curve.ResizeKeys(2);
    KeyframeTpl<Vector3f>& first = curve.curve.GetKey(0);
    first = KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0));
    first.inSlope = first.outSlope = Vector3f(1, 0, 0);
    KeyframeTpl<Vector3f>& last = curve.curve.GetKey(1);
    last = KeyframeTpl<Vector3f>(2.0f, Vector3f(2, 0, 0));
    last.inSlope = last.outSlope = Vector3f(1, 0, 0);
    curve.curve.InvalidateCache();
    clip->InvalidateRange();
    return clip;
}

void AnimateBeforeTheMainLoop(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    const PlayerLoopTable& table = GetPlayerLoopTable();
    std::printf("position 43 steps the manager: %d\n",
                table.positions[kPlayerLoopLegacyAnimationFixedUpdate] == &AnimationManager::FixedUpdateCallback);
    std::printf("position 65 steps the manager: %d\n",
                table.positions[kPlayerLoopLegacyAnimationUpdate] == &AnimationManager::UpdateCallback);
    AnimationClip* clip = MakeSlideClip();
    Animation* animations[2] = {};
    const char* names[2] = {"FrameSlider", "PhysicsSlider"};
    for (int i = 0; i < 2; ++i)
    {
        GameObject* owner = CreateGameObject(names[i], "Transform", "Animation", nullptr);
        animations[i] = owner != nullptr ? owner->QueryComponent<Animation>() : nullptr;
        if (animations[i] == nullptr)
        {
            std::printf("no Animation component\n");
            return;
        }
        animations[i]->SetAnimatePhysics(i == 1);
        animations[i]->GetClipList().push_back(PPtr<AnimationClip>(clip));
        animations[i]->Play(String("Slide"), kLegacyPlaySameLayer);
    }
    const TimeManager* time = TimeManagerInstance();
    const double start = time != nullptr ? time->GetCurrentTime() : 0.0;
    for (int frame = 0; frame < kFrames; ++frame)
        PlayerLoop();
    const double now = time != nullptr ? time->GetCurrentTime() : 0.0;
    std::printf("elapsed %.9g\n", now - start);
    std::printf("frame slider x %.9g\n", animations[0]->GetGameObject().QueryTransform()->GetLocalPosition().x);
    std::printf("physics slider x %.9g\n", animations[1]->GetGameObject().QueryTransform()->GetLocalPosition().x);
    std::printf("physics slider in the fixed-step list: %d\n", animations[1]->IsInFixedStepList());
    std::fflush(stdout);
}

const PlayerStartupObserver kAnimationObserver = {&AnimateBeforeTheMainLoop};

using test::NumberAfter;

class LegacyAnimationPlayer : public test::LoggedPlayerRun
{
protected:
    LegacyAnimationPlayer() : LoggedPlayerRun("legacy-animation") {}
};

TEST_F(LegacyAnimationPlayer, TheFrameTableStepsAnimationComponentsInTheFrameAndInTheFixedStep)
{
    const fs::path data = root / "LegacyAnimation_Data";
    const test::ChildResult built =
        test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                     MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player", MORIX_PLAYER_EXECUTABLE});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run =
        test::RunEntryScenario("legacy-animation", (root / "LegacyAnimation").string(),
                               {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
                               {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(NumberAfter(run.output, "position 43 steps the manager: "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "position 65 steps the manager: "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "physics slider in the fixed-step list: "), 1.0) << run.output;
    const double elapsed = NumberAfter(run.output, "elapsed ");
    ASSERT_FALSE(std::isnan(elapsed)) << run.output;
    ASSERT_GT(elapsed, 0.0) << run.output;
    // The curve is x = t on [0, 2]; the loop wraps the state's time.
    EXPECT_NEAR(NumberAfter(run.output, "frame slider x "), std::fmod(elapsed, 2.0), 1e-4) << run.output;
    // The fixed steps of 0.02 s reach the frame time to within about one step.
    const double fixed = NumberAfter(run.output, "physics slider x ");
    EXPECT_GT(fixed, 0.0) << run.output;
    EXPECT_NEAR(std::fmod(elapsed - fixed + 1.0, 2.0) - 1.0, 0.0, 0.025) << run.output;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
} // namespace MORIX_TEST_LOCAL

int test::RunLegacyAnimationScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kAnimationObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
} // namespace morix
