// The audio manager's capture of the output mix: the recorder output ("MorixAudioRenderer"),
// which plays nothing and hands the system's read-from-mixer to the capture; the switch to it
// and back; the whole blocks each captured frame owes (the shortfall carried to the next); and
// the render, which pulls those blocks into the caller's buffer on the main thread with the
// mixer groups' sinks connected for the frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"

namespace morix
{
namespace
{
// What the recorder's init saw.
struct RecorderOutputState
{
    // Null until the recorder's init runs; RenderCapture pulls the mix through this handle.
    FMOD_OUTPUT_STATE* state = nullptr;
    // Turns a buffer length in floats into frames; while it is zero, RenderCapture counts no
    // frames at all.
    int32_t channels = 0;
    // Samples per second in each channel. Zero makes a frame's share zero in FramesOwed.
    int32_t rate = 0;
};
// One instance serves the whole program. RecorderInit writes it and nothing resets it when a
// capture stops, so m_RecorderRunning decides whether the state may be used.
RecorderOutputState g_RecorderOutput;

constexpr char kRecorderName[] = "MorixAudioRenderer";

FMOD_RESULT RecorderDriverCount(FMOD_OUTPUT_STATE*, int32_t* count)
{
    if (count != nullptr)
        *count = 1;
    return FMOD_OK;
}

FMOD_RESULT RecorderDriverName(FMOD_OUTPUT_STATE*, int32_t, char* name, int32_t length)
{
    if (name == nullptr || length <= 0)
        return FMOD_OK;
    // The size includes the terminator, 19 bytes in all. With a length of 8, eight bytes are
    // copied and the last is overwritten with the terminator, leaving "MorixAu".
    const size_t count = std::min(sizeof(kRecorderName), static_cast<size_t>(length));
    std::memcpy(name, kRecorderName, count);
    name[count - 1] = '\0';
    return FMOD_OK;
}

FMOD_RESULT RecorderInit(FMOD_OUTPUT_STATE* state, int32_t, FMOD_INITFLAGS, int32_t* outputRate, int32_t outputChannels,
                         FMOD_SOUND_FORMAT* outputFormat, int32_t, int32_t, void*)
{
    g_RecorderOutput.state = state;
    g_RecorderOutput.channels = outputChannels;
    // The offered rate is only read, so the recorder takes the mixer's rate as it is.
    g_RecorderOutput.rate = outputRate != nullptr ? *outputRate : 0;
    // Asks for a float mix, which can go into the caller's buffer without widening.
    if (outputFormat != nullptr)
        *outputFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_OK;
}

const FMOD_OUTPUT_DESCRIPTION kRecorderOutput = {kRecorderName, 0x10000, 0, &RecorderDriverCount, &RecorderDriverName, &RecorderInit,
                                                 nullptr};

// The captured frame's rate: the capture frame rate, else one over the frame's time step.
double CaptureFrameRate()
{
    const TimeManager* time = TimeManagerInstance();
    if (time == nullptr)
        return 0.0;
    // A fixed capture rate wins over the measured step, so the sample count does not follow the
    // real time a frame took.
    if (time->GetCaptureFrameRate() > 0)
        return static_cast<double>(time->GetCaptureFrameRate());
    const float delta = time->GetDeltaTime();
    // A zero step, as in a paused frame, gives 0, which FramesOwed takes as no new share.
    return delta > 0.0f ? 1.0 / static_cast<double>(delta) : 0.0;
}

// Frames owed this frame: the rate's share plus the carry, never negative.
double FramesOwed(double carry)
{
    const double rate = CaptureFrameRate();
    // At 48000 Hz and 30 frames a second the share is 1600. With blocks of 1024, the first frame
    // delivers 1024 and carries 576; the next owes 2176, delivers 2048 and carries 128.
    const double share = rate > 0.0 ? static_cast<double>(g_RecorderOutput.rate) / rate : 0.0;
    // The carry goes negative when the caller's buffer held more frames than were owed, and that
    // lowers the next count.
    return std::max(0.0, share + carry);
}

// Integer samples of a block widened in place to floats, from the last sample to the first (the
// floats take more room than the samples they come from).
void WidenBlock(float* block, size_t samples, int32_t bits)
{
    // Any width other than 8, 16 or 24 leaves the block untouched, as a float mix needs.
    if (bits == 8)
    {
        const int8_t* in = reinterpret_cast<const int8_t*>(block);
        // Float i covers bytes 4i to 4i+3, and the samples still to be read lie below it. Going
        // forward, the first float would destroy samples 1 to 3 before they were read.
        for (size_t i = samples; i-- > 0;)
            block[i] = std::clamp(static_cast<float>(in[i]) * (1.0f / 128.0f), -1.0f, 1.0f);
    }
    else if (bits == 16)
    {
        const int16_t* in = reinterpret_cast<const int16_t*>(block);
        for (size_t i = samples; i-- > 0;)
            block[i] = std::clamp(static_cast<float>(in[i]) * (1.0f / 32768.0f), -1.0f, 1.0f);
    }
    else if (bits == 24)
    {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(block);
        for (size_t i = samples; i-- > 0;)
        {
            // The three little-endian bytes go into the top of the word, so the shift back down by
            // 8 extends the sign: bytes 00 00 80 become 0x80000000, then -8388608, which scales to
            // -1.0.
            const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(in[3 * i]) << 8 | static_cast<uint32_t>(in[3 * i + 1]) << 16 |
                                                       static_cast<uint32_t>(in[3 * i + 2]) << 24) >>
                                  8;
            // No clamp is needed, since a 24-bit value always scales to at least -1 and below 1.
            block[i] = static_cast<float>(value) * (1.0f / 8388608.0f);
        }
    }
}

int32_t BitsOfFormat(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return 8;
        case FMOD_SOUND_FORMAT_PCM16: return 16;
        case FMOD_SOUND_FORMAT_PCM24: return 24;
        case FMOD_SOUND_FORMAT_PCM32:
        case FMOD_SOUND_FORMAT_PCMFLOAT: return 32;
        // Zero makes WidenBlock do nothing.
        default: return 0;
    }
}
} // namespace

const FMOD_OUTPUT_DESCRIPTION& GetAudioRecorderOutputDescription() { return kRecorderOutput; }

bool AudioManager::StartCapture()
{
    if (m_CaptureRecording)
    {
        MORIX_LOG_ERROR("Error: AudioRender.Start() called while system was already recording.");
        return false;
    }
    // Samples left owing by an earlier capture must not lengthen the first frame of this one.
    m_CaptureCarry = 0.0;
    m_CaptureRecording = true;
    // The current output has to be saved before the switch, because StopCapture hands these two
    // values back.
    FMOD_RESULT result = m_System != nullptr ? m_System->getCurrentOutput(&m_SavedOutputType, &m_SavedOutputPlugin) : FMOD_ERR_UNINITIALIZED;
    if (result != FMOD_OK)
        ReportInitError(result, "FMOD failed to switch to get current output ... ");
    // A failed switch is reported, but the capture still counts as started; RenderCapture then
    // reads no blocks.
    result = m_System != nullptr ? m_System->switchOutput(FMOD_OUTPUTTYPE_PLUGIN, m_RecorderOutputHandle) : FMOD_ERR_UNINITIALIZED;
    if (result != FMOD_OK)
        ReportInitError(result, "FMOD failed to switch to output recorder ... ");
    // Only a recorder that runs is read from: the state its init kept is this system's.
    m_RecorderRunning = result == FMOD_OK && m_RecorderOutputHandle != 0;
    return true;
}

bool AudioManager::StopCapture()
{
    if (!m_CaptureRecording)
    {
        MORIX_LOG_ERROR("Error: AudioRender.Stop() called while system was not recording.");
        return false;
    }
    const FMOD_RESULT result = m_System != nullptr ? m_System->switchOutput(m_SavedOutputType, m_SavedOutputPlugin) : FMOD_ERR_UNINITIALIZED;
    if (result != FMOD_OK)
        ReportInitError(result, "FMOD failed to switch back to normal output ... ");
    // Cleared even when the switch back failed, so a new capture can start, and before the pending
    // device change is applied.
    m_CaptureRecording = false;
    m_RecorderRunning = false;
    // A device change noted during the recording is applied only now, after the switch back to the
    // saved output.
    if (m_DeviceChangePending)
    {
        // Cleared before the attempt, so a failure leads to the reset below and not to another try
        // at the next stop.
        m_DeviceChangePending = false;
        if (SetOutputDevice(&m_PendingDeviceGUID))
        {
            m_DeviceWasChanged = true;
            m_ConfigChangedPending = true;
        }
        else
        {
            MORIX_LOG_WARNING("Default audio device was changed while the system was recording, but the audio system failed to initialize "
                              "it. Attempting to reset sound system.");
            m_ResetPending = true;
        }
    }
    return true;
}

int32_t AudioManager::GetSampleCountForCaptureFrame()
{
    if (!m_CaptureRecording)
    {
        MORIX_LOG_ERROR("Error: AudioRender.GetSampleCountForCaptureFrame() called while system was not recording.");
        return 0;
    }
    uint32_t block = 0;
    if (m_System == nullptr)
        return 0;
    // A zero block would be a divisor below, so it is treated as a failure even when the call
    // succeeded.
    if (const FMOD_RESULT result = m_System->getDSPBufferSize(&block, nullptr); result != FMOD_OK || block == 0)
    {
        LogFMODCallError(result != FMOD_OK ? result : FMOD_ERR_INTERNAL, __LINE__, "m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers)");
        return 0;
    }
    // Reads the carry without changing it, so repeated calls within a frame agree. The result
    // counts samples per channel: for 1024 in stereo, RenderCapture needs a length of 2048 floats.
    const double blocks = std::floor(FramesOwed(m_CaptureCarry) / static_cast<double>(block));
    return static_cast<int32_t>(std::min(blocks * block, 2147483647.0));
}

bool AudioManager::AddMixerGroupSink(AudioMixerGroup* group, float* buffer, int32_t capacity, bool muteOutput)
{
    if (!m_CaptureRecording)
    {
        MORIX_LOG_ERROR("Error: AudioRender.AddMixerGroupSink() called while system was not recording. This function must be called every "
                        "frame for the mixer groups that should be recorded.");
        return false;
    }
    // Sinks must be added before the frame's RenderCapture, which connects them, pulls the mix and
    // then clears them.
    return group != nullptr && group->AddRecordingSink(buffer, capacity, muteOutput);
}

bool AudioManager::RenderCapture(float* buffer, int32_t length)
{
    if (!m_CaptureRecording)
    {
        MORIX_LOG_ERROR("Error: AudioRender.Render() called while system was not recording.");
        return false;
    }
    uint32_t block = 0;
    if (m_System == nullptr)
        return false;
    if (const FMOD_RESULT result = m_System->getDSPBufferSize(&block, nullptr); result != FMOD_OK || block == 0)
    {
        LogFMODCallError(result != FMOD_OK ? result : FMOD_ERR_INTERNAL, __LINE__, "m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers)");
        return false;
    }
    const int32_t channels = g_RecorderOutput.channels;
    // The length counts floats over all channels, so 2048 floats in stereo are 1024 frames.
    int64_t frames = channels > 0 && length > 0 ? length / channels : 0;
    // Must come before the first read, since reading is what runs the mix that feeds the sinks.
    m_Mixers.ForEach<AudioMixer>([](AudioMixer* mixer) { mixer->ConnectRecordingSinks(); });
    // The buffer's full frame count is charged here, whatever the loop manages to read, so the
    // buffer should be sized from GetSampleCountForCaptureFrame.
    m_CaptureCarry = FramesOwed(m_CaptureCarry) - static_cast<double>(frames);
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    // On failure the format stays NONE and the samples are left as they were read.
    if (const FMOD_RESULT result = m_System->getSoftwareFormat(nullptr, &format, nullptr, nullptr); result != FMOD_OK)
        LogFMODCallError(result, __LINE__, "m_FMODSystem->getSoftwareFormat(NULL, &outputFormat, NULL, NULL, NULL, &bits)");
    const int32_t bits = BitsOfFormat(format);
    FMOD_OUTPUT_STATE* state = m_RecorderRunning ? g_RecorderOutput.state : nullptr;
    float* at = buffer;
    // Whole blocks only, and never more than the buffer holds.
    while (state != nullptr && state->readfrommixer != nullptr && at != nullptr && frames >= static_cast<int64_t>(block))
    {
        // A failed read ends the frame early; the rest of the buffer keeps what the caller had in
        // it.
        if (state->readfrommixer(state, at, block) != FMOD_OK)
            break;
        WidenBlock(at, static_cast<size_t>(block) * static_cast<size_t>(channels), bits);
        at += static_cast<size_t>(block) * static_cast<size_t>(channels);
        frames -= block;
    }
    // Reached after a failed read too, so sinks connected above do not outlast the frame.
    m_Mixers.ForEach<AudioMixer>([](AudioMixer* mixer) { mixer->ClearRecordingSinkBuffers(); });
    return true;
}
} // namespace morix
