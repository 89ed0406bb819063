#pragma once
// GfxDeviceWorker: the render thread's side of a threaded client device. It owns the back-end
// device while the render thread runs, replays the client's command stream on it, and gives
// the recording thread three signals: done (after each synchronous command, whose result it
// stores first), present (after a present that asks for it) and the CPU fence counter. It also
// serves the queue of GPU program requests, which any thread may fill.
//
//     GfxDeviceWorker worker(&stream);          // the client's ring
//     worker.AttachBackend(device);             // the real device
//     worker.StartThread();                     // "MorixGfxDeviceWorker" replays from here on
//     WriteGfxCmd_Quit(stream); stream.WriteSubmitData(); worker.WaitForDone();
//     // ~GfxDeviceWorker joins the thread and destroys the back-end device
//
// Threads: construction, AttachBackend, StartThread and destruction on the thread that makes
// the client (the main thread). RunCommands/RunCommand on the stream's reading thread (the
// render thread, or the calling thread for read-only replays). The Wait* functions on the
// recording thread, one waiter per signal at a time. GetLastFrameStats and EnqueueProgramRequest:
// any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

namespace morix
{
class GfxDeviceWorker;

using GfxCommandReplayFunction = void (*)(GfxDeviceWorker& worker, CrossThreadStream& stream);

// One request to create a GPU program on the render thread. The requester owns the record:
// it fills it, enqueues it, records kGfxCmd_CreateGpuProgram, waits on `finished` and then
// reads `result`.
struct GpuProgramRequest
{
    GpuProgramType type = kGpuProgramTypeUnknown;
    const uint8_t* code = nullptr;
    size_t codeSize = 0;
    GpuProgramCreateInfo* createInfo = nullptr;
    GpuProgram** result = nullptr;
    Semaphore finished;
};

class GfxDeviceWorker
{
public:
    static constexpr size_t kThreadStackSize = 262144;
    static constexpr uint32_t kCommandsPerPublish = 64;
    enum WaitSemaphore : int
    {
        kPresentSemaphore = 0,
    };

    // stream: the ring the render thread reads; null for a worker that only replays finished
    // recordings on the calling thread.
    explicit GfxDeviceWorker(CrossThreadStream* stream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Replays until a command says stop, publishing every 64 commands.
    virtual void RunCommands(CrossThreadStream& stream);
    // Logs "Gfx command not handled" and ends the process: the stream is our own, and the
    // unknown command's arguments, whose size nothing records, would replay as commands.
    virtual void OnCommandNotHandled(uint32_t id, CrossThreadStream& stream);
    virtual uint32_t GetThreadProcessorMask() const { return 0xFFFFFFFFu; }
    virtual Thread::PriorityClass GetThreadPriority() const { return Thread::kNormalPriority; }

    // The real device; the threadable form is also activated for the render thread.
    void AttachBackend(GfxThreadableDevice* device);
    void AttachBackend(GfxDevice* device);
    GfxDevice* GetBackend() const { return m_Backend; }
    // The back end as a device that may run on the render thread; null when attached as a plain
    // device (tests, replays of recordings).
    GfxThreadableDevice* GetThreadableBackend() const { return m_ThreadableBackend; }
    CrossThreadStream* GetStream() const { return m_Stream; }

    void StartThread();
    bool IsThreaded() const { return m_Thread != nullptr; }

    // Replays one command; true when it ends the replay (quit, end of a recording, release
    // of a job device).
    bool RunCommand(CrossThreadStream& stream);
    // Replays a finished recording on the calling thread until its end command.
    void ReplayRecording(const void* bytes, uint32_t size);

    // The reader's side of a data block of size bytes: by pointer, in place, or streamed into
    // the data buffer. The bytes stay valid until the next data block or the command's end.
    const void* ReadDataBlock(CrossThreadStream& stream, uint64_t size, bool byPointer);
    // Always-streamed payloads (compute code and constants), into the data buffer.
    const void* ReadStreamedBlock(CrossThreadStream& stream, uint64_t size);
    void ReleaseDataBuffer();
    size_t GetDataBufferCapacity() const { return m_DataCapacity; }

    void WaitForDone();
    void WaitOnSemaphore(int index);
    // Returns once the fence counter has reached fence (compared across the counter's wrap).
    void WaitOnCpuFence(uint32_t fence);
    void GetLastFrameStats(GfxDeviceStats& out);
    void EnqueueProgramRequest(GpuProgramRequest* request);

    uint32_t GetCpuFenceCounter() const { return m_CpuFenceCounter.load(std::memory_order_acquire); }
    uint32_t GetPresentNumber() const { return m_PresentNumber.load(std::memory_order_acquire); }
    bool OwnsDevice() const { return m_OwnsDevice.load(std::memory_order_acquire); }
    uint32_t GetLastCommand() const { return m_LastCommand; }
    // Whether the back end could render when last asked. The recording side notes each answer of
    // the back end's own check (a frame's IsValidState, HandleInvalidState); replays that must
    // not touch a lost device read it, since asking the back end again would redo that check's
    // work (the OpenGL device resets its render state) in the middle of the commands.
    void NoteBackendValidity(bool valid) { m_BackendValid.store(valid, std::memory_order_release); }
    bool IsBackendValid() const { return m_BackendValid.load(std::memory_order_acquire); }

    // ---- Used by the command readers (render thread).
    void PostDone() { m_DoneSemaphore.Signal(); }
    void PostPresent() { m_PresentSemaphore.Signal(); }
    void IncrementCpuFence();
    void StorePresentNumber(uint32_t number);
    void SetOwnsDevice(bool owns) { m_OwnsDevice.store(owns, std::memory_order_release); }
    void CopyStatsFromBackend();
    void ServeProgramRequests();

    // A display list replayed in a later frame than it was recorded in releases its transient
    // geometry into a chunk of the replay's frame, numbered afresh: the list's draws of the
    // chunk it recorded are sent to that one. Render thread (or the replaying thread).
    struct DynamicChunkKey
    {
        int32_t chunkIndex = -1;
        uint32_t frameAndSide = 0;
        bool operator==(const DynamicChunkKey&) const = default;
    };
    void NoteReplayedDynamicChunk(DynamicChunkKey recorded, DynamicChunkKey granted);
    DynamicChunkKey ReplayedDynamicChunk(DynamicChunkKey recorded) const;

    // Tests: the counter the next fence increments.
    void SetCpuFenceCounterForTesting(uint32_t counter) { m_CpuFenceCounter.store(counter, std::memory_order_release); }

private:
    static void* ThreadMain(void* worker);

    CrossThreadStream* m_Stream;
    GfxDevice* m_Backend = nullptr;
    GfxThreadableDevice* m_ThreadableBackend = nullptr;
    Thread* m_Thread = nullptr;
    // Streamed payloads land here ("DynamicArray", 16-byte aligned).
    uint8_t* m_DataBuffer = nullptr;
    size_t m_DataCapacity = 0;
    // The last chunks renumbered by replays, as a ring: a list's draws follow its own release.
    static constexpr int kReplayedChunkSlots = 64;
    DynamicChunkKey m_ReplayedChunkFrom[kReplayedChunkSlots];
    DynamicChunkKey m_ReplayedChunkTo[kReplayedChunkSlots];
    int m_NextReplayedChunkSlot = 0;
    Semaphore m_PresentSemaphore;
    Semaphore m_CpuFenceSemaphore;
    Semaphore m_DoneSemaphore;
    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsCopy;
    uint32_t m_LastCommand = 0;
    std::atomic<uint32_t> m_CpuFenceCounter{0};
    std::atomic<uint32_t> m_PresentNumber{0};
    std::atomic<bool> m_OwnsDevice{true};
    std::atomic<bool> m_BackendValid{true};
    LockFreeQueue m_ProgramRequests;
};

// The render thread's time blocked waiting for commands, in microseconds since the last
// kGfxCmd_BeginFrameStats (the stream's reader wait hook accumulates it).
uint64_t GetRenderThreadWaitMicroseconds();
void ResetRenderThreadWaitMicroseconds();
void RenderThreadStallHook(bool sleeping);

// The replay of every command that has one, indexed by identifier - 10001; null for the
// unassigned identifiers.
const GfxCommandReplayFunction* GetGfxCommandReplayTable();

// Each command group fills its slots of the replay table.
namespace gfx_codec
{
using ReplayTable = GfxCommandReplayFunction[kGfxCommandSlotCount];
void RegisterPlainCommandReplays(ReplayTable& table);
void RegisterStateCommandReplays(ReplayTable& table);
void RegisterSurfaceCommandReplays(ReplayTable& table);
void RegisterBufferCommandReplays(ReplayTable& table);
void RegisterTextureCommandReplays(ReplayTable& table);
void RegisterShaderCommandReplays(ReplayTable& table);
void RegisterComputeCommandReplays(ReplayTable& table);
void RegisterFrameCommandReplays(ReplayTable& table);
void RegisterGeometryCommandReplays(ReplayTable& table);
inline void SetReplay(ReplayTable& table, GfxCommandId id, GfxCommandReplayFunction function) { table[id - kGfxCommandFirstId] = function; }
} // namespace gfx_codec
} // namespace morix
