// The module's clip playable call as a script makes it: a live graph gets the playable, a graph
// never made throws the check's exception and gets nothing.
#include "Modules/Animation/Assets/AnimationModuleBindings.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"

#include <cstdint>
#include <string>

#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Goes through intptr_t so the pointer keeps its bits as a signed 64-bit value, which the managed
// method can take as a plain integer.
int64_t Node(const void* node) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(node)); }

// Exception type and message joined by a bar. The script hands a caught exception back as this
// text, so the comparison covers both parts.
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
    RegisterAnimationModuleBindings();
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "ModuleCalls");
    ASSERT_NE(klass, nullptr);
    MonoMethod* create = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "CreateClipPlayable", 3);
    ASSERT_NE(create, nullptr);
    // mono_runtime_invoke takes value arguments by address, hence the pointers to the lambda's own
    // copies of node and version; the third argument goes in as null. The exception slot must stay
    // null, because a refusal is expected in the returned string and not as an escaping exception.
    auto call = [&](int64_t node, uint32_t version) {
        void* arguments[] = {&node, &version, nullptr};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(create, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return test::ToStdString(reinterpret_cast<MonoString*>(text));
    };
    const std::string made = call(Node(m_Handle.node), m_Handle.version);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(made.rfind("True ", 0), 0u) << made;
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
    EXPECT_EQ(call(0, 0), kGraphNeverMade);
    // Still the one playable of the first call: the refused call added none to the live graph.
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
