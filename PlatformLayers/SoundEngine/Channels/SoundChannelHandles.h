#pragma once
// The handles of sounds and of the channels that play them. Objects are made, changed and
// released on the main thread (System::createSound may also run on the loading thread); see
// SoundEngine.h for the engine's threads and the mix.

#include <cstdint>

#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace FMOD
{
class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, uint32_t* percentbuffered, bool* starving, bool* diskbusy);
    FMOD_RESULT getNumSubSounds(int32_t* numsubsounds);
    FMOD_RESULT getSubSound(int32_t index, Sound** subsound);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    // Inclusive end, in PCM frames or milliseconds.
    FMOD_RESULT setLoopPoints(uint32_t loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(uint32_t* loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t* loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int32_t* channels, int32_t* bits);
    FMOD_RESULT getLength(uint32_t* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int32_t* priority);
    FMOD_RESULT getMusicNumChannels(int32_t* numchannels);
    FMOD_RESULT getMemoryInfo(uint32_t memorybits, uint32_t event_memorybits, uint32_t* memoryused, FMOD_MEMORY_USAGE_DETAILS* details);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    // Byte ranges of a loaded sample's stored data; the second region is the part of the range
    // that wraps past the end to the start. Streams cannot be locked. Until unlock (on the same
    // thread) the mixer waits, so the bytes may be read and written while the sound plays.
    FMOD_RESULT lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2);
    FMOD_RESULT unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2);

protected:
    Sound() = default;
    ~Sound() = default;
};

// A channel handle stays valid until its end callback has returned; calls then answer
// FMOD_ERR_INVALID_HANDLE, until a later playSound takes the same channel again.
class Channel
{
public:
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setPriority(int32_t priority);
    FMOD_RESULT getPriority(int32_t* priority);
    // FMOD_LOOP_NORMAL or FMOD_LOOP_OFF, FMOD_2D or FMOD_3D.
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPosition(uint32_t position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(uint32_t* position, FMOD_TIMEUNIT postype);
    // Types 1 to 3 start, end or pause the channel at the given DSP clock sample.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo);
    // Null is the master group.
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT get3DConeSettings(float* insideconeangle, float* outsideconeangle, float* outsidevolume);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    // The unit processes the channel's panned block before it reaches its group.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getCurrentSound(Sound** sound);
    // Ends the channel; its end callback runs before stop returns.
    FMOD_RESULT stop();

protected:
    Channel() = default;
    ~Channel() = default;
};
} // namespace FMOD
