// The Animator in the player's own run, in a process of its own: a variant of the sample game
// whose first scene holds "Animated", a game object with an Animator and one child. Before the
// main loop the "animator" scenario prints what the Animator built when the scene loaded (the
// generic skeleton of its two transforms, its graph and the "AnimatorOuput" output, bound to
// the playable of the controller it plays), runs frames with that graph in the director's phases
// and prints it again; the test checks the numbers (the output's hash against zlib) and the log
// for errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Human/AvatarConstant.h"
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
constexpr int kFrames = 5;

Animator* FindAnimator()
{
    dynamic_array<InstanceID> animators(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(Animator::GetStaticTypeRecord(), animators, true);
    for (InstanceID id : animators)
    {
        Animator* animator = PPtr<Animator>::FromInstanceID(id).Get();
        if (animator != nullptr && animator->GetGameObjectPtr() != nullptr &&
            std::string(animator->GetGameObject().GetName()) == "Animated")
            return animator;
    }
    return nullptr;
}

void PrintAnimator(const char* when, const Animator& animator)
{
    const AvatarConstant* constant = animator.GetAvatarBindingSet().constant;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const AnimationPlayableOutput* output = animator.GetOutput();
    std::printf("%s: initialized %d, graph %d, output hash %u, skeleton nodes %u, bound %u\n", when, animator.IsInitialized() ? 1 : 0,
                PlayableGraph::IsValidHandle(animator.GetCurrentGraph()) ? 1 : 0, output != nullptr ? output->GetNameHash() : 0u,
                skeleton != nullptr ? skeleton->m_Count : 0u, static_cast<unsigned>(animator.GetBoundOutputs().size()));
}

void ReportTheAnimator(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    Animator* animator = FindAnimator();
    if (animator == nullptr)
    {
        std::printf("no Animator in the first scene\n");
        return;
    }
    PrintAnimator("loaded", *animator);
    for (int frame = 0; frame < kFrames; ++frame)
        PlayerLoop();
    PrintAnimator("after frames", *animator);
    std::fflush(stdout);
}

const PlayerStartupObserver kAnimatorObserver = {&ReportTheAnimator};

class AnimatorPlayer : public test::LoggedPlayerRun
{
protected:
    AnimatorPlayer() : LoggedPlayerRun("animator") {}
};

TEST_F(AnimatorPlayer, TheScenesAnimatorBuildsItsGraphAndSkeletonWhenItLoadsAndKeepsThemWhileFramesRun)
{
    const fs::path data = root / "Animator_Data";
    const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                                                 MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player",
                                                                                 MORIX_PLAYER_EXECUTABLE, "--animator"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "animator", (root / "Animator").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    const std::string hash = test::CommandOutput("/usr/bin/python3 -c \"import zlib; print(zlib.crc32(b'AnimatorOuput'))\" 2>&1");
    const std::string expected =
        "initialized 1, graph 1, output hash " + hash.substr(0, hash.find_first_of("\r\n")) + ", skeleton nodes 2, bound 1\n";
    EXPECT_NE(run.output.find("loaded: " + expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("after frames: " + expected), std::string::npos) << run.output;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
} // namespace MORIX_TEST_LOCAL

int test::RunAnimatorScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kAnimatorObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
} // namespace morix
