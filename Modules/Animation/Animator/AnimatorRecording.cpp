// The Animator's recorder controls and its recorder's part in the passes: recording starts on a
// block copy of the avatar memory and a compact controller memory, so that a recorded frame
// can be written back over both; playback seeks the frame for a time and steps the rest.
#include "Modules/Animation/Animator/Animator.h"

#include <cstring>

#include "Modules/Animation/Animator/AnimatorPlayableTree.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

namespace morix
{
namespace
{
// The controller playable frees its compact block when the graph destroys it, which may come
// after the Animator is gone: an allocator of the program's lifetime, under the Animator's
// label.
HeapBlobAllocator& ControllerMemoryAllocator()
{
    static HeapBlobAllocator allocator(kMemAnimation);
    return allocator;
}
} // namespace

bool Animator::CloneAvatarMemory()
{
    AnimatorAvatarBindingSet& set = m_AvatarBindingSet;
    if (set.memory == nullptr)
        return false;
    if (set.memorySize != 0)
        return true;
    // A job may still read the memory.
    SyncJobGroup(m_PendingJob);
    size_t size = 0;
    AvatarEvalMemory* copy = CopyAvatarMemoryBlob(*set.memory, m_AvatarAllocator, size);
    if (copy == nullptr)
        return false;
    AvatarEvalMemoryDestroy(set.memory, m_AvatarAllocator);
    set.memory = copy;
    set.memorySize = size;
    return true;
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!m_AvatarBindingSet.bound || m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr)
        return;
    CloneAvatarMemory();
    m_ControllerPlayable->CompactControllerMemory(ControllerMemoryAllocator());
    if (m_RecorderMode == AnimatorRecorderMode::Playback)
        return;
    m_Recorder.StartRecording(frameCount);
    m_RecorderMode = AnimatorRecorderMode::Record;
}

void Animator::StopRecording() { m_RecorderMode = AnimatorRecorderMode::Off; }

void Animator::StartPlayback()
{
    if (m_RecorderMode == AnimatorRecorderMode::Record)
        return;
    m_RecorderMode = AnimatorRecorderMode::Playback;
    if (m_ControllerPlayable != nullptr)
        if (ControllerMemory* memory = m_ControllerPlayable->GetControllerMemory())
            memory->m_InPlayback = true;
}

void Animator::StopPlayback()
{
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    m_RecorderMode = AnimatorRecorderMode::Off;
    if (m_ControllerPlayable != nullptr)
        if (ControllerMemory* memory = m_ControllerPlayable->GetControllerMemory())
            memory->m_InPlayback = false;
}

float Animator::GetPlaybackTime() const { return m_RecorderMode == AnimatorRecorderMode::Playback ? m_PlaybackTime : -1.0f; }

void Animator::SetPlaybackTime(float time)
{
    if (!IsInitialized() || m_ControllerPlayable == nullptr || m_RecorderMode != AnimatorRecorderMode::Playback)
        return;
    MovePlaybackTo(time);
}

bool Animator::MovePlaybackTo(float time)
{
    if (m_ControllerPlayable == nullptr || !m_Recorder.HasFrames() || !CloneAvatarMemory())
    {
        m_PlaybackDelta = 0.0f;
        m_PlaybackTime = 0.0f;
        return false;
    }
    const AvatarEvalMemory* avatar = nullptr;
    const ControllerMemory* controller = nullptr;
    const float frameTime = m_Recorder.Seek(time, avatar, controller);
    if (controller != nullptr)
        m_ControllerPlayable->RestoreControllerMemory(*controller, ControllerMemoryAllocator());
    const AnimatorRecorder::Frame* frame = m_Recorder.FrameAt(m_Recorder.GetCurrentIndex());
    // The copies share the memory's layout; a frame of another layout is left out.
    if (avatar != nullptr && frame != nullptr && frame->avatarMemorySize == m_AvatarBindingSet.memorySize)
        std::memcpy(static_cast<void*>(m_AvatarBindingSet.memory), avatar, frame->avatarMemorySize);
    m_PlaybackDelta = time - frameTime;
    m_PlaybackTime = time;
    return true;
}

void Animator::RecordFrame(float timeStep)
{
    if (m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr || m_RecorderMode != AnimatorRecorderMode::Record ||
        !(m_Speed >= 0.0f) || m_AvatarBindingSet.memory == nullptr)
        return;
    m_Recorder.RecordFrame(*m_AvatarBindingSet.memory, m_ControllerPlayable->GetControllerMemory(), timeStep * m_Speed);
}
} // namespace morix
