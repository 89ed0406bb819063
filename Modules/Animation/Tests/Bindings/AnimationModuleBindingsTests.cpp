// The module's clip playable call as a script makes it: a live graph gets the playable, a graph
// never made throws the check's exception and gets nothing.
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"

#include <cstdint>
#include <set>
#include <string>

#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Static C# methods of ModuleCalls are looked up by name and parameter count, then run through the
// runtime function table; they receive a graph as two plain values, its node pointer and its
// version. They answer in text: a success starts with "True ", and a caught exception comes back
// as its type name, a bar and its message. The fixture gives each of its tests a fresh graph,
// whose playable count shows natively what the script did. Those tests register the module's
// bindings before their first script call. The last test uses neither graph nor script and walks
// the table of calls the module offers.
int64_t Node(const void* node) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(node)); }

// Compared with the whole answer. The exception is caught on the script side and returned as text,
// so mono_runtime_invoke itself still reports no exception.
constexpr const char kGraphNeverMade[] =
    "System.InvalidOperationException|This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.";

class AnimationModuleBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        m_Handle = m_Graph->GetHandle();
    }
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    PlayableGraph* m_Graph = nullptr;
    PlayableGraphHandle m_Handle;
};

TEST_F(AnimationModuleBindingsTest, AnimationClipPlayablesAreMadeThroughTheModuleRegistrar)
{
    // The script reaches native code through internal calls, which the runtime resolves by name,
    // so they must be registered before the method below runs.
    RegisterAnimationModuleBindings();
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "ModuleCalls");
    ASSERT_NE(klass, nullptr);
    MonoMethod* create = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "CreateClipPlayable", 3);
    ASSERT_NE(create, nullptr);
    auto call = [&](int64_t node, uint32_t version) {
        // The runtime takes value arguments by address and references directly, so the bare
        // nullptr passes a null reference while node and version are read from the lambda's own
        // parameters.
        void* arguments[] = {&node, &version, nullptr};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(create, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return test::ToStdString(reinterpret_cast<MonoString*>(text));
    };
    const std::string made = call(Node(m_Handle.node), m_Handle.version);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It is fatal because the counts below rely on the first playable existing.
    ASSERT_EQ(made.rfind("True ", 0), 0u) << made;
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
    // Node 0 with version 0 is the handle of a graph never made. The count staying at 1 afterwards
    // shows that the refused call added nothing to the live graph.
    EXPECT_EQ(call(0, 0), kGraphNeverMade);
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
}
// The playables' creations as scripts make them: each live graph gets one playable of its kind,
// a graph never made throws the graph check's exception. The offset playable reads its position
// back and its rotation normalised, (0, 0, 0, 1) for a zero one.
TEST_F(AnimationModuleBindingsTest, MixerOffsetAndMotionXToDeltaPlayablesAreMadeByScripts)
{
    RegisterAnimationModuleBindings();
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "ModuleCalls");
    ASSERT_NE(klass, nullptr);
    auto call = [&](const char* method, int64_t node, uint32_t version) {
        MonoMethod* m = g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, 2);
        EXPECT_NE(m, nullptr) << method;
        // The fatal assertions of the test library need a function returning void, so a missing
        // method is recorded as a failure above and an empty answer is returned here.
        if (m == nullptr)
            return std::string();
        void* arguments[] = {&node, &version};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(m, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return test::ToStdString(reinterpret_cast<MonoString*>(text));
    };
    // The playables the graph should hold so far. It grows by one per method, to 1, 2 and 3, and
    // the refused call that follows each creation must leave it there.
    size_t made = 0;
    for (const char* method : {"CreateMixerPlayable", "CreateMotionXToDeltaPlayable", "OffsetPlayableRoundTrip"})
    {
        const std::string text = call(method, Node(m_Handle.node), m_Handle.version);
        EXPECT_EQ(text.rfind("True ", 0), 0u) << method << ": " << text;
        EXPECT_EQ(m_Graph->GetPlayableCount(), ++made) << method;
        EXPECT_EQ(call(method, 0, 0), kGraphNeverMade) << method;
        EXPECT_EQ(m_Graph->GetPlayableCount(), made) << method;
        if (std::string(method) == "OffsetPlayableRoundTrip")
        {
            // Finds the second space, so that the word after "True", which no fixed text could
            // match, is left out. The remainder keeps its leading space, as the expected text
            // does.
            const size_t values = text.find(' ', text.find(' ') + 1);
            EXPECT_EQ(text.substr(values), " 1,2,3 0,0,0,1 4,5,6 0,0,0,1") << text;
        }
    }
    // The list is in creation order, so its first entry is the mixer made in the loop's first
    // round. Its two inputs were chosen by the script, as this side passes only the graph.
    const Playable* mixer = m_Graph->GetPlayables().First()->playable;
    EXPECT_EQ(mixer->GetScriptClass(), PlayableManagedClass::AnimationMixerPlayable);
    EXPECT_EQ(mixer->GetInputCount(), 2);
}

// A script's layer mixer keeps its layers at its input count and refuses a layer past it; a clip
// playable's flags start as foot IK on, start offset kept, and change when set.
TEST_F(AnimationModuleBindingsTest, ScriptsSetLayerMixerLayersAndClipPlayableFlags)
{
    RegisterAnimationModuleBindings();
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "ModuleCalls");
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "LayerMixerAndClipFlags", 2);
    ASSERT_NE(method, nullptr);
    int64_t node = Node(m_Handle.node);
    uint32_t version = m_Handle.version;
    void* arguments[] = {&node, &version};
    MonoObject* exception = nullptr;
    const std::string text =
        test::ToStdString(reinterpret_cast<MonoString*>(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception)));
    ASSERT_EQ(exception, nullptr);
    ASSERT_EQ(text.rfind("True ", 0), 0u) << text;
    // Position 5 is just past "True ", so the search finds the space that ends the second word. In
    // "True 12:3 False", for example, it stops at index 9 and the comparison starts with " False".
    EXPECT_EQ(text.substr(text.find(' ', 5)), " False True False True False False True True") << text;
    EXPECT_EQ(m_Graph->GetPlayableCount(), 2u);
}

// The list of calls against the counts the module's managed classes have, written out apart
// from the list: per registrar, in registration order.
TEST(AnimationModuleCallList, HoldsEveryCallOfTheModuleOnceInRegistrationOrder)
{
    struct Registrar
    {
        const char* name;
        AnimationCallKind kind;
        size_t calls;
    };
    // Each row is a run of neighbouring calls. The classic rows add up to 287 and the generated
    // ones to 65, together the 352 asserted below, so adding or removing a call means changing its
    // row and that total.
    const Registrar expected[] = {
        {"AnimatorOverrideController", AnimationCallKind::Classic, 11},
        {"Animation", AnimationCallKind::Classic, 81},
        {"AvatarMask", AnimationCallKind::Classic, 12},
        {"AvatarBuilder", AnimationCallKind::Classic, 2},
        {"Motion", AnimationCallKind::Classic, 9},
        {"Animator", AnimationCallKind::Classic, 141},
        {"RuntimeAnimatorController", AnimationCallKind::Classic, 1},
        {"Avatar", AnimationCallKind::Classic, 22},
        {"HumanPoseHandler", AnimationCallKind::Classic, 4},
        {"AnimatorControllerPlayableInfo", AnimationCallKind::Classic, 2},
        {"AnimatorUtility", AnimationCallKind::Classic, 2},
        {"AnimatorControllerPlayable", AnimationCallKind::Generated, 40},
        {"AnimationMixerPlayable", AnimationCallKind::Generated, 1},
        {"AnimationMotionXToDeltaPlayable", AnimationCallKind::Generated, 1},
        {"AnimationPlayableGraphExtensions", AnimationCallKind::Generated, 5},
        {"AnimationClipPlayable", AnimationCallKind::Generated, 6},
        {"AnimationPlayableExtensions", AnimationCallKind::Generated, 1},
        {"AnimationOffsetPlayable", AnimationCallKind::Generated, 5},
        {"AnimationLayerMixerPlayable", AnimationCallKind::Generated, 4},
        {"AnimationPlayableOutput", AnimationCallKind::Generated, 2},
    };
    size_t count = 0;
    const AnimationModuleCall* calls = GetAnimationModuleCalls(count);
    ASSERT_EQ(count, 352u);
    // Carries on across rows instead of restarting: the first row covers entries 0 to 10, the
    // second 11 to 91. The bound check inside stops the walk before it reads past the table.
    size_t at = 0;
    for (const Registrar& registrar : expected)
    {
        for (size_t i = 0; i < registrar.calls; ++i, ++at)
        {
            ASSERT_LT(at, count);
            EXPECT_STREQ(calls[at].registrar, registrar.name) << calls[at].name;
            EXPECT_EQ(calls[at].kind, registrar.kind) << calls[at].name;
        }
    }
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(std::string(calls[i].name).rfind("MorixEngine.", 0), 0u) << calls[i].name;
        // Inserting reports false for a name already in the set, which is how a call listed twice
        // is caught, even under two registrars.
        EXPECT_TRUE(names.insert(calls[i].name).second) << calls[i].name << " twice";
    }
    // The generated registrars' classes live in the playables' namespace.
    for (size_t i = 0; i < count; ++i)
        if (calls[i].kind == AnimationCallKind::Generated)
        {
            EXPECT_EQ(std::string(calls[i].name).rfind("MorixEngine.Animations.", 0), 0u) << calls[i].name;
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
