#pragma once
// A component standing in for a game's script on a particle system's game object (or a
// collider's): it counts the particle messages it receives and keeps the game object each one
// named. Registered as test classes are, with handlers for the three particle messages.

#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
class ParticleMessageRecorder : public Component
{
public:
    explicit ParticleMessageRecorder(MemoryLabel label) : Component(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Message name, and the name of the game object it came with ("" without one).
    std::vector<std::pair<std::string, std::string>> received;

    int Count(const char* message) const
    {
        int count = 0;
        for (const auto& [name, argument] : received)
            count += name == message ? 1 : 0;
        return count;
    }
};

namespace particle_message_detail
{
inline void Record(Object* object, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    std::string argument;
    if (data.parameterType == GameObject::GetStaticTypeRecord() && data.value != 0)
        argument = reinterpret_cast<GameObject*>(data.value)->GetName();
    static_cast<ParticleMessageRecorder*>(object)->received.push_back({message != nullptr ? message->messageName : "?", argument});
}

inline void InitializeRecorderClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    for (const MessageId* message : {&kOnParticleCollisionMessage, &kOnParticleSystemStoppedMessage, &kOnParticleTriggerMessage})
        table.RegisterHandler(ParticleMessageRecorder::GetStaticTypeRecord(), *message, &Record, message->parameterType);
}

inline void RegisterRecorderClass()
{
    TypeRegistrationDesc description =
        MakeClassDesc(&ParticleMessageRecorder::s_TypeRecord, &Component::s_TypeRecord, "ParticleMessageRecorder", 771201,
                      &ProduceObjectOfClass<ParticleMessageRecorder>, sizeof(ParticleMessageRecorder), false);
    description.initializeClass = &InitializeRecorderClass;
    GetTypeRegistry().RegisterType(description);
}

inline TestClassRegistration s_RecorderRegistration(&RegisterRecorderClass);
} // namespace particle_message_detail
} // namespace morix::test
