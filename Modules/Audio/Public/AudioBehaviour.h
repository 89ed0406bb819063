#pragma once
// AudioBehaviour (class 180, abstract, module "Audio"): the base of the audio components that are
// behaviours (the source and the listener). It adds no field and keeps Behaviour's transfer,
// awake, deactivation and enabling; asking the type registry for one yields no object.
//
// Threads: main thread only.

#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Serialization/TransferDeclaration.h"

namespace morix
{
class AudioBehaviour : public Behaviour
{
public:
    explicit AudioBehaviour(MemoryLabel label);
    // Runs in every derived destructor, before Behaviour's.
    ~AudioBehaviour() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioBehaviour();
} // namespace morix
