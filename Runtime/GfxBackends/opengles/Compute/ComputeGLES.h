#pragma once
// ComputeGLES: the OpenGL device's compute back end and its memory barriers (GL 4.3 and ES 3.1
// contexts, or the compute extension). It compiles and links compute programs and reflects
// them into a kernel's tables, sets their loose uniforms, keeps the kernels' constant buffers,
// binds storage buffers, texture-buffer views, textures, images and append/consume counters,
// and dispatches directly or indirectly. The same object keeps the random-write targets that
// fragment shaders write (bound before each draw), the map from compute-buffer id to buffer,
// and the barrier tracker every draw, dispatch, upload and read-back consults.
//
// Hidden counters: the programs read their atomic counters from one shared 1024-byte buffer of
// 256 four-byte slots, bound at the counter's binding point; each buffer with a counter keeps
// its own value in a 4-byte home buffer, copied into a slot when the buffer is bound there and
// back home when another buffer takes the slot.
//
// Threads: the thread that drives the OpenGL device.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GfxBackends/opengles/Compute/MemoryBarrierTracker.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class GLApi;
class DeviceStateGLES;
class DataBufferGLES;
class GfxDevice;
class GpuProgramParameters;
struct BufferGLES;
struct ComputeResources;

struct ComputeProgramGLES
{
    GLuint program = 0;
};

// The compute part of a BufferGLES (buffers with a compute kind bit only).
struct ComputeBufferRecordGLES
{
    // The barrier counter after which the GPU may have written the buffer.
    uint64_t writeStamp = 0;
    // The counter binding it was last bound with: binding point (-1 none) and byte offset in the
    // shared counter buffer, and the slot it holds there (-1 none).
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    int32_t counterSlot = -1;
    uint64_t counterStamp = 0;
    // The texture id of the texture-buffer view and the GL buffer it views.
    TextureID textureView = 0;
    GLuint viewedBuffer = 0;
};

constexpr int kRandomWriteTargetCount = 8;
constexpr int kCounterSlotCount = 256;
constexpr uint64_t kCounterBufferSize = kCounterSlotCount * 4;
// Bind points of compute resources: no buffer binding (a counter only); from here on a buffer
// goes through its texture-buffer view.
constexpr uint32_t kComputeBindNothing = 0x7FFFFFFFu;
constexpr uint32_t kComputeBindViaTexture = 0x40000000u;
constexpr uint32_t kComputeBindTextureUnit = 0x80000000u;

class ComputeGLES
{
public:
    ComputeGLES(GLApi& api, DeviceStateGLES& state, GfxDevice& device);
    ~ComputeGLES();
    ComputeGLES(const ComputeGLES&) = delete;
    ComputeGLES& operator=(const ComputeGLES&) = delete;

    // A new device: no barrier owed, no random-write target, every counter slot free.
    void Init();
    // The shared counter buffer and the kernels' constant buffers go back to the pool (device
    // shutdown, with the context current, before the pool goes).
    void Release();

    bool IsSupported() const;
    bool HasRandomWriteTargetSupport() const;
    MemoryBarrierTracker& Barriers() { return m_Barriers; }

    // ---- Programs (ComputeGLESPrograms.cpp).
    // Null without compute support or when the text does not compile or link.
    ComputeProgramGLES* CreateProgram(const char* source);
    void DestroyProgram(ComputeProgramGLES*& program);
    void ResolveProgramResources(ComputeProgramGLES* program, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>& constantBuffers,
                                 dynamic_array<ComputeShaderParam>& looseParams, bool rebind);
    void SetUniform(ComputeProgramGLES* program, const ComputeShaderParam& parameter, size_t byteSize, const void* values);
    void Dispatch(ComputeProgramGLES* program, uint32_t x, uint32_t y, uint32_t z);
    void DispatchIndirect(ComputeProgramGLES* program, BufferGLES* arguments, uint32_t offset);

    // ---- Constant buffers of kernels.
    void CreateConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* handles);
    void DestroyConstantBuffers(int count, ConstantBufferHandle* handles);
    void UpdateConstantBuffers(int count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                               const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints);
    DataBufferGLES* FindConstantBuffer(ConstantBufferHandle handle) const;

    // ---- Resources (ComputeGLESResources.cpp).
    void UpdateResources(const ComputeResources& resources);
    void BindComputeBuffer(uint32_t id, uint32_t bindPoint, uint64_t counter, bool read, bool written);
    void BindComputeBuffer(BufferGLES& buffer, uint32_t bindPoint, uint64_t counter, bool read, bool written);
    void BindImageTexture(TextureID texture, int unit);

    // ---- Compute-buffer data.
    void SetBufferData(BufferGLES& buffer, const void* data, size_t size, size_t offset);
    void GetBufferData(BufferGLES& buffer, void* destination, size_t size, size_t offset);
    void SetBufferCounterValue(BufferGLES& buffer, uint32_t value);
    void CopyBufferCount(BufferGLES& source, BufferGLES& destination, uint32_t destinationOffset);

    // ---- The compute-buffer map: buffers with a compute kind get a record and, with a non-zero
    // id, are found by it (the first buffer of an id keeps it).
    void OnBufferCreated(BufferGLES& buffer);
    // Forgets the id and the counter slot; deletes the texture-buffer view.
    void OnBufferDestroyed(BufferGLES& buffer);
    BufferGLES* FindBuffer(uint32_t id) const
    {
        // Kernels bind the same few buffers over and over: a small direct-mapped cache in front
        // of the map answers most lookups with one load.
        const BufferCacheEntry& cached = m_BufferCache[id & (kBufferCacheSize - 1)];
        return cached.id == id && id != 0 ? cached.buffer : FindBufferInMap(id);
    }

    // ---- Random-write targets: slots 0 to 7, each a texture or a buffer.
    void SetRandomWriteTargetTexture(int index, TextureID texture);
    void SetRandomWriteTargetBuffer(int index, uint32_t bufferId);
    void ClearRandomWriteTargets();
    bool HasRandomWriteTargets() const { return m_RandomWriteHighest != -1; }
    // Before a draw: every slot up to the highest; a buffer only when the active program's
    // buffer list reaches its slot.
    void BindRandomWriteTargets(const GpuProgramParameters* activeParameters);

    // ---- For the device's draws: the barriers their stream, index and argument reads need.
    void RequireVertexInput(GfxBuffer* buffer);
    void RequireIndexInput(GfxBuffer* buffer);
    void RequireIndirectArguments(GfxBuffer* buffer);

    // For tests.
    const BufferGLES* GetCounterSlotOwner(int slot) const
    {
        return slot >= 0 && slot < kCounterSlotCount ? m_CounterOwners[slot] : nullptr;
    }
    DataBufferGLES* GetCounterBuffer() const { return m_CounterBuffer; }

private:
    struct BufferCacheEntry
    {
        uint32_t id = 0;
        BufferGLES* buffer = nullptr;
    };
    static constexpr uint32_t kBufferCacheSize = 64;

    BufferGLES* FindBufferInMap(uint32_t id) const;
    void EnsureCounterBuffer();
    void BindCounter(BufferGLES& buffer, uint64_t counter);
    bool EnsureTextureBufferView(BufferGLES& buffer);

    GLApi& m_Api;
    DeviceStateGLES& m_State;
    GfxDevice& m_Device;
    MemoryBarrierTracker m_Barriers;
    IntHashMap<uint32_t, BufferGLES*> m_Buffers{kMemGfxDevice};
    mutable BufferCacheEntry m_BufferCache[kBufferCacheSize];
    IntHashMap<uint64_t, DataBufferGLES*> m_ConstantBuffers{kMemGfxDevice};
    DataBufferGLES* m_CounterBuffer = nullptr;
    BufferGLES* m_CounterOwners[kCounterSlotCount] = {};
    int32_t m_RandomWriteHighest = -1;
    TextureID m_RandomWriteTextures[kRandomWriteTargetCount] = {};
    uint32_t m_RandomWriteBuffers[kRandomWriteTargetCount] = {};
};

// The record of a buffer with compute bits, null for others.
ComputeBufferRecordGLES* GetComputeRecord(GfxBuffer* buffer);
} // namespace morix
