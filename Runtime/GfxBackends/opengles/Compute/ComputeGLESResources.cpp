// ComputeGLES's resource binding (textures, buffers, texture-buffer views, images and hidden
// counters) and the compute-buffer data operations, each with the barriers its access needs.
#include "Runtime/GfxBackends/opengles/Compute/ComputeGLES.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/ContextSetGLES.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
namespace
{
// A buffer whose desc.target has this bit also owes the command barrier when it is bound.
constexpr uint32_t kIndirectArgumentsTarget = 0x40;
// Selects the texture unit, both in a bind point and in the low half of a packed sampler word.
constexpr uint32_t kTextureUnitMask = 0xFFFFu;
// Clears the top two bits, which say how a buffer is bound, and leaves the image unit.
// Random-write textures use the next mask, which clears only bit 31.
constexpr uint32_t kBufferImageUnitMask = 0x3FFFFFFFu;
constexpr uint32_t kImageUnitMask = 0x7FFFFFFFu;

// A null list reads as zeros, so a missing id list binds no textures and a missing bind-point list
// means unit 0.
uint32_t Item(const uint32_t* values, uint32_t index) { return values != nullptr ? values[index] : 0u; }
uint64_t WideItem(const uint64_t* values, uint32_t index) { return values != nullptr ? values[index] : PackComputeBufferCounter({}); }

// Offset and size inside a buffer of total bytes, in 64 bits so nothing wraps.
bool RangeFits(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }
} // namespace

// Binds everything one dispatch needs and collects the barriers it owes; they are issued later by
// Dispatch or DispatchIndirect. Entries whose texture does not exist are skipped without an error.
void ComputeGLES::UpdateResources(const ComputeResources& r)
{
    for (uint32_t i = 0; i < r.textureCount; ++i)
    {
        const TextureID id = Item(r.textureIds, i);
        // An id the device never made a texture for binds nothing.
        const TextureGLES* texture = id != 0 ? FindTextureGLES(id) : nullptr;
        if (texture == nullptr || texture->name == 0)
            continue;
        m_Barriers.RequireBarrier(texture->writeStamp, kBarrierTextureFetch);
        const uint32_t unit = Item(r.textureBindPoints, i);
        const GLenum byDimension = GetGLTextureTargetOfDimension(static_cast<TextureDimension>(Item(r.textureDimensions, i)));
        int sampler = -1;
        // Each sampler word holds the unit in its low 16 bits and the sampler in its high 16:
        // 0x00030002 gives unit 2 sampler 3. The first match wins, and -1 is passed on when no
        // entry names the unit.
        for (uint32_t s = 0; s < r.samplerCount && r.samplers != nullptr; ++s)
            if ((r.samplers[s] & kTextureUnitMask) == unit)
            {
                sampler = int(r.samplers[s] >> 16);
                break;
            }
        // The dimension the kernel declares decides the target; the texture's own target is used
        // only when that dimension maps to none.
        BindTextureUnit(m_State, texture->name, byDimension != 0 ? byDimension : texture->target, int(unit), sampler);
    }
    for (uint32_t i = 0; i < r.bufferCount; ++i)
        BindComputeBuffer(Item(r.bufferIds, i), Item(r.bufferBindPoints, i), WideItem(r.bufferCounters, i), true, false);
    // Outputs go last. Binding one stamps it with the counter plus one, so a read binding of the
    // same resource made afterwards would ask for a barrier for a write that has not run yet.
    for (uint32_t i = 0; i < r.randomWriteCount; ++i)
    {
        const uint32_t bindPoint = Item(r.randomWriteBindPoints, i);
        // The texture-unit bit separates the two kinds of output: without it the entry is a
        // buffer, with it a texture bound as an image.
        if ((bindPoint & kComputeBindTextureUnit) == 0)
            BindComputeBuffer(Item(r.randomWriteBufferIds, i), bindPoint, WideItem(r.randomWriteCounters, i), false, true);
        else
            BindImageTexture(Item(r.randomWriteTextureIds, i), int(bindPoint & kImageUnitMask));
    }
}

void ComputeGLES::BindComputeBuffer(uint32_t id, uint32_t bindPoint, uint64_t counter, bool read, bool written)
{
    if (BufferGLES* buffer = FindBuffer(id))
        BindComputeBuffer(*buffer, bindPoint, counter, read, written);
}

// Makes the buffer readable as a texture of R32_SFloat texels, creating the texture id, the record
// and the GL texture on first use. Returns false when there is no view to bind. The caller has
// checked that buffer.compute and buffer.buffer exist.
bool ComputeGLES::EnsureTextureBufferView(BufferGLES& buffer)
{
    ComputeBufferRecordGLES& record = *buffer.compute;
    if (record.textureView == 0)
        record.textureView = m_Device.CreateTextureID();
    TextureGLES* view = FindOrCreateTextureGLES(&m_Api.GetTextureRecords(), record.textureView);
    if (view == nullptr)
        return false;
    if (view->name == 0)
    {
        view->name = m_Api.GenTexture();
        view->target = GL_TEXTURE_BUFFER;
        view->format = kFormatR32_SFloat;
        // GL gives no buffer the name 0, so this forces the attach below for a new texture.
        record.viewedBuffer = 0;
    }
    // A write that needed more room, or found the GPU reading, gave the buffer another GL
    // buffer: the view follows it.
    if (record.viewedBuffer != buffer.buffer->GetName())
    {
        m_Api.AttachTextureBuffer(view->name, kFormatR32_SFloat, buffer.buffer->GetName());
        record.viewedBuffer = buffer.buffer->GetName();
    }
    return view->name != 0;
}

// Picks one of three ways to bind by the bind point: storage block, texture unit or image unit. It
// then settles barriers and stamps, and finally the counter. With kComputeBindNothing only the
// latter steps run.
void ComputeGLES::BindComputeBuffer(BufferGLES& buffer, uint32_t bindPoint, uint64_t counter, bool read, bool written)
{
    ComputeBufferRecordGLES* record = buffer.compute;
    if (record == nullptr)
        return;
    DataBufferGLES* main = buffer.buffer;
    if (bindPoint != kComputeBindNothing && main != nullptr)
    {
        // Values below kComputeBindViaTexture are plain storage bindings; the ones above need a
        // texture-buffer view and are skipped where the device has none.
        if (bindPoint < kComputeBindViaTexture)
            m_Api.BindShaderStorageBufferBase(int(bindPoint), main->GetName());
        else if (m_Api.GetGLCapabilities().hasTextureBuffer && EnsureTextureBufferView(buffer))
        {
            const TextureGLES* view = FindTextureGLES(record->textureView);
            if ((bindPoint & kComputeBindTextureUnit) != 0)
            {
                m_Barriers.RequireBarrier(record->writeStamp, kBarrierTextureFetch);
                BindTextureUnit(m_State, view->name, GL_TEXTURE_BUFFER, int(bindPoint & kTextureUnitMask), -1);
            }
            else
            {
                // UpdateResources passes read only for inputs and written only for outputs, giving
                // read-only or write-only access. Both or neither gives read-write.
                const GLenum access = read && !written ? GL_READ_ONLY : (written && !read ? GL_WRITE_ONLY : GL_READ_WRITE);
                m_Api.gl.glBindImageTexture(bindPoint & kBufferImageUnitMask, view->name, 0, GL_FALSE, 0, access,
                                            m_Api.GetTables().formats[kFormatR32_SFloat].internalFormat);
            }
        }
    }
    // Written buffers count as used too, so that the pool never hands out a buffer a kernel
    // may still be writing.
    if (main != nullptr && (read || written))
        main->MarkUsed();
    // Required against the stamp of the previous write, so this has to come before the new stamp
    // is stored below. The other way round the buffer would owe a barrier for the dispatch being
    // prepared.
    m_Barriers.RequireBarrier(record->writeStamp, kBarrierShaderStorage);
    if ((uint32_t(buffer.desc.target) & kIndirectArgumentsTarget) != 0)
        m_Barriers.RequireBarrier(record->writeStamp, kBarrierCommand);
    if (written)
    {
        record->writeStamp = m_Barriers.GetWriteStamp();
        if (main != nullptr)
            main->MarkWritten();
    }
    // Most buffers have no counter: that test stays here, the work in BindCounter.
    if (int32_t(uint32_t(counter)) >= 0)
        BindCounter(buffer, counter);
}

// One buffer holds all the counter slots and is acquired on first use. It may still be null
// afterwards, so BindCounter tests it again.
void ComputeGLES::EnsureCounterBuffer()
{
    if (m_CounterBuffer == nullptr)
        m_CounterBuffer = BufferManagerGLES::Instance().Acquire(kCounterBufferSize, kDataBufferCounterStorage, true);
}

// Hidden counters live in slots of one shared buffer, while each compute buffer keeps a 4-byte
// home copy for when it has no slot. Binding moves the value into the slot the kernel expects.
// m_CounterOwners and the record's counterSlot must agree, since together they tell where the
// current value is.
void ComputeGLES::BindCounter(BufferGLES& buffer, uint64_t packed)
{
    const ComputeBufferCounter counter = UnpackComputeBufferCounter(packed);
    if (counter.bindpoint < 0)
        return;
    if (counter.offset < 0 || uint32_t(counter.offset) / 4u >= uint32_t(kCounterSlotCount))
    {
        MORIX_LOG_ERROR("ComputeBuffer counter at byte offset %d lies outside the %d counter slots; the counter is not bound",
                        int(counter.offset), kCounterSlotCount);
        return;
    }
    // A counter takes 4 bytes, so byte offset 12 is slot 3.
    const int slot = counter.offset / 4;
    EnsureCounterBuffer();
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    // A buffer bound with a counter it was not made with gets its home value now.
    if (buffer.counter == nullptr)
        buffer.EnsureCounter(pool);
    if (m_CounterBuffer == nullptr || buffer.counter == nullptr)
        return;
    ComputeBufferRecordGLES& record = *buffer.compute;
    BufferGLES* owner = m_CounterOwners[slot];
    // This has to come before the new value is copied in, which would overwrite the count of the
    // previous owner.
    if (owner != nullptr && owner != &buffer)
    {
        // The slot changes hands: its value goes home to the buffer that had it.
        m_Barriers.IssueBarrierNow(owner->compute->counterStamp, kBarrierAtomicCounter);
        if (owner->counter != nullptr)
            owner->counter->CopyFrom(*m_CounterBuffer, uint64_t(slot) * 4u, 0, 4);
        // From here CopyBufferCount reads the old owner's count from its home copy.
        owner->compute->counterSlot = -1;
        m_CounterOwners[slot] = nullptr;
    }
    if (m_CounterOwners[slot] == &buffer)
        m_Barriers.RequireBarrier(record.counterStamp, kBarrierAtomicCounter);
    else
    {
        m_Barriers.IssueBarrierNow(record.counterStamp, kBarrierAtomicCounter);
        const int previous = record.counterSlot;
        if (previous >= 0 && previous < kCounterSlotCount && m_CounterOwners[previous] == &buffer)
        {
            // The value moves straight from slot to slot. Going from slot 1 to slot 3 copies bytes
            // 4 to 7 onto 12 to 15 and frees slot 1. The two slots always differ here, so the
            // ranges never overlap.
            m_CounterBuffer->CopyFrom(*m_CounterBuffer, uint64_t(previous) * 4u, uint64_t(slot) * 4u, 4);
            m_CounterOwners[previous] = nullptr;
        }
        else
            m_CounterBuffer->CopyFrom(*buffer.counter, 0, uint64_t(slot) * 4u, 4);
        m_CounterOwners[slot] = &buffer;
        record.counterSlot = slot;
    }
    // The kernel about to run may count: its write is covered only by a barrier after it.
    record.counterStamp = m_Barriers.GetWriteStamp();
    record.counterBinding = counter.bindpoint;
    record.counterOffset = counter.offset;
    // The whole shared buffer is bound and the shader's own counter offset picks the slot, which
    // is why the slot has to follow from the offset.
    m_Api.BindAtomicCounterBufferBase(counter.bindpoint, m_CounterBuffer->GetName());
    m_CounterBuffer->MarkUsed();
}

// Binds mip 0 with all its layers for writing only. An id without a GL texture leaves the unit as
// it was.
void ComputeGLES::BindImageTexture(TextureID id, int unit)
{
    TextureGLES* texture = id != 0 ? FindTextureGLES(id) : nullptr;
    if (texture == nullptr || texture->name == 0)
        return;
    GLuint name = texture->name;
    GLenum format = texture->internalFormat;
    // sRGB formats cannot be image-bound: a linear view of the same texels is.
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        if (!m_Api.GetGLCapabilities().hasTextureView)
            return;
        const GLenum linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        // The view is made once and kept in viewName. It covers all mips and layers and shares the
        // texels, so the stamps below stay on the texture itself.
        if (texture->viewName == 0)
        {
            texture->viewName = m_Api.GenTexture();
            m_Api.gl.glTextureView(texture->viewName, texture->target, texture->name, linear, 0, GLuint(texture->mipCount), 0,
                                   GLuint(texture->depth));
        }
        name = texture->viewName;
        format = linear;
    }
    m_Barriers.RequireBarrier(texture->writeStamp, kBarrierShaderImageAccess);
    // Stamped after the barrier was required, so that only earlier writes count. A later fetch of
    // this texture then finds a texture-fetch barrier owed.
    texture->writeStamp = m_Barriers.GetWriteStamp();
    m_Api.gl.glBindImageTexture(GLuint(unit), name, 0, GL_TRUE, 0, GL_WRITE_ONLY, format);
}

// ---- Compute-buffer data.

void ComputeGLES::SetBufferData(BufferGLES& buffer, const void* data, size_t size, size_t offset)
{
    ComputeBufferRecordGLES* record = buffer.compute;
    if (record == nullptr || data == nullptr)
        return;
    const uint64_t total = buffer.desc.size;
    const uint64_t length = size == 0 ? total : uint64_t(size);
    if (!RangeFits(offset, length, total))
    {
        MORIX_LOG_ERROR("SetComputeBufferData: %llu bytes at offset %llu do not fit the buffer's %llu bytes; nothing was written",
                        (unsigned long long)length, (unsigned long long)offset, (unsigned long long)total);
        return;
    }
    // Issued before the upload, so that a shader's earlier write cannot land on top of the new
    // data.
    m_Barriers.IssueBarrierNow(record->writeStamp, kBarrierBufferUpdate);
    // Only a write of the whole buffer may move it to another GL buffer: a part leaves the
    // rest of the contents where they are (GL orders the upload after earlier reads itself).
    const bool whole = offset == 0 && length == total;
    if (whole || buffer.buffer == nullptr || buffer.buffer->GetSize() < total)
        buffer.EnsureBuffer(BufferManagerGLES::Instance(), total);
    if (buffer.buffer == nullptr)
        return;
    buffer.buffer->Upload(offset, length, data);
    // The upload has already been made, so the stamp is the counter itself and not the counter
    // plus one: a barrier issued at the current value covers it.
    record->writeStamp = m_Barriers.GetCounter();
    m_Barriers.RequireBarrier(record->writeStamp, kBarrierBufferUpdate);
}

void ComputeGLES::GetBufferData(BufferGLES& buffer, void* destination, size_t size, size_t offset)
{
    ComputeBufferRecordGLES* record = buffer.compute;
    if (record == nullptr || destination == nullptr || buffer.buffer == nullptr)
        return;
    const uint64_t total = buffer.desc.size;
    const uint64_t length = size == 0 ? total : uint64_t(size);
    // The GL buffer is checked as well as the described size, since it may be the smaller of the
    // two and mapping past its end fails.
    if (!RangeFits(offset, length, total) || !RangeFits(offset, length, buffer.buffer->GetSize()))
    {
        MORIX_LOG_ERROR("GetComputeBufferData: %llu bytes at offset %llu do not fit the buffer's %llu bytes; nothing was read",
                        (unsigned long long)length, (unsigned long long)offset, (unsigned long long)total);
        return;
    }
    m_Barriers.IssueBarrierNow(record->writeStamp, kBarrierBufferUpdate);
    // GL refuses to map an empty range.
    if (length == 0)
        return;
    const void* mapped = buffer.buffer->Map(offset, length, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size_t(length));
    buffer.buffer->Unmap();
}

// Writes the home copy and, if this buffer owns a slot, the slot too. With only the home copy set,
// kernels would go on from the old count in the slot, and that count would overwrite the home copy
// when the slot changes hands.
void ComputeGLES::SetBufferCounterValue(BufferGLES& buffer, uint32_t value)
{
    ComputeBufferRecordGLES* record = buffer.compute;
    if (record == nullptr)
        return;
    if (buffer.counter == nullptr)
        buffer.EnsureCounter(BufferManagerGLES::Instance());
    if (buffer.counter != nullptr)
        buffer.counter->Upload(0, 4, &value);
    if (record->counterSlot >= 0 && m_CounterOwners[record->counterSlot] == &buffer && m_CounterBuffer != nullptr)
        m_CounterBuffer->Upload(uint64_t(record->counterSlot) * 4u, 4, &value);
}

// Copies the 4-byte count into the destination on the GPU, without a read-back. A source with no
// counter binding recorded by BindCounter copies nothing.
void ComputeGLES::CopyBufferCount(BufferGLES& source, BufferGLES& destination, uint32_t destinationOffset)
{
    ComputeBufferRecordGLES* from = source.compute;
    ComputeBufferRecordGLES* to = destination.compute;
    if (from == nullptr || to == nullptr || from->counterBinding < 0 || m_CounterBuffer == nullptr)
        return;
    if (!RangeFits(destinationOffset, 4, destination.desc.size))
    {
        MORIX_LOG_ERROR("CopyComputeBufferCount: the count at offset %u does not fit the destination's %llu bytes; nothing was copied",
                        destinationOffset, (unsigned long long)destination.desc.size);
        return;
    }
    m_Barriers.IssueBarrierNow(from->writeStamp, kBarrierBufferUpdate);
    m_Barriers.IssueBarrierNow(from->counterStamp, kBarrierAtomicCounter);
    // Often issues nothing: if source and destination both carry stamp 6 and the first call
    // recorded 6, the test 6 >= 6 returns early.
    m_Barriers.IssueBarrierNow(to->writeStamp, kBarrierBufferUpdate);
    if (destination.buffer == nullptr || destination.buffer->GetSize() < destination.desc.size)
        destination.EnsureBuffer(BufferManagerGLES::Instance(), destination.desc.size);
    if (destination.buffer == nullptr)
        return;
    // While the source owns a slot the newest count is there; otherwise it is in the home copy.
    const bool ownsSlot = from->counterSlot >= 0 && m_CounterOwners[from->counterSlot] == &source;
    if (ownsSlot)
        destination.buffer->CopyFrom(*m_CounterBuffer, uint64_t(from->counterSlot) * 4u, destinationOffset, 4);
    else if (source.counter != nullptr)
        destination.buffer->CopyFrom(*source.counter, 0, destinationOffset, 4);
}
} // namespace morix
