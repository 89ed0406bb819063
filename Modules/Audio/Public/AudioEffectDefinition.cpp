#include "Modules/Audio/Public/AudioEffectDefinition.h"

namespace morix
{
FMOD::DSP* AudioEffectDefinition::CreateDSP(const AudioEffectDefinition&, FMOD::System*, void*, float*, void*) { return nullptr; }
} // namespace morix
