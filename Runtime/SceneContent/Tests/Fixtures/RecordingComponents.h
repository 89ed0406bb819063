/*
 * Turns the calls a component receives into lines of text that a test can compare in order.
 * Virtual hooks on the component and behaviour classes write through RecordEvent, and most then
 * run a callback if the test set one. Messages take another path: class initialisation puts
 * HandleMessage into the message table, and it works out the receiver's label from its type
 * record. The log is shared by the whole process and nothing here empties it, so fixtures must
 * clear it between tests.
 */
#pragma once
// Components that write what happens to them into one shared event log: awakes with their
// mode, deactivations with their reason, update-list entries and exits, received messages and
// supported-message notifications. Each instance carries a label that prefixes its entries,
// and optional callbacks that let a test re-enter the game object from inside a hook.
//
// The classes register into the process's class registry through a start-up entry, and
// their message handlers through their class initialisation, as engine classes do.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::test
{
// A static local in an inline function is a single object for all sources, built on first use, so
// even code running at start-up can log.
inline std::vector<std::string>& EventLog()
{
    static std::vector<std::string> log;
    return log;
}

inline void RecordEvent(const std::string& label, const std::string& what) { EventLog().push_back(label + " " + what); }

// A message only the recording classes handle.
inline MessageId kRecordedTestMessage("OnRecordedTestMessage", kMessageOptionNone);

// Base for further probes such as DestroyProbe. Callbacks run straight from their members, so one
// set here must not delete its own component; DestroyProbe copies its callbacks first for that
// reason.
class RecordingComponent : public Component
{
public:
    explicit RecordingComponent(MemoryLabel label) : Component(label) {}

    // The record's address is the class's identity. A subclass has to declare its own record and
    // both getters, or it would report itself as this class.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override
    {
        // The base runs first, so whatever it logs comes before the "Awake" entry;
        // RecordingBehaviour does it the other way round.
        Component::AwakeFromLoad(awakeMode);
        RecordEvent(label, "Awake " + std::to_string(awakeMode));
        if (onAwake)
            onAwake(*this);
    }
    void Deactivate(DeactivateOperation reason) override
    {
        RecordEvent(label, "Deactivate " + std::to_string(reason));
        if (onDeactivate)
            onDeactivate(*this);
    }
    // Both resets only log, so the label, callbacks and masks a test has set survive them.
    void Reset() override { RecordEvent(label, "Reset"); }
    void ResetDefaults() override { RecordEvent(label, "ResetDefaults"); }
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    // Masks are kept as numbers outside the log, so their order relative to log entries is not
    // recorded.
    void SupportedMessagesDidChange(uint32_t mask) override { notifiedMasks.push_back(mask); }
    void WillDestroyComponent() override { RecordEvent(label, "WillDestroy"); }

    // The test builders set this after producing the object but before attaching it, so anything
    // logged during production carries the default.
    std::string label = "component";
    uint32_t supportedMessages = 0;
    std::vector<uint32_t> notifiedMasks;
    std::function<void(RecordingComponent&)> onAwake;
    std::function<void(RecordingComponent&)> onDeactivate;
    std::function<void(RecordingComponent&, const MessageId&)> onMessage;
};

// A subclass, so that lookups by type see a derived class after its base.
class DerivedRecordingComponent : public RecordingComponent
{
public:
    explicit DerivedRecordingComponent(MemoryLabel label) : RecordingComponent(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Shares no recording base with RecordingComponent, so it has its own label, and LabelOf must
// check for both classes. It has no callback for deactivation or messages.
class RecordingBehaviour : public Behaviour
{
public:
    explicit RecordingBehaviour(MemoryLabel label) : Behaviour(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override
    {
        // Logged before the base call, so that entries the base call causes, such as
        // "AddToManager", follow the awake that led to them.
        RecordEvent(label, "Awake " + std::to_string(awakeMode));
        Behaviour::AwakeFromLoad(awakeMode);
        if (onAwake)
            onAwake(*this);
    }
    void Deactivate(DeactivateOperation reason) override
    {
        RecordEvent(label, "Deactivate " + std::to_string(reason));
        Behaviour::Deactivate(reason);
    }
    // Records the request and joins no update list itself.
    void AddToManager() override
    {
        RecordEvent(label, "AddToManager");
        if (onAddToManager)
            onAddToManager(*this);
    }
    void RemoveFromManager() override { RecordEvent(label, "RemoveFromManager"); }

    std::string label = "behaviour";
    std::function<void(RecordingBehaviour&)> onAwake;
    std::function<void(RecordingBehaviour&)> onAddToManager;
};

namespace recording_detail
{
// Tests the type record before each cast, because label is a separate field in two unrelated
// classes. Objects of other types, a plain Transform for example, give "?".
inline std::string LabelOf(Object* object)
{
    if (object->IsDerivedFrom(RecordingComponent::GetStaticTypeRecord()))
        return static_cast<RecordingComponent*>(object)->label;
    if (object->IsDerivedFrom(RecordingBehaviour::GetStaticTypeRecord()))
        return static_cast<RecordingBehaviour*>(object)->label;
    return "?";
}

// For a receiver labelled "a", kRecordedTestMessage logs "a Message OnRecordedTestMessage". A
// component passed as the parameter adds its own label at the end, while a null one adds nothing.
inline void HandleMessage(Object* object, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    std::string entry = "Message ";
    entry.append(message != nullptr ? message->messageName : "?");
    if (data.parameterType == Component::GetStaticTypeRecord() && data.value != 0)
        entry.append(" ").append(LabelOf(reinterpret_cast<Object*>(data.value)));
    // Written before the callback runs, so messages sent from inside the callback are logged after
    // this one.
    RecordEvent(LabelOf(object), entry);
    if (object->IsDerivedFrom(RecordingComponent::GetStaticTypeRecord()))
    {
        RecordingComponent* component = static_cast<RecordingComponent*>(object);
        // An unknown message index is still logged, as "?", but skips the callback, which takes
        // the message by reference.
        if (component->onMessage && message != nullptr)
            component->onMessage(*component, *message);
    }
}

inline void InitializeRecordingClasses()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // A message must be listed here to be recorded. Five messages for two types make ten
    // registrations, each with the message's own parameter type.
    const MessageId* messages[] = {&kRecordedTestMessage, &kOnLayersChangedMessage, &kOnCullSceneChangedMessage,
                                   &kOnDidRemoveComponentMessage, &kOnDidAddComponentMessage};
    for (const TypeRecord* type : {RecordingComponent::GetStaticTypeRecord(), RecordingBehaviour::GetStaticTypeRecord()})
        for (const MessageId* message : messages)
            table.RegisterHandler(type, *message, &HandleMessage, message->parameterType);
}

inline void RegisterRecordingClasses()
{
    TypeRegistrationDesc component = MakeClassDesc(&RecordingComponent::s_TypeRecord, &Component::s_TypeRecord, "RecordingComponent",
                                                   771001, &ProduceObjectOfClass<RecordingComponent>, sizeof(RecordingComponent), false);
    // Set before the description is registered. This one initialiser also installs the handlers
    // for RecordingBehaviour, whose own description names none.
    component.initializeClass = &InitializeRecordingClasses;
    GetTypeRegistry().RegisterType(component);
    GetTypeRegistry().RegisterType(MakeClassDesc(&DerivedRecordingComponent::s_TypeRecord, &RecordingComponent::s_TypeRecord,
                                                 "DerivedRecordingComponent", 771002, &ProduceObjectOfClass<DerivedRecordingComponent>,
                                                 sizeof(DerivedRecordingComponent), false));
    GetTypeRegistry().RegisterType(MakeClassDesc(&RecordingBehaviour::s_TypeRecord, &Behaviour::s_TypeRecord, "RecordingBehaviour", 771003,
                                                 &ProduceObjectOfClass<RecordingBehaviour>, sizeof(RecordingBehaviour), false));
}

inline TestClassRegistration s_RecordingClassesRegistration(&RegisterRecordingClasses);
} // namespace recording_detail
} // namespace morix::test
