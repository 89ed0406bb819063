// Network events reach every active game object, with no argument or with a 32-bit code, as
// components with a registered handler hear them.
#include "Runtime/LegacyNetworking/NetworkNotifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stand-ins for the network events: one without data, one with an integer code.
MessageId kTestConnectedMessage("OnTestConnected", kMessageForScripts);
MessageId kTestFailedMessage("OnTestFailed", kMessageForScripts, &pseudo_types::kInt, "TestConnectionError");

struct Heard
{
    std::string gameObject;
    std::string message;
    const TypeRecord* parameterType;
    intptr_t value;
};

std::vector<Heard>& HeardLog()
{
    static std::vector<Heard> log;
    return log;
}

// A component that writes every event it hears, and may act from inside the handler.
class ListeningComponent : public Component
{
public:
    explicit ListeningComponent(MemoryLabel label) : Component(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    std::function<void(ListeningComponent&)> onHeard;
};

void HandleEvent(Object* object, int messageIndex, const MessageData& data)
{
    ListeningComponent* listener = static_cast<ListeningComponent*>(object);
    const MessageId* message = GetMessageByIndex(messageIndex);
    HeardLog().push_back(
        {listener->GetGameObject().GetName(), message != nullptr ? message->messageName : "?", data.parameterType, data.value});
    if (listener->onHeard)
        listener->onHeard(*listener);
}

void InitializeListeningComponent()
{
    for (const MessageId* message : {&kTestConnectedMessage, &kTestFailedMessage})
        GetMessageHandlerTable().RegisterHandler(ListeningComponent::GetStaticTypeRecord(), *message, &HandleEvent, message->parameterType);
}

void RegisterListeningComponent()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&ListeningComponent::s_TypeRecord, &Component::s_TypeRecord, "ListeningComponent",
                                                    775331, &ProduceObjectOfClass<ListeningComponent>, sizeof(ListeningComponent), false);
    desc.initializeClass = &InitializeListeningComponent;
    GetTypeRegistry().RegisterType(desc);
}

test::TestClassRegistration s_ListeningComponentRegistration(&RegisterListeningComponent);

class NetworkNotificationsTest : public test::RecordingGameObjectTest
{
protected:
    void SetUp() override
    {
        RecordingGameObjectTest::SetUp();
        HeardLog().clear();
    }
    void TearDown() override
    {
        HeardLog().clear();
        RecordingGameObjectTest::TearDown();
    }

    // A game object with a listener; active ones are activated as loading leaves them.
    ListeningComponent* Listener(const char* name, bool active = true, GameObject* parent = nullptr)
    {
        GameObject* gameObject = m_Builder.MakeNode(name, parent, active);
        ListeningComponent* listener = test::ProduceForTest<ListeningComponent>();
        gameObject->AppendComponentPair(listener);
        if (active && (parent == nullptr || parent->IsActiveInHierarchy()))
            gameObject->Activate();
        return listener;
    }

    static ListeningComponent* ListenerOf(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Component* component = gameObject.GetComponentPtrAtIndex(i);
                component != nullptr && component->IsDerivedFrom(ListeningComponent::GetStaticTypeRecord()))
                return static_cast<ListeningComponent*>(component);
        return nullptr;
    }

    // The names of the game objects that heard the message, sorted (the order of the
    // object registry is not the creation order).
    static std::vector<std::string> HeardBy(const char* message)
    {
        std::vector<std::string> names;
        for (const Heard& heard : HeardLog())
            if (heard.message == message)
                names.push_back(heard.gameObject);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Two active game objects (one a child), an inactive one and an active child of it.
    void MakeScene()
    {
        ListeningComponent* root = Listener("root");
        Listener("child", true, &root->GetGameObject());
        ListeningComponent* off = Listener("off", false);
        Listener("under off", true, &off->GetGameObject());
    }
};

// Every code, the extremes and the negative time-out code included, arrives unchanged as an
// integer argument, once per active game object and never at inactive ones.
TEST_F(NetworkNotificationsTest, TheCodeReachesEveryActiveGameObjectAsAnInteger)
{
    MakeScene();
    const int32_t codes[] = {0, -5, 15, 73, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (int32_t code : codes)
    {
        SCOPED_TRACE(code);
        HeardLog().clear();
        test::LogCapture log;
        NotifyAllGameObjectsWithCode(kTestFailedMessage, code);
        EXPECT_EQ(HeardBy("OnTestFailed"), (std::vector<std::string>{"child", "root"}));
        ASSERT_EQ(HeardLog().size(), 2u) << "no other message is sent";
        for (const Heard& heard : HeardLog())
        {
            EXPECT_EQ(heard.parameterType, &pseudo_types::kInt);
            // A script reads the argument's low 32 bits.
            EXPECT_EQ(static_cast<int32_t>(heard.value), code);
        }
        EXPECT_TRUE(log.Records().empty());
    }
}

TEST_F(NetworkNotificationsTest, TheEventWithoutArgumentCarriesNoData)
{
    MakeScene();
    NotifyAllGameObjects(kTestConnectedMessage);
    EXPECT_EQ(HeardBy("OnTestConnected"), (std::vector<std::string>{"child", "root"}));
    ASSERT_EQ(HeardLog().size(), 2u);
    for (const Heard& heard : HeardLog())
    {
        EXPECT_EQ(heard.parameterType, nullptr);
        EXPECT_EQ(heard.value, 0);
    }
}

// The game objects are listed before the first hears the event: one made by a handler hears
// nothing, one destroyed by an earlier handler is skipped, and each of the rest hears it once.
TEST_F(NetworkNotificationsTest, GameObjectsMadeOrDestroyedByHandlersAreLeftOut)
{
    std::vector<ListeningComponent*> listeners = {Listener("steady a"), Listener("steady b")};
    std::vector<GameObject*> victims;
    for (const char* name : {"victim", "victim"})
    {
        victims.push_back(CreateGameObject(name, "ListeningComponent", static_cast<const char*>(nullptr)));
        ASSERT_NE(victims.back(), nullptr);
        listeners.push_back(ListenerOf(*victims.back()));
        ASSERT_NE(listeners.back(), nullptr);
    }
    const InstanceID victimIDs[] = {victims[0]->GetInstanceID(), victims[1]->GetInstanceID()};
    std::vector<GameObject*> made;
    const auto act = [&](ListeningComponent& self) {
        if (!made.empty())
            return;
        made.push_back(CreateGameObject("made by handler", "ListeningComponent", static_cast<const char*>(nullptr)));
        for (GameObject* victim : victims)
            if (victim != &self.GetGameObject())
                DestroyObjectImmediate(victim);
    };
    for (ListeningComponent* listener : listeners)
        listener->onHeard = act;

    NotifyAllGameObjectsWithCode(kTestFailedMessage, 23);
    ASSERT_EQ(made.size(), 1u);
    const std::vector<std::string> heard = HeardBy("OnTestFailed");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "steady a"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "steady b"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "made by handler"), 0);
    // Only a victim told first (which then destroyed the other) heard it.
    const long victimsHeard = std::count(heard.begin(), heard.end(), "victim");
    ASSERT_LE(victimsHeard, 1);
    if (victimsHeard == 1)
    {
        EXPECT_EQ(HeardLog().front().gameObject, "victim");
    }
    for (InstanceID victimID : victimIDs)
        if (Object* survivor = FindInInstanceIDMap(victimID, false))
            made.push_back(static_cast<GameObject*>(survivor));
    EXPECT_EQ(made.size(), 1u + static_cast<size_t>(victimsHeard)) << "the handler destroyed every other victim";
    for (GameObject* gameObject : made)
        DestroyObjectImmediate(gameObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
