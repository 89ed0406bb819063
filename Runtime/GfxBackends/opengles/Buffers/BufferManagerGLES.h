#pragma once
// BufferManagerGLES: the process-wide pool of DataBufferGLES objects. Acquire takes the
// smallest free buffer of the usage that fits without waste (at most half as big again, or the
// minimum size; compute buffers only of exactly the size) or makes a new one; Release keeps a
// buffer the GPU may still read aside until its frame is complete. AdvanceFrame, called at
// every buffer swap, marks the frame in the API's batch fences and reads from them which frames
// the GPU finished; every tenth frame buffers idle for long are deleted, large ones sooner.
//
// Threads: the thread that drives the OpenGL device (the swap runs there too).

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"

namespace morix
{
class GLApi;

class BufferManagerGLES
{
public:
    static constexpr uint64_t kMinimumBufferSize = 64;
    static constexpr uint32_t kFirstFrame = 4;

    // A pool over the GL API object (tests make their own; the device uses Instance()).
    explicit BufferManagerGLES(GLApi* api);
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // The pool, made on first use over the current GLApi.
    static BufferManagerGLES& Instance();
    static BufferManagerGLES* InstanceIfMade();
    static void DestroyInstance();

    DataBufferGLES* Acquire(uint64_t size, int usage, bool zeroFill);
    void Release(DataBufferGLES* buffer);
    void AdvanceFrame();
    void Trim();
    void ReleaseAll();
    void ForgetAll();
    uint64_t TotalSize() const;

    GLApi& GetApi() const { return *m_Api; }
    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    // The word the pool's buffers read their frames from; it lives as long as the pool.
    const uint32_t& GetCurrentFrameWord() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(int usage) const;
    // The frames' marks not yet seen passed (the API's batch fences).
    size_t GetFenceCount() const;
    // Without sync objects the completed frame follows the swaps (tests switch it off).
    void SetUsesSyncObjects(bool uses) { m_UsesSync = uses; }

private:
    using FreeList = std::multimap<uint64_t, DataBufferGLES*>;
    void DestroyBuffers(bool forgetNames);

    GLApi* m_Api;
    uint32_t m_CurrentFrame = kFirstFrame;
    dynamic_array<DataBufferGLES*> m_Pending{kMemGfxDevice};
    FreeList m_Free[kDataBufferUsageCount];
    uint32_t m_CompletedFrame = 0;
    bool m_UsesSync;
};
} // namespace morix
