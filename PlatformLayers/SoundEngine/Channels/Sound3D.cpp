// The placement of 3D channels around listener 0, by the law at the top of SoundEngine.h. It
// runs in System::update on the main thread.
#include "PlatformLayers/SoundEngine/Channels/SoundChannels.h"

#include <algorithm>
#include <cmath>

using namespace morix;
using namespace morix::sound;

namespace
{
float Length(const FMOD_VECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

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
        FMOD_VECTOR right = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        const float rightLength = Length(right);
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
            if (distance > 0.0f)
                pan = (d.x * right.x + d.y * right.y + d.z * right.z) / distance;
            pan *= 1.0f - std::min(std::fabs(channel.spread), 180.0f) / 180.0f;
            placements.push_back({&channel, distance, std::clamp(pan, -1.0f, 1.0f)});
        }
    }
    // The rolloff callback may call back into the system: it runs outside the mix lock. Only
    // the main thread frees channels, so the slots stay the channels they were.
    const FMOD_3D_ROLLOFFCALLBACK rolloff = system->rolloff;
    dynamic_array<float> gains(SoundLabel(SoundMemory::kNormal));
    gains.resize_uninitialized(placements.size());
    for (size_t i = 0; i < placements.size(); ++i)
    {
        float gain = 1.0f;
        if (rolloff != nullptr)
            gain = rolloff(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(placements[i].channel)), placements[i].distance);
        gains[i] = std::isfinite(gain) ? std::max(gain, 0.0f) : 0.0f;
    }
    MutexLock lock(system->mixLock);
    for (size_t i = 0; i < placements.size(); ++i)
    {
        ChannelImpl* channel = placements[i].channel;
        if (!channel->inUse)
            continue;
        channel->pan3D = placements[i].pan;
        system->voicesDirty |= channel->distanceGain != gains[i];
        channel->distanceGain = gains[i];
    }
}
} // namespace morix::sound
