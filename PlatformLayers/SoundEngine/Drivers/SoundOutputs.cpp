// The outputs without a device: the null output's pacing thread (SDL's dummy driver's too), the pull output of tests and the
// plug-in outputs of the caller's, which mix whenever they ask.
#include "PlatformLayers/SoundEngine/Drivers/SoundOutput.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Clocks.h"
#include "PlatformLayers/SoundEngine/Base/SoundMemory.h"

namespace morix::sound
{
namespace
{
// The pull output has no thread: blocks are mixed when a test asks for them.
class PullOutput final : public SoundOutput
{
public:
    bool Start(OutputFormat*, const OutputMixer&) override { return true; }
    void Stop() override {}
};

// Mixes blocks on a thread of its own at the pace a device would take them, so the clock moves
// on: the first block at once, then each when the blocks mixed so far would have been played. A
// thread that fell behind (a busy machine) mixes the late block and starts the count again from
// then, not a burst to catch up. The stop wakes the thread, so it ends at once. SDL's dummy
// driver, which plays nothing, runs on this output too.
class NullOutput final : public SoundOutput
{
public:
    // An output freed while it runs stops first: its thread would mix into a freed block.
    ~NullOutput() override { Stop(); }

    bool Start(OutputFormat* format, const OutputMixer& mixer) override
    {
        m_Mixer = mixer;
        m_BlockSeconds = static_cast<double>(format->bufferLength) / format->sampleRate;
        m_Block = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer),
                                                   sizeof(float) * format->bufferLength * static_cast<size_t>(format->channels)));
        // A stop's wake-up left over from an earlier start would end this one at once.
        while (m_Wake.WaitForSignalWithin(0.0))
        {
        }
        m_Thread.SetName("Sound Mixer");
        m_Thread.Start(&NullOutput::Run, this);
        if (!m_Thread.IsRunning())
        {
            MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), m_Block);
            m_Block = nullptr;
            return false;
        }
        m_Running = true;
        return true;
    }
    void Stop() override
    {
        if (!m_Running)
            return;
        m_Wake.Signal();
        m_Thread.Join(true);
        m_Running = false;
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), m_Block);
        m_Block = nullptr;
    }

private:
    static void* Run(void* user)
    {
        NullOutput* self = static_cast<NullOutput*>(user);
        double due = SecondsSinceLaunch();
        while (!self->m_Thread.IsQuitRequested())
        {
            self->m_Mixer.Mix(self->m_Mixer.user, self->m_Block);
            due += self->m_BlockSeconds;
            const double now = SecondsSinceLaunch();
            if (due < now)
                due = now + self->m_BlockSeconds;
            for (double wait = due - now; wait > 0.0 && !self->m_Thread.IsQuitRequested(); wait = due - SecondsSinceLaunch())
            {
                if (self->m_Wake.WaitForSignalWithin(wait))
                    return nullptr;
            }
        }
        return nullptr;
    }

    OutputMixer m_Mixer;
    double m_BlockSeconds = 0.0;
    float* m_Block = nullptr;
    Thread m_Thread;
    Semaphore m_Wake;
    bool m_Running = false;
};

// A plug-in output: its init gets the state whose readfrommixer mixes blocks on demand.
struct PluginState
{
    FMOD_OUTPUT_STATE state; // first: the plug-in's pointer is this record's
    OutputMixer mixer;
    uint32_t bufferLength;
    int32_t channels;
};

FMOD_RESULT ReadFromMixer(FMOD_OUTPUT_STATE* state, void* buffer, uint32_t length)
{
    const PluginState* plugin = reinterpret_cast<PluginState*>(state);
    if (buffer == nullptr || length % plugin->bufferLength != 0)
        return FMOD_ERR_INVALID_PARAM;
    float* out = static_cast<float*>(buffer);
    const size_t samples = static_cast<size_t>(plugin->bufferLength) * plugin->channels;
    for (uint32_t block = 0; block < length / plugin->bufferLength; ++block)
        plugin->mixer.Mix(plugin->mixer.user, out + block * samples);
    return FMOD_OK;
}

class PluginOutput final : public SoundOutput
{
public:
    explicit PluginOutput(const OutputPlugin& plugin) : m_Plugin(plugin) {}

    bool Start(OutputFormat* format, const OutputMixer& mixer) override
    {
        m_State.state.plugindata = nullptr;
        m_State.state.readfrommixer = &ReadFromMixer;
        m_State.mixer = mixer;
        m_State.bufferLength = format->bufferLength;
        m_State.channels = format->channels;
        if (m_Plugin.description.init == nullptr)
            return true;
        int32_t rate = format->sampleRate;
        FMOD_SOUND_FORMAT sampleFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
        if (m_Plugin.description.init(&m_State.state, format->driver, FMOD_INIT_NORMAL, &rate, format->channels, &sampleFormat,
                                      static_cast<int32_t>(format->bufferLength), format->numBuffers, nullptr) != FMOD_OK)
            return false;
        // The mix is float: another format the plug-in asks for is not offered.
        if (sampleFormat != FMOD_SOUND_FORMAT_PCMFLOAT || rate < 8000 || rate > 192000)
        {
            Stop();
            return false;
        }
        format->sampleRate = rate;
        m_Started = true;
        return true;
    }

    void Stop() override
    {
        if (m_Started && m_Plugin.description.close != nullptr)
            m_Plugin.description.close(&m_State.state);
        m_Started = false;
    }

private:
    OutputPlugin m_Plugin;
    PluginState m_State = {};
    bool m_Started = false;
};
} // namespace

SoundOutput* CreateNullOutput() { return MORIX_NEW(NullOutput, SoundLabel(SoundMemory::kNormal)); }

SoundOutput* CreatePullOutput() { return MORIX_NEW(PullOutput, SoundLabel(SoundMemory::kNormal)); }

SoundOutput* CreatePluginOutput(const OutputPlugin& plugin) { return MORIX_NEW(PluginOutput, SoundLabel(SoundMemory::kNormal), plugin); }

void DestroyOutput(SoundOutput* output) { MORIX_DELETE(output, SoundLabel(SoundMemory::kNormal)); }
} // namespace morix::sound
