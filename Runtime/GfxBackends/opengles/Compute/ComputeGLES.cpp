// ComputeGLES's life, the kernels' constant buffers, the compute-buffer map and the
// random-write target table.
#include "Runtime/GfxBackends/opengles/Compute/ComputeGLES.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace morix
{
ComputeBufferRecordGLES* GetComputeRecord(GfxBuffer* buffer)
{
    // The cast relies on the device handing in only BufferGLES objects. Null comes back both for a
    // null buffer and for one without a compute record.
    return buffer != nullptr ? static_cast<BufferGLES*>(buffer)->compute : nullptr;
}

ComputeGLES::ComputeGLES(GLApi& api, DeviceStateGLES& state, GfxDevice& device)
    : m_Api(api)
    , m_State(state)
    , m_Device(device)
    , m_Barriers(api)
{
}

ComputeGLES::~ComputeGLES() = default;

bool ComputeGLES::IsSupported() const { return (m_Api.GetCapabilities().shaderCaps & kShaderRequireCompute) != 0; }
bool ComputeGLES::HasRandomWriteTargetSupport() const { return (m_Api.GetCapabilities().shaderCaps & kShaderRequireRandomWrite) != 0; }

// Only resets tables and drops owner pointers; nothing goes back to the pool here, which is
// Release's work.
void ComputeGLES::Init()
{
    m_Barriers.Reset();
    m_RandomWriteHighest = -1;
    for (int i = 0; i < kRandomWriteTargetCount; ++i)
    {
        m_RandomWriteTextures[i] = 0;
        m_RandomWriteBuffers[i] = 0;
    }
    for (BufferGLES*& owner : m_CounterOwners)
        owner = nullptr;
}

void ComputeGLES::Release()
{
    // Asks for the pool without making one during shutdown; if there is none, the pointers are
    // simply dropped.
    BufferManagerGLES* pool = BufferManagerGLES::InstanceIfMade();
    // Buffers still alive lose their slots: their values are in the counter buffer that goes.
    for (BufferGLES*& owner : m_CounterOwners)
    {
        if (owner != nullptr && owner->compute != nullptr)
            owner->compute->counterSlot = -1;
        owner = nullptr;
    }
    if (m_CounterBuffer != nullptr && pool != nullptr)
        pool->Release(m_CounterBuffer);
    m_CounterBuffer = nullptr;
    for (auto& entry : m_ConstantBuffers)
        if (pool != nullptr)
            pool->Release(entry.value());
    m_ConstantBuffers.clear();
}

// ---- Constant buffers of kernels.

void ComputeGLES::CreateConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* handles)
{
    if (handles == nullptr || count <= 0)
        return;
    if (!IsSupported() || sizes == nullptr)
    {
        // Zero handles make the later calls harmless: DestroyConstantBuffers skips object 0.
        for (int i = 0; i < count; ++i)
            handles[i] = ConstantBufferHandle{};
        return;
    }
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    for (int i = 0; i < count; ++i)
    {
        // The handle is a generated id, not a pointer, so UpdateConstantBuffers can swap the
        // pooled buffer behind it while the caller's handle stays good.
        const uint64_t handle = GfxDevice::NewComputeResourceId();
        if (m_ConstantBuffers.find(handle) == m_ConstantBuffers.end())
            m_ConstantBuffers.insert(handle, pool.Acquire(sizes[i], kDataBufferConstant, false));
        handles[i] = ConstantBufferHandle{uintptr_t(handle)};
    }
}

void ComputeGLES::DestroyConstantBuffers(int count, ConstantBufferHandle* handles)
{
    if (handles == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (handles[i].object == 0)
            continue;
        auto found = m_ConstantBuffers.find(uint64_t(handles[i].object));
        if (found == m_ConstantBuffers.end())
            continue;
        BufferManagerGLES::Instance().Release(found->value());
        m_ConstantBuffers.erase(uint64_t(handles[i].object));
        // Clearing the caller's handle makes a second destroy of the same array do nothing.
        // Handles the map does not know are left as they are.
        handles[i] = ConstantBufferHandle{};
    }
}

DataBufferGLES* ComputeGLES::FindConstantBuffer(ConstantBufferHandle handle) const
{
    const auto found = m_ConstantBuffers.find(uint64_t(handle.object));
    return found != m_ConstantBuffers.end() ? found->value() : nullptr;
}

// Uploads what is dirty and binds every buffer that has a bind point. With count 2 and dirtyMask
// 2, buffer 0 is only bound, while buffer 1 first takes sizes[1] bytes from data + offsets[1].
void ComputeGLES::UpdateConstantBuffers(int count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                                        const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    if (handles == nullptr || bindPoints == nullptr || sizes == nullptr || offsets == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // A negative bind point skips the upload as well as the binding.
        if (bindPoints[i] < 0)
            continue;
        auto found = m_ConstantBuffers.find(uint64_t(handles[i].object));
        if (found == m_ConstantBuffers.end())
            continue;
        // A reference into the map: assigning a new pooled buffer below also updates what the
        // handle finds next time.
        DataBufferGLES*& buffer = found->value();
        if ((dirtyMask & (1u << (uint32_t(i) % 32u))) != 0 && data != nullptr)
        {
            // The GPU may still read the old contents: the upload goes into another buffer.
            if (buffer == nullptr || buffer->IsInUse() || buffer->GetSize() < sizes[i])
            {
                BufferManagerGLES& pool = BufferManagerGLES::Instance();
                if (buffer != nullptr)
                    pool.Release(buffer);
                buffer = pool.Acquire(sizes[i], kDataBufferConstant, false);
            }
            if (buffer != nullptr)
                buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        if (buffer == nullptr)
            continue;
        m_Api.BindUniformBufferBase(bindPoints[i], buffer->GetName());
        // The use stamp is what makes a later dirty update see this buffer as in use and take
        // another, so two dispatches in one frame can each read their own constants.
        buffer->MarkUsed();
    }
}

// ---- The compute-buffer map.

void ComputeGLES::OnBufferCreated(BufferGLES& buffer)
{
    // An existing record is kept, so a second call for the same buffer changes nothing.
    if ((uint32_t(buffer.desc.target) & kBufferTargetComputeKinds) == 0 || buffer.compute != nullptr)
        return;
    buffer.compute = MORIX_NEW(ComputeBufferRecordGLES, kMemGfxDevice);
    const uint32_t id = uint32_t(buffer.desc.reserved);
    if (id != 0 && m_Buffers.find(id) == m_Buffers.end())
        m_Buffers.insert(id, &buffer);
}

void ComputeGLES::OnBufferDestroyed(BufferGLES& buffer)
{
    const uint32_t id = uint32_t(buffer.desc.reserved);
    if (id != 0)
    {
        const auto found = m_Buffers.find(id);
        // Another buffer may hold this id, since the first one keeps it; only the holder may
        // remove the entry.
        if (found != m_Buffers.end() && found->value() == &buffer)
            m_Buffers.erase(id);
    }
    // FindBuffer answers from this cache without asking the map, so an entry left behind would
    // hand out a destroyed buffer.
    for (BufferCacheEntry& cached : m_BufferCache)
        if (cached.buffer == &buffer)
            cached = BufferCacheEntry{};
    ComputeBufferRecordGLES* record = buffer.compute;
    if (record == nullptr)
        return;
    // The slot may have passed to another buffer since, so it is freed only while this buffer
    // still owns it.
    if (record->counterSlot >= 0 && record->counterSlot < kCounterSlotCount && m_CounterOwners[record->counterSlot] == &buffer)
        m_CounterOwners[record->counterSlot] = nullptr;
    if (record->textureView != 0)
        m_Device.DeleteTexture(record->textureView);
    MORIX_DELETE(record, kMemGfxDevice);
    buffer.compute = nullptr;
}

BufferGLES* ComputeGLES::FindBufferInMap(uint32_t id) const
{
    if (id == 0)
        return nullptr;
    const auto found = m_Buffers.find(id);
    if (found == m_Buffers.end())
        return nullptr;
    // The low six bits of the id pick the cache entry: ids 5 and 69 share entry 5, and the later
    // lookup replaces the earlier. Misses are not cached, so a buffer created afterwards under
    // that id is still found.
    m_BufferCache[id & (kBufferCacheSize - 1)] = BufferCacheEntry{id, found->value()};
    return found->value();
}

// ---- Random-write targets.

void ComputeGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // The unsigned compare also catches negatives: -1 becomes 4294967295 and is refused like 8.
    if (uint32_t(index) >= uint32_t(kRandomWriteTargetCount))
    {
        MORIX_LOG_WARNING("Random write target index out of bounds");
        return;
    }
    m_RandomWriteHighest = index > m_RandomWriteHighest ? index : m_RandomWriteHighest;
    m_RandomWriteTextures[index] = texture;
    // A slot holds one kind of target, so setting a texture drops the buffer that was there.
    m_RandomWriteBuffers[index] = 0;
}

void ComputeGLES::SetRandomWriteTargetBuffer(int index, uint32_t bufferId)
{
    if (uint32_t(index) >= uint32_t(kRandomWriteTargetCount))
    {
        MORIX_LOG_WARNING("Random write target index out of bounds");
        return;
    }
    m_RandomWriteHighest = index > m_RandomWriteHighest ? index : m_RandomWriteHighest;
    m_RandomWriteBuffers[index] = bufferId;
    // Needed because BindRandomWriteTargets tests the texture first: an old texture left here
    // would hide the new buffer.
    m_RandomWriteTextures[index] = 0;
}

void ComputeGLES::ClearRandomWriteTargets()
{
    // Slots above the highest were not set since the last clear, so they already hold zeros.
    for (int i = 0; i <= m_RandomWriteHighest; ++i)
    {
        m_RandomWriteTextures[i] = 0;
        m_RandomWriteBuffers[i] = 0;
    }
    m_RandomWriteHighest = -1;
}

void ComputeGLES::BindRandomWriteTargets(const GpuProgramParameters* activeParameters)
{
    // Setting slot 5 and then slot 2 leaves the highest at 5, so slots 0 to 5 are walked; empty
    // ones match neither branch and are passed over.
    for (int slot = 0; slot <= m_RandomWriteHighest; ++slot)
    {
        if (m_RandomWriteTextures[slot] != 0)
            BindImageTexture(m_RandomWriteTextures[slot], slot);
        else if (m_RandomWriteBuffers[slot] != 0 && activeParameters != nullptr && activeParameters->buffers.size() > size_t(slot))
        {
            // The slot number doubles as the index into the program's buffer list, which supplies
            // the counter binding. With a list of one entry, a buffer in slot 1 is not bound.
            const BufferParameterInfo& entry = activeParameters->buffers[size_t(slot)];
            const uint64_t counter = PackComputeBufferCounter(ComputeBufferCounter{entry.counterBinding, entry.counterOffset});
            // The two flags say not read but written.
            BindComputeBuffer(m_RandomWriteBuffers[slot], uint32_t(slot), counter, false, true);
        }
    }
}

// ---- Draw inputs a compute kernel may have written.

void ComputeGLES::RequireVertexInput(GfxBuffer* buffer)
{
    // The record's write stamp tells the tracker when the GPU may last have written the buffer.
    // Buffers without a record ask for no barrier. Call this before the draw that reads the
    // stream, as a barrier issued afterwards would not cover it.
    if (const ComputeBufferRecordGLES* record = GetComputeRecord(buffer))
        m_Barriers.RequireBarrier(record->writeStamp, kBarrierVertexAttribArray);
}

void ComputeGLES::RequireIndexInput(GfxBuffer* buffer)
{
    if (const ComputeBufferRecordGLES* record = GetComputeRecord(buffer))
        m_Barriers.RequireBarrier(record->writeStamp, kBarrierElementArray);
}

void ComputeGLES::RequireIndirectArguments(GfxBuffer* buffer)
{
    // Indirect arguments are fetched by the GPU as a command, which again has a separate bit.
    if (const ComputeBufferRecordGLES* record = GetComputeRecord(buffer))
        m_Barriers.RequireBarrier(record->writeStamp, kBarrierCommand);
}
} // namespace morix
