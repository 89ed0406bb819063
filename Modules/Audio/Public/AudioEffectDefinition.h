#pragma once
// The least form of the native audio effect definitions: the record a definition is known by
// and its instantiation. No definition is registered yet, so nothing is ever found and
// CreateDSP answers null.
//
// Threads: main thread.

#include <cstdint>

#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
struct AudioEffectDefinition
{
    const char* name = "";
    uint32_t flags = 0; // bit value 1: side-chain target

    // A unit of the definition on system with the effect data, side-chain buffer and the
    // opaque pointer its plug-in state keeps; null when none can be made.
    static FMOD::DSP* CreateDSP(const AudioEffectDefinition& definition, FMOD::System* system, void* effectData, float* sideChainBuffer,
                                void* userData);
};
} // namespace morix
