#pragma once
// The handles of the graph: channel groups, units (DSPs) and the connections between units.
// Objects are made, changed and released on the main thread; see SoundEngine.h for the engine's
// threads and the mix.

#include <cstdint>

#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace FMOD
{
class ChannelGroup
{
public:
    FMOD_RESULT release();
    // Moves the group under this one, from wherever it was.
    FMOD_RESULT addGroup(ChannelGroup* group);
    // The new unit goes between the head and the units added before it.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int32_t* numgroups);
    FMOD_RESULT getGroup(int32_t index, ChannelGroup** group);
    FMOD_RESULT getNumChannels(int32_t* numchannels);
    FMOD_RESULT getChannel(int32_t index, Channel** channel);
    // This engine's own: whether a channel of this group, or of a group below it down to
    // maxdepth levels, is playing (not ended; a paused one counts), seen in one hold of the mix
    // lock instead of one a group and a channel.
    FMOD_RESULT isPlayingBelow(int32_t maxdepth, bool* isplaying);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT getName(char* name, int32_t namelen);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    // What the group's head gave in the last blocks, oldest first: one output channel's frames
    // (numvalues 1 to 16384), or its magnitude spectrum over the last 2 x numvalues frames
    // (numvalues a power of two, 64 to 8192): bin k of numvalues spans k x rate / (2 numvalues)
    // Hz and is |X[k]| x 2 / sum of the window, so a sine of amplitude a peaks near a. A group
    // keeps its frames from the first of these calls on; before that it answers silence.
    FMOD_RESULT getWaveData(float* wavearray, int32_t numvalues, int32_t channeloffset);
    FMOD_RESULT getSpectrum(float* spectrumarray, int32_t numvalues, int32_t channeloffset, FMOD_DSP_FFT_WINDOW windowtype);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    // Input 0 is the unit before this one; output 0 the one after it.
    FMOD_RESULT getInput(int32_t index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int32_t index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT getNumInputs(int32_t* numinputs);
    FMOD_RESULT getNumOutputs(int32_t* numoutputs);
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    // Takes the unit out of the units around it, joining its input to its outputs.
    FMOD_RESULT remove();
    // Drops the unit's input connections, its output connections, or both.
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    // The description's name (at most 32 bytes with its end), version and channels (0: the
    // output's), and its configuration size; a built-in unit answers its type's name.
    FMOD_RESULT getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configwidth, int32_t* configheight);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setParameter(int32_t index, float value);
    FMOD_RESULT getParameter(int32_t index, float* value, char* valuestr, int32_t valuestrlen);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    // Starts as the description's user data.
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSP() = default;
    ~DSP() = default;
};

class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};
} // namespace FMOD
