// The animation playables' internal calls from C# on the real runtime: every call of the
// module's assembly registered once, the handle checks of every call that takes a graph,
// playable or output handle, the animation outputs among outputs of other kinds, their targets
// and the graph timing taken from an Animator, and layer masks from avatar masks.
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Director/TexturePlayableOutput.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Runtime/Mono/Services/PlayableHandleOperations.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Static C# methods of PlayableCalls drive the module's internal calls and answer in text, which
// the tests compare with the state of the native graph, outputs and playables. Handles cross over
// as a node pointer and a version and return as "node:version", so an answer can be matched to a
// native object. The fixture boots the runtime, registers the bindings and makes a graph, in that
// order, and destroys the graph afterwards. Two tests work without the fixture: one swaps the
// runtime's registration function to count what is registered, the other lets a script build its
// own graph.
int64_t Node(const void* node) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(node)); }

// A static method of Morix.AnimationTests.PlayableCalls; its text, an exception failing.
std::string CallScript(const char* method, void** arguments, int count)
{
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "PlayableCalls");
    // The parameter count is part of the lookup, so it must equal the number of entries in
    // arguments. A missing class is treated like a missing method and reported with the method's
    // name.
    MonoMethod* m = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, count) : nullptr;
    EXPECT_NE(m, nullptr) << method;
    if (m == nullptr)
        return std::string();
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(m, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    // Methods called just for their effect may return null, which becomes an empty string here
    // instead of being converted.
    return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}

// Empty lines are dropped, so the size of the result is the number of entries a script listed,
// whether or not its text ends with a line break.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Must match the form the scripts use, decimal node and version with a colon between: node 7 with
// version 3 gives "7:3".
std::string HandleText(int64_t node, uint32_t version) { return std::to_string(node) + ":" + std::to_string(version); }
std::string HandleText(const PlayableOutputHandle& handle) { return HandleText(Node(handle.node), handle.version); }

// An output of the audio kind, as the audio module makes them.
class AudioKindOutput final : public PlayableOutput
{
public:
    explicit AudioKindOutput(PlayableGraph* graph) : PlayableOutput(0, graph) {}
    // The reported type is what sets this output apart from an animation output. The overrides
    // below do nothing, so it adds no callbacks and ignores its source.
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Audio); }
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>&) override {}
    void OnSourceChanged() override {}
};

class AnimationPlayableBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime has to be up first, because registration goes through its function table.
        test::BootManager();
        RegisterAnimationModuleBindings();
        m_Graph = GetDirectorManager()->CreateGraph();
        m_Handle = m_Graph->GetHandle();
    }
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    std::string CreateAnimationOutput(const char* name)
    {
        int64_t node = Node(m_Handle.node);
        uint32_t version = m_Handle.version;
        // A null name is passed on as a null reference, not as an empty managed string, so that a
        // test can see how the binding treats it.
        void* arguments[] = {&node, &version, name != nullptr ? NewManagedString(name) : nullptr};
        return CallScript("CreateAnimationOutput", arguments, 3);
    }
    // The output a "True <node>:<version>" answer names.
    PlayableOutput* OutputOf(const std::string& made)
    {
        // Compares node and version together through their text, so a handle with an outdated
        // version finds nothing. The walk ends at the list's end marker, and an answer without a
        // match gives null.
        for (PlayableOutputListNode* node = m_Graph->GetOutputs().First(); node != m_Graph->GetOutputs().End(); node = node->next)
            if (made == "True " + HandleText(node->output->GetHandle()))
                return node->output;
        return nullptr;
    }

    // Engine objects get their managed wrappers from the scripting manager.
    test::ScopedScriptingManager m_Scripting;
    // TearDown destroys it. A test that has to destroy the graph earlier must set this to null, or
    // the same graph would be destroyed twice.
    PlayableGraph* m_Graph = nullptr;
    PlayableGraphHandle m_Handle;
};

// Reflection over the module's whole assembly against what the module registers.
TEST(AnimationModuleRegistration, EveryInternalCallOfTheAssemblyIsRegisteredOnce)
{
    test::BootManager();
    // The replacement below has to convert to a plain function pointer and so cannot capture
    // anything. It reaches the local map through this static pointer instead.
    static std::map<std::string, int>* s_Counts = nullptr;
    std::map<std::string, int> counts;
    s_Counts = &counts;
    // Kept so that the real function can be put back straight after the registration; otherwise
    // later tests would count their calls here and register nothing.
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void* function) {
        ++(*s_Counts)[name];
        EXPECT_NE(function, nullptr) << name;
    };
    RegisterAnimationModuleBindings();
    g_ScriptingRuntime.mono_add_internal_call = original;
    // The map is local to this test, so the pointer must not outlive it.
    s_Counts = nullptr;

    const std::vector<std::string> declared = Lines(CallScript("ModuleInternalCalls", nullptr, 0));
    EXPECT_EQ(declared.size(), 352u);
    // Checked before the loop below, because looking up a missing name there inserts it with a
    // count of 0 and would change the size. That 0 is also what makes an unregistered call fail
    // against 1.
    EXPECT_EQ(counts.size(), 352u);
    for (const std::string& name : declared)
        EXPECT_EQ(counts[name], 1) << name;
    for (const auto& [name, count] : counts)
        EXPECT_NE(std::find(declared.begin(), declared.end(), name), declared.end()) << name << " is not declared";
}

constexpr const char kPlayableNeverMade[] = "System.ArgumentException|The playable passed as an argument is invalid. To create a valid "
                                            "playable, please use the appropriate Create method";
constexpr const char kPlayableDeleted[] =
    "System.InvalidOperationException|The playable passed as an argument is invalid. It may have been deleted.";
constexpr const char kPlayableNull[] = "System.ArgumentNullException|The playable passed as an argument is null. Call IsValid() on "
                                       "playables to verify that they are valid before you use them.";
constexpr const char kGraphNeverMade[] =
    "System.InvalidOperationException|This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.";
constexpr const char kGraphDeleted[] = "System.InvalidOperationException|This PlayableGraph is invalid. It may have been deleted.";
constexpr const char kOutputNeverMade[] = "System.InvalidOperationException|This PlayableOutput is invalid. To create a valid "
                                          "PlayableOutput, please use the PlayableGraph.CreateOutput method.";
constexpr const char kOutputDeleted[] = "System.InvalidOperationException|This PlayableOutput is invalid. It may have been deleted.";

// Every call whose first argument is a handle throws its check's exception before any effect,
// the rest of its arguments at their defaults; InternalDestroyOutput checks its output only.
TEST_F(AnimationPlayableBindingsTest, EveryHandleCallThrowsTheCheckOfItsHandleFirst)
{
    // A live mixer and a live output supply real nodes for the cases that pair an existing node
    // with a wrong version.
    PlayableHandle mixer;
    ASSERT_TRUE(AnimationMixerPlayable::Create(m_Handle, 2, &mixer));
    PlayableOutputHandle output;
    ASSERT_EQ(CreateAnimationOutput("Out").rfind("True ", 0), 0u);
    output = m_Graph->GetOutputs().First()->output->GetHandle();
    const size_t playables = m_Graph->GetPlayableCount();
    struct Case
    {
        const char* kind;
        int64_t node;
        uint32_t version;
        const char* expected;
        // What InternalDestroyOutput answers instead: its default output's check.
        const char* destroyOutput;
    };
    // Node and version together choose the message. Both zero means never made, a live node with
    // its version raised by one means deleted, and for playables a zero node with a version such
    // as 5 means null. Graphs and outputs are tried with the first two forms.
    const Case cases[] = {
        {"playable", 0, 0, kPlayableNeverMade, nullptr},
        {"playable", Node(mixer.node), mixer.version + 1, kPlayableDeleted, nullptr},
        {"playable", 0, 5, kPlayableNull, nullptr},
        {"graph", 0, 0, kGraphNeverMade, kOutputNeverMade},
        {"graph", Node(m_Handle.node), m_Handle.version + 1, kGraphDeleted, kOutputNeverMade},
        {"output", 0, 0, kOutputNeverMade, nullptr},
        {"output", Node(output.node), output.version + 1, kOutputDeleted, nullptr},
    };
    std::map<std::string, size_t> callsOfKind;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + HandleText(c.node, c.version));
        int64_t node = c.node;
        uint32_t version = c.version;
        void* arguments[] = {NewManagedString(c.kind), &node, &version};
        const std::vector<std::string> lines = Lines(CallScript("FirstArgumentChecks", arguments, 3));
        // Cases of one kind overwrite each other's number, so the totals checked at the end come
        // from the last case of each kind.
        callsOfKind[c.kind] = lines.size();
        for (const std::string& line : lines)
        {
            // A line is the call, a bar, the exception type, another bar and the message. Cutting
            // at the first bar leaves "type|message", the form of the expected constants.
            const std::string call = line.substr(0, line.find('|'));
            // This call takes a graph first but checks its output, which is at its default here.
            // Both graph cases therefore expect the never-made output message, even the one with
            // an outdated graph version.
            const char* expected = call == "AnimationPlayableGraphExtensions::InternalDestroyOutput" ? c.destroyOutput : c.expected;
            EXPECT_EQ(line.substr(call.size() + 1), expected) << call;
        }
    }
    // 38 of the controller playable, 5 of the clip playable, 3 of the layer mixer, 4 of the
    // offset playable, the animated properties and the two classic controller playable calls.
    EXPECT_EQ(callsOfKind["playable"], 53u);
    // Six creations and the graph extensions' five calls.
    EXPECT_EQ(callsOfKind["graph"], 11u);
    EXPECT_EQ(callsOfKind["output"], 2u);
    // Neither count has moved, so the refused calls created no playable and removed no output.
    EXPECT_EQ(m_Graph->GetPlayableCount(), playables);
    EXPECT_EQ(m_Graph->GetOutputCount(), 1);
}

// Only animation outputs count and are found, in graph order; past the last the handle stays.
// Names hash as CRC-32 of their UTF-8 bytes (values from zlib.crc32), a null name as "".
TEST_F(AnimationPlayableBindingsTest, AnimationOutputsAreCountedAndFoundAmongOutputsOfOtherKinds)
{
    const std::string first = CreateAnimationOutput("Same");
    ASSERT_EQ(first.rfind("True ", 0), 0u) << first;
    PlayableOutputHandle texture, script;
    ASSERT_TRUE(CreateTexturePlayableOutput(m_Handle, "T", &texture));
    ASSERT_TRUE(PlayableGraphOperations::CreateScriptOutputInternal(m_Handle, "S", script));
    m_Graph->AddOutput(*MORIX_NEW(AudioKindOutput, kMemDirector, m_Graph));
    const std::string second = CreateAnimationOutput("Same");
    const std::string third = CreateAnimationOutput(nullptr);
    // Three animation outputs with a texture, a script and an audio one between the first and the
    // second, so an index among animation outputs differs from the position in the graph's list.
    ASSERT_EQ(m_Graph->GetOutputCount(), 6);

    PlayableOutput* outputs[] = {OutputOf(first), OutputOf(second), OutputOf(third)};
    for (PlayableOutput* output : outputs)
    {
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetScriptClass(), PlayableManagedClass::AnimationPlayableOutput);
    }
    // Two outputs may share a name and then share its hash, which is why this test tells them
    // apart by handle.
    EXPECT_EQ(outputs[0]->GetNameHash(), 1549950586u);
    EXPECT_EQ(outputs[1]->GetNameHash(), 1549950586u);
    EXPECT_EQ(outputs[2]->GetNameHash(), 0u);

    int64_t node = Node(m_Handle.node);
    uint32_t version = m_Handle.version;
    void* arguments[] = {&node, &version};
    // The count comes first, then the outputs in graph order, then a lookup past the last one.
    // That lookup answers False and leaves the script's handle at the 7:3 it held before.
    EXPECT_EQ(CallScript("AnimationOutputs", arguments, 2), "3|" + first + "|" + second + "|" + third + "|False " + HandleText(7, 3));

    // Destroyed through a graph handle never made: only the output is checked.
    const PlayableOutputHandle middle = outputs[1]->GetHandle();
    int64_t outputNode = Node(middle.node);
    uint32_t outputVersion = middle.version;
    void* destroy[] = {&outputNode, &outputVersion};
    CallScript("DestroyThroughDefaultGraph", destroy, 2);
    EXPECT_EQ(m_Graph->GetOutputCount(), 5);
    // The remaining outputs move up: the one found third before is now second, and the lookup past
    // the end is one index lower.
    EXPECT_EQ(CallScript("AnimationOutputs", arguments, 2), "2|" + first + "|" + third + "|False " + HandleText(7, 3));
}

// The target moves between Animators and none; the graph's time mode and update phase follow
// an Animator's update mode, and no Animator changes nothing.
TEST_F(AnimationPlayableBindingsTest, OutputTargetsAndGraphTimingFollowTheAnimator)
{
    GameObject* gameObject = CreateGameObject("Animated", "Transform", "Animator", nullptr);
    auto* animator = gameObject->QueryComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    MonoObject* managed = GetOrCreateManagedObject(animator);
    ASSERT_NE(managed, nullptr);
    // The wrapper must lead back to this very Animator, since the bindings receive the managed
    // object and work on the native one behind it.
    ASSERT_EQ(GetManagedObjectNativePointer(managed), animator);
    ASSERT_EQ(CreateAnimationOutput("Out").rfind("True ", 0), 0u);
    auto* output = static_cast<AnimationPlayableOutput*>(m_Graph->GetOutputs().First()->output);
    const PlayableOutputHandle handle = output->GetHandle();
    int64_t outputNode = Node(handle.node);
    uint32_t outputVersion = handle.version;
    void* targets[] = {&outputNode, &outputVersion, managed};
    EXPECT_EQ(CallScript("OutputTarget", targets, 3), "True True True");
    // The script leaves the Animator as the target when it ends, and the native output must agree
    // with what the script read.
    EXPECT_EQ(output->GetTarget(), animator);

    struct Case
    {
        AnimatorUpdateMode mode;
        GraphTimeUpdateMode time;
        int32_t phase;
    };
    // The two settings vary separately. AnimatePhysics changes the phase from 3 to 0 but stays on
    // game time, while UnscaledTime changes the clock and keeps phase 3.
    const Case cases[] = {
        {AnimatorUpdateMode::Normal, GraphTimeUpdateMode::GameTime, 3},
        {AnimatorUpdateMode::AnimatePhysics, GraphTimeUpdateMode::GameTime, 0},
        {AnimatorUpdateMode::UnscaledTime, GraphTimeUpdateMode::UnscaledGameTime, 3},
    };
    int64_t node = Node(m_Handle.node);
    uint32_t version = m_Handle.version;
    for (const Case& c : cases)
    {
        // Manual and 7 appear in no expected row, so a call that left the graph untouched would
        // fail here. The null case after the loop uses the same values to prove the opposite.
        m_Graph->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
        m_Graph->SetUpdatePhase(7);
        animator->SetUpdateMode(c.mode);
        void* arguments[] = {&node, &version, managed};
        CallScript("SyncUpdateAndTimeMode", arguments, 3);
        EXPECT_EQ(m_Graph->GetTimeUpdateMode(), c.time) << int(c.mode);
        EXPECT_EQ(m_Graph->GetUpdatePhase(), c.phase) << int(c.mode);
    }
    m_Graph->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
    m_Graph->SetUpdatePhase(7);
    void* none[] = {&node, &version, nullptr};
    CallScript("SyncUpdateAndTimeMode", none, 3);
    EXPECT_EQ(m_Graph->GetTimeUpdateMode(), GraphTimeUpdateMode::Manual);
    EXPECT_EQ(m_Graph->GetUpdatePhase(), 7);

    // The output still targets the Animator, so the graph goes before the object that owns it.
    // Clearing the member keeps TearDown from destroying the graph again.
    test::DestroyGraphNow(m_Graph);
    m_Graph = nullptr;
    DestroyGameObjectHierarchy(*gameObject);
}

// A layer takes the mask's body parts and its transform paths hashed as CRC-32 (values from
// zlib.crc32); a null mask and a layer past the inputs change nothing.
TEST_F(AnimationPlayableBindingsTest, LayersTakeTheMasksOfAvatarMasks)
{
    PlayableHandle handle;
    ASSERT_TRUE(AnimationLayerMixerPlayable::Create(m_Handle, &handle));
    auto* mixer = static_cast<AnimationLayerMixerPlayable*>(Playable::FromHandle(handle));
    // Layer records follow the input count, so two inputs give the valid layers 0 and 1.
    mixer->SetInputCount(2);
    AvatarMask* mask = test::ProduceForTest<AvatarMask>();
    // Switching one body part off makes this mask differ from that of an untouched layer, which
    // the comparison with layer 0 below depends on.
    mask->SetHumanoidBodyPartActive(1, false);
    // The count comes before the paths and weights, which are set by index into the entries it
    // makes.
    mask->SetTransformCount(2);
    mask->SetTransformPath(0, "Hips");
    mask->SetTransformPath(1, "Hips/Spine");
    mask->SetTransformWeight(0, 1.0f);
    // A fraction shows that the weight itself reaches the layer, where a plain on or off would
    // turn 0.25 into 0 or 1.
    mask->SetTransformWeight(1, 0.25f);
    MonoObject* managed = GetOrCreateManagedObject(mask);

    int64_t node = Node(handle.node);
    uint32_t version = handle.version;
    // The layer is a value and goes by address; the mask is a reference and goes as it is, null
    // included.
    const auto maskLayer = [&](uint32_t layer, MonoObject* with) {
        void* arguments[] = {&node, &version, &layer, with};
        CallScript("MaskLayer", arguments, 4);
    };
    maskLayer(1, managed);
    const AnimationLayerRecord* record = mixer->GetLayerRecord(1);
    ASSERT_NE(record, nullptr);
    const HumanPoseMask expected = mask->GetHumanPoseMask();
    EXPECT_EQ(record->humanMask.word0, expected.word0);
    EXPECT_EQ(record->humanMask.word1, expected.word1);
    EXPECT_EQ(record->humanMask.word2, expected.word2);
    // Without this, the three comparisons above could pass for a layer that had merely kept its
    // initial mask.
    EXPECT_NE(record->humanMask.word0, mixer->GetLayerRecord(0)->humanMask.word0);
    ASSERT_NE(record->transformMask, nullptr);
    ASSERT_EQ(record->transformMask->m_Data.size(), 2u);
    EXPECT_EQ(record->transformMask->m_Data[0].m_PathHash, 3738240529u);
    EXPECT_EQ(record->transformMask->m_Data[0].m_Weight, 1.0f);
    // The hash covers the full path "Hips/Spine", not just its last name.
    EXPECT_EQ(record->transformMask->m_Data[1].m_PathHash, 2351022798u);
    EXPECT_EQ(record->transformMask->m_Data[1].m_Weight, 0.25f);

    // A null mask is ignored and does not clear what layer 1 holds, so its two transform entries
    // are still there below. Layer 5 lies past the two inputs and gets no record.
    maskLayer(1, nullptr);
    maskLayer(5, managed);
    EXPECT_EQ(mixer->GetLayerRecord(1)->transformMask->m_Data.size(), 2u);
    EXPECT_EQ(mixer->GetLayerRecord(0)->transformMask, nullptr);
    EXPECT_EQ(mixer->GetLayerRecord(5), nullptr);
    Object::Delete(mask);
}
// A script builds a graph of its own through the public entries and evaluates it: its clip
// poses the Animator's hierarchy at the clip playable's time (the dense clip's frame 3, the
// values the Animator's pass tests take from NumPy).
TEST(AnimationPlayableScripts, AScriptsOwnGraphPosesTheAnimatorsHierarchy)
{
    test::BootManager();
    test::ScopedScriptingManager scripting;
    RegisterAnimationModuleBindings();
    // Nodes are addressed by order of creation: the root is 0, Hips 1 and Arm 2, both children of
    // the root. Hips starts at 5 on each axis, a position no sample contains, so a pose that was
    // never written shows.
    test::SceneTree tree{"Root"};
    tree.Add("Hips", 0, Vector3f(5.0f, 5.0f, 5.0f));
    tree.Add("Arm", 0, Vector3f(2.0f, 0.0f, 0.0f));
    // Stored frame by frame, three values for x, y and z each time: frame 0 is (0, -1, 0) and
    // frame 3 is (3.6, -0.4, 0.809016994).
    constexpr float kSamples[] = {0.0f, -1.0f, 0.0f, 0.4f, -0.8f, 0.309016994f, 1.6f, -0.6f, 0.587785252f, 3.6f, -0.4f, 0.809016994f};
    test::ClipRecipe recipe;
    recipe.dense = 3;
    // The path is hashed relative to the Animator's object, so it is "Hips" without the root's
    // name. Arm gets no binding.
    recipe.bindings = {test::TransformBind(test::ZlibCrc32("Hips"), 1)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    // Four frames at 10 per second put frame 3 at 0.3 seconds, which is also the stop time set
    // below. The frame count times the three curves must equal the 12 samples.
    dense.m_FrameCount = 4;
    dense.m_SampleRate = 10.0f;
    dense.m_BeginTime = 0.0f;
    // The samples are copied into memory from the clip's own allocator, so the array does not
    // refer to this function's local data.
    auto* storage = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(kSamples), 4));
    std::memcpy(storage, kSamples, sizeof(kSamples));
    dense.m_SampleArray.Assign(storage, uint32_t(sizeof(kSamples) / sizeof(float)));
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 0.3f;
    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root().GetGameObject(), "Animator"));
    ASSERT_NE(animator, nullptr);

    // 0.3 seconds at 10 frames per second lands on frame 3, the last one, so the expected position
    // is its three samples with no blend between frames.
    double time = 0.3;
    void* arguments[] = {GetOrCreateManagedObject(animator), GetOrCreateManagedObject(clip), &time};
    ASSERT_NE(arguments[0], nullptr);
    ASSERT_NE(arguments[1], nullptr);
    EXPECT_EQ(CallScript("BuildAndEvaluate", arguments, 3), "1 2 True True");
    const Vector3f hips = tree[1].GetLocalPosition();
    EXPECT_NEAR(hips.x, 3.6f, 1e-4f);
    EXPECT_NEAR(hips.y, -0.4f, 1e-4f);
    EXPECT_NEAR(hips.z, 0.809016994f, 1e-4f);
    // The clip has no curve for Arm, so evaluating the graph must leave it where it was placed.
    EXPECT_EQ(tree[2].GetLocalPosition(), Vector3f(2.0f, 0.0f, 0.0f));
    // The script keeps its graph after BuildAndEvaluate returns, so it has to be asked to destroy
    // it. The director's pending commands are then processed before the hierarchy and the clip,
    // which that graph uses, are deleted.
    CallScript("DestroyBuilt", nullptr, 0);
    GetDirectorManager()->ProcessPendingCommands();
    tree.Destroy(0);
    Object::Delete(clip);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
