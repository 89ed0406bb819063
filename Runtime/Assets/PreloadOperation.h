#pragma once
// PreloadOperation: an AsyncOperation that the background loading queue runs in two halves:
// Perform on the loading thread (the slow work: reading files, producing objects), then the
// integration steps on the main thread (IntegrateTimeSliced on every pass while it heads the
// queue, IntegrateMainThread once, after Perform returned and the time-sliced step said it
// is finished). The queue writes the state and the times; the operation writes its progress.
//
// States: 0 pending or performing, 1 performed (set by the loading thread), 2 done (set by
// the main thread just before the completion callback).
//
// Threads: as each virtual says; state, priority and progress are atomics read across the
// two threads.

#include <atomic>
#include <cstdint>

#include "Runtime/Assets/AsyncOperation.h"

namespace morix
{
class PreloadOperation : public AsyncOperation
{
public:
    enum State : int32_t
    {
        kStatePending = 0,
        kStatePerformed = 1,
        kStateDone = 2,
    };

    explicit PreloadOperation(MemoryLabel label);
    ~PreloadOperation() override;

    bool IsDone() const override { return GetState() == kStateDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    // Loading thread, while choosing the next operation; any thread otherwise.
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    // A negative priority logs an error and stores 0.
    void SetPriority(int32_t priority) override;

    // Main thread, once, just before completion; times in milliseconds.
    virtual void ReportLoadTimes(float performTime, float mainThreadIntegrationTime, float timeSlicedIntegrationTime, float totalTime);
    // Loading thread, once.
    virtual void Perform() = 0;
    // Main thread, on every pass while the operation heads the integration list (also while
    // Perform still runs); true when its share of the work is finished.
    virtual bool IntegrateTimeSliced(int32_t budgetMilliseconds);
    // Main thread, once.
    virtual void IntegrateMainThread() {}
    // Main thread, every frame: true makes the next frame wait for the whole queue.
    virtual bool MustCompleteNextFrame() const { return false; }
    // Loading thread after Perform, main thread after IntegrateMainThread: false keeps the
    // loading thread waiting until this operation is integrated.
    virtual bool CanPerformNextBeforeIntegration() const { return true; }

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    // Sequentially consistent: the full fence the hand-over between the threads needs.
    void SetState(int32_t state) { m_State.store(state, std::memory_order_seq_cst); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    // The field itself, for the object store's batch loads to write as they go.
    std::atomic<float>& GetProgressField() { return m_Progress; }

    // Microseconds of the wall clock, written by the queue.
    int64_t startTime = 0;
    int64_t timeSlicedIntegrationTime = 0;
    int64_t performTime = 0;

private:
    std::atomic<int32_t> m_State{kStatePending};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};
} // namespace morix
