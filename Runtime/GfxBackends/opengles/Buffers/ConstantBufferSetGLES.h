#pragma once
// ConstantBufferSetGLES: the device's constant buffers by 64-bit id (size in the high 32
// bits, name id in the low 32). Each entry keeps a CPU copy that program parameter walks write
// into (only a real change marks it dirty), a pooled uniform buffer that Flush uploads the copy
// to before a draw (swapping in another pooled buffer while the GPU still reads the old one),
// and the binding slot it is bound at.
//
// Threads: the thread that drives the OpenGL device.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class BufferManagerGLES;
class DataBufferGLES;
class GLApi;

class ConstantBufferSetGLES
{
public:
    struct Entry
    {
        uint64_t id = 0;
        dynamic_array<uint8_t> data{kMemGfxDevice};
        DataBufferGLES* buffer = nullptr;
        int16_t binding = -1;
        bool dirty = true;
    };

    ConstantBufferSetGLES() = default;
    ~ConstantBufferSetGLES();
    ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
    ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

    // The pool the entries' buffers come from (the process-wide one unless set).
    void SetPool(BufferManagerGLES* pool) { m_Pool = pool; }

    static uint64_t MakeId(uint32_t size, int32_t name) { return (uint64_t(size) << 32) | uint32_t(name); }

    int SetData(uint64_t id, const void* data, size_t size);
    int Find(uint64_t id) const;
    void Write(int entry, size_t offset, const void* data, size_t size);
    void SetBindingIndex(int entry, int slot);
    void MoveBinding(int from, int to);
    void ResetBindings();
    void Flush(GLApi& api);
    void MarkUsed();
    void ReleaseAll();

    size_t GetCount() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return *m_Entries[index]; }
    // Grows with every change of contents, bindings or entries: while it stands still, a Flush
    // after the last one has nothing to send.
    uint32_t GetChangeCount() const { return m_ChangeCount; }

private:
    BufferManagerGLES& Pool();

    dynamic_array<Entry*> m_Entries{kMemGfxDevice};
    BufferManagerGLES* m_Pool = nullptr;
    uint32_t m_ChangeCount = 0;
};
} // namespace morix
