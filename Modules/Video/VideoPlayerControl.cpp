// The player's control: preparation through the playback service, play, pause, stop, step,
// seeks, speed, looping, the three time references, the frame's update that finishes the
// preparation and presents frames, and the event queue flushed at the end of that update.
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"

namespace morix
{
namespace
{
// Drives one playback at a time, from its creation in Prepare to its release in Stop. Update polls
// a new playback until it reports prepared, then applies the stored settings, a deferred play and
// finally a held seek. A requested position waits in m_PendingSeek while there is no playback and
// in m_SeekAtPrepare while one is still opening; a negative value means none. Methods and playback
// callbacks append to m_Events, and Update hands the events to the single listener stored here,
// which all players share.
VideoPlayerEventListener s_EventListener = nullptr;
void* s_EventListenerData = nullptr;
} // namespace

// Replaces the previous listener. With a null listener, a flush still empties the queue, so those
// events are not kept for a later one.
void SetVideoPlayerEventListener(VideoPlayerEventListener listener, void* userData)
{
    s_EventListener = listener;
    s_EventListenerData = userData;
}

void VideoPlayer::Prepare()
{
    // An existing playback is kept as it is, so a new clip or URL takes effect only after Stop,
    // which ApplySourceChange(true) calls first.
    if (m_Playback != nullptr)
        return;
    // Tells having nothing to open, which ends silently, from a failed creation, which queues an
    // error event.
    bool attempted = false;
    VideoClip* clip = m_VideoClip.Get();
    if (clip != nullptr && m_DataSource == kVideoSourceClip)
    {
        attempted = true;
        // The player passes itself as a raw pointer for the callbacks, so it must outlive the
        // playback or stop it first.
        m_Playback = VideoPlaybackService::CreateForClip(clip->m_ExternalResources.m_Source.c_str(), clip->m_OriginalPath.c_str(),
                                                         clip->m_ExternalResources.m_Offset, clip->m_ExternalResources.m_Size,
                                                         static_cast<VideoMediaKind>(clip->m_Format), m_RenderTextureOutput,
                                                         clip->m_HasSplitAlpha, &OnPlaybackError, nullptr, &OnLoopPointReached, this);
    }
    else if (!m_Url.empty() && m_DataSource == kVideoSourceUrl)
    {
        attempted = true;
        m_Playback =
            VideoPlaybackService::CreateForUrl(m_Url.c_str(), m_RenderTextureOutput, &OnPlaybackError, nullptr, &OnLoopPointReached, this);
    }
    if (!attempted)
        return;
    if (m_Playback == nullptr)
    {
        ReportCannotPlay();
        return;
    }
    ApplyTimeReference();
    ApplyAudioRouting();
    ApplyPendingSeek();
    m_Prepared = false;
    m_FirstFramePresented = false;
    m_LastPresentedFrame = -1;
    // Play sets this flag after Prepare has returned, so clearing it here does not lose that
    // request.
    m_PlayPending = false;
    // The near-plane stage depends on the playback's alpha layout, so the hook is chosen again now
    // that a playback exists, and once more when it is prepared.
    UpdateCameraHook();
}

void VideoPlayer::ApplyPendingSeek()
{
    if (m_PendingSeek < 0.0 || m_Playback == nullptr)
        return;
    // A playback still opening has no description to seek in and would drop the request: it
    // is held for the moment the playback reports prepared.
    if (!m_Playback->IsPrepared())
    {
        // The last argument is false: a seek requested before there was a playback raises no
        // completion event, whereas one made while the playback is opening does.
        HoldSeekForPreparation(m_PendingSeek, m_PendingSeekIsTime, false);
        m_PendingSeek = -1.0;
        return;
    }
    if (m_PendingSeekIsTime)
        m_Playback->SetTime(m_PendingSeek, nullptr, nullptr);
    else
        m_Playback->SetFrame(static_cast<int64_t>(m_PendingSeek), nullptr, nullptr);
    m_PendingSeek = -1.0;
}

void VideoPlayer::ApplyTimeReference()
{
    if (m_Playback == nullptr)
        return;
    // Stays null for a reference other than internal or external, and when there is no manager to
    // supply the internal clock.
    VideoClockSource* source = nullptr;
    if (m_TimeReference == kInternalTimeReference)
    {
        if (VideoManager* manager = GetVideoManager())
            source = &manager->GetInternalClock();
    }
    else if (m_TimeReference == kExternalTimeReference)
        source = &m_ExternalClock;
    m_Playback->SetTimeSource(source, &OnClockResync, this);
}

void VideoPlayer::Play()
{
    if (IsPlaying())
        return;
    if (!m_Looping)
    {
        // Unsigned: without a playback the count is 0 and 0 - 1 is never reached.
        const uint64_t frame = static_cast<uint64_t>(GetFrame());
        // At the last frame a non-looping player starts over: with 100 frames, frame 99 meets 99
        // >= 99 and rewinds, while frame 98 plays on from where it is.
        if (frame >= GetFrameCount() - 1u)
        {
            if (m_Playback != nullptr)
            {
                m_Playback->SetTime(0.0, &OnSeekCompleted, this);
                m_PendingSeek = -1.0;
            }
            else
            {
                m_PendingSeek = 0.0;
                m_PendingSeekIsTime = true;
            }
        }
    }
    // Does nothing if a playback exists. If it cannot create one, m_Playback stays null and no
    // started event is queued.
    Prepare();
    if (m_Playback != nullptr)
    {
        // With m_WaitForFirstFrame set, the start is put off until OnPrepared calls Play again;
        // without it, a playback that is still opening is told to play at once.
        if (!m_Playback->IsPrepared() && m_WaitForFirstFrame)
            m_PlayPending = true;
        else
            m_Playback->Play();
        m_PendingSeek = -1.0;
        QueueEvent(VideoPlayerEventKind::kStarted);
    }
    VideoPlaybackService::Resume();
}

void VideoPlayer::Pause()
{
    if (m_Playback != nullptr)
        m_Playback->Pause();
    // Cancels a deferred start; otherwise the end of the preparation would set the player running
    // after it was paused. A seek held in m_SeekAtPrepare is kept.
    m_PlayPending = false;
    m_PendingSeek = -1.0;
}

void VideoPlayer::StepForward()
{
    // Paused before stepping, and the deferred start is dropped, so that the player rests on the
    // frame it steps to.
    if (m_Playback != nullptr)
        m_Playback->Pause();
    m_PlayPending = false;
    m_PendingSeek = -1.0;
    if (m_Playback != nullptr)
        m_Playback->StepForward();
}

void VideoPlayer::Stop()
{
    if (m_Playback != nullptr)
    {
        // The member is cleared before the playback is stopped, so code that reaches the player
        // meanwhile finds no playback. The local pointer must not be used after the release.
        VideoPlayback* playback = m_Playback;
        m_Playback = nullptr;
        m_Prepared = false;
        m_FirstFramePresented = false;
        m_LastPresentedFrame = -1;
        playback->Stop();
        VideoPlaybackService::ReleasePlayback(playback);
    }
    // Cleared even without a playback, so a position set before a change of source does not carry
    // over: SetTime(5) followed by SetUrl starts the new video without that seek.
    m_PendingSeek = -1.0;
    m_SeekAtPrepare = -1.0;
    RemoveCameraHook();
    // A mode other than material override just removes the current override. This must come before
    // the texture is released, or the renderer would go on showing a texture that may already
    // serve someone else. Queued events are left for the next flush.
    ApplyMaterialOverride(kVideoRenderApiOnly);
    ReleaseOutputTexture();
}

// There is one slot, so a later request replaces an earlier one, whether time or frame. Frame
// numbers travel as double, which is exact up to 2^53.
void VideoPlayer::HoldSeekForPreparation(double value, bool isTime, bool notifies)
{
    m_SeekAtPrepare = value;
    m_SeekAtPrepareIsTime = isTime;
    m_SeekAtPrepareNotifies = notifies;
}

void VideoPlayer::SetTime(double seconds)
{
    // Held only until this player has seen its playback prepared: once it has, a playback that
    // is briefly not ready (its output refilling after a seek) takes the seek itself.
    if (m_Playback != nullptr && !m_Prepared)
    {
        HoldSeekForPreparation(seconds, true, true);
        m_PendingSeek = -1.0;
        return;
    }
    if (m_Playback != nullptr)
    {
        m_Playback->SetTime(seconds, &OnSeekCompleted, this);
        m_PendingSeek = -1.0;
        // Forgetting the last index makes the frame after the seek count as new: if frame 40 is
        // showing while paused and the seek goes to 40 again, a frame-ready event still follows.
        m_LastPresentedFrame = -1;
        return;
    }
    // Prepare picks this up when it creates the playback. A negative value would read as no seek.
    m_PendingSeek = seconds;
    m_PendingSeekIsTime = true;
}

void VideoPlayer::SetFrame(int64_t frame)
{
    // Held only until this player has seen its playback prepared: once it has, a playback that
    // is briefly not ready (its output refilling after a seek) takes the seek itself.
    if (m_Playback != nullptr && !m_Prepared)
    {
        HoldSeekForPreparation(static_cast<double>(frame), false, true);
        m_PendingSeek = -1.0;
        return;
    }
    if (m_Playback != nullptr)
    {
        m_Playback->SetFrame(frame, &OnSeekCompleted, this);
        m_PendingSeek = -1.0;
        m_LastPresentedFrame = -1;
        return;
    }
    m_PendingSeek = static_cast<double>(frame);
    m_PendingSeekIsTime = false;
}

int64_t VideoPlayer::GetFrame() const
{
    if (m_Playback == nullptr)
        return 0;
    // Adding 0.5 before the cast rounds to the nearest frame: 2.0 s at 29.97 frames per second
    // gives 59.94, then 60.44, then frame 60, where plain truncation would give 59.
    return static_cast<int64_t>(m_Playback->GetTime() * static_cast<double>(m_Playback->GetFrameRate()) + 0.5);
}

void VideoPlayer::SetPlaybackSpeed(float speed)
{
    // NaN fails the first comparison; infinity and huge values would make the clock's time
    // non-finite.
    float stored = speed > kMinPlaybackSpeed ? speed : kMinPlaybackSpeed;
    if (stored > kMaxPlaybackSpeed)
        stored = kMaxPlaybackSpeed;
    // The limited value is kept without a playback too; ApplySettingsToPlayback passes it on after
    // preparation.
    m_PlaybackSpeed = stored;
    if (m_Playback != nullptr)
        m_Playback->SetPlaybackSpeed(stored);
}

void VideoPlayer::SetLooping(bool looping)
{
    if (looping == m_Looping)
        return;
    m_Looping = looping;
    if (m_Playback != nullptr)
        m_Playback->SetLooping(looping);
}

void VideoPlayer::SetTimeReference(int32_t reference)
{
    m_TimeReference = reference;
    ApplyTimeReference();
}

void VideoPlayer::SetExternalReferenceTime(double seconds)
{
    // In the other modes the external clock keeps its time, so the rejected value does not appear
    // after a later switch to external.
    if (m_TimeReference != kExternalTimeReference)
    {
        MORIX_LOG_WARNING("VideoPlayer::SetExternalReferenceTime : Only in kExternalTimeReference can the clock be set.");
        return;
    }
    m_ExternalClock.SetTime(seconds);
}

void VideoPlayer::SetSource(int32_t source)
{
    if (source == m_DataSource)
        return;
    m_DataSource = source;
    ApplySourceChange(true);
}

void VideoPlayer::SetClip(VideoClip* clip)
{
    if (PPtr<VideoClip>(clip).GetInstanceID() == m_VideoClip.GetInstanceID())
        return;
    m_VideoClip = PPtr<VideoClip>(clip);
    // A null clip leaves the source kind unchanged; only a real clip switches the player away from
    // a URL.
    if (clip != nullptr)
        m_DataSource = kVideoSourceClip;
    ApplySourceChange(true);
    CheckConsistency();
}

void VideoPlayer::SetUrl(const char* url)
{
    const char* text = url != nullptr ? url : "";
    // A refused URL leaves the present source and its playback untouched. The error is queued and
    // reaches the listener at the next flush.
    if (!VideoPlaybackService::IsWebMSource(text))
    {
        VideoPlayerEvent event;
        event.kind = VideoPlayerEventKind::kErrorReceived;
        event.message = FormatString("Can't play movie [%s]", text);
        QueueEvent(event);
        return;
    }
    // There is no test for an unchanged URL, unlike the clip setter: setting the same one again
    // stops the playback and, with play on awake in play mode, starts it anew.
    m_DataSource = kVideoSourceUrl;
    m_Url = text;
    ApplySourceChange(true);
    CheckConsistency();
}

VideoClip* VideoPlayer::GetClip() const { return m_VideoClip.Get(); }

String VideoPlayer::GetUrl() const { return m_DataSource == kVideoSourceUrl ? m_Url : String(kMemVideo); }

bool VideoPlayer::IsPlaying() const { return m_Playback != nullptr && m_Playback->IsPlaying(); }
bool VideoPlayer::CanSetTime() const { return m_Playback != nullptr && m_Playback->CanSetTime(); }
bool VideoPlayer::CanStep() const { return m_Playback != nullptr && m_Playback->CanStep(); }
bool VideoPlayer::CanSetSkipOnDrop() const { return m_Playback != nullptr && m_Playback->CanSetSkipOnDrop(); }
bool VideoPlayer::CanSetDirectAudioVolume() const { return m_Playback != nullptr && m_Playback->CanSetDirectAudioVolume(); }
double VideoPlayer::GetTime() const { return m_Playback != nullptr ? m_Playback->GetTime() : 0.0; }
uint64_t VideoPlayer::GetFrameCount() const { return m_Playback != nullptr ? static_cast<uint64_t>(m_Playback->GetFrameCount()) : 0; }
float VideoPlayer::GetFrameRate() const { return m_Playback != nullptr ? m_Playback->GetFrameRate() : 0.0f; }
uint16_t VideoPlayer::GetAudioTrackCount() const { return m_Playback != nullptr ? m_Playback->GetAudioTrackCount() : 0; }

void VideoPlayer::ApplySourceChange(bool stop)
{
    CreateOutputTexture();
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
    // With stop false, as after a new target texture, the running playback goes on and only its
    // output is rebuilt; Play below then returns at once if it is already playing.
    if (stop)
        Stop();
    if (IsPlayModeActive() && m_PlayOnAwake)
        Play();
}

void VideoPlayer::ApplySettingsToPlayback()
{
    UpdateCameraHook();
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
    // The hook and the override above do not need a playback. Speed, looping and direct audio do,
    // and what was set before it was ready reaches it here.
    if (m_Playback == nullptr)
        return;
    m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
    m_Playback->SetLooping(m_Looping);
    ApplyDirectAudioSettings();
}

void VideoPlayer::OnPrepared()
{
    // Settings go first so that a deferred start already runs at the stored speed and volumes.
    ApplySettingsToPlayback();
    if (m_PlayPending)
        Play();
    QueueEvent(VideoPlayerEventKind::kPrepareCompleted);
}

void VideoPlayer::Update()
{
    // This branch returns at its end, so the update that finishes the preparation presents no
    // frame; the next one can be the first to do so.
    if (m_Playback != nullptr && !m_Prepared)
    {
        if (m_Playback->IsPrepared())
        {
            // Set before the calls below because GetTexture answers null without it. The output
            // texture comes next, since the override applied in OnPrepared needs it.
            m_Prepared = true;
            CreateOutputTexture();
            OnPrepared();
            // After the pending play: starting the clock ends its wait for a time being set, so
            // a seek made before it would lose to the clock's drift correction while it runs.
            if (m_SeekAtPrepare >= 0.0)
            {
                const VideoPlaybackCallbackFunction done = m_SeekAtPrepareNotifies ? &OnSeekCompleted : nullptr;
                if (m_SeekAtPrepareIsTime)
                    m_Playback->SetTime(m_SeekAtPrepare, done, this);
                else
                    m_Playback->SetFrame(static_cast<int64_t>(m_SeekAtPrepare), done, this);
                m_SeekAtPrepare = -1.0;
            }
        }
        else if (m_Playback->GetError() != 0)
        {
            // Reported before Stop, which leaves the queue alone, so the flush below delivers the
            // error in this same update.
            ReportCannotPlay();
            Stop();
        }
        FlushEvents();
        return;
    }
    Texture* output = m_Playback != nullptr ? GetOutputTexture() : nullptr;
    if (output != nullptr && IsActiveAndEnabled())
    {
        int64_t index = -1;
        const bool presented =
            m_SkipOnDrop ? m_Playback->PresentCurrentFrame(output, &index) : m_Playback->PresentNextFrame(output, &index);
        if (presented)
        {
            // The override is applied again with the first picture in the texture, and the flag
            // then lets DrawToTarget start drawing.
            if (!m_FirstFramePresented)
            {
                ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
                m_FirstFramePresented = true;
            }
            // Playing, each presentation is a new frame (the queue lets go of what it showed);
            // paused, only a frame other than the one shown before, as after a seek.
            const bool fresh = m_Playback->IsPlaying() || index != m_LastPresentedFrame;
            m_LastPresentedFrame = index;
            if (m_FrameReadyEventEnabled && fresh)
            {
                VideoPlayerEvent event;
                event.kind = VideoPlayerEventKind::kFrameReady;
                event.frame = index;
                QueueEvent(event);
            }
        }
    }
    FlushEvents();
}

void VideoPlayer::FlushEvents()
{
    if (m_Events.empty())
        return;
    // The length is read again after each call: a handler's own events run in this flush.
    for (size_t i = 0; i < m_Events.size(); ++i)
    {
        // Copied, not referenced: a handler may queue another event, and the growing array could
        // move its storage during the call.
        const VideoPlayerEvent event = m_Events[i];
        if (s_EventListener != nullptr && !s_EventListener(*this, event, s_EventListenerData))
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "VideoPlayer: an event handler raised an exception");
    }
    // Emptied after the loop, not entry by entry, so the indices stay valid while handlers append.
    m_Events.ReleaseStorage();
}

void VideoPlayer::ReportCannotPlay()
{
    VideoPlayerEvent event;
    event.kind = VideoPlayerEventKind::kErrorReceived;
    event.message = "VideoPlayer cannot play ";
    const VideoClip* clip = m_VideoClip.Get();
    // With a clip source but no clip, neither branch applies and the message ends after its common
    // opening.
    if (m_DataSource == kVideoSourceClip && clip != nullptr)
    {
        event.message += "clip : ";
        event.message += clip->m_OriginalPath;
    }
    else if (m_DataSource == kVideoSourceUrl)
    {
        event.message += "url : ";
        event.message += m_Url;
    }
    QueueEvent(event);
}

void VideoPlayer::QueueEvent(VideoPlayerEventKind kind)
{
    VideoPlayerEvent event;
    event.kind = kind;
    QueueEvent(event);
}

// Nothing is delivered from here: an event from a Play call outside Update waits for the next
// flush.
void VideoPlayer::QueueEvent(const VideoPlayerEvent& event) { m_Events.push_back(event); }

void VideoPlayer::OnLoopPointReached(void* userData)
{
    static_cast<VideoPlayer*>(userData)->QueueEvent(VideoPlayerEventKind::kLoopPointReached);
}

void VideoPlayer::OnSeekCompleted(void* userData) { static_cast<VideoPlayer*>(userData)->QueueEvent(VideoPlayerEventKind::kSeekCompleted); }

void VideoPlayer::OnClockResync(void* userData, double time)
{
    VideoPlayerEvent event;
    event.kind = VideoPlayerEventKind::kClockResyncOccurred;
    event.time = time;
    static_cast<VideoPlayer*>(userData)->QueueEvent(event);
}

// The service never calls it; kept so that a back end that fails late reports like the rest.
void VideoPlayer::OnPlaybackError(void* userData) { static_cast<VideoPlayer*>(userData)->ReportCannotPlay(); }
} // namespace morix
