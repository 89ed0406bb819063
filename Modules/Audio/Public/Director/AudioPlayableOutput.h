#pragma once
// AudioPlayableOutput: the output through which a PlayableGraph makes sound. It reads one source
// playable and plays the audio playables that feed it through a target AudioSource (their groups
// under the source's dry group, the source applying its settings to the clip channels) or,
// without one, into the audio manager's mix. It holds no sound-engine object itself.
//
// Once per director frame, in phase 5, the director calls OnApplyFMOD with the audio outputs:
// an output evaluated with a DSP clock this frame rebuilds its group tree when a target or
// source change asked for it (rewire walk, connection walk, then the groups given up are
// released), then runs the playback walk that starts, schedules and stops the clip channels.
// The clock, the rate and the rewire request live for one director frame.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableOutput.h"

namespace morix
{
class AudioSource;

class AudioPlayableOutput : public PlayableOutput
{
public:
    AudioPlayableOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AudioPlayableOutput; }
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Audio); }
    // {OnApplyFMOD, phase 5}.
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests) override;
    void OnSourceChanged() override { m_RewireRequested = true; }
    // The evaluation's DSP clock and output rate.
    void OnPrepareFrame(const FrameData& frame) override;

    // Always requests a rewire, also for the same target. The class is not checked here.
    void SetTarget(Object* target);
    void SetTargetID(InstanceID target);
    void RequestRewire() { m_RewireRequested = true; }
    // The source the target names, or null (none, gone, or not an AudioSource).
    AudioSource* GetTarget() const;
    InstanceID GetTargetID() const { return m_Target; }
    bool IsRewireRequested() const { return m_RewireRequested; }
    uint64_t GetDSPClock() const { return m_DSPClock; }
    uint32_t GetSampleRate() const { return m_SampleRate; }

    static void OnApplyFMOD(const dynamic_array<PlayableOutput*>& outputs);

private:
    InstanceID m_Target = 0;
    bool m_RewireRequested = false;
    uint64_t m_DSPClock = 0;
    uint32_t m_SampleRate = 0;
};

// The audio interface's entry (the director binding its outputs): the output must be an audio one.
void SetAudioPlayableOutputTarget(PlayableOutput& output, InstanceID source);
} // namespace morix
