// Listener 0, the 3D settings and the placement of 3D channels around the listener, by the law
// at the top of SoundEngine.h. The placement runs in System::update on the main thread.
#include "PlatformLayers/SoundEngine/SoundEngineInternal.h"

#include <algorithm>
#include <cmath>

using namespace morix;
using namespace morix::sound;

namespace
{
// Works out a pan and a distance gain for each playing 3D channel from the listener's place and
// orientation. Update3D does this in three passes: it measures under the mix lock, asks the
// rolloff callback for gains without it, then takes the lock again to store the results. The
// system methods below it check and store the listener, settings and callback under the same lock,
// and changes to the listener or callback are heard from the next Update3D.
bool Finite(const FMOD_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float Length(const FMOD_VECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// What the first pass hands to the later ones, so that no channel position is read outside the
// lock.
struct Placement
{
    ChannelImpl* channel;
    float distance;
    float pan;
};
} // namespace

namespace morix::sound
{
void Update3D(SystemImpl* system)
{
    dynamic_array<Placement> placements(SoundLabel(SoundMemory::kNormal));
    {
        MutexLock lock(system->mixLock);
        const FMOD_VECTOR& f = system->listenerForward;
        const FMOD_VECTOR& u = system->listenerUp;
        // The cross product of up and forward: up (0, 1, 0) and forward (0, 0, 1) give right (1,
        // 0, 0). Only its direction matters, so the stored vectors need not have unit length.
        FMOD_VECTOR right = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        const float rightLength = Length(right);
        // Up and forward on one line give a zero vector. It is left as it is, and every pan then
        // comes out as 0.
        if (rightLength > 0.0f)
            right = {right.x / rightLength, right.y / rightLength, right.z / rightLength};
        for (int32_t i = 0; i < system->maxChannels; ++i)
        {
            ChannelImpl& channel = system->channelSlots[i];
            if (!channel.inUse || channel.ended || !channel.is3D)
                continue;
            const FMOD_VECTOR d = {channel.position3D.x - system->listenerPosition.x, channel.position3D.y - system->listenerPosition.y,
                                   channel.position3D.z - system->listenerPosition.z};
            const float distance = Length(d);
            float pan = 0.0f;
            // The share of the offset that points right: an offset of (3, 0, 4) with right (1, 0,
            // 0) gives 3 / 5 = 0.6. A channel at the listener's own place has no direction and
            // stays centred.
            if (distance > 0.0f)
                pan = (d.x * right.x + d.y * right.y + d.z * right.z) / distance;
            // Spread pulls the pan towards the centre: 0.6 becomes 0.3 at 90 degrees and 0 from
            // 180 up. The sign of the spread makes no difference.
            pan *= 1.0f - std::min(std::fabs(channel.spread), 180.0f) / 180.0f;
            placements.push_back({&channel, distance, std::clamp(pan, -1.0f, 1.0f)});
        }
    }
    // The rolloff callback may call back into the system: it runs outside the mix lock. Only
    // the main thread frees channels, so the slots stay the channels they were.
    const FMOD_3D_ROLLOFFCALLBACK rolloff = system->rolloff;
    dynamic_array<float> gains(SoundLabel(SoundMemory::kNormal));
    // May start uninitialized because the loop below writes every entry. Entry i belongs to
    // placement i.
    gains.resize_uninitialized(placements.size());
    for (size_t i = 0; i < placements.size(); ++i)
    {
        // Without a callback, distance does not change the loudness.
        float gain = 1.0f;
        if (rolloff != nullptr)
            gain = rolloff(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(placements[i].channel)), placements[i].distance);
        // A NaN or infinite answer silences the channel and a negative one becomes 0. Gains above
        // 1 pass through.
        gains[i] = std::isfinite(gain) ? std::max(gain, 0.0f) : 0.0f;
    }
    MutexLock lock(system->mixLock);
    for (size_t i = 0; i < placements.size(); ++i)
    {
        ChannelImpl* channel = placements[i].channel;
        // The callback may have ended the use of this slot since the first pass.
        if (!channel->inUse)
            continue;
        channel->pan3D = placements[i].pan;
        // Or-ed in, so a change noted earlier is kept. Only a changed gain marks the voices; a new
        // pan is just stored.
        system->voicesDirty |= channel->distanceGain != gains[i];
        channel->distanceGain = gains[i];
    }
}
} // namespace morix::sound

FMOD_RESULT FMOD::System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    if (!std::isfinite(dopplerscale) || !std::isfinite(distancefactor) || !std::isfinite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    // The distance factor must be above 0, while the two scales may be 0. A refused call changes
    // none of the three.
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    MutexLock lock(self->mixLock);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    return FMOD_OK;
}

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
    // There is only one listener, with index 0.
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    for (const FMOD_VECTOR* v : {pos, vel, forward, up})
        if (v != nullptr && !Finite(*v))
            return FMOD_ERR_INVALID_FLOAT;
    // A zero vector has no direction. Parallel forward and up vectors are accepted here, and
    // Update3D centres the sound for them.
    if ((forward != nullptr && Length(*forward) == 0.0f) || (up != nullptr && Length(*up) == 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    MutexLock lock(self->mixLock);
    // Null leaves that attribute as it was. All vectors were checked before this point, so a bad
    // one cannot leave the listener half updated.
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

FMOD_RESULT FMOD::System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    SystemImpl* self = Impl(this);
    MutexLock lock(self->mixLock);
    // Null removes the callback, and the next Update3D returns the gains to 1.
    self->rolloff = callback;
    return FMOD_OK;
}
