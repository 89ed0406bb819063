#pragma once
// VideoClipPlayable: a texture playable that plays a VideoClip into its output render texture
// inside a playable graph. Its local time follows the graph; it can start after a start delay,
// stop after a pause delay and loop. Time stepping never touches the playback: it queues
// commands (prepare, play, stop) that the next evaluation runs, so the playback is made, started
// and released while the graph evaluates. The playback follows the playable's own clock source,
// which advances with the graph's real time while it runs.
//
// Faults handled beyond the plain rules: a looped time on a clip of no duration is used as it is
// (no modulo by 0); a playback of frame rate 0 seeks on any change of time (whole frames would
// all compare equal); a clip changed while a playback runs stops that playback at the next
// evaluation (it would go on decoding a resource the clip no longer names); a speed of 0 leaves
// the clock source where it is (delta / speed would be 0 / 0).
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Modules/Video/Playback/VideoClock.h"

namespace morix
{
class PlayableGraph;
class VideoClip;
class VideoPlayback;

enum VideoClipPlayableCommand : int32_t
{
    kVideoClipPlayablePrepare = 1,
    kVideoClipPlayablePlay = 2,
    kVideoClipPlayableStop = 3,
};

class VideoClipPlayable final : public TexturePlayable
{
public:
    VideoClipPlayable();
    // Releases a playback still held (a playable deleted without its destroy notification).
    ~VideoClipPlayable() override;

    // Never evaluated in jobs: evaluation creates and presents playbacks on the main thread.
    bool IsNativeOnly() const override { return false; }
    void SetTime(double time) override;
    // The evaluation: the queued commands, then the current frame into the output texture.
    void ProcessFrame(int32_t callerIndex, const FrameData& frame, void* caller) override;
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::VideoClipPlayable; }
    bool IsOfClass(PlayableManagedClass managedClass) const override
    {
        return managedClass == PlayableManagedClass::VideoClipPlayable || TexturePlayable::IsOfClass(managedClass);
    }
    void OnPauseChanged(bool paused) override;
    void OnPlayStateChanged(int32_t state) override;
    // The playback destroyed, then the texture playable's clean-up.
    void OnDestroy() override;
    void AdvanceTime(double delta) override;
    // A clip playable takes no inputs.
    bool ConnectInput(Playable*, int32_t) override { return false; }

    // A new playable of the clip in the graph; its handle written when asked for. Null only when
    // memory runs out.
    static VideoClipPlayable* Create(PlayableGraph& graph, VideoClip* clip, bool looped, PlayableHandle* handle);

    void SetClip(VideoClip* clip);
    VideoClip* GetClip() const;
    InstanceID GetClipID() const { return m_Clip; }
    double GetClipDuration() const { return m_ClipDuration; }
    void SetLooped(bool looped);
    bool GetLooped() const { return m_Looped; }
    // A playback exists and its clock plays or is paused.
    bool IsPlaying() const;
    double GetStartDelay() const { return m_StartDelay; }
    void SetStartDelay(double seconds) { m_StartDelay = seconds; }
    double GetPauseDelay() const { return m_PauseDelay; }
    void SetPauseDelay(double seconds) { m_PauseDelay = seconds; }

    void QueueCommand(int32_t command);
    // The commands waiting for the next evaluation, oldest first.
    int32_t GetQueuedCommandCount() const { return int32_t(m_Commands.size() - m_FirstCommand); }
    int32_t GetQueuedCommand(int32_t index) const { return m_Commands[m_FirstCommand + size_t(index)]; }
    VideoPlayback* GetPlayback() const { return m_Playback; }
    const VideoClockSource& GetClockSource() const { return m_ClockSource; }

private:
    void ProcessCommands();
    void CreatePlayback();
    void DestroyPlayback();
    void PlayPlayback();
    void AdvanceClock(double delta);
    static void OnSeekDone(void* userData);

    InstanceID m_Clip = 0;
    bool m_Looped = false;
    double m_StartDelay = 0.0;
    double m_PauseDelay = 0.0;
    double m_ClipDuration = 0.0;
    // A FIFO: taken from m_FirstCommand on, emptied whenever it is drained.
    dynamic_array<int32_t> m_Commands;
    size_t m_FirstCommand = 0;
    VideoPlayback* m_Playback = nullptr;
    VideoClockSource m_ClockSource;
};
} // namespace morix
