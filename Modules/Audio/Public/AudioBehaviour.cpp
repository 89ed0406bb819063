/*
 * Gives the abstract audio base class its type record, its registration and a transfer that adds
 * nothing to Behaviour's data.
 */
#include "Modules/Audio/Public/AudioBehaviour.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioBehaviour);

AudioBehaviour::AudioBehaviour(MemoryLabel label) : Behaviour(label) {}

AudioBehaviour::~AudioBehaviour() = default;

template<class TransferFunction>
void AudioBehaviour::Transfer(TransferFunction& transfer)
{
    // The base goes first, so a field added at this level would have to follow Behaviour's data.
    Behaviour::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioBehaviour);

void RegisterClass_AudioBehaviour()
{
    RegisterClass<AudioBehaviour>({.className = "AudioBehaviour", .module = "Audio", .classID = 180, .base = &Behaviour::s_TypeRecord,
                                   .flags = kClassAbstract});
}
} // namespace morix
