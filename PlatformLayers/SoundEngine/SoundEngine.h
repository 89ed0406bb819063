#pragma once
// The player's sound engine: a system that decodes sounds (WAV, AIFF, FLAC, Ogg Vorbis and MPEG),
// plays them on channels inside a tree of channel groups whose units (DSPs) process the mix,
// and hands float blocks to an output: the sound device (SDL), the null output that mixes on a
// timer when no device opens, or the pull output of tests, from which blocks are taken by hand.
//
// Threads. Objects are made, changed and released on the main thread (System::createSound may
// also be called on the loading thread while the main thread uses the system). The mixer thread
// mixes one block at a time under the system's mix lock, which every change takes, so changes
// land at a block boundary and nothing is freed while a block that may touch it runs. A unit's
// read callback runs on the mixer thread (in pull mode on the thread that pulls). A channel's
// end callback runs on the main thread, inside System::update, or inside Channel::stop.
//
// The mix of one block. Each playing, real channel reads its sound at frequency / output rate
// frames per output frame, by linear interpolation between neighbouring frames (the frame
// after the last one is the loop start when looping, else silence), scales by its volume and
// pans into the output channels:
//   mono sound into two or more outputs: left = v * sqrt((1 - pan) / 2), right = v * sqrt((1 + pan) / 2)
//   two or more sound channels: sound channel c goes to output c (beyond the outputs: dropped),
//     with left (c = 0) scaled by v * min(1, 1 - pan) and right (c = 1) by v * min(1, 1 + pan)
//   one output channel: the mean of the sound's channels times v
// A muted or paused channel mixes nothing (a paused one does not advance). A group's own mix is
// the sum of its channels and of its child groups' heads, times its volume (0 when muted; the
// audibility factor is kept, not applied: the gain it reports is the units' own); it runs
// through the units added to the group, oldest first, to the group's head. A group's pitch multiplies the frequency of every channel below it.
// A unit sums its input connections, each scaled by its mix level; an inactive unit gives
// silence without reading its inputs; a bypassed one passes the sum on. The built-in effects
// below process each output channel alike; every other built-in type (the mixer among them)
// passes its input on unchanged, so that data naming an effect this engine lacks still plays.
//
// The built-in effects (fs: the output rate; n counts frames since the unit was made; x the
// input, y the output of one channel; parameter indices in brackets, values clamped to their
// ranges, defaults after the range):
//   lowpass 3 and highpass 5: [0] cutoff fc 10..22000 Hz (5000; at most 0.49 fs in use),
//     [1] resonance Q 0.1..10 (1). A biquad in transposed direct form II:
//       w = 2 pi fc / fs, a = sin(w) / (2 Q), c = cos(w)
//       lowpass  b = ((1 - c) / 2, 1 - c, (1 - c) / 2), highpass b = ((1 + c) / 2, -(1 + c), (1 + c) / 2),
//       a = (1 + a, -2 c, 1 - a), all divided by a0.
//   echo 6: [0] delay 10..5000 ms (500), [1] decay 0..1 (0.5), [2] maximum channels 0..16 (0:
//     all; channels past it pass unchanged), [3] dry 0..1 (1), [4] wet 0..1 (1). With D = round(delay
//     fs / 1000) frames: e[n] = x[n - D] + decay e[n - D], y = dry x + wet e. A delay change
//     clears the line.
//   distortion 8: [0] level 0..1 (0.5): k = 2 L / (1 - L) with L at most 0.999,
//     y = (1 + k) x / (1 + k |x|).
//   chorus 12: [0] dry 0..1 (0.5), [1..3] wet of taps 0..2 0..1 (0.5), [4] delay 0.1..100 ms
//     (40), [5] rate 0..20 Hz (0.8), [6] depth 0..1 (0.03), [7] feedback -1..1 (0). Tap i reads
//     the line v at d_i = max(1, D (1 + depth sin(2 pi rate n / fs + i pi / 2))) frames back,
//     D = delay fs / 1000, by linear interpolation between the frames floor(d_i) and
//     floor(d_i) + 1 back; v[n] = x[n] + feedback tap0[n]; y = dry x + sum wet_i tap_i.
//   SFX reverb 17 (a design of this engine's own; levels in millibels, g(mB) = 10^(mB / 2000),
//     and exactly 0 at -10000 or below): [0] dry -10000..0 (0), [1] room -10000..0 (-10000),
//     [2] room HF -10000..0 (0), [3] decay time 0.1..20 s (1), [4] decay HF ratio 0.1..2 (0.5),
//     [5] reflections -10000..1000 (-10000), [6] reflections delay 0..0.3 s (0.02), [7] reverb
//     -10000..2000 (0), [8] reverb delay 0..0.1 s (0.04), [9] diffusion 0..100 % (100),
//     [10] density 0..100 % (100), [11] HF reference 20..20000 Hz (5000), [12] room LF
//     -10000..0 (0), [13] LF reference 20..1000 Hz (250). The wet path takes the mean m of the
//     channels through a one-pole low-pass whose gain at the HF reference is g(room HF), times
//     g(room). Reflections: four taps of it at R = reflections delay x (1, 1.31, 1.73, 2.19),
//     summed times g(reflections) / 2. Late: it, delayed R + reverb delay, feeds four parallel
//     combs of d_i = (29.7, 37.1, 41.1, 43.7) ms x (0.6 + 0.4 density / 100), feedback
//     g_i = 10^(-3 d_i / T) (decay time T) through an in-loop one-pole low-pass whose gain at
//     the HF reference is min(1, 10^(-3 d_i / (T ratio)) / g_i), then two allpasses of 5.0 and
//     1.7 ms with coefficient 0.7 diffusion / 100; the sum over the combs times g(reverb) / 4.
//     y = g(dry) x + reflections + late in every channel. Room LF and LF reference are kept and
//     answered, not applied.
// Cones, Doppler and reverb properties are kept and answered, not applied (the engine's Doppler
// scale is 0, and it attenuates by distance itself, through the rolloff callback).
//
// 3D. A channel whose sound was made with FMOD_3D (or set to it by Channel::setMode) is placed
// around listener 0 at each System::update: with d = its position - the listener's, the
// listener's right r = normalize(up x forward) (+X for +Y up and +Z forward), the distance gain
// g = the rolloff callback's answer for |d| (1 without one), and the 3D pan
// p3 = dot(d / |d|, r) x (1 - min(spread, 180) / 180) (0 at the listener), the channel mixes
// with pan (1 - L) pan + L p3 and volume v (1 + (g - 1) L), L its 3D pan level.
//
// 3D reverbs. Each active reverb (System::createReverb) is a sphere at its position whose weight
// at listener 0 is 1 within its minimum distance, 0 beyond its maximum and linear between. At
// each System::update the properties of the reverbs of weight above 0 are averaged by weight
// (millibels as they are) into the shared SFX reverb unit "SFX Reverb" (wet only), whose room
// level then falls by 2000 log10(W) mB for a total weight W below 1; with no weight the unit is
// inactive. The unit hangs beside the master group's head, under the system's top unit (the
// head's output 0), until someone moves it; every channel feeds it its own block times
// g(its reverb properties' Room).
//
// Voices. At most the real-voice count of channels are mixed. Beyond it the least audible go
// virtual: audibility is volume x distance gain x the volume and audibility factor of each
// group above (0 when it or a group above is muted); ties go to the lower priority value, then
// to the older channel. A virtual channel advances unheard and takes a voice back when one frees.

#include <cstdint>

#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"
#include "PlatformLayers/SoundEngine/Channels/SoundChannelHandles.h"
#include "PlatformLayers/SoundEngine/Graph/SoundGraphHandles.h"
#include "PlatformLayers/SoundEngine/Reverb/SoundReverbHandle.h"

namespace FMOD
{
// Makes a system; System::release frees it. Main thread.
FMOD_RESULT System_Create(System** system);

// The system and the objects of the headers above are handles: their state lives in the engine.
// Every call answers a result; out pointers may be null unless a call says otherwise.
class System
{
public:
    // Before init. The pull output mixes only when a test calls pullOutput.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getVersion(uint32_t* version);
    // The drivers are SDL's output devices in SDL's order (none for the null and pull outputs,
    // nor when SDL finds no device). Driver 0 opens SDL's default device, even when it lists none.
    FMOD_RESULT getNumDrivers(int32_t* numdrivers);
    FMOD_RESULT getDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid);
    // The device's own format: its speaker mode by its channel count, its rate, the formats.
    FMOD_RESULT getDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode);
    // Before init.
    FMOD_RESULT setDriver(int32_t driver);
    FMOD_RESULT getDriver(int32_t* driver);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    // Kept: streams decode in blocks of their own.
    FMOD_RESULT setStreamBufferSize(uint32_t filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT getStreamBufferSize(uint32_t* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype);
    // Keeps an output of the caller's (before or after init) and answers its handle (from 1).
    FMOD_RESULT registerOutput(const FMOD_OUTPUT_DESCRIPTION* description, uint32_t* handle);
    // Before init: the registered output becomes the system's (its drivers are the system's).
    FMOD_RESULT setOutputByPlugin(uint32_t handle);
    FMOD_RESULT getOutputByPlugin(uint32_t* handle);
    // After init: the output that runs (its type, and its plug-in handle when it is a plug-in,
    // else 0), and a switch to another while the system runs: the running output stops first
    // (a device's callback has ended when the switch begins) and the other starts with the
    // system's format (plug-in handle 0 names the type; the pull, null, plug-in and device
    // outputs are offered). A plug-in output mixes only inside its readfrommixer calls. When
    // the new output cannot start the one before starts again and FMOD_ERR_OUTPUT_INIT answers.
    FMOD_RESULT getCurrentOutput(FMOD_OUTPUTTYPE* output, uint32_t* pluginhandle);
    // After init (this engine's own): the running output's name, "nosound" for the null output,
    // "pull" for the pull output, the plug-in's name, or the name of the SDL driver that plays
    // the device ("pulseaudio", "alsa", "dummy", "disk", ...). Cut to namelen - 1 bytes.
    FMOD_RESULT getOutputName(char* name, int32_t namelen);
    FMOD_RESULT switchOutput(FMOD_OUTPUTTYPE output, uint32_t pluginhandle);
    // Type 0 when SDL's count of output devices changes, seen in update.
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    // Before init. With all four of open, close, read and seek, sounds made from names read
    // through them (the asynchronous pair is not offered: it must be null); with none, from
    // the file system. Block alignment -1 (or 0 and above: reads are not aligned).
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                              FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                              FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int32_t blockalign);
    // 0 output channels: the speaker mode's count. Rates from 8000 to 192000 Hz.
    FMOD_RESULT setSoftwareFormat(int32_t samplerate, FMOD_SOUND_FORMAT format, int32_t numoutputchannels, int32_t maxinputchannels);
    FMOD_RESULT getSoftwareFormat(int32_t* samplerate, FMOD_SOUND_FORMAT* format, int32_t* numoutputchannels, int32_t* maxinputchannels);
    FMOD_RESULT setDSPBufferSize(uint32_t bufferlength, int32_t numbuffers);
    FMOD_RESULT getDSPBufferSize(uint32_t* bufferlength, int32_t* numbuffers);
    // Channels mixed at once; channels playing beyond them are virtual (they advance unheard).
    FMOD_RESULT setSoftwareChannels(int32_t numsoftwarechannels);
    FMOD_RESULT init(int32_t maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    FMOD_RESULT release();
    // Main thread, once a frame: runs the end callbacks of channels that ended.
    FMOD_RESULT update();
    // Sample frames mixed since init, as high and low words of the 64-bit clock.
    FMOD_RESULT getDSPClock(uint32_t* hi, uint32_t* lo);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    // The scales are kept: the engine gives distances in its own units and attenuates itself.
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    // Listener 0 only; forward and up must not be zero vectors.
    FMOD_RESULT set3DListenerAttributes(int32_t listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                        const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int32_t listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT getChannelsPlaying(int32_t* channels);

    // A file name (with exinfo->fileoffset and exinfo->length, a range inside it), or a sound
    // of the caller's with FMOD_OPENUSER. Main thread or the loading thread.
    FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    // A 3D reverb, active, at the origin with distances 0 and 0 and the off properties (room
    // -10000): it weighs nothing until placed.
    FMOD_RESULT createReverb(Reverb** reverb);
    // A new group hangs under the master group.
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    // The unit's blocks as a channel's sound, at the output rate. A unit of the caller's whose
    // description names fewer channels than the output (a mono generator) is read at its own
    // count (its inputs are not read) and panned as a sound of that many channels.
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
    // Record drivers are SDL's capture devices in SDL's order (a driver that has only a default
    // capture device lists that one). Names in UTF-8 or UTF-16 (namelen in characters), and the
    // identity made from the name as for output drivers.
    FMOD_RESULT getRecordNumDrivers(int32_t* numdrivers);
    FMOD_RESULT getRecordDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid);
    FMOD_RESULT getRecordDriverInfoW(int32_t id, int16_t* name, int32_t namelen, FMOD_GUID* guid);
    // SDL converts to every format: all five format bits; rates from 8000 to 192000 Hz.
    FMOD_RESULT getRecordDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* minfrequency, int32_t* maxfrequency);
    // Records the device into a loaded sample sound of the caller's (one channel, at the sound's
    // rate and format), from its start: looping wraps to the start, else the recording ends
    // with the sound. A device that records already starts again into the new sound. SDL's
    // capture thread writes under the mix lock, so lock sees whole blocks.
    FMOD_RESULT recordStart(int32_t id, Sound* sound, bool loop);
    FMOD_RESULT recordStop(int32_t id);
    // The frame the next captured sample goes to (the sound's length once a recording that
    // does not loop has filled it).
    FMOD_RESULT getRecordPosition(int32_t id, uint32_t* position);
    FMOD_RESULT isRecording(int32_t id, bool* recording);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    // The pull output (tests): mixes the given number of blocks into destination, which holds
    // blocks x buffer length x output channels floats. The calling thread is the mixer thread;
    // changes from other threads land between blocks, as with a device.
    FMOD_RESULT pullOutput(float* destination, uint32_t blocks);

protected:
    System() = default;
    ~System() = default;
};
} // namespace FMOD
