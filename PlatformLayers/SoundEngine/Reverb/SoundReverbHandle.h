#pragma once
// The handle of a 3D reverb. See SoundEngine.h for how the 3D reverbs drive the SFX reverb.

#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace FMOD
{
// A 3D reverb of the system (main thread); released with the system at close.
class Reverb
{
public:
    FMOD_RESULT release();
    // Minimum and maximum distance at least 0, the maximum at least the minimum.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);

protected:
    Reverb() = default;
    ~Reverb() = default;
};
} // namespace FMOD
