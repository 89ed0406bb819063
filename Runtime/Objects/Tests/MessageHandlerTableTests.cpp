/*
 * Tests how messages get their indices and how a table indexed by class and message finds the
 * handler to call. The fixture builds a private class tree, message list and table, in which
 * handlers pass down from base to derived classes and a fallback serves script components.
 * Building the mask turns the registrations into one bit per class and message, which the lookups
 * then read. Handlers append text to shared vectors, and the tests compare these to see which
 * function ran and with what data. The last test goes through the process's own registries
 * instead, with a message and a class registered at start-up.
 */
#include "Runtime/Objects/Messages/MessageHandlerTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keeps just the name and options of a list entry; the macro expansion below drops the parameter,
// script type and owner.
struct DeclaredMessage
{
    const char* name;
    uint32_t options;
};

// The messages the player declares, with their options.
constexpr DeclaredMessage kDeclaredMessages[] = {
#define MORIX_BUILTIN_MESSAGE(name, options, parameter, scriptType, owner) {name, options},
#include "Runtime/Objects/Messages/BuiltinMessages.inc"
#undef MORIX_BUILTIN_MESSAGE
};

// Descriptors of a private list; owned here so the process's list is untouched.
class PrivateMessages
{
public:
    // The returned reference stays valid while more messages are added, because each descriptor
    // has its own heap allocation and growing the vector moves only the pointers.
    MessageId& Add(const char* name, uint32_t options, const TypeRecord* parameterType = nullptr, const char* scriptType = nullptr)
    {
        m_Owned.push_back(
            std::make_unique<MessageId>(MessageId::UnlistedTag{}, name, static_cast<MessageOptions>(options), parameterType, scriptType));
        m_List.push_back(m_Owned.back().get());
        return *m_Owned.back();
    }
    dynamic_array<MessageId*>& List() { return m_List; }

private:
    std::vector<std::unique_ptr<MessageId>> m_Owned;
    // Raw pointers into m_Owned. Index assignment sorts this list, so after it the order no longer
    // matches that of m_Owned.
    dynamic_array<MessageId*> m_List{kMemDynamicArray};
};

TEST(MessageIndices, DeclaredMessagesPutTrackedOnesFirstThenSortByName)
{
    PrivateMessages messages;
    for (const DeclaredMessage& declared : kDeclaredMessages)
        messages.Add(declared.name, declared.options);
    // Both numbers follow from the entries of BuiltinMessages.inc. Adding or removing a message
    // there changes them, and can shift the indices expected below.
    ASSERT_EQ(messages.List().size(), 71u);
    EXPECT_EQ(AssignMessageIndices(messages.List()), 11);

    // The 11 tracked messages take indices 0 to 10, sorted by name among themselves. A name that
    // is a prefix of another comes first, as with OnCollisionEnter and OnCollisionEnter2D.
    const std::vector<std::string> tracked = {"OnAnimatorIK",        "OnAnimatorMove",    "OnCollisionEnter",  "OnCollisionEnter2D",
                                              "OnCollisionExit",     "OnCollisionExit2D", "OnCollisionStay",   "OnCollisionStay2D",
                                              "OnDidVelocityChange", "OnTriggerStay",     "OnWillRenderObject"};
    for (size_t i = 0; i < tracked.size(); ++i)
    {
        EXPECT_EQ(messages.List()[i]->messageName, tracked[i]);
        EXPECT_EQ(messages.List()[i]->messageIndex, static_cast<int32_t>(i));
    }
    struct Case
    {
        const char* name;
        int32_t index;
    };
    // The untracked messages start again from the beginning of the alphabet at 11 and end at 70.
    // Comparison is by character code, so names with a lower-case k come after those starting with
    // O; ignoring case would put them before.
    for (const Case& c : {Case{"ForceRecreateCollider", 11}, Case{"OnAnimatorMoveBuiltin", 12}, Case{"OnPostRender", 52},
                          Case{"OnTriggerStay2D", 68}, Case{"kOnTilemapTileChanged", 69}, Case{"kOnTilemapTilePreChange", 70}})
    {
        EXPECT_STREQ(messages.List()[c.index]->messageName, c.name);
        EXPECT_EQ(messages.List()[c.index]->messageIndex, c.index);
    }
}

TEST(MessageIndices, ConflictingDefinitionsAreLoggedAndBothKeepTheirOwnIndex)
{
    // The first text is only the start of the logged message, which is spelled out in full below.
    test::ExpectedLogRecords expected(
        {"There are conflicting definitions of the message: OnPing.", "There are conflicting options of the message: OnPing"});
    struct Case
    {
        const char* what;
        const TypeRecord* secondParameter;
        uint32_t secondOptions;
        std::vector<std::string> logged;
    };
    const std::string definitions = "There are conflicting definitions of the message: OnPing. The parameter of one message has to be the "
                                    "same across all definitions of that message.";
    const std::string options = "There are conflicting options of the message: OnPing";
    // The second definition is compared with a first one of type int and options 1. Parameter type
    // and options are checked separately, so one pair can log two records, the parameter conflict
    // first.
    const Case cases[] = {
        {"same definition twice", &pseudo_types::kInt, 1, {}},
        {"parameter types differ", &pseudo_types::kFloat, 1, {definitions}},
        {"parameter types and options differ", &pseudo_types::kFloat, 0, {definitions, options}},
        {"only options differ", &pseudo_types::kInt, 9, {options}},
    };
    for (const Case& c : cases)
    {
        PrivateMessages messages;
        MessageId& first = messages.Add("OnPing", 1, &pseudo_types::kInt);
        // Keeps the two OnPing definitions from being neighbours in the order added, so a conflict
        // is found only if equal names are brought together.
        messages.Add("OnOther", 0);
        MessageId& second = messages.Add("OnPing", c.secondOptions, c.secondParameter);
        // Starts after the messages are added and is compared as a whole list, so the first case
        // also proves that a matching duplicate logs nothing.
        test::LogCapture capture;
        AssignMessageIndices(messages.List());
        EXPECT_EQ(capture.Messages(), c.logged) << c.what;
        // Duplicates are not merged: even two identical definitions end up with separate indices.
        EXPECT_NE(first.messageIndex, second.messageIndex) << c.what;
        EXPECT_GE(first.messageIndex, 0);
        EXPECT_GE(second.messageIndex, 0);
    }
}

// Handlers are plain functions without a user pointer, so they report through this shared list.
// The fixture clears it before each test.
std::vector<std::string> s_Calls;
// The one message index that the acceptor says yes to. -1 matches no assigned index until SetUp
// stores the trigger's.
int s_AcceptedIndex = -1;

void ComponentParentChanged(Object*, int, const MessageData&) { s_Calls.push_back("component parent"); }
void RectParentChanged(Object*, int, const MessageData&) { s_Calls.push_back("rect parent"); }
void TransformLayers(Object*, int, const MessageData&) { s_Calls.push_back("transform layers"); }
void ColliderJointBreak(Object*, int, const MessageData&) { s_Calls.push_back("collider joint"); }
// Appends the value so that a test can see the caller's data arrive unchanged.
void ColliderTrigger(Object*, int, const MessageData& data) { s_Calls.push_back("collider trigger " + std::to_string(data.value)); }
void ScriptFallback(Object*, int messageIndex, const MessageData&) { s_Calls.push_back("script " + std::to_string(messageIndex)); }
// Records its question before answering, so a test can check which messages were put to it and
// which were settled without it.
bool ScriptAcceptsTriggers(Object*, int messageIndex, const MessageData& data)
{
    s_Calls.push_back("accept " + std::to_string(messageIndex) + " " + std::to_string(data.value));
    return messageIndex == s_AcceptedIndex;
}

// Indexes both m_Records and the shapes table in SetUp. These are not type indices: those are
// assigned by the registry and read through Index().
enum ClassNode
{
    kObject,
    kComponent,
    kTransform,
    kRectTransform,
    kCollider,
    kBoxCollider,
    kBehaviour,
    kMonoBehaviour,
    kClassCount
};

// A private class tree and message list with handlers registered as classes would.
class MessageTableFixture : public testing::Test
{
protected:
    // The order matters: classes are registered before type indices are assigned, the table is
    // initialized once types and messages are complete, and handlers come last because they need a
    // message index. The mask is left unbuilt, so each test calls BuildMessageMask itself and can
    // watch what it logs.
    void SetUp() override
    {
        struct Shape
        {
            const char* name;
            int32_t classID;
            int parent;
        };
        // Rows must follow the order of ClassNode, since row i describes m_Records[i] and parent
        // is an index into the same array. -1 means no base class.
        const Shape shapes[kClassCount] = {
            // clang-format off
            {"Object", 0, -1},        {"Component", 2, kObject},  {"Transform", 4, kComponent},  {"RectTransform", 224, kTransform},
            {"Collider", 56, kComponent}, {"BoxCollider", 65, kCollider}, {"Behaviour", 8, kComponent}, {"MonoBehaviour", 114, kBehaviour},
            // clang-format on
        };
        for (int i = 0; i < kClassCount; ++i)
        {
            TypeRegistrationDesc desc;
            desc.type = &m_Records[i];
            desc.init.base = shapes[i].parent >= 0 ? &m_Records[shapes[i].parent] : nullptr;
            desc.init.className = shapes[i].name;
            desc.init.classID = shapes[i].classID;
            m_Registry.RegisterType(desc);
        }
        m_Registry.RegisterPseudoTypes();
        m_Registry.AssignTypeIndices();

        // With tracked messages first and the rest by name, the indices become OnCollisionEnter 0,
        // OnJointBreak 1, OnLayersChanged 2, OnTransformParentChanged 3 and OnTriggerEnter 4,
        // whatever the order of these calls.
        m_ParentChanged = &m_Messages.Add("OnTransformParentChanged", 1);
        m_Trigger = &m_Messages.Add("OnTriggerEnter", 1, &m_Records[kCollider]);
        m_Layers = &m_Messages.Add("OnLayersChanged", 0);
        m_JointBreak = &m_Messages.Add("OnJointBreak", 1, &pseudo_types::kFloat);
        // The only one of the five that counts as tracked, which puts it at index 0.
        m_Collision = &m_Messages.Add("OnCollisionEnter", 9, &pseudo_types::kCollision);
        // Gives the messages their indices, so a message added to the list after this call would
        // have none.
        m_Table.Initialize(&m_Records[kObject], m_Messages.List(), m_Registry);

        m_Table.RegisterHandler(&m_Records[kComponent], *m_ParentChanged, &ComponentParentChanged, nullptr);
        // RectTransform also inherits Component's handler for this message, so this registration
        // tests that the nearer one wins.
        m_Table.RegisterHandler(&m_Records[kRectTransform], *m_ParentChanged, &RectParentChanged, nullptr);
        m_Table.RegisterHandler(&m_Records[kTransform], *m_Layers, &TransformLayers, nullptr);
        // The handler takes int while the message declares float. Registration accepts this
        // silently; the mismatch is logged when the mask is built.
        m_Table.RegisterHandler(&m_Records[kCollider], *m_JointBreak, &ColliderJointBreak, &pseudo_types::kInt);
        m_Table.RegisterHandler(&m_Records[kCollider], *m_Trigger, &ColliderTrigger, &m_Records[kCollider]);
        // Serves script messages for which MonoBehaviour neither has nor inherits a handler of its
        // own.
        m_Table.RegisterFallbackHandler(&m_Records[kMonoBehaviour], &ScriptFallback, &ScriptAcceptsTriggers);
        s_Calls.clear();
        // Can be set only now, because the index does not exist before Initialize.
        s_AcceptedIndex = m_Trigger->messageIndex;
    }

    uint32_t Index(ClassNode node) const { return m_Records[node].typeIndex; }

    // Declared first and so destroyed last: the registry and the table refer to these records by
    // address.
    TypeRecord m_Records[kClassCount];
    TypeRegistry m_Registry;
    PrivateMessages m_Messages;
    MessageHandlerTable m_Table;
    MessageId* m_ParentChanged = nullptr;
    MessageId* m_Trigger = nullptr;
    MessageId* m_Layers = nullptr;
    MessageId* m_JointBreak = nullptr;
    MessageId* m_Collision = nullptr;
};

TEST_F(MessageTableFixture, HandlersAreInheritedAndTheNearestDefinitionWins)
{
    // Building the mask logs the OnJointBreak mismatch for Collider and again for BoxCollider,
    // which inherits the handler. Each fixture test that builds the mask has to expect both
    // records.
    test::ExpectedLogRecords expected({"The message: OnJointBreak in the class with type index: 4 uses a parameter type that is different "
                                       "from the message's parameter type: int != float.",
                                       "The message: OnJointBreak in the class with type index: 5 uses a parameter type that is different "
                                       "from the message's parameter type: int != float."});
    m_Table.BuildMessageMask();
    EXPECT_EQ(m_Table.GetTrackedMessageCount(), 1);
    EXPECT_EQ(m_Collision->messageIndex, 0);

    struct Case
    {
        ClassNode node;
        const char* expectedCall;
    };
    // Transform and BoxCollider take the handler from Component, and RectTransform uses its own.
    // MonoBehaviour gets Component's through Behaviour, which shows that an inherited handler goes
    // before the fallback.
    for (const Case& c : {Case{kComponent, "component parent"}, Case{kTransform, "component parent"}, Case{kRectTransform, "rect parent"},
                          Case{kBoxCollider, "component parent"}, Case{kMonoBehaviour, "component parent"}})
    {
        ASSERT_TRUE(m_Table.HasHandler(Index(c.node), m_ParentChanged->messageIndex)) << c.node;
        s_Calls.clear();
        m_Table.InvokeHandler(Index(c.node), nullptr, m_ParentChanged->messageIndex, MessageData{});
        EXPECT_EQ(s_Calls, (std::vector<std::string>{c.expectedCall})) << c.node;
    }
    // Handlers pass down the tree only. Object, above Component, gets nothing, and a handler on
    // Transform reaches RectTransform but not the sibling Collider.
    EXPECT_FALSE(m_Table.HasHandler(Index(kObject), m_ParentChanged->messageIndex));
    EXPECT_TRUE(m_Table.HasHandler(Index(kRectTransform), m_Layers->messageIndex));
    EXPECT_FALSE(m_Table.HasHandler(Index(kCollider), m_Layers->messageIndex));

    // The bit of (t, m) is bit t + m x type count, message-major.
    const uint32_t bit = Index(kRectTransform) + uint32_t(m_Layers->messageIndex) * m_Table.GetTypeCount();
    // For example, Collider has type index 4 and OnTriggerEnter message index 4, so with 8 types
    // their bit is 4 + 4 x 8 = 36, which is bit 4 of word 1.
    EXPECT_TRUE((m_Table.GetMaskWords()[bit / 32] >> (bit % 32)) & 1u);
    // The pseudo types are in the registry as well, but they lie outside the range below Object
    // and take no room in the mask.
    EXPECT_EQ(m_Table.GetTypeCount(), 8u) << "the entries cover Object's range";
    EXPECT_EQ(m_Table.GetMessageCount(), 5u);
}

TEST_F(MessageTableFixture, ScriptComponentsHandleEveryScriptMessageThroughTheFallback)
{
    test::ExpectedLogRecords expected({"The message: OnJointBreak in the class with type index: 4 uses a parameter type that is different "
                                       "from the message's parameter type: int != float.",
                                       "The message: OnJointBreak in the class with type index: 5 uses a parameter type that is different "
                                       "from the message's parameter type: int != float."});
    m_Table.BuildMessageMask();
    const uint32_t mono = Index(kMonoBehaviour);
    EXPECT_TRUE(m_Table.HasHandler(mono, m_Trigger->messageIndex));
    // The mismatched handler belongs to Collider, on another branch, so it does not stand in the
    // way of the fallback here.
    EXPECT_TRUE(m_Table.HasHandler(mono, m_JointBreak->messageIndex));
    EXPECT_TRUE(m_Table.HasHandler(mono, m_Collision->messageIndex));
    EXPECT_FALSE(m_Table.HasHandler(mono, m_Layers->messageIndex)) << "option 0 never reaches the fallback";
    EXPECT_FALSE(m_Table.HasHandler(Index(kBehaviour), m_Trigger->messageIndex)) << "the fallback is not passed up";

    MessageData data;
    data.value = 7;
    // No class above MonoBehaviour handles OnTriggerEnter, so the call ends in the fallback, which
    // is told the message index because it serves several messages.
    m_Table.InvokeHandler(mono, nullptr, m_Trigger->messageIndex, data);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"script " + std::to_string(m_Trigger->messageIndex)}));

    s_Calls.clear();
    // A set bit means only that the class can take the message; WillHandle also asks the acceptor
    // when the fallback would serve it. OnJointBreak has its bit set but is turned down, since its
    // index is not s_AcceptedIndex.
    EXPECT_TRUE(m_Table.WillHandle(nullptr, mono, *m_Trigger));
    EXPECT_FALSE(m_Table.WillHandle(nullptr, mono, *m_JointBreak));
    EXPECT_FALSE(m_Table.WillHandle(nullptr, mono, *m_Layers));
    EXPECT_TRUE(m_Table.WillHandle(nullptr, mono, *m_ParentChanged)) << "a specific handler answers without the acceptor";
    // Two entries for four questions: OnLayersChanged is refused and OnTransformParentChanged
    // accepted without the acceptor being called.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"accept " + std::to_string(m_Trigger->messageIndex) + " 0",
                                                 "accept " + std::to_string(m_JointBreak->messageIndex) + " 0"}))
        << "the acceptor sees empty message data";
}

TEST_F(MessageTableFixture, MismatchedParameterTypeIsLoggedPerClassAndLeavesTheBitClear)
{
    test::ExpectedLogRecords expected({"The message: OnJointBreak in the class with type index: 4 uses a parameter type that is different "
                                       "from the message's parameter type: int != float.",
                                       "The message: OnJointBreak in the class with type index: 5 uses a parameter type that is different "
                                       "from the message's parameter type: int != float."});
    // Opened before the mask is built, because that is when the mismatch is logged. The comparison
    // also fixes the order, the lower type index first.
    test::LogCapture capture;
    m_Table.BuildMessageMask();
    const std::string prefix = "The message: OnJointBreak in the class with type index: ";
    const std::string suffix = " uses a parameter type that is different from the message's parameter type: int != float.";
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{prefix + std::to_string(Index(kCollider)) + suffix,
                                                            prefix + std::to_string(Index(kBoxCollider)) + suffix}));
    EXPECT_FALSE(m_Table.HasHandler(Index(kCollider), m_JointBreak->messageIndex));
    EXPECT_FALSE(m_Table.HasHandler(Index(kBoxCollider), m_JointBreak->messageIndex));
    // WillHandle goes by the registered handler and not by the mask bit, so for a mismatched
    // parameter type it says yes where HasHandler says no.
    EXPECT_TRUE(m_Table.WillHandle(nullptr, Index(kCollider), *m_JointBreak));

    EXPECT_TRUE(m_Table.HasHandler(Index(kBoxCollider), m_Trigger->messageIndex)) << "a matching parameter type is accepted";
    MessageData data;
    // The data names the same parameter type that the message and its handler were registered
    // with. BoxCollider inherits the handler, so the call arrives there with the value 99.
    data.parameterType = &m_Records[kCollider];
    data.value = 99;
    m_Table.InvokeHandler(Index(kBoxCollider), nullptr, m_Trigger->messageIndex, data);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"collider trigger 99"}));
}

TEST_F(MessageTableFixture, LookupsOutsideTheTableAnswerNo)
{
    test::ExpectedLogRecords expected({"The message: OnJointBreak in the class with type index: 4 uses a parameter type that is different "
                                       "from the message's parameter type: int != float.",
                                       "The message: OnJointBreak in the class with type index: 5 uses a parameter type that is different "
                                       "from the message's parameter type: int != float.",
                                       "RegisterHandler: the message OnNothing has no index yet"});
    m_Table.BuildMessageMask();
    // Type and message index are checked separately, as the combined bit number alone would not
    // do. With 8 types, type 9 of message 0 would land on bit 9, which belongs to type 1 of
    // message 1.
    EXPECT_FALSE(m_Table.HasHandler(5000, 0));
    EXPECT_FALSE(m_Table.HasHandler(Index(kComponent), 5000));
    EXPECT_FALSE(m_Table.HasHandler(Index(kComponent), -1));
    // Out of range, the call returns without running any handler, which the empty s_Calls
    // confirms.
    m_Table.InvokeHandler(5000, nullptr, 0, MessageData{});
    m_Table.InvokeHandler(Index(kComponent), nullptr, 4000, MessageData{});
    EXPECT_TRUE(s_Calls.empty());

    test::LogCapture capture;
    // Never part of a list that was given indices, so RegisterHandler has no place in the table
    // for it and logs one record instead.
    MessageId unindexed(MessageId::UnlistedTag{}, "OnNothing", kMessageForScripts);
    m_Table.RegisterHandler(&m_Records[kComponent], unindexed, &ComponentParentChanged, nullptr);
    EXPECT_EQ(capture.Records().size(), 1u);

    // Clearing brings the type count to zero, so a lookup that succeeded before is now out of
    // range and answers no.
    m_Table.Clear();
    EXPECT_EQ(m_Table.GetTypeCount(), 0u);
    EXPECT_FALSE(m_Table.HasHandler(Index(kComponent), m_ParentChanged->messageIndex));
}

// A message and a class of the process's own start-up.
MessageId s_GlobalPing("OnObjectsTestPing", kMessageForScripts);
TypeRecord s_ListenerRecord;
std::vector<std::string> s_GlobalCalls;

class TestListener : public Object
{
public:
    explicit TestListener(MemoryLabel label) : Object(label) {}
    const TypeRecord* GetTypeRecord() const override { return &s_ListenerRecord; }
};

// Unlike the fixture's handlers, this one uses the component, so it must be invoked with a real
// object. It reports 1 for a negative instance ID and 0 otherwise.
void ListenerPing(Object* component, int, const MessageData&)
{
    s_GlobalCalls.push_back("ping " + std::to_string(component->GetInstanceID() < 0 ? 1 : 0));
}

// Called back during class initialization. The message must have its index by then, or
// RegisterHandler would log the message and register nothing.
void InitializeListenerClass() { GetMessageHandlerTable().RegisterHandler(&s_ListenerRecord, s_GlobalPing, &ListenerPing, nullptr); }

void RegisterListener()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&s_ListenerRecord, &Object::s_TypeRecord, "TestListener", 900010,
                                                    &ProduceObjectOfClass<TestListener>, sizeof(TestListener), false);
    // Has to be set before RegisterType receives the descriptor, since this callback is what adds
    // the handler to the process's table.
    desc.initializeClass = &InitializeListenerClass;
    GetTypeRegistry().RegisterType(desc);
}
test::TestClassRegistration s_ListenerRegistration(&RegisterListener);

TEST(MessageHandlerTable, StartUpIndexesDescriptorsAndClassesRegisterHandlersFromTheirCallbacks)
{
    // The count in the text shows that s_GlobalPing is the one message in the process's list.
    // Declaring another in this test program changes the text.
    test::ExpectedLogRecords expected({"Message index 100000 is out of range (1 messages)"});
    ASSERT_GE(s_GlobalPing.messageIndex, 0);
    EXPECT_EQ(GetMessageByIndex(s_GlobalPing.messageIndex), &s_GlobalPing);
    EXPECT_EQ(GetTrackedMessageCount(), GetMessageHandlerTable().GetTrackedMessageCount());

    s_GlobalCalls.clear();
    Object* listener = ProduceObject(&s_ListenerRecord, &s_ListenerRecord, 0, kMemBaseObject, CreationMode::kRegister);
    const uint32_t typeIndex = listener->GetCachedTypeIndex();
    ASSERT_TRUE(GetMessageHandlerTable().HasHandler(typeIndex, s_GlobalPing.messageIndex));
    // The handler sits on the derived class, so the base class Object must not report it.
    EXPECT_FALSE(GetMessageHandlerTable().HasHandler(Object::s_TypeRecord.typeIndex, s_GlobalPing.messageIndex));
    GetMessageHandlerTable().InvokeHandler(typeIndex, listener, s_GlobalPing.messageIndex, MessageData{});
    // "ping 1" shows that the listener itself reached the handler and that an object produced with
    // ID argument 0 was given a negative instance ID.
    EXPECT_EQ(s_GlobalCalls, (std::vector<std::string>{"ping 1"}));
    Object::Delete(listener);

    // Opened only now, so the single record counted below comes from the lookup of index 100000,
    // which also returns null.
    test::LogCapture capture;
    EXPECT_EQ(GetMessageByIndex(100000), nullptr);
    EXPECT_EQ(capture.Records().size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
