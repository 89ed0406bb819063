#pragma once
// AnimatorRecorder: the frames an Animator records of its evaluation state, for playback. Each
// frame holds a contiguous copy of the avatar memory and of the controller memory (blob images,
// so a copy can be written over a memory of the same layout) and its time since the first
// frame. Started with a count of 1 to 10000 it is a ring that drops its oldest frame once full;
// with a count below 1 it grows without limit.
//
//   recorder.StartRecording(300);
//   recorder.RecordFrame(avatarMemory, &controllerMemory, deltaTime);   // once per update
//   const AvatarEvalMemory* avatar = nullptr;
//   const ControllerMemory* controller = nullptr;
//   const float frameTime = recorder.Seek(time, avatar, controller);    // copies stay owned here
//
// Threads: main thread (the Animator's write pass and script calls).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
struct AvatarEvalMemory;
struct ControllerMemory;

class AnimatorRecorder
{
public:
    static constexpr int32_t kMaxFrameCount = 10000;
    // The count of a recorder never started.
    static constexpr int32_t kNotStarted = -1;

    struct Frame
    {
        AvatarEvalMemory* avatarMemory = nullptr;
        size_t avatarMemorySize = 0;
        ControllerMemory* controllerMemory = nullptr;
        size_t controllerMemorySize = 0;
        float time = 0.0f;
    };

    // Every copy is allocated from and freed through the allocator, which outlives the recorder.
    explicit AnimatorRecorder(BlobAllocator& allocator);
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Discards every frame; a count below 1 records without limit, one above 10000 is cut to
    // 10000 with a warning.
    void StartRecording(int32_t frameCount);
    // Appends the frame, or in a ring overwrites the oldest once full. Before any start: a
    // warning and nothing recorded. A frame whose copies cannot be had is not stored and the
    // indices stay as they were.
    void RecordFrame(const AvatarEvalMemory& avatarMemory, const ControllerMemory* controllerMemory, float deltaTime);
    // The last frame at or before the time (the first when all are later, the last when all are
    // earlier) made current; its copies handed out (the controller copy's state machines told to
    // rebuild their tree) and its time returned. Without frames: 0, the outputs untouched.
    float Seek(float time, const AvatarEvalMemory*& avatarMemory, const ControllerMemory*& controllerMemory);
    // The current, first and last frame's time; -1 while no frame is current.
    float GetCurrentTime() const;
    float GetStartTime() const;
    float GetStopTime() const;

    bool HasFrames() const { return m_FirstIndex != -1; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetFirstIndex() const { return m_FirstIndex; }
    int32_t GetLastIndex() const { return m_LastIndex; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    const dynamic_array<Frame>& GetFrames() const { return m_Frames; }
    // The frame at a position of the array; null outside it.
    const Frame* FrameAt(int32_t index) const;

private:
    void FreeFrame(Frame& frame);
    void Clear();
    int32_t Wrap(int32_t index) const { return m_FrameCount > 0 ? index % m_FrameCount : index; }

    BlobAllocator& m_Allocator;
    dynamic_array<Frame> m_Frames{kMemAnimation};
    int32_t m_FrameCount = kNotStarted;
    int32_t m_FirstIndex = -1;
    int32_t m_LastIndex = -1;
    int32_t m_CurrentIndex = -1;
};
} // namespace morix
