// The animation assets of the sample game's Animator variant, as the player loads them, in a
// process of its own. Before the main loop the "animatorassets" scenario prints what the first
// scene's data holds: the avatar mask's fields, the override controller's clip lists and the
// binding table it built over its effective clips, and what the Animator (which plays the
// override controller) bound in the loaded scene; then it runs frames and prints the arm's local
// position with the state's time. The test checks the fields against what the builder wrote,
// the hashes against zlib and the position against the curve evaluated by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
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

// The startup step at which the observer does its work; the scenario relies on the first scene
// being loaded by then.
constexpr int kStepBeforeMainLoop = 37;
constexpr int kFrames = 30;

// Answers the first object of type T whose name matches exactly, or null. Should two objects share
// the name, the order of the search decides, so the names in the game's data need to be unique per
// type.
template<class T>
T* FindNamed(const char* name)
{
    dynamic_array<InstanceID> found(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(T::GetStaticTypeRecord(), found, true);
    for (InstanceID id : found)
    {
        T* object = PPtr<T>::FromInstanceID(id).Get();
        if (object != nullptr && std::string(object->GetName()) == name)
            return object;
    }
    return nullptr;
}

// Finds the Animator by the name of its game object. One without a game object is skipped before
// the name is read.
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

// An ID that resolves to no clip prints as "none", so the output keeps its shape and a lost
// reference shows up in the test's failure message.
const char* ClipName(InstanceID id)
{
    const AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(id).Get();
    return clip != nullptr ? clip->GetName() : "none";
}

// Prints the body parts on one line in index order, then one line per path. The test matches these
// lines literally, so spaces and decimals are part of the contract between the two.
void PrintMask()
{
    const AvatarMask* mask = FindNamed<AvatarMask>("ArmMask");
    if (mask == nullptr)
    {
        std::printf("no mask\n");
        return;
    }
    std::printf("mask parts");
    for (uint32_t part : mask->GetBodyParts())
        std::printf(" %u", part);
    std::printf("\n");
    for (const TransformMaskElement& element : mask->GetElements())
        std::printf("mask path '%s' weight %.3f\n", element.m_Path.c_str(), element.m_Weight);
}

// Prints the same controller from several sides: the stored pairs, the originals, the overrides,
// the effective clips and the binding table. The test can then tell a wrongly loaded pair from a
// wrongly derived list.
void PrintOverride()
{
    AnimatorOverrideController* controller = FindNamed<AnimatorOverrideController>("ArmOverride");
    if (controller == nullptr)
    {
        std::printf("no override controller\n");
        return;
    }
    const RuntimeAnimatorController* base = PPtr<RuntimeAnimatorController>::FromInstanceID(controller->GetAnimatorController()).Get();
    std::printf("override of %s\n", base != nullptr ? base->GetName() : "none");
    for (const AnimationClipOverride& entry : controller->GetClips())
        std::printf("override entry %s -> %s\n", ClipName(entry.m_OriginalClip.m_InstanceID), ClipName(entry.m_OverrideClip.m_InstanceID));
    std::printf("override originals %d:", controller->GetOverridesCount());
    for (InstanceID id : controller->GetOriginalClips())
        std::printf(" %s", ClipName(id));
    // The leading line break ends the list before it. Names are printed with a space in front, so
    // one clip gives "override raw: ArmSwing" without a trailing space.
    std::printf("\noverride raw:");
    for (InstanceID id : controller->GetOverrideClipList())
        std::printf(" %s", ClipName(id));
    std::printf("\noverride effective:");
    for (const AnimationClipReference& clip : controller->GetClipList())
        std::printf(" %s", ClipName(clip.m_InstanceID));
    std::printf("\n");
    const GenericBindingTable* table = controller->GetBindingTable();
    if (table == nullptr)
    {
        std::printf("override table none\n");
        return;
    }
    // The counts are 64 bits wide, and the casts make them fit %llu on platforms where uint64_t is
    // unsigned long.
    std::printf("override table transforms %llu animated %llu floats %llu\n", static_cast<unsigned long long>(table->transformCount),
                static_cast<unsigned long long>(table->animatedTransformCount), static_cast<unsigned long long>(table->floatCount));
    for (uint64_t i = 0; i < table->transformCount; ++i)
        std::printf("override table binding %u kind %u\n", table->transformBindings[i].path, table->transformBindings[i].kind);
}

// Prints what the Animator bound in the scene. The target is compared by address with the arm's
// Transform, so a binding to some other object, even one of the same name, prints "other".
void PrintBindings(const Animator& animator, const Transform& arm)
{
    const RuntimeAnimatorController* controller = animator.GetRuntimeAnimatorController();
    std::printf("animator plays %s\n", controller != nullptr ? controller->GetName() : "none");
    const AnimatorBindingSet* set = animator.GetControllerBindingSet().set;
    if (set == nullptr)
    {
        std::printf("animator binds nothing\n");
        return;
    }
    std::printf("animator transforms %llu\n", static_cast<unsigned long long>(set->transformCount));
    for (uint64_t i = 0; i < set->transformCount; ++i)
    {
        const BoundProperty& entry = set->transformEntries[i];
        const bool isArm = entry.target == &arm;
        std::printf("animator binding kind %u target %s\n", static_cast<unsigned>(entry.kind), isArm ? "AnimatedArm's Transform" : "other");
    }
}

// Called by the player with a step number and does nothing except at the chosen one. It prints the
// loaded assets first, then runs the frames itself, so the asset lines describe the state before
// any animation has played.
void ReportTheAssets(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    PrintMask();
    PrintOverride();
    Animator* animator = FindAnimator();
    Transform* root = animator != nullptr ? animator->GetGameObject().QueryComponent<Transform>() : nullptr;
    // The child count is checked before child 0 is read. The test expects exactly one child, so
    // anything else ends the report here.
    if (root == nullptr || root->GetChildCount() != 1 || std::string(root->GetChild(0)->GetGameObject().GetName()) != "AnimatedArm")
    {
        std::printf("no animated arm\n");
        // Output to a pipe is held in a buffer, and the flush hands it over even if the process
        // later ends abruptly.
        std::fflush(stdout);
        return;
    }
    Transform& arm = *root->GetChild(0);
    PrintBindings(*animator, arm);
    for (int frame = 0; frame < kFrames; ++frame)
        PlayerLoop();
    AnimatorStateInfo info;
    const AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    // Reads the current state of layer 0 after the last frame. Time and position belong to the
    // same frame, which lets the test compute one from the other.
    if (playable == nullptr || !playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kCurrent, info))
        std::printf("no state\n");
    else
    {
        const Vector3f position = arm.GetLocalPosition();
        // Nine significant digits are enough to read a float back unchanged. The hash is printed
        // as a signed number, which the test has to match.
        std::printf("state %d time %.9g arm %.9g %.9g %.9g\n", info.nameHash, info.normalizedTime, position.x, position.y, position.z);
    }
    std::fflush(stdout);
}

const PlayerStartupObserver kAnimatorAssetsObserver = {&ReportTheAssets};

class AnimatorAssetsPlayer : public test::LoggedPlayerRun
{
protected:
    AnimatorAssetsPlayer() : LoggedPlayerRun("animatorassets") {}
};

// Cuts the line break that Python's print adds. Text without a line break comes back whole.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// Builds the game variant, runs the scenario in a child process and checks the printed lines.
// Except for the state line, which is parsed, the checks are literal searches in the captured
// output.
TEST_F(AnimatorAssetsPlayer, TheMaskAndOverrideControllerLoadFromTheGamesDataAndTheAnimatorBindsTheEffectiveClipToTheArm)
{
    // The folder's name is the executable's name used below, "AnimatorAssets", followed by
    // "_Data"; change both together.
    const fs::path data = root / "AnimatorAssets_Data";
    const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                                                 MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player",
                                                                                 MORIX_PLAYER_EXECUTABLE, "--animator"});
    // Without a built game the remaining checks mean nothing, so a failed build stops the test and
    // shows the builder's output.
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    // Home and configuration folders point into the test's own folder, so the run leaves the
    // user's settings alone. The dummy audio driver needs no sound device. The 30 animated frames
    // are run by the observer, apart from the one frame asked for here.
    const test::ChildResult run =
        test::RunEntryScenario("animatorassets", (root / "AnimatorAssets").string(),
                               {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
                               {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    const std::string& out = run.output;

    // A new mask has 13 entries of 1; the builder turned the head (2) and the left arm (5) off.
    EXPECT_NE(out.find("mask parts 1 1 0 1 1 0 1 1 1 1 1 1 1\n"), std::string::npos) << out;
    // The hierarchy's paths from the root (the root's own path empty), the arm's weight 0.5.
    EXPECT_NE(out.find("mask path '' weight 1.000\nmask path 'AnimatedArm' weight 0.500\n"), std::string::npos) << out;

    EXPECT_NE(out.find("override of ArmController\n"), std::string::npos) << out;
    EXPECT_NE(out.find("override entry ArmRaise -> ArmSwing\n"), std::string::npos) << out;
    EXPECT_NE(out.find("override originals 1: ArmRaise\n"), std::string::npos) << out;
    EXPECT_NE(out.find("override raw: ArmSwing\n"), std::string::npos) << out;
    EXPECT_NE(out.find("override effective: ArmSwing\n"), std::string::npos) << out;
    // One position binding (kind 1) at the arm's path hash.
    const std::string armHash =
        FirstLine(test::CommandOutput("/usr/bin/python3 -c \"import zlib; print(zlib.crc32(b'AnimatedArm'))\" 2>&1"));
    // Both lines are searched as one text, so the binding has to follow the counts directly. With
    // a transform count of 1 it is also the only binding.
    EXPECT_NE(out.find("override table transforms 1 animated 1 floats 0\noverride table binding " + armHash + " kind 1\n"),
              std::string::npos)
        << out;

    // The Animator plays the override controller; its one transform binding is the position of
    // the arm's Transform in the scene the player loaded.
    EXPECT_NE(out.find("animator plays ArmOverride\n"), std::string::npos) << out;
    // The clip's binding of kind 1 must reach the scene as one entry of the same kind.
    EXPECT_NE(out.find("animator transforms 1\nanimator binding kind 1 target AnimatedArm's Transform\n"), std::string::npos) << out;

    // After the frames the arm stands where the override clip puts it at the state's time: from
    // (0, 1, 0) at 0 to (2, 1, 4) at 1, linear, looping.
    const std::string stateHash = FirstLine(test::CommandOutput(
        "/usr/bin/python3 -c \"import zlib, struct; print(struct.unpack('<i', struct.pack('<I', zlib.crc32(b'Raise')))[0])\" 2>&1"));
    // The state's hash is printed as a signed 32-bit number while zlib gives an unsigned one, so
    // Python reinterprets the bits: 3000000000 would become -1294967296.
    const size_t state = out.find("state " + stateHash + " time ");
    ASSERT_NE(state, std::string::npos) << out;
    // Skips "state " and " time ", six characters each, and the hash between them. The stream then
    // starts at the time value.
    std::istringstream line(out.substr(state + stateHash.size() + 12));
    float time = 0.0f;
    std::string word;
    Vector3f arm;
    line >> time >> word >> arm.x >> arm.y >> arm.z;
    // Proves that the line was read in the expected layout before its numbers are used.
    ASSERT_EQ(word, "arm") << out;
    // Frames advance it: something played.
    EXPECT_GT(time, 0.0f) << out;
    // The whole part of the time counts finished loops and only the fraction places the arm. A
    // time of 2.25 gives phase 0.25 and the position (0.5, 1, 1).
    const float phase = time - std::floor(time);
    EXPECT_NEAR(arm.x, 2.0f * phase, 1e-4f) << out;
    EXPECT_NEAR(arm.y, 1.0f, 1e-5f) << out;
    // The z curve climbs twice as fast as x, so the same error in time doubles here, and so does
    // the tolerance.
    EXPECT_NEAR(arm.z, 4.0f * phase, 2e-4f) << out;
    // Leaving out the first letter matches both "Error" and "error" in the log.
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
} // namespace MORIX_TEST_LOCAL

// Entry point of the child process. The observer is set before PlayerEntry, which makes the
// startup steps it listens to; set later, it would miss them and print nothing.
int test::RunAnimatorAssetsScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kAnimatorAssetsObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
} // namespace morix
