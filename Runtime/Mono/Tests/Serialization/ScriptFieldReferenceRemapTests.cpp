// The reference remap of script fields: what the functor is shown, and what the fields hold
// afterwards with and without the results applied.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/RecordingRemap.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScriptInstance;

std::vector<InstanceID> Visited(const test::RecordingRemap& remap)
{
    std::vector<InstanceID> ids;
    for (const std::pair<InstanceID, TransferMetaFlags>& visit : remap.visits)
        ids.push_back(visit.first);
    return ids;
}

class ScriptFieldReferenceRemap : public testing::Test
{
protected:
    void SetUp() override
    {
        m_A = m_Objects.MakeGameObject(true);
        m_B = m_Objects.MakeGameObject(true);
    }

    MonoObject* Wrapper(GameObject* gameObject) { return GetOrCreateManagedObject(gameObject); }

    test::ScopedScriptingManager m_Manager;
    test::TestObjects m_Objects;
    GameObject* m_A = nullptr;
    GameObject* m_B = nullptr;
};

// The functor sees every reference, 0 included: a null field, a null class field's default
// instance (made even without the results applied); null arrays and lists show nothing.
TEST_F(ScriptFieldReferenceRemap, NullReferencesAreShownAsZero)
{
    ScriptInstance script("RemapFields");
    test::RecordingRemap remap;
    test::RemapScript(script.Get(), script.Class(), remap, false);
    EXPECT_EQ(Visited(remap), (std::vector<InstanceID>{0, 0}));
    EXPECT_EQ(script.Object("single"), nullptr);
    EXPECT_NE(script.Object("holder"), nullptr) << "the class holding a reference got its default instance";
    EXPECT_EQ(script.Object("array"), nullptr) << "not applied: the array field is left";
    EXPECT_EQ(script.Object("list"), nullptr);
}

// Without the results applied a field keeps the object it named whatever the functor answers;
// with them it names the answer. An array's elements are shown in order, a null one as 0, and
// rewritten in both cases; the array or list object reaches a null field only when applied.
TEST_F(ScriptFieldReferenceRemap, TheApplyFlagDecidesWhatFieldsName)
{
    ScriptInstance script("RemapFields");
    script.SetObject("single", Wrapper(m_A));
    MonoArray* array = NewManagedArray(GetClassOfManagedObject(Wrapper(m_A)), 8, 3);
    SetManagedArrayObjectElement(array, 0, Wrapper(m_A));
    SetManagedArrayObjectElement(array, 2, Wrapper(m_B));
    script.SetObject("array", reinterpret_cast<MonoObject*>(array));
    test::RecordingRemap remap;
    remap.mapping = {{m_A->GetInstanceID(), m_B->GetInstanceID()}};

    test::RemapScript(script.Get(), script.Class(), remap, false);
    EXPECT_EQ(Visited(remap), (std::vector<InstanceID>{m_A->GetInstanceID(), m_A->GetInstanceID(), 0, m_B->GetInstanceID(), 0}));
    EXPECT_EQ(script.Object("single"), Wrapper(m_A));
    EXPECT_EQ(ManagedArrayObjectElement(array, 0), Wrapper(m_A));
    EXPECT_EQ(script.Object("list"), nullptr);

    remap.visits.clear();
    test::RemapScript(script.Get(), script.Class(), remap, true);
    EXPECT_EQ(script.Object("single"), Wrapper(m_B));
    EXPECT_EQ(script.Object("array"), reinterpret_cast<MonoObject*>(array)) << "the same array, rewritten";
    EXPECT_EQ(ManagedArrayObjectElement(array, 0), Wrapper(m_B));
    EXPECT_EQ(ManagedArrayObjectElement(array, 1), nullptr);
    ASSERT_NE(script.Object("list"), nullptr) << "applied: a null list becomes an empty one";

    // An answer naming an object of another class leaves the field null.
    remap.mapping = {{m_B->GetInstanceID(), m_Objects.MakeComponent<Transform>(m_B)->GetInstanceID()}};
    test::RemapScript(script.Get(), script.Class(), remap, true);
    EXPECT_EQ(script.Object("single"), nullptr);
}

// A class of numbers and strings keeps only its callbacks in the remap's list: OnBeforeSerialize
// runs, OnAfterDeserialize only when the results are applied.
TEST_F(ScriptFieldReferenceRemap, CallbacksOfAClassWithoutReferences)
{
    EXPECT_EQ(test::DumpCommands(test::BuildCommands(test::SerializedClass("CallbackNumbers"), {kScriptTransferReferenceRemap, 1})),
              (std::vector<std::string>{"(before)", "(after)"}));
    ScriptInstance script("CallbackNumbers");
    test::CallSerializedForString("CallbackLog", "Take");
    test::RecordingRemap remap;
    test::RemapScript(script.Get(), script.Class(), remap, false);
    EXPECT_EQ(test::CallSerializedForString("CallbackLog", "Take"), "numbers before;");
    test::RemapScript(script.Get(), script.Class(), remap, true);
    EXPECT_EQ(test::CallSerializedForString("CallbackLog", "Take"), "numbers before;numbers after;");
    test::RemapScript(script.Get(), script.Class(), remap, true, kTransferOptionNoScriptCallbacks);
    EXPECT_EQ(test::CallSerializedForString("CallbackLog", "Take"), "numbers after;");
}

// A style's backgrounds, state by state, then its font; a null style field holds a new default
// style after any walk.
TEST_F(ScriptFieldReferenceRemap, StylesAreCopiedRemappedAndAssignedBack)
{
    test::ScopedTestGUIModule gui;
    ScriptInstance script("RemapFields");
    test::RecordingRemap remap;
    test::RemapScript(script.Get(), script.Class(), remap, false);
    MonoObject* style = script.Object("style");
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(EngineBackedValueOf<GUIStyle>(style)->m_Name.c_str(), "");

    GUIStyle& native = *EngineBackedValueOf<GUIStyle>(style);
    native.m_Name = "kept";
    native.m_States[2].m_Background = m_A->GetInstanceID();
    native.m_Font = m_B->GetInstanceID();
    remap.visits.clear();
    remap.mapping = {{m_A->GetInstanceID(), m_B->GetInstanceID()}, {m_B->GetInstanceID(), 0}};
    test::RemapScript(script.Get(), script.Class(), remap, false);
    const std::vector<InstanceID> visited = Visited(remap);
    ASSERT_EQ(visited.size(), 2u + 8u + 1u) << "single, holder's target, eight backgrounds, the font";
    EXPECT_EQ(visited[2 + 2], m_A->GetInstanceID());
    EXPECT_EQ(visited[2 + 8], m_B->GetInstanceID());
    EXPECT_EQ(EngineBackedValueOf<GUIStyle>(script.Object("style"))->m_States[2].m_Background, m_A->GetInstanceID());

    test::RemapScript(script.Get(), script.Class(), remap, true);
    EXPECT_EQ(script.Object("style"), style) << "the managed style is kept";
    const GUIStyle& remapped = *EngineBackedValueOf<GUIStyle>(style);
    EXPECT_EQ(remapped.m_States[2].m_Background, m_B->GetInstanceID());
    EXPECT_EQ(remapped.m_Font, 0);
    EXPECT_STREQ(remapped.m_Name.c_str(), "kept");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
