/*
 * Stores copies of an Animator's evaluation memory in time order and finds the one for a given
 * time. StartRecording must come first, as it sets the mode: a fixed ring of slots or a growing
 * list. RecordFrame continues from the current index, which Seek moves, so recording after a seek
 * back replaces what followed. The first and last indices bound the valid frames, and -1 in them
 * means that nothing is recorded.
 */
#include "Modules/Animation/Animator/AnimatorRecorder.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/BlobSizeTransfer.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Animator/AnimatorPlayableTree.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Human/AvatarRecords.h"

namespace morix
{
AnimatorRecorder::AnimatorRecorder(BlobAllocator& allocator) : m_Allocator(allocator) {}

AnimatorRecorder::~AnimatorRecorder() { Clear(); }

void AnimatorRecorder::FreeFrame(Frame& frame)
{
    if (frame.avatarMemory != nullptr)
        m_Allocator.Deallocate(frame.avatarMemory);
    if (frame.controllerMemory != nullptr)
        m_Allocator.Deallocate(frame.controllerMemory);
    // The reset nulls both pointers, so freeing an empty ring slot, or the same frame again, does
    // nothing.
    frame = Frame();
}

void AnimatorRecorder::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
}

void AnimatorRecorder::StartRecording(int32_t frameCount)
{
    Clear();
    // Zero and negative counts are both stored as 0, which Wrap takes as no ring; -1 stays
    // reserved for a recorder never started.
    if (frameCount < 1)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kMaxFrameCount)
            MORIX_LOG_WARNING("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
        m_FrameCount = std::min(frameCount, kMaxFrameCount);
        m_Frames.resize(size_t(m_FrameCount));
    }
    m_FirstIndex = m_LastIndex = m_CurrentIndex = -1;
}

void AnimatorRecorder::RecordFrame(const AvatarEvalMemory& avatarMemory, const ControllerMemory* controllerMemory, float deltaTime)
{
    if (m_FrameCount == kNotStarted)
    {
        MORIX_LOG_WARNING("Could not record Animator. Frame allocation has failed.");
        return;
    }
    Frame frame;
    // Times add up from the current frame, not the last one. After a seek back to 0.5, a step of
    // 0.1 records 0.6.
    frame.time = m_FirstIndex == -1 ? 0.0f : deltaTime + m_Frames[size_t(m_CurrentIndex)].time;
    frame.avatarMemory = CopyAvatarMemoryBlob(avatarMemory, m_Allocator, frame.avatarMemorySize);
    if (controllerMemory != nullptr)
        frame.controllerMemory = CopyBlobImage(*controllerMemory, m_Allocator, frame.controllerMemorySize);
    // Both copies are made before an old slot is freed, so a failed allocation costs only the new
    // frame.
    if (frame.avatarMemory == nullptr || (controllerMemory != nullptr && frame.controllerMemory == nullptr))
    {
        // Nothing half-stored: the indices keep the frames as they were.
        FreeFrame(frame);
        return;
    }
    // In a ring of 3 the fourth frame gets next = 3 % 3 = 0, which is the oldest slot, so the
    // first index moves on to 1. The very first frame turns -1 into 0 by the same line.
    const int32_t next = Wrap(m_CurrentIndex + 1);
    if (next == m_FirstIndex || m_FirstIndex == -1)
        m_FirstIndex = Wrap(m_FirstIndex + 1);
    m_CurrentIndex = m_LastIndex = next;
    if (m_FrameCount == 0)
    {
        // After a seek back the frames past the current one are recorded anew, as a ring
        // overwrites them: the list stays in time order and the indices name its positions.
        while (m_Frames.size() > size_t(next))
        {
            FreeFrame(m_Frames.back());
            m_Frames.pop_back();
        }
        m_Frames.push_back(frame);
    }
    else
    {
        FreeFrame(m_Frames[size_t(next)]);
        m_Frames[size_t(next)] = frame;
    }
}

float AnimatorRecorder::Seek(float time, const AvatarEvalMemory*& avatarMemory, const ControllerMemory*& controllerMemory)
{
    if (m_FirstIndex == -1)
        return 0.0f;
    // From the oldest frame toward the newest; times grow along the way.
    int32_t chosen = m_FirstIndex;
    // With frames at 0, 0.1 and 0.2, a time of 0.15 stops at 0.2 and keeps 0.1. The test against
    // the last index ends the walk, since in a full ring the next index would be the oldest frame
    // again.
    for (int32_t index = m_FirstIndex;; index = Wrap(index + 1))
    {
        if (m_Frames[size_t(index)].time <= time)
            chosen = index;
        else
            break;
        if (index == m_LastIndex)
            break;
    }
    m_CurrentIndex = chosen;
    Frame& frame = m_Frames[size_t(chosen)];
    avatarMemory = frame.avatarMemory;
    controllerMemory = frame.controllerMemory;
    // The flag is set in the stored copy itself, so it is already there when the caller restores
    // its controller memory from it.
    if (frame.controllerMemory != nullptr)
        for (OffsetPtr<StateMachineMemory>& machine : frame.controllerMemory->m_StateMachineMemory)
            if (StateMachineMemory* memory = machine.Get())
                memory->m_ResetPlayableGraph = true;
    return frame.time;
}

const AnimatorRecorder::Frame* AnimatorRecorder::FrameAt(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Frames.size() ? &m_Frames[size_t(index)] : nullptr;
}

float AnimatorRecorder::GetCurrentTime() const { return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_CurrentIndex)].time; }

// RecordFrame sets the first and last index along with the current one, so testing the current
// index covers all three.
float AnimatorRecorder::GetStartTime() const { return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_FirstIndex)].time; }

float AnimatorRecorder::GetStopTime() const { return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_LastIndex)].time; }
} // namespace morix
