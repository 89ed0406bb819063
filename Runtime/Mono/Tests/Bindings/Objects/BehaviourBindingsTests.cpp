// MorixEngine.Behaviour from C# scripts (ObjectModelScripts.cs): enabling and disabling a
// behaviour runs its callbacks, and isActiveAndEnabled is whether it is in the update lists:
// enabled on a game object active in its hierarchy.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class BehaviourBindingsTest : public test::ObjectModelBindingTest
{
};

TEST_F(BehaviourBindingsTest, EnabledAndActiveAndEnabled)
{
    GameObject* parent = Make("Parent");
    GameObject* gameObject = Make("Recorded", parent);
    MonoBehaviour* behaviour = AddScript(gameObject, "LifeCycleRecorder");
    MonoObject* managed = behaviour->GetInstance();
    test::TakeScriptLog();
    EXPECT_EQ(Script("BehaviourState", managed), "True True");

    bool enabled = false;
    ScriptObject("Enable", managed, &enabled);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(test::TakeScriptLog(), "OnDisable");
    EXPECT_EQ(Script("BehaviourState", managed), "False False");

    enabled = true;
    ScriptObject("Enable", managed, &enabled);
    EXPECT_EQ(test::TakeScriptLog(), "OnEnable");
    EXPECT_EQ(Script("BehaviourState", managed), "True True");

    // Enabled, but its game object is not active in the hierarchy.
    parent->SetActive(false);
    EXPECT_EQ(Script("BehaviourState", managed), "True False");
    parent->SetActive(true);
    EXPECT_EQ(Script("BehaviourState", managed), "True True");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
