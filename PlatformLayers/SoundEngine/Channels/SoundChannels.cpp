// Sounds and channels.
#include "PlatformLayers/SoundEngine/Channels/SoundChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "PlatformLayers/SoundEngine/Drivers/SoundRecord.h"

using namespace morix;
using namespace morix::sound;

namespace
{
bool IsFiniteFloat(float value) { return std::isfinite(value) && (value == 0.0f || std::fabs(value) >= 1.17549435e-38f); }

FMOD_RESULT ReadyState(const SoundImpl* sound)
{
    const int32_t state = sound->openState.load(std::memory_order_acquire);
    if (state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (state == FMOD_OPENSTATE_ERROR)
        return FMOD_ERR_FORMAT;
    return FMOD_OK;
}

uint32_t ToFrames(const SoundImpl* sound, uint32_t value, FMOD_TIMEUNIT unit)
{
    if (unit == FMOD_TIMEUNIT_MS)
        return static_cast<uint32_t>(static_cast<uint64_t>(value) * static_cast<uint64_t>(sound->frequency) / 1000);
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
    {
        const uint32_t frameBytes = static_cast<uint32_t>(BytesPerSample(sound->format) * sound->channels);
        return frameBytes != 0 ? value / frameBytes : 0;
    }
    return value;
}

bool KnownUnit(FMOD_TIMEUNIT unit) { return unit == FMOD_TIMEUNIT_MS || unit == FMOD_TIMEUNIT_PCM || unit == FMOD_TIMEUNIT_PCMBYTES; }

uint32_t FromFrames(const SoundImpl* sound, uint64_t frames, FMOD_TIMEUNIT unit)
{
    if (unit == FMOD_TIMEUNIT_MS)
        return sound->frequency > 0 ? static_cast<uint32_t>(frames * 1000 / static_cast<uint64_t>(sound->frequency)) : 0;
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
        return static_cast<uint32_t>(frames * static_cast<uint64_t>(BytesPerSample(sound->format) * sound->channels));
    return static_cast<uint32_t>(frames);
}

// Channel calls check the handle under the mix lock: an ended and freed channel answers
// FMOD_ERR_INVALID_HANDLE.
class ChannelAccess
{
public:
    explicit ChannelAccess(FMOD::Channel* channel) : m_Channel(Impl(channel)), m_Lock(m_Channel->system->mixLock) {}
    bool Live() const { return m_Channel->inUse; }
    ChannelImpl* operator->() const { return m_Channel; }
    ChannelImpl* Get() const { return m_Channel; }

private:
    ChannelImpl* m_Channel;
    MutexLock m_Lock;
};

void ForgetUnit(DSPImpl* unit)
{
    SystemImpl* system = unit->system;
    for (int32_t i = 0; i < system->maxChannels; ++i)
        if (system->channelSlots[i].inUse && system->channelSlots[i].sourceDSP == unit)
            system->channelSlots[i].sourceDSP = nullptr;
}

void MoveGroupChannels(ChannelGroupImpl* group, ChannelGroupImpl* heir)
{
    while (!group->channels.empty())
        MoveChannelToGroup(Impl(group->channels.back()), heir);
}
} // namespace

namespace morix::sound
{
const SoundGraphChannelHooks kChannelGraphHooks = {&ForgetUnit, &MoveGroupChannels};

void MoveChannelToGroup(ChannelImpl* channel, ChannelGroupImpl* group)
{
    if (channel->group != nullptr)
        EraseValue(channel->group->channels, static_cast<FMOD::Channel*>(channel));
    channel->group = group;
    if (channel->system != nullptr)
        channel->system->voicesDirty = true;
    if (group != nullptr)
        group->channels.push_back(channel);
}

void FreeChannelSlot(ChannelImpl* channel)
{
    MoveChannelToGroup(channel, nullptr);
    for (DSPImpl* unit : channel->units)
        unit->chain = nullptr;
    channel->units.clear();
    EraseValue(channel->system->endedChannels, channel);
    if (channel->sound != nullptr)
    {
        ChannelImpl* expected = channel;
        channel->sound->streamChannel.compare_exchange_strong(expected, nullptr);
    }
    if (channel->inUse && !channel->ended)
        channel->system->liveChannels.fetch_sub(1, std::memory_order_relaxed);
    channel->inUse = false;
    channel->ended = false;
    channel->stopping = false;
    channel->sound = nullptr;
    channel->sourceDSP = nullptr;
}

FMOD_RESULT StopChannel(ChannelImpl* channel)
{
    SystemImpl* system = channel->system;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    {
        MutexLock lock(system->mixLock);
        if (!channel->inUse)
            return FMOD_ERR_INVALID_HANDLE;
        if (channel->stopping)
            return FMOD_OK;
        channel->stopping = true;
        if (!channel->ended)
            system->liveChannels.fetch_sub(1, std::memory_order_relaxed);
        channel->ended = true;
        EraseValue(system->endedChannels, channel);
        callback = channel->callback;
    }
    // The end callback runs before the slot is freed, so it may still read the channel.
    if (callback != nullptr)
        callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(channel)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    MutexLock lock(system->mixLock);
    if (channel->inUse)
        FreeChannelSlot(channel);
    return FMOD_OK;
}
} // namespace morix::sound

// Sounds ---------------------------------------------------------------------------------------

FMOD_RESULT FMOD::Sound::release()
{
    SoundImpl* self = Impl(this);
    SystemImpl* system = self->system;
    // A sound still opening is freed once its loader is done with it.
    for (;;)
    {
        {
            MutexLock lock(system->loaderLock);
            if (self->loaderDone)
                break;
        }
        Thread::SleepSeconds(0.001);
    }
    if (self->locked)
    {
        self->locked = false;
        system->mixLock.Unlock();
    }
    StopRecordingsInto(system->recordings, self);
    for (int32_t i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl* channel = &system->channelSlots[i];
        bool plays = false;
        {
            MutexLock lock(system->mixLock);
            plays = channel->inUse && channel->sound == self;
        }
        if (plays)
            StopChannel(channel);
    }
    {
        MutexLock lock(system->objectLock);
        EraseValue(system->sounds, self);
    }
    ReleaseSoundData(self);
    MORIX_DELETE(self, SoundLabel(SoundMemory::kNormal));
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = Impl(this)->system->handle;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getOpenState(FMOD_OPENSTATE* openstate, uint32_t* percentbuffered, bool* starving, bool* diskbusy)
{
    const SoundImpl* self = Impl(this);
    const int32_t state = self->openState.load(std::memory_order_acquire);
    if (openstate != nullptr)
        *openstate = static_cast<FMOD_OPENSTATE>(state);
    if (percentbuffered != nullptr)
        *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = false;
    if (diskbusy != nullptr)
        *diskbusy = state == FMOD_OPENSTATE_LOADING;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getNumSubSounds(int32_t* numsubsounds)
{
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numsubsounds = 0;
    return ReadyState(Impl(this));
}

FMOD_RESULT FMOD::Sound::getSubSound(int32_t, Sound** subsound)
{
    if (subsound != nullptr)
        *subsound = nullptr;
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT FMOD::Sound::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setLoopPoints(uint32_t loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t loopend, FMOD_TIMEUNIT loopendtype)
{
    SoundImpl* self = Impl(this);
    if (const FMOD_RESULT result = ReadyState(self); result != FMOD_OK)
        return result;
    if (!KnownUnit(loopstarttype) || !KnownUnit(loopendtype))
        return FMOD_ERR_INVALID_PARAM;
    const uint32_t start = ToFrames(self, loopstart, loopstarttype);
    const uint32_t end = ToFrames(self, loopend, loopendtype);
    if (start > end || end >= self->frames)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(self->system->mixLock);
    self->loopStart = start;
    self->loopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLoopPoints(uint32_t* loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t* loopend, FMOD_TIMEUNIT loopendtype)
{
    SoundImpl* self = Impl(this);
    if (const FMOD_RESULT result = ReadyState(self); result != FMOD_OK)
        return result;
    if (loopstart != nullptr)
        *loopstart = FromFrames(self, self->loopStart, loopstarttype);
    if (loopend != nullptr)
        *loopend = FromFrames(self, self->loopEnd, loopendtype);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int32_t* channels, int32_t* bits)
{
    SoundImpl* self = Impl(this);
    if (const FMOD_RESULT result = ReadyState(self); result != FMOD_OK)
        return result;
    if (type != nullptr)
        *type = self->type;
    if (format != nullptr)
        *format = self->format;
    if (channels != nullptr)
        *channels = self->channels;
    if (bits != nullptr)
        *bits = BytesPerSample(self->format) * 8;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLength(uint32_t* length, FMOD_TIMEUNIT lengthtype)
{
    SoundImpl* self = Impl(this);
    if (length == nullptr || !KnownUnit(lengthtype))
        return FMOD_ERR_INVALID_PARAM;
    *length = 0;
    if (const FMOD_RESULT result = ReadyState(self); result != FMOD_OK)
        return result;
    *length = FromFrames(self, self->frames, lengthtype);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getDefaults(float* frequency, float* volume, float* pan, int32_t* priority)
{
    SoundImpl* self = Impl(this);
    if (const FMOD_RESULT result = ReadyState(self); result != FMOD_OK)
        return result;
    if (frequency != nullptr)
        *frequency = static_cast<float>(self->frequency);
    if (volume != nullptr)
        *volume = 1.0f;
    if (pan != nullptr)
        *pan = 0.0f;
    if (priority != nullptr)
        *priority = 128;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getMusicNumChannels(int32_t* numchannels)
{
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numchannels = 0;
    SoundImpl* self = Impl(this);
    if (const FMOD_RESULT result = ReadyState(self); result != FMOD_OK)
        return result;
    // Only tracker modules have music channels.
    if (self->musicChannels == 0)
        return FMOD_ERR_FORMAT;
    *numchannels = self->musicChannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getMemoryInfo(uint32_t, uint32_t, uint32_t* memoryused, FMOD_MEMORY_USAGE_DETAILS*)
{
    SoundImpl* self = Impl(this);
    if (memoryused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    uint64_t bytes = sizeof(SoundImpl);
    if (self->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_READY)
    {
        if (self->data != nullptr)
            bytes += self->frames * static_cast<uint64_t>(BytesPerSample(self->format) * self->channels);
        if (self->ring.frames != nullptr)
            bytes += static_cast<uint64_t>(self->ring.capacity) * self->channels * sizeof(float);
    }
    *memoryused = static_cast<uint32_t>(bytes);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = Impl(this)->mode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2)
{
    SoundImpl* self = Impl(this);
    if (ptr1 == nullptr || ptr2 == nullptr || len1 == nullptr || len2 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    if (const FMOD_RESULT result = ReadyState(self); result != FMOD_OK)
        return result;
    if (self->data == nullptr)
        return FMOD_ERR_BADCOMMAND;
    const uint64_t total = self->frames * static_cast<uint64_t>(BytesPerSample(self->format) * self->channels);
    if (offset >= total || length == 0)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock mix(self->system->mixLock);
    if (self->locked)
        return FMOD_ERR_ALREADYLOCKED;
    // Never more than the sound holds: a longer range wraps once, up to the offset.
    const uint64_t wanted = length < total ? length : total;
    const uint64_t first = wanted < total - offset ? wanted : total - offset;
    *ptr1 = self->data + offset;
    *len1 = static_cast<uint32_t>(first);
    if (wanted > first)
    {
        *ptr2 = self->data;
        *len2 = static_cast<uint32_t>(wanted - first);
    }
    self->locked = true;
    // The mixer waits while the caller reads or writes the locked bytes: one more hold of the
    // mix lock, given back by unlock.
    self->system->mixLock.Lock();
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2)
{
    SoundImpl* self = Impl(this);
    MutexLock mix(self->system->mixLock);
    if (!self->locked || self->data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const uint64_t total = self->frames * static_cast<uint64_t>(BytesPerSample(self->format) * self->channels);
    const uint8_t* first = static_cast<const uint8_t*>(ptr1);
    if (first < self->data || first + len1 > self->data + total || (ptr2 != nullptr && (ptr2 != self->data || len2 > total)))
        return FMOD_ERR_INVALID_PARAM;
    self->locked = false;
    self->system->mixLock.Unlock();
    return FMOD_OK;
}

// Channels --------------------------------------------------------------------------------------

#define MORIX_CHANNEL_ACCESS(name)                                                                                                         \
    ChannelAccess name(this);                                                                                                              \
    if (!name.Live())                                                                                                                      \
    return FMOD_ERR_INVALID_HANDLE

FMOD_RESULT FMOD::Channel::setUserData(void* userdata)
{
    MORIX_CHANNEL_ACCESS(channel);
    channel->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = nullptr;
    MORIX_CHANNEL_ACCESS(channel);
    *userdata = channel->userData;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    MORIX_CHANNEL_ACCESS(channel);
    channel->callback = callback;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setFrequency(float frequency)
{
    if (!IsFiniteFloat(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    MORIX_CHANNEL_ACCESS(channel);
    // An extreme Doppler shift or pitch stays within 1/256 to 256 times the output rate, so
    // that a step never skips a sound's length at once nor stalls the channel's position.
    const float rate = static_cast<float>(channel->system->sampleRate);
    channel->frequency = frequency <= 0.0f ? 0.0f : std::clamp(frequency, rate / 256.0f, rate * 256.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getFrequency(float* frequency)
{
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *frequency = channel->frequency;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setVolume(float volume)
{
    if (!IsFiniteFloat(volume))
        return FMOD_ERR_INVALID_FLOAT;
    MORIX_CHANNEL_ACCESS(channel);
    channel->system->voicesDirty |= channel->volume != volume;
    channel->volume = volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *volume = channel->volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPaused(bool paused)
{
    MORIX_CHANNEL_ACCESS(channel);
    channel->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPaused(bool* paused)
{
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *paused = channel->paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setMute(bool mute)
{
    MORIX_CHANNEL_ACCESS(channel);
    channel->system->voicesDirty |= channel->mute != mute;
    channel->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getMute(bool* mute)
{
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *mute = channel->mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPan(float pan)
{
    if (!IsFiniteFloat(pan))
        return FMOD_ERR_INVALID_FLOAT;
    MORIX_CHANNEL_ACCESS(channel);
    channel->pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPan(float* pan)
{
    if (pan == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *pan = channel->pan;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPriority(int32_t priority)
{
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    channel->system->voicesDirty |= channel->priority != priority;
    channel->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPriority(int32_t* priority)
{
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *priority = channel->priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setMode(FMOD_MODE mode)
{
    if (((mode & FMOD_LOOP_NORMAL) && (mode & FMOD_LOOP_OFF)) || ((mode & FMOD_2D) && (mode & FMOD_3D)))
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    channel->system->voicesDirty = true;
    if (mode & FMOD_3D)
        channel->is3D = true;
    else if (mode & FMOD_2D)
        channel->is3D = false;
    if (mode & FMOD_LOOP_NORMAL)
        channel->looping = true;
    else if (mode & FMOD_LOOP_OFF)
        channel->looping = false;
    if (channel->sound != nullptr && (channel->sound->mode & FMOD_CREATESTREAM))
        channel->sound->ring.loop.store(channel->looping);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    const FMOD_MODE soundMode = channel->sound != nullptr ? channel->sound->mode : 0;
    *mode = (soundMode & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D)) | (channel->looping ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) |
            (channel->is3D ? FMOD_3D : FMOD_2D);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPosition(uint32_t position, FMOD_TIMEUNIT postype)
{
    if (!KnownUnit(postype))
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    SoundImpl* sound = channel->sound;
    if (sound == nullptr)
        return FMOD_ERR_BADCOMMAND;
    const uint32_t frame = ToFrames(sound, position, postype);
    if (frame >= sound->frames)
        return FMOD_ERR_INVALID_POSITION;
    channel->position = frame;
    if (sound->mode & FMOD_CREATESTREAM)
    {
        sound->ring.restartFrame = frame;
        sound->ring.restart.store(true, std::memory_order_release);
        if (sound->system->streamStarted.load())
            sound->system->streamSignal.Signal();
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPosition(uint32_t* position, FMOD_TIMEUNIT postype)
{
    if (position == nullptr || !KnownUnit(postype))
        return FMOD_ERR_INVALID_PARAM;
    *position = 0;
    MORIX_CHANNEL_ACCESS(channel);
    const SoundImpl* sound = channel->sound;
    if (sound == nullptr)
        return FMOD_OK;
    uint64_t frame = static_cast<uint64_t>(channel->position);
    // A looping stream's run goes on past the loop end; report where in the sound it is.
    if ((sound->mode & FMOD_CREATESTREAM) && channel->looping && sound->loopEnd >= sound->loopStart)
    {
        const uint64_t end = static_cast<uint64_t>(sound->loopEnd) + 1;
        if (frame >= end)
            frame = sound->loopStart + (frame - end) % (end - sound->loopStart);
    }
    *position = FromFrames(sound, frame, postype);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    channel->delayHi[delaytype] = delayhi;
    channel->delayLo[delaytype] = delaylo;
    // Type 0 is not a clock time: kept and answered, never acted on.
    channel->delaySet[delaytype] = delaytype != FMOD_DELAYTYPE_END_MS && (delayhi != 0 || delaylo != 0);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo)
{
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    if (delayhi != nullptr)
        *delayhi = channel->delayHi[delaytype];
    if (delaylo != nullptr)
        *delaylo = channel->delayLo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    MORIX_CHANNEL_ACCESS(channel);
    MoveChannelToGroup(channel.Get(), channelgroup != nullptr ? Impl(channelgroup) : channel->system->master);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *channelgroup = channel->group;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    MORIX_CHANNEL_ACCESS(channel);
    if (pos != nullptr)
        channel->position3D = *pos;
    if (vel != nullptr)
        channel->velocity3D = *vel;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    MORIX_CHANNEL_ACCESS(channel);
    if (pos != nullptr)
        *pos = channel->position3D;
    if (vel != nullptr)
        *vel = channel->velocity3D;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    channel->coneOrientation = *orientation;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *orientation = channel->coneOrientation;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    if (insideconeangle < 0.0f || outsideconeangle < insideconeangle || outsidevolume < 0.0f || outsidevolume > 1.0f)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    channel->coneInside = insideconeangle;
    channel->coneOutside = outsideconeangle;
    channel->coneOutsideVolume = outsidevolume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DConeSettings(float* insideconeangle, float* outsideconeangle, float* outsidevolume)
{
    MORIX_CHANNEL_ACCESS(channel);
    if (insideconeangle != nullptr)
        *insideconeangle = channel->coneInside;
    if (outsideconeangle != nullptr)
        *outsideconeangle = channel->coneOutside;
    if (outsidevolume != nullptr)
        *outsidevolume = channel->coneOutsideVolume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    if (!IsFiniteFloat(mindistance) || !IsFiniteFloat(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    MORIX_CHANNEL_ACCESS(channel);
    channel->minDistance = mindistance;
    channel->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    MORIX_CHANNEL_ACCESS(channel);
    if (mindistance != nullptr)
        *mindistance = channel->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = channel->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DPanLevel(float level)
{
    if (!IsFiniteFloat(level))
        return FMOD_ERR_INVALID_FLOAT;
    MORIX_CHANNEL_ACCESS(channel);
    channel->system->voicesDirty |= channel->panLevel != level;
    channel->panLevel = level;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DSpread(float angle)
{
    if (!IsFiniteFloat(angle))
        return FMOD_ERR_INVALID_FLOAT;
    MORIX_CHANNEL_ACCESS(channel);
    channel->spread = angle;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    channel->reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    *prop = channel->reverb;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::isPlaying(bool* isplaying)
{
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = false;
    MORIX_CHANNEL_ACCESS(channel);
    *isplaying = !channel->ended;
    return FMOD_OK;
}

namespace
{
bool GroupPlaysBelow(const morix::sound::ChannelGroupImpl* group, int32_t depth, int32_t maxDepth)
{
    for (FMOD::Channel* handle : group->channels)
    {
        const morix::sound::ChannelImpl* channel = Impl(handle);
        if (channel->inUse && !channel->ended)
            return true;
    }
    if (depth >= maxDepth)
        return false;
    for (const morix::sound::ChannelGroupImpl* child : group->children)
        if (GroupPlaysBelow(child, depth + 1, maxDepth))
            return true;
    return false;
}
} // namespace

FMOD_RESULT FMOD::ChannelGroup::isPlayingBelow(int32_t maxdepth, bool* isplaying)
{
    if (isplaying == nullptr || maxdepth < 0)
        return FMOD_ERR_INVALID_PARAM;
    morix::sound::ChannelGroupImpl* self = Impl(this);
    // A mixer at rest asks this every frame, mostly of a system where nothing plays.
    if (self->system->liveChannels.load(std::memory_order_relaxed) == 0)
    {
        *isplaying = false;
        return FMOD_OK;
    }
    MutexLock lock(self->system->mixLock);
    *isplaying = GroupPlaysBelow(self, 0, maxdepth);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::isVirtual(bool* isvirtual)
{
    if (isvirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isvirtual = false;
    MORIX_CHANNEL_ACCESS(channel);
    AssignVoicesIfChanged(channel->system);
    *isvirtual = channel->isVirtual;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (connection != nullptr)
        *connection = nullptr;
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MORIX_CHANNEL_ACCESS(channel);
    DSPImpl* unit = Impl(dsp);
    if (unit->kind == DSPKind::kGroupMix || unit->kind == DSPKind::kGroupHead)
        return FMOD_ERR_DSP_CONNECTION;
    RemoveUnit(unit);
    unit->chain = &channel->units;
    channel->units.push_back(unit);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getCurrentSound(Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    MORIX_CHANNEL_ACCESS(channel);
    *sound = channel->sound;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::stop() { return StopChannel(Impl(this)); }
