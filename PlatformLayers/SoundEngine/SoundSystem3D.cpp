// The system's listener 0, its 3D settings and its 3D reverbs (main thread). The placement of
// the 3D channels (Channels/Sound3D.cpp) and the reverbs' blend run in System::update.
#include "PlatformLayers/SoundEngine/SoundSystemObject.h"

#include <cmath>

#include "Foundation/Threads/Mutex.h"
#include "PlatformLayers/SoundEngine/Reverb/SoundReverb3D.h"

using namespace morix;
using namespace morix::sound;

namespace
{
// set3DListenerAttributes runs this before it measures lengths: a NaN length compares unequal to
// zero, so a NaN direction would pass the zero-length test.
bool ListenerVectorFinite(const FMOD_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float ListenerVectorLength(const FMOD_VECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
} // namespace

// The three scales are checked before the lock is taken and before anything is stored, so a
// rejected call leaves the earlier settings as they were.
FMOD_RESULT FMOD::System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    // This has to come before the range test: NaN compares false with everything, so it would slip
    // through the comparisons below.
    if (!std::isfinite(dopplerscale) || !std::isfinite(distancefactor) || !std::isfinite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    // Zero is a valid doppler or rolloff scale, but the distance factor must be above zero.
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    // Under the lock the three scales change as one set for code that reads them under mixLock, as
    // get3DSettings does.
    MutexLock lock(self->mixLock);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    return FMOD_OK;
}

// A null pointer skips that value, so a caller can ask for one scale alone.
FMOD_RESULT FMOD::System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    SystemImpl* self = Impl(this);
    MutexLock lock(self->mixLock);
    if (dopplerscale != nullptr)
        *dopplerscale = self->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = self->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = self->rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::set3DListenerAttributes(int32_t listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                                  const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    // A null vector means "leave that attribute alone". All four are checked before the first is
    // stored, so a bad one never leaves the listener half updated.
    for (const FMOD_VECTOR* v : {pos, vel, forward, up})
        if (v != nullptr && !ListenerVectorFinite(*v))
            return FMOD_ERR_INVALID_FLOAT;
    // A zero vector gives no direction. Other lengths are accepted and stored unnormalised: a
    // forward of (0, 0, 2) stays (0, 0, 2).
    if ((forward != nullptr && ListenerVectorLength(*forward) == 0.0f) || (up != nullptr && ListenerVectorLength(*up) == 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    MutexLock lock(self->mixLock);
    if (pos != nullptr)
        self->listenerPosition = *pos;
    if (vel != nullptr)
        self->listenerVelocity = *vel;
    if (forward != nullptr)
        self->listenerForward = *forward;
    if (up != nullptr)
        self->listenerUp = *up;
    return FMOD_OK;
}

// Hands back the vectors as they were set, so forward and up are not necessarily of unit length.
FMOD_RESULT FMOD::System::get3DListenerAttributes(int32_t listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    MutexLock lock(self->mixLock);
    if (pos != nullptr)
        *pos = self->listenerPosition;
    if (vel != nullptr)
        *vel = self->listenerVelocity;
    if (forward != nullptr)
        *forward = self->listenerForward;
    if (up != nullptr)
        *up = self->listenerUp;
    return FMOD_OK;
}

// Null is accepted and stored like any other value, replacing the previous callback.
FMOD_RESULT FMOD::System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    SystemImpl* self = Impl(this);
    MutexLock lock(self->mixLock);
    self->rolloff = callback;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createReverb(Reverb** reverb)
{
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    SystemImpl* self = Impl(this);
    // The caller's pointer is already null here, so a call before init leaves no stale reverb
    // behind.
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    *reverb = CreateReverb(self);
    return FMOD_OK;
}
