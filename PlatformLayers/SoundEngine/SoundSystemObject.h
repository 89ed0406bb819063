#pragma once
// The system's handle and its state together: what System_Create makes. The floors below hold
// the state (SystemImpl) and reach the handle through its handle field.

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/State/SoundState.h"

namespace morix::sound
{
struct SystemObject final : FMOD::System, SystemImpl
{
};

inline SystemImpl* Impl(FMOD::System* system) { return static_cast<SystemObject*>(system); }

// The output channels of the software format and speaker mode.
int32_t OutputChannelsOf(const SystemImpl* system);
// Runs the system callback when SDL's count of output devices changed (System::update).
void CheckDevices(SystemImpl* system);
} // namespace morix::sound
