#pragma once
// The mix of one block: channels read, resample and pan their sounds into their groups' mixes
// (or blocks of their own when they have units), then the graph of units is pulled from the
// system's top unit, by the laws at the top of SoundEngine.h. Runs on the output's thread (or
// the pulling thread).

#include "PlatformLayers/SoundEngine/Channels/SoundChannels.h"

namespace morix::sound
{
// Mixes one block into destination (buffer length x output channels floats). mixLock held.
void MixBlock(SystemImpl* system, float* destination);
// Takes mixLock and mixes one block: what outputs call.
void MixBlockLocked(SystemImpl* system, float* destination);
// The mixer record an output of the system takes its blocks from.
OutputMixer MixerOf(SystemImpl* system);
} // namespace morix::sound
