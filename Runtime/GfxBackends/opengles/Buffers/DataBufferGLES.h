#pragma once
// DataBufferGLES: one GL buffer object with its size, usage kind and the frames of its last
// storage allocation, CPU write and GPU use. The pool (BufferManagerGLES) owns these: it
// hands them out by size and usage and takes them back, reusing a buffer only once the GPU is
// done with it. A buffer is "in use" while the frame of its last GPU use is not complete.
//
// Threads: the thread that drives the OpenGL device.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace morix
{
class BufferManagerGLES;
class GLApi;

enum DataBufferUsageGLES : int32_t
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamVertex = 2,
    kDataBufferGPUWrittenVertex = 3,
    kDataBufferStaticIndex = 4,
    kDataBufferDynamicIndex = 5,
    kDataBufferStreamIndex = 6,
    kDataBufferStaticOther = 7,
    kDataBufferConstant = 8,
    kDataBufferCompute = 9,
    kDataBufferCounterStorage = 10,
    kDataBufferUsageCount = 11,
};

// The GL usage hint of a usage kind; an invalid kind logs and answers GL_DYNAMIC_DRAW.
GLenum DataBufferUsageHint(int usage);
// The buffer-target kind a usage binds at, none for an invalid usage.
GLBufferKind DataBufferTargetKind(const GLApi& api, int usage);

class DataBufferGLES
{
public:
    DataBufferGLES(BufferManagerGLES& pool, uint64_t size, int usage);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void Allocate(uint64_t size, const void* data);
    void EnsureStorage(uint64_t size);
    void Upload(uint64_t offset, uint64_t length, const void* data);
    void* Map(uint64_t offset, uint64_t length, GLbitfield access);
    void FlushMapped(uint64_t offset, uint64_t length);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length);
    // Inline: draws and dispatches mark every buffer they bind.
    void MarkUsed() { m_UseFrame = *m_CurrentFrame; }
    void MarkWritten() { m_WriteFrame = *m_CurrentFrame; }
    void ZeroFill(uint64_t length);
    bool IsInUse() const;
    // Drops the name without deleting it (the context that held it is gone).
    void ForgetName() { m_Name = 0; }

    GLuint GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    bool HasStorage() const { return m_StorageSpecified; }
    uint32_t GetLastUseFrame() const { return m_UseFrame; }
    uint32_t GetLastWriteFrame() const { return m_WriteFrame; }
    // For scripted frames in tests.
    void SetLastUseFrame(uint32_t frame) { m_UseFrame = frame; }

private:
    bool HasTarget() const { return m_TargetKind != kGLBufferNone; }

    BufferManagerGLES* m_Pool;
    // The pool's current frame, read where the buffer records a use or a write.
    const uint32_t* m_CurrentFrame;
    GLuint m_Name = 0;
    uint64_t m_Size;
    int32_t m_Usage;
    GLBufferKind m_TargetKind;
    GLenum m_Hint;
    bool m_StorageSpecified = false;
    bool m_ReadMapped = false;
    uint32_t m_StorageFrame = 0;
    uint32_t m_WriteFrame = 0;
    uint32_t m_UseFrame = 0;
};
} // namespace morix
