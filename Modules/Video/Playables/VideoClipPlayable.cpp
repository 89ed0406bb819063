/*
 * Plays a video clip as a node of a playable graph. Advancing the time does not touch the playback
 * directly: it queues prepare, play and stop codes, which ProcessFrame runs before it presents the
 * current picture into the output texture. The playback follows m_ClockSource, which is moved by
 * AdvanceTime and SetTime, so the graph decides the pace. Outside play mode no prepare or play
 * codes are queued by the advance; there SetTime creates or destroys the playback itself and seeks
 * it, paused, to the wanted picture.
 */
#include "Modules/Video/Playables/VideoClipPlayable.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/VideoClip.h"

namespace morix
{
namespace
{
// The queue grows by whole blocks of this many codes.
constexpr size_t kCommandBlock = 128;
} // namespace

VideoClipPlayable::VideoClipPlayable() : m_Commands(kMemVideo) {}

VideoClipPlayable::~VideoClipPlayable()
{
    // Covers a playable that goes away without OnDestroy having released the playback.
    if (m_Playback != nullptr)
        VideoPlaybackService::ReleasePlayback(m_Playback);
}

// Returns null and leaves handle unwritten when the graph cannot make the node.
VideoClipPlayable* VideoClipPlayable::Create(PlayableGraph& graph, VideoClip* clip, bool looped, PlayableHandle* handle)
{
    VideoClipPlayable* playable = graph.NewPlayable<VideoClipPlayable>();
    if (playable == nullptr)
        return nullptr;
    playable->SetClip(clip);
    playable->SetLooped(looped);
    if (handle != nullptr)
        *handle = playable->GetHandle();
    return playable;
}

void VideoClipPlayable::SetClip(VideoClip* clip)
{
    const InstanceID id = clip != nullptr ? clip->GetInstanceID() : 0;
    // The running playback decodes the old clip's resource: it goes at the next evaluation.
    if (id != m_Clip && m_Playback != nullptr)
        QueueCommand(kVideoClipPlayableStop);
    // The clip is kept as an ID and its length as a copy, so a clip destroyed later resolves to
    // null in GetClip while the wrap in SetTime still has its duration.
    m_Clip = id;
    m_ClipDuration = clip != nullptr ? clip->GetLength() : 0.0;
}

VideoClip* VideoClipPlayable::GetClip() const
{
    if (m_Clip == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(m_Clip);
    return object != nullptr && object->IsDerivedFrom(VideoClip::GetStaticTypeRecord()) ? static_cast<VideoClip*>(object) : nullptr;
}

void VideoClipPlayable::SetLooped(bool looped)
{
    m_Looped = looped;
    if (m_Playback != nullptr)
        m_Playback->SetLooping(looped);
}

bool VideoClipPlayable::IsPlaying() const { return m_Playback != nullptr && m_Playback->IsActive(); }

void VideoClipPlayable::QueueCommand(int32_t command)
{
    // Rounds up to the next whole block: a full queue of 128 codes grows to 256.
    if (m_Commands.size() == m_Commands.capacity())
        m_Commands.reserve((m_Commands.size() / kCommandBlock + 1) * kCommandBlock);
    m_Commands.push_back(command);
}

void VideoClipPlayable::ProcessCommands()
{
    // Commands run in order; one of them may queue more, which run in the same pass.
    while (m_FirstCommand < m_Commands.size())
    {
        // The cursor moves on before the command runs, and the code is copied out, because a
        // command that queues another may reallocate the array.
        const int32_t command = m_Commands[m_FirstCommand++];
        switch (command)
        {
            case kVideoClipPlayablePrepare: CreatePlayback(); break;
            case kVideoClipPlayablePlay: PlayPlayback(); break;
            case kVideoClipPlayableStop: DestroyPlayback(); break;
            default: MORIX_LOG_WARNING("VideoClipPlayable::ProcessCommands : Command not implemented : %d", command); break;
        }
    }
    m_Commands.clear();
    m_FirstCommand = 0;
}

void VideoClipPlayable::CreatePlayback()
{
    // AdvanceTime queues a prepare at nearly every step, so an existing playback has to make this
    // a no-op.
    if (m_Clip == 0 || m_Playback != nullptr)
        return;
    VideoClip* clip = GetClip();
    if (clip == nullptr)
        return;
    m_Playback = VideoPlaybackService::CreateForClip(clip->m_ExternalResources.m_Source.c_str(), clip->m_OriginalPath.c_str(),
                                                     clip->m_ExternalResources.m_Offset, clip->m_ExternalResources.m_Size,
                                                     static_cast<VideoMediaKind>(clip->m_Format), true, clip->m_HasSplitAlpha, nullptr,
                                                     nullptr, nullptr, this);
    if (m_Playback == nullptr)
        return;
    // An output texture that is already there is kept, whatever its size.
    if (GetOutputTextureID() == 0)
    {
        // The decoded size; a clip that records none has its source size.
        const bool proxy = clip->m_ProxyWidth != 0 && clip->m_ProxyHeight != 0;
        GetOutputTexture(int32_t(proxy ? clip->m_ProxyWidth : clip->m_Width), int32_t(proxy ? clip->m_ProxyHeight : clip->m_Height));
    }
    m_Playback->SetPlaybackSpeed(float(GetSpeed()));
    m_Playback->SetLooping(m_Looped);
}

void VideoClipPlayable::PlayPlayback()
{
    if (m_Playback == nullptr)
        return;
    if (!IsPlayModeActive())
    {
        m_Playback->Pause();
        return;
    }
    // The clock is attached before Play, so the playback follows the graph's time from its first
    // moment.
    m_Playback->SetTimeSource(&m_ClockSource, nullptr, nullptr);
    if (GetPlayState() == int32_t(PlayState::Playing))
    {
        m_Playback->Play();
        m_ClockSource.SetRunning();
    }
    else
    {
        m_Playback->Pause();
        m_ClockSource.SetPaused();
    }
}

void VideoClipPlayable::DestroyPlayback()
{
    if (m_Playback != nullptr)
    {
        // The texture goes only along with a playback; the clock below is stopped in either case.
        ReleaseOutputTexture();
        VideoPlaybackService::ReleasePlayback(m_Playback);
        m_Playback = nullptr;
    }
    m_ClockSource.SetPaused();
}

void VideoClipPlayable::ProcessFrame(int32_t, const FrameData&, void*)
{
    // Commands come first, so a playback created or stopped in this evaluation already counts for
    // the picture below.
    ProcessCommands();
    if (m_Playback == nullptr || !m_Playback->IsActive())
        return;
    Object* output = GetTexture();
    if (output != nullptr && output->IsDerivedFrom(Texture::GetStaticTypeRecord()))
        m_Playback->PresentCurrentFrame(static_cast<Texture*>(output), nullptr);
}

void VideoClipPlayable::AdvanceClock(double delta)
{
    const double speed = GetSpeed();
    // The playback received the speed separately in CreatePlayback, so the clock takes the step
    // divided by it: 0.04 at speed 2 moves it 0.02. At speed 0 the clock stands still and the
    // division is avoided.
    if (speed != 0.0)
        m_ClockSource.Advance(delta / speed);
}

void VideoClipPlayable::AdvanceTime(double delta)
{
    // An explicitly set time replaces this step: the flag is used up, and neither the delays nor
    // the clock move.
    if (HasFlag(kPlayableTimeSet))
    {
        SetFlag(kPlayableTimeSet, false);
        return;
    }
    const bool worldPlaying = IsPlayModeActive();
    bool pausing = false;
    if (m_PauseDelay > 0.0)
    {
        const double left = m_PauseDelay;
        m_PauseDelay -= delta;
        if (m_PauseDelay <= 0.0)
        {
            m_PauseDelay = 0.0;
            // Only the time up to the pause is played: with 0.03 left and a step of 0.04, delta
            // becomes 0.03.
            delta = left;
            pausing = true;
        }
    }
    const bool delayed = m_StartDelay > 0.0;
    if (delayed)
    {
        // A delay that ends inside the step leaves the rest for playing: 0.03 against a step of
        // 0.04 gives 0.01. One that ends exactly with the step takes the other branch, and playing
        // starts at the next advance.
        if (m_StartDelay - delta < 0.0)
        {
            // Play does nothing if no earlier step prepared a playback; the next advance then
            // queues both commands.
            if (worldPlaying)
                QueueCommand(kVideoClipPlayablePlay);
            delta -= m_StartDelay;
            m_StartDelay = 0.0;
        }
        else
        {
            if (worldPlaying)
                QueueCommand(kVideoClipPlayablePrepare);
            m_StartDelay -= delta;
            delta = 0.0;
        }
    }
    // Queued again at each running step, so a playback that is missing or was stopped by a clip
    // change comes back by itself.
    if (!delayed && worldPlaying && !pausing)
    {
        QueueCommand(kVideoClipPlayablePrepare);
        QueueCommand(kVideoClipPlayablePlay);
    }
    AdvanceClock(delta);
    Playable::AdvanceTime(delta);
    if (pausing)
    {
        // A pause that comes from the delay releases the playback at the next evaluation instead
        // of holding its picture.
        QueueCommand(kVideoClipPlayableStop);
        Pause();
    }
    // Leaves the flag down whatever the calls above did to it, or the next advance would be
    // skipped.
    SetFlag(kPlayableTimeSet, false);
}

void VideoClipPlayable::SetTime(double time)
{
    // The clock gets the time before it is wrapped: 23 s in a looped clip of 10 s sets the clock
    // to 23, while the playback and the base class get 3.
    if (IsPlayModeActive())
        m_ClockSource.SetTime(time);
    else if (time > 0.0)
    {
        // Created at once, not through the queue, because the seek below needs it.
        CreatePlayback();
        if (m_Playback != nullptr)
            m_Playback->Pause();
    }
    else
        DestroyPlayback();
    // A clip of no duration has nothing to wrap around.
    if (m_Looped && m_ClipDuration > 0.0)
        time = std::fmod(time, m_ClipDuration);
    if (m_Playback != nullptr)
    {
        const double rate = double(m_Playback->GetFrameRate());
        // Seeks only when the picture changes: at 25 frames per second, 1.01 and 1.03 both fall in
        // frame 25 and cause none, while 1.05 falls in frame 26. Without a known rate any
        // difference seeks.
        const bool seek = rate > 0.0 ? std::trunc(m_Playback->GetTime() * rate) != std::trunc(time * rate) : m_Playback->GetTime() != time;
        if (seek)
            m_Playback->SetTime(time, &OnSeekDone, this);
    }
    Playable::SetTime(time);
}

void VideoClipPlayable::OnSeekDone(void* userData)
{
    VideoClipPlayable& playable = *static_cast<VideoClipPlayable*>(userData);
    // The playback may have been released or become inactive since the seek was asked for.
    if (playable.m_Playback != nullptr && playable.m_Playback->IsActive())
    {
        Object* output = playable.GetTexture();
        if (output != nullptr && output->IsDerivedFrom(Texture::GetStaticTypeRecord()))
            playable.m_Playback->PresentCurrentFrame(static_cast<Texture*>(output), nullptr);
    }
    // Asks for an evaluation so that the graph takes up the new picture even when its time is not
    // advancing.
    if (PlayableGraph* graph = playable.GetGraph())
        graph->RequestEvaluation();
}

void VideoClipPlayable::OnPauseChanged(bool paused)
{
    if (!IsPlayModeActive())
        return;
    if (paused)
    {
        m_ClockSource.SetPaused();
        if (m_Playback != nullptr)
            m_Playback->Pause();
    }
    else
    {
        // Clock and playback change together; a clock left running during a pause would let the
        // time move away from the picture.
        m_ClockSource.SetRunning();
        if (m_Playback != nullptr)
            m_Playback->Play();
    }
}

void VideoClipPlayable::OnPlayStateChanged(int32_t state)
{
    if (m_Playback == nullptr)
        return;
    if (IsPlayModeActive())
    {
        // PlayPlayback reads GetPlayState itself, so the node's state must already be the new one
        // here.
        if (state == int32_t(PlayState::Playing))
            PlayPlayback();
        else if (state == int32_t(PlayState::Paused))
        {
            m_Playback->Pause();
            m_ClockSource.SetPaused();
        }
    }
    else if (state == int32_t(PlayState::Paused))
        m_Playback->Stop();
}

void VideoClipPlayable::OnDestroy()
{
    // Runs before the base class, since it still releases the output texture.
    DestroyPlayback();
    TexturePlayable::OnDestroy();
}
} // namespace morix
