#pragma once
// The state behind the 3D reverbs' handles and the shared SFX reverb unit they drive, by the
// design at the top of SoundEngine.h. Reverbs are made, placed and released on the main thread;
// their blend reaches the unit in System::update under the mix lock.

#include "PlatformLayers/SoundEngine/Graph/SoundGraph.h"
#include "PlatformLayers/SoundEngine/Reverb/SoundReverbHandle.h"

namespace morix::sound
{
struct ReverbImpl : FMOD::Reverb
{
    SystemImpl* system = nullptr;
    FMOD_VECTOR position = {};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    FMOD_REVERB_PROPERTIES properties = {};
    bool active = true;
};

// A new reverb of the system, active, at the origin with distances 0 and 0 and the off
// properties (main thread; takes mixLock).
ReverbImpl* CreateReverb(SystemImpl* system);
// The SFX reverb and its send under the top unit (init, mixLock held), and their end with every
// reverb (close).
void CreateSystemReverb(SystemImpl* system);
void DestroySystemReverb(SystemImpl* system);
// The 3D reverbs blended by listener 0's place into the SFX reverb (System::update; takes mixLock).
void UpdateReverbs(SystemImpl* system);
} // namespace morix::sound
