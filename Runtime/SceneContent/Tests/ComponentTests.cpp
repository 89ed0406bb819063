/*
 * Exercises a component both on its own and attached to a game object: its name, its enabled
 * state, reading the owner reference from bytes, and the repair of a one-sided link. A detached
 * component answers for itself, while an attached one passes name queries and renames on to its
 * game object. Game objects come from the shared builder and bare components from ProduceForTest;
 * a component that is not appended to a game object is deleted by the test that made it.
 */
#include "Runtime/SceneContent/GameObjects/Component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::EventLog;
using test::RecordingComponent;

class ComponentTest : public test::RecordingGameObjectTest
{
};

TEST_F(ComponentTest, DetachedComponentAnswersItsClassNameAndIgnoresRenames)
{
    Component* component = test::ProduceForTest<Component>();
    EXPECT_STREQ(component->GetName(), "Component");
    EXPECT_STREQ(Component::GetStaticTypeRecord()->classNamespace, "Morix");
    // With no game object there is nowhere to keep a name, so the call has no effect and the class
    // name remains the answer.
    component->SetName("ignored");
    EXPECT_STREQ(component->GetName(), "Component");
    // Sending from a detached component does nothing.
    component->SendMessage(test::kRecordedTestMessage, MessageData{});

    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    gameObject->AppendComponentPair(component);
    EXPECT_STREQ(component->GetName(), "owner");
    // The name belongs to the game object, so renaming through the component renames its owner.
    component->SetName("renamed");
    EXPECT_STREQ(gameObject->GetName(), "renamed");
}

TEST_F(ComponentTest, SetEnabledOnAComponentWithoutEnabledStateWarns)
{
    test::ExpectedLogRecords expected(
        {"Component of class 'Component' does not support SetEnabled calls. Do not call SetEnabled on this class."});
    Component* component = test::ProduceForTest<Component>();
    EXPECT_FALSE(component->HasEnabledState());
    // A component without an enabled state counts as enabled, and SetEnabled(false) below only
    // warns and leaves that answer as it is.
    EXPECT_TRUE(component->GetEnabled());
    test::LogCapture log;
    component->SetEnabled(false);
    EXPECT_TRUE(component->GetEnabled());
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message,
              "Component of class 'Component' does not support SetEnabled calls. Do not call SetEnabled on this class.");
    EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    EXPECT_EQ(log.Records()[0].instanceID, 0);
    Object::Delete(component);
}

TEST_F(ComponentTest, ReferenceToAnotherClassIsReadAsNull)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    Component* notAGameObject = test::ProduceForTest<Component>();
    struct Case
    {
        InstanceID stored;
        GameObject* expected;
    };
    const Case cases[] = {{gameObject->GetInstanceID(), gameObject}, {notAGameObject->GetInstanceID(), nullptr}, {0, nullptr}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.stored);
        dynamic_array<uint8_t> bytes;
        // The stored ID fills the first 4 of the 12 bytes and the rest stay zero. A rejected
        // reference still consumes all 12, so it reads as null without ending the read early.
        bytes.resize_initialized(12, 0);
        std::memcpy(bytes.data(), &entry.stored, 4);
        Component* component = test::ProduceForTest<Component>();
        EXPECT_EQ(test::ReadObjectBytes(bytes, *component), 12u);
        EXPECT_EQ(component->GetGameObjectPtr(), entry.expected);
        Object::Delete(component);
    }
    Object::Delete(notAGameObject);
}

TEST_F(ComponentTest, CheckConsistencyAppendsAComponentItsGameObjectDoesNotList)
{
    test::ExpectedLogRecords expected({"CheckConsistency: GameObject does not reference component RecordingComponent. Fixing."});
    GameObject* gameObject = m_Builder.MakeGameObject("owner", true);
    m_Builder.Append<RecordingComponent>(*gameObject, "listed");
    RecordingComponent* stray = test::ProduceForTest<RecordingComponent>();
    stray->label = "stray";
    // Sets only the component's side of the link; the game object's list lacks stray until
    // CheckConsistency appends it.
    stray->SetGameObjectInternal(gameObject);
    test::LogCapture log;
    stray->CheckConsistency();
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "CheckConsistency: GameObject does not reference component RecordingComponent. Fixing.");
    EXPECT_EQ(log.Records()[0].instanceID, gameObject->GetInstanceID());
    // Index 0 is taken by the component labelled "listed".
    EXPECT_EQ(gameObject->GetComponentIndex(stray), 1);
    EXPECT_EQ(EventLog(), std::vector<std::string>{"stray Awake 8"});
    // A listed component is left alone.
    log.Clear();
    stray->CheckConsistency();
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
