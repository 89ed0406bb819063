// The voices: which channels are mixed when more play than the real-voice count, by the rule at
// the top of SoundEngine.h, and the pan and gain a channel mixes with.
#include "PlatformLayers/SoundEngine/Channels/SoundChannels.h"

#include <algorithm>
#include <cmath>

namespace morix::sound
{
void EffectivePanAndVolume(const ChannelImpl* channel, float* pan, float* volume)
{
    if (!channel->is3D)
    {
        *pan = channel->pan;
        *volume = channel->volume;
        return;
    }
    const float level = channel->panLevel;
    *pan = std::clamp((1.0f - level) * channel->pan + level * channel->pan3D, -1.0f, 1.0f);
    *volume = channel->volume * (1.0f + (channel->distanceGain - 1.0f) * level);
}

namespace
{
float Audibility(const ChannelImpl* channel)
{
    if (channel->mute)
        return 0.0f;
    float pan = 0.0f;
    float audibility = 0.0f;
    EffectivePanAndVolume(channel, &pan, &audibility);
    audibility = std::fabs(audibility);
    for (const ChannelGroupImpl* group = channel->group; group != nullptr; group = group->parent)
        audibility *= group->mute ? 0.0f : std::fabs(group->volume.load(std::memory_order_relaxed) * group->audibility);
    return audibility;
}
} // namespace

void AssignVoicesIfChanged(SystemImpl* system)
{
    if (system->voicesDirty)
        AssignVoices(system);
}

void AssignVoices(SystemImpl* system)
{
    system->voicesDirty = false;
    dynamic_array<ChannelImpl*>& order = system->voiceOrder;
    order.clear();
    for (int32_t i = 0; i < system->maxChannels; ++i)
        if (system->channelSlots[i].inUse && !system->channelSlots[i].ended)
        {
            system->channelSlots[i].isVirtual = false;
            order.push_back(&system->channelSlots[i]);
        }
    if (order.size() <= static_cast<size_t>(system->realVoices))
        return;
    // The most audible keep the voices; then the most important (lowest priority value), then
    // the oldest. The rest go on unheard.
    for (ChannelImpl* channel : order)
        channel->audibility = Audibility(channel);
    std::sort(order.begin(), order.end(), [](const ChannelImpl* a, const ChannelImpl* b) {
        if (a->audibility != b->audibility)
            return a->audibility > b->audibility;
        if (a->priority != b->priority)
            return a->priority < b->priority;
        return a->playOrder < b->playOrder;
    });
    for (size_t i = static_cast<size_t>(system->realVoices); i < order.size(); ++i)
        order[i]->isVirtual = true;
}
} // namespace morix::sound
