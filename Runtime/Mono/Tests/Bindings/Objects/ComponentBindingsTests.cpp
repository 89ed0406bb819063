// MorixEngine.Component from C# scripts (ObjectModelScripts.cs): a component's game object and
// transform, its lookups by name and into a list on its own game object, and a component
// without a game object: no game object, the engine's exception for its transform, and the
// exception without a message from every call that works through the game object.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const char kNullReference[] = "System.NullReferenceException|";

class ComponentBindingsTest : public test::ObjectModelBindingTest
{
};

TEST_F(ComponentBindingsTest, AComponentReachesItsGameObjectAndTransform)
{
    GameObject* gameObject = Make("Owner");
    MonoBehaviour* script = AddScript(gameObject, "QueryScript");
    MonoObject* component = script->GetInstance();
    EXPECT_EQ(Script("GameObjectOf", component), "Owner (MorixEngine.GameObject)");
    EXPECT_EQ(Script("TransformOfComponent", component), "Owner (MorixEngine.Transform)");
    EXPECT_EQ(Script("TransformOfComponent", M(gameObject->QueryTransform())), "Owner (MorixEngine.Transform)");
    EXPECT_EQ(Script("TransformThroughComponent", component), "Owner (MorixEngine.Transform)");

    // By engine class name, else by script class name; the own game object only.
    GameObject* child = Make("Child", gameObject);
    AddScript(child, "OtherQueryScript");
    EXPECT_EQ(Script("ComponentByName", component, S("Transform")), "Owner (MorixEngine.Transform)");
    EXPECT_EQ(Script("ComponentByName", component, S("QueryScript")), "Owner (QueryScript)");
    EXPECT_EQ(Script("ComponentByName", component, S("OtherQueryScript")), "null");
    EXPECT_EQ(Script("ComponentByName", component, S(nullptr)), "null");

    // All of them, the game object's inactive state notwithstanding, its children left out.
    AddScript(gameObject, "DerivedQueryScript");
    gameObject->SetActive(false);
    EXPECT_EQ(Script("ComponentsIntoList", component, ScriptType("QueryScript")), "List[Owner:QueryScript,Owner:DerivedQueryScript]");
    EXPECT_EQ(Script("ComponentsIntoList", component, ScriptType("OtherQueryScript")), "List[]");
}

// Transform is the engine's exception; the calls through the game object throw the exception
// without a message; the game object itself is null.
TEST_F(ComponentBindingsTest, AComponentWithoutAGameObject)
{
    test::TestObjects objects;
    MonoObject* detached = M(objects.Make<Transform>());
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(Script("GameObjectOf", detached), "null");
    EXPECT_EQ(Script("TransformOfComponent", detached), "MorixEngine.MorixException|The component is not attached to any game object!");
    EXPECT_EQ(Script("TransformThroughComponent", detached), kNullReference);
    EXPECT_EQ(Script("ComponentByName", detached, S("Transform")), kNullReference);
    EXPECT_EQ(Script("ComponentsIntoList", detached, EngineType("Transform")), kNullReference);
    test::LogCapture log;
    for (int32_t kind = 0; kind < 3; ++kind)
        EXPECT_EQ(Script("Send", detached, &kind, S("Ping"), static_cast<MonoObject*>(nullptr)), kNullReference) << kind;
    EXPECT_TRUE(log.Records().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
