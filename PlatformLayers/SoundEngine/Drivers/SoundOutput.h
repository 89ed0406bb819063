#pragma once
// The outputs a system mixes into: SDL's audio device, the null output that mixes at a device's pace,
// the pull output whose blocks are mixed when the owner asks, and the outputs of the caller's
// (plug-ins). An output knows nothing of the mix: it is handed the format and the mixer to take
// blocks from when it starts. Also SDL's output devices as the system's drivers.
//
// Threads: outputs are made, started and stopped on the main thread; the mixer record is called
// on the output's own thread (SDL's audio thread, or the null output's pacing thread, which
// also stands in for SDL's dummy driver) or on the thread that asks for blocks (pull and
// plug-in outputs).

#include <cstdint>

#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace morix::sound
{
// The format an output is started with.
struct OutputFormat
{
    int32_t sampleRate = 48000;
    int32_t channels = 2;
    uint32_t bufferLength = 1024; // frames of a block
    int32_t numBuffers = 4;
    int32_t driver = 0; // SDL's device index (0: its default), or the plug-in's driver
};

// What an output takes its blocks from: Mix fills one block of bufferLength x channels floats.
struct OutputMixer
{
    void (*Mix)(void* user, float* block) = nullptr;
    void* user = nullptr;
};

// An output of the caller's (System::registerOutput), kept by the system.
struct OutputPlugin
{
    FMOD_OUTPUT_DESCRIPTION description;
    char name[64];
};

class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // False when the output cannot start (no device). A plug-in may answer another rate in
    // format->sampleRate.
    virtual bool Start(OutputFormat* format, const OutputMixer& mixer) = 0;
    // Ends the output; once it returns the mixer is not called again.
    virtual void Stop() = 0;
};
SoundOutput* CreateSdlOutput();
SoundOutput* CreateNullOutput();
SoundOutput* CreatePullOutput();
SoundOutput* CreatePluginOutput(const OutputPlugin& plugin);
// Frees an output made by one of the above.
void DestroyOutput(SoundOutput* output);

// SDL's audio for the device queries: started once per owner (opened is the owner's flag),
// false when SDL has no audio driver; SdlAudioClose ends what SdlAudioOpen started.
bool SdlAudioOpen(bool* opened);
void SdlAudioClose(bool* opened);
int32_t SdlDeviceCount();
const char* SdlDeviceName(int32_t index);
// The device's own rate and channel count; false when SDL cannot tell.
bool SdlDeviceFormat(int32_t index, int32_t* rate, int32_t* channels);
// While it lives, a device of SDL's disk driver opens without SDL's two critical log lines that
// the disk driver is in use: that driver is only ever chosen by name (SDL_AUDIODRIVER), so it is
// no surprise. SDL's other messages and drivers are left alone. Main thread.
class QuietDiskDriverOpen
{
public:
    QuietDiskDriverOpen();
    ~QuietDiskDriverOpen();
    QuietDiskDriverOpen(const QuietDiskDriverOpen&) = delete;
    QuietDiskDriverOpen& operator=(const QuietDiskDriverOpen&) = delete;
    bool Disk() const { return m_Priority >= 0; }

private:
    int32_t m_Priority = -1; // SDL's audio log priority before (-1: not the disk driver, untouched)
};

// The frames of the device buffer SDL's output opens with, for a mix of blocks of blockFrames.
// SDL's dummy and disk drivers play nothing: their buffer only sets how often SDL's thread
// wakes, sleeping its length in whole milliseconds, and closing the device waits out that sleep
// and two more buffers. They get the shortest buffer of a whole number of milliseconds and at
// least two (96 frames at 48 kHz, 441 at 44.1 kHz), the block at most: their pace is then the
// rate's and a close waits a few milliseconds rather than three blocks. Other drivers take the
// block. (The output opens no device on the dummy driver at all: its own thread mixes at the
// rate's pace and stops without a wait.)
uint32_t SdlDeviceFrames(const char* driver, int32_t rate, uint32_t blockFrames);

// The output type that names SDL's current driver, and that driver's own name ("" when SDL's
// audio does not run).
FMOD_OUTPUTTYPE SdlOutputType();
const char* SdlDriverName();
} // namespace morix::sound
