// GLApi's binding caches of texture units, buffers, vertex arrays and attributes: every binder
// compares with the cache first, so a repeated bind costs a comparison once the cache is valid.
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

#include <bit>
#include <cstring>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"

namespace morix
{
namespace
{
// An invalid cache never matches, so after an invalidation the next bind of each kind reaches GL
// and makes its record true again.
bool CachedBufferHolds(const GLApi& api, GLuint cached, GLuint buffer) { return api.cacheValid && cached == buffer; }
} // namespace

// BindTexture acts on whichever unit is active, so the unit has to be chosen here before a texture
// is bound to it.
void GLApi::ActiveTextureUnit(int unit)
{
    if (cacheValid && activeTextureUnit == unit)
        return;
    activeTextureUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
}

// Each unit has one record holding both texture and target. Binding texture 5 as 2D, then 6 as a
// cube map, then 5 as 2D again on one unit therefore makes three GL calls.
void GLApi::BindTexture(GLuint texture, GLenum target)
{
    const int unit = activeTextureUnit;
    bool bound = false;
    // A unit outside the cache leaves bound false, so its binds always go to GL.
    if (unit >= 0 && unit < kGLTextureUnitCount)
    {
        GLTextureUnitCache& cached = textureUnits[unit];
        // The comparison must come before the two writes below, which replace the values it reads.
        bound = cacheValid && cached.texture == texture && cached.target == target;
        cached.texture = texture;
        cached.target = target;
    }
    if (!bound)
        gl.glBindTexture(target, texture);
    // A request waiting for the texture's next bind goes now, onto the texture just bound.
    if (!m_RequestedSamplerStates.empty())
        SendRequestedSamplerState(texture);
}

// The unit is passed to GL directly, so the active texture unit plays no part and stays as it was.
// Units outside the cache are sent every time.
void GLApi::BindSampler(int unit, GLuint sampler)
{
    if (unit >= 0 && unit < kGLTextureUnitCount)
    {
        if (cacheValid && textureUnits[unit].sampler == sampler)
            return;
        textureUnits[unit].sampler = sampler;
    }
    gl.glBindSampler(GLuint(unit), sampler);
}

// Picks the GL target through which a buffer of this kind is bound, filled and mapped. With
// isMaliCopy set it is the kind's own target; otherwise all kinds share bufferCopyMode. If that
// mode is kGLBufferCopyWrite, for example, a uniform upload goes through the copy-write target and
// leaves the uniform binding alone.
GLenum GLApi::StagingTarget(GLBufferKind kind) const
{
    const GLBufferKind staging = m_GLCaps->isMaliCopy ? kind : m_GLCaps->bufferCopyMode;
    return GetGLEnum(kGLEnumBufferKind + static_cast<int>(staging));
}

void GLApi::BindElementArrayBuffer(GLuint buffer)
{
    if (CachedBufferHolds(*this, boundBuffers[kGLBufferElementArray], buffer))
        return;
    boundBuffers[kGLBufferElementArray] = buffer;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    // The element-array binding is part of the bound vertex array, so a change here also changes
    // what indexed draws read; the flag records that.
    elementArrayBindingChanged = true;
}

// No draw-state change is noted: GL copies this binding into an attribute when its pointer is set,
// and draws do not read it directly.
void GLApi::BindArrayBuffer(GLuint buffer)
{
    if (CachedBufferHolds(*this, boundBuffers[kGLBufferArray], buffer))
        return;
    boundBuffers[kGLBufferArray] = buffer;
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GLApi::BindCopyReadBuffer(GLuint buffer)
{
    if (CachedBufferHolds(*this, boundBuffers[kGLBufferCopyRead], buffer))
        return;
    boundBuffers[kGLBufferCopyRead] = buffer;
    gl.glBindBuffer(GL_COPY_READ_BUFFER, buffer);
}

void GLApi::BindDrawIndirectBuffer(GLuint buffer)
{
    if (CachedBufferHolds(*this, boundBuffers[kGLBufferDrawIndirect], buffer))
        return;
    boundBuffers[kGLBufferDrawIndirect] = buffer;
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
}

void GLApi::BindDispatchIndirectBuffer(GLuint buffer)
{
    if (CachedBufferHolds(*this, boundBuffers[kGLBufferDispatchIndirect], buffer))
        return;
    boundBuffers[kGLBufferDispatchIndirect] = buffer;
    gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffer);
}

void GLApi::BindBuffer(GLuint buffer, GLBufferKind kind)
{
    // This has to be the same choice as in StagingTarget, because it selects the record while
    // StagingTarget selects the GL target. If they differed, the cache would describe the wrong
    // binding point.
    const GLBufferKind staging = m_GLCaps->isMaliCopy ? kind : m_GLCaps->bufferCopyMode;
    if (staging < 0 || staging >= kGLBufferKindCount)
        return;
    if (CachedBufferHolds(*this, boundBuffers[staging], buffer))
        return;
    boundBuffers[staging] = buffer;
    gl.glBindBuffer(StagingTarget(kind), buffer);
    // The test is on staging, not kind, since staging says which target was really bound.
    if (staging == kGLBufferElementArray)
        elementArrayBindingChanged = true;
}

// Sends the unbind without asking the cache, then records 0 so that a later bind of a real buffer
// is not skipped.
void GLApi::UnbindBuffer(GLBufferKind kind)
{
    const GLBufferKind staging = m_GLCaps->isMaliCopy ? kind : m_GLCaps->bufferCopyMode;
    if (staging < 0 || staging >= kGLBufferKindCount)
        return;
    gl.glBindBuffer(StagingTarget(kind), 0);
    boundBuffers[staging] = 0;
}

namespace
{
// Shared by the four indexed binders, each passing its own slot array, that array's length and its
// GL target. A negative slot is ignored, and a repeated bind of a cached slot neither calls GL nor
// notes a draw-state change.
void BindSlot(GLApi& api, GLuint* slots, int count, GLenum target, int slot, GLuint buffer)
{
    if (slot < 0)
        return;
    // Bindings past the cache still reach GL, uncached (the driver judges the limit).
    if (slot >= count)
    {
        api.gl.glBindBufferBase(target, GLuint(slot), buffer);
        return;
    }
    if (api.cacheValid && slots[slot] == buffer)
        return;
    slots[slot] = buffer;
    api.NoteDrawStateChange();
    api.gl.glBindBufferBase(target, GLuint(slot), buffer);
}
} // namespace

void GLApi::BindUniformBufferBase(int slot, GLuint buffer) { BindSlot(*this, uniformSlots, kGLUniformBufferSlots, GL_UNIFORM_BUFFER, slot, buffer); }
void GLApi::BindTransformFeedbackBufferBase(int slot, GLuint buffer)
{
    BindSlot(*this, transformFeedbackSlots, kGLTransformFeedbackSlots, GL_TRANSFORM_FEEDBACK_BUFFER, slot, buffer);
}
void GLApi::BindShaderStorageBufferBase(int slot, GLuint buffer)
{
    BindSlot(*this, storageSlots, kGLStorageBufferSlots, GL_SHADER_STORAGE_BUFFER, slot, buffer);
}
void GLApi::BindAtomicCounterBufferBase(int slot, GLuint buffer)
{
    BindSlot(*this, atomicSlots, kGLAtomicCounterSlots, GL_ATOMIC_COUNTER_BUFFER, slot, buffer);
}

// GL may hand out a name that was deleted earlier. The BindBuffer below is right only because
// DeleteBuffer removes deleted names from the cache. A null data allocates the storage with
// undefined contents.
GLuint GLApi::CreateBuffer(GLBufferKind kind, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    BindBuffer(buffer, kind);
    gl.glBufferData(StagingTarget(kind), size, data, usage);
    return buffer;
}

void GLApi::BufferData(GLuint buffer, GLBufferKind kind, GLsizeiptr size, const void* data, GLenum usage)
{
    BindBuffer(buffer, kind);
    gl.glBufferData(StagingTarget(kind), size, data, usage);
}

void GLApi::BufferSubData(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr size, const void* data)
{
    BindBuffer(buffer, kind);
    gl.glBufferSubData(StagingTarget(kind), offset, size, data);
}

// The pointer comes straight from GL and is null when the mapping fails. The mapping belongs to
// the buffer, so other buffers may be bound to the target before UnmapBuffer.
void* GLApi::MapBufferRange(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    BindBuffer(buffer, kind);
    return gl.glMapBufferRange(StagingTarget(kind), offset, length, access);
}

void GLApi::UnmapBuffer(GLuint buffer, GLBufferKind kind)
{
    // Bound again because another buffer may have taken the staging target since the mapping.
    BindBuffer(buffer, kind);
    gl.glUnmapBuffer(StagingTarget(kind));
}

// GL measures offset from the start of the mapped range, not of the buffer. With bytes 256 to 511
// mapped, offset 16 flushes from buffer byte 272. The range must have been mapped with
// GL_MAP_FLUSH_EXPLICIT_BIT.
void GLApi::FlushMappedBufferRange(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr length)
{
    BindBuffer(buffer, kind);
    gl.glFlushMappedBufferRange(StagingTarget(kind), offset, length);
}

void GLApi::CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset, GLsizeiptr size)
{
    BindBuffer(destination, m_GLCaps->isMaliCopy ? kGLBufferCopyWrite : m_GLCaps->bufferCopyMode);
    BindCopyReadBuffer(source);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

void GLApi::ClearBuffer(GLuint buffer, GLBufferKind kind, GLintptr offset, GLsizeiptr length)
{
    // Invalidating the range lets the driver drop the old bytes instead of waiting for them, which
    // suits a range that is wholly overwritten.
    void* mapped = MapBufferRange(buffer, kind, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped != nullptr)
        std::memset(mapped, 0, size_t(length));
    UnmapBuffer(buffer, kind);
}

// Takes the buffer out of each cached binding, deletes it, and then clears records that could
// still name it. The caller's variable ends as kGLDeletedName, so a second call returns at once.
void GLApi::DeleteBuffer(GLuint& buffer)
{
    if (buffer == 0 || buffer == kGLDeletedName)
        return;
    // Attribute pointers may still name it, and GL hands its name out again.
    NoteDrawStateChange();
    // Calls GL only where the record names this buffer. The capability checks below keep targets
    // the context lacks out of glBindBuffer.
    auto unbind = [&](GLBufferKind kind, GLenum target) {
        if (boundBuffers[kind] != buffer)
            return;
        gl.glBindBuffer(target, 0);
        boundBuffers[kind] = 0;
        if (kind == kGLBufferElementArray)
            elementArrayBindingChanged = true;
    };
    unbind(kGLBufferArray, GL_ARRAY_BUFFER);
    unbind(kGLBufferElementArray, GL_ELEMENT_ARRAY_BUFFER);
    if (m_GLCaps->hasCopyBuffer)
    {
        unbind(kGLBufferCopyRead, GL_COPY_READ_BUFFER);
        unbind(kGLBufferCopyWrite, GL_COPY_WRITE_BUFFER);
    }
    if ((m_Caps->shaderCaps & kShaderRequireCompute) != 0)
        unbind(kGLBufferDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER);
    if (m_GLCaps->hasDrawIndirect)
        unbind(kGLBufferDrawIndirect, GL_DRAW_INDIRECT_BUFFER);
    auto unbindSlots = [&](GLuint* slots, int count, GLenum target) {
        for (int slot = 0; slot < count; ++slot)
            if (slots[slot] == buffer)
            {
                gl.glBindBufferBase(target, GLuint(slot), 0);
                slots[slot] = 0;
            }
    };
    unbindSlots(uniformSlots, kGLUniformBufferSlots, GL_UNIFORM_BUFFER);
    unbindSlots(transformFeedbackSlots, kGLTransformFeedbackSlots, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindSlots(storageSlots, kGLStorageBufferSlots, GL_SHADER_STORAGE_BUFFER);
    unbindSlots(atomicSlots, kGLAtomicCounterSlots, GL_ATOMIC_COUNTER_BUFFER);
    gl.glDeleteBuffers(1, &buffer);
    // The vertex array objects that read it keep its storage alive in GL: they go, and so do
    // the element-array bindings recorded for arrays not bound now.
    ForgetVertexArraysOfBuffer(buffer);
    if (m_DefaultElementBuffer == buffer)
        m_DefaultElementBuffer = kGLDeletedName;
    // GL drops the buffer from every binding point and attribute of this context itself; a
    // record still naming it would skip the bind of the next buffer given the same name.
    for (GLuint& bound : boundBuffers)
        if (bound == buffer)
            bound = kGLDeletedName;
    for (GLVertexAttributeRecord& record : vertexAttributes)
        if (record.buffer == buffer)
            record.buffer = kGLDeletedName;
    // Written last, because the GL delete and the comparisons above need the old name.
    buffer = kGLDeletedName;
}

// Vertex arrays are not shared between GL contexts, so the handle keeps the context it was made in
// along with the name.
GLObjectHandle GLApi::GenVertexArray()
{
    GLObjectHandle handle;
    gl.glGenVertexArrays(1, &handle.name);
    handle.context = currentContext;
    return handle;
}

void GLApi::DeleteVertexArray(GLObjectHandle& vertexArray)
{
    const GLuint name = NameInCurrentContext(vertexArray);
    gl.glDeleteVertexArrays(1, &name);
    // GL falls back to vertex array 0 when the bound one is deleted, and the cache follows.
    if (boundVertexArray.SameAs(vertexArray))
        boundVertexArray = GLObjectHandle{};
    vertexArray = GLObjectHandle{};
    NoteDrawStateChange();
}

void GLApi::BindVertexArray(const GLObjectHandle& vertexArray)
{
    if (cacheValid && boundVertexArray.SameAs(vertexArray))
        return;
    // The element-array binding belongs to the array: kept for the one left when it is the
    // default or a cached one, taken back for the default, unknown for any other.
    if (m_BoundCachedVertexArray >= 0 && size_t(m_BoundCachedVertexArray) < m_VertexArrays.size())
        m_VertexArrays[size_t(m_BoundCachedVertexArray)].elementBuffer = boundBuffers[kGLBufferElementArray];
    else if (boundVertexArray.SameAs(m_DefaultVertexArray))
        m_DefaultElementBuffer = boundBuffers[kGLBufferElementArray];
    m_BoundCachedVertexArray = -1;
    boundVertexArray = vertexArray;
    // kGLDeletedName stands for an unknown binding here: it matches no live buffer, so the next
    // BindElementArrayBuffer is sent. This line must follow the save above, which reads the old
    // value.
    boundBuffers[kGLBufferElementArray] = vertexArray.SameAs(m_DefaultVertexArray) ? m_DefaultElementBuffer : kGLDeletedName;
    NoteDrawStateChange();
    gl.glBindVertexArray(NameInCurrentContext(vertexArray));
}

bool GLApi::IsVertexArray(const GLObjectHandle& vertexArray) const { return gl.glIsVertexArray(NameInCurrentContext(vertexArray)) != 0; }

// enabledVertexAttributes describes the default vertex array alone, so that array is bound before
// the mask is read or changed. The index must be below 32 to fit the mask.
void GLApi::EnableVertexAttribute(int index)
{
    BindDefaultVertexArray();
    const uint32_t bit = 1u << index;
    if (cacheValid && (enabledVertexAttributes & bit) != 0)
        return;
    enabledVertexAttributes |= bit;
    NoteDrawStateChange();
    gl.glEnableVertexAttribArray(GLuint(index));
}

void GLApi::DisableVertexAttribute(int index)
{
    BindDefaultVertexArray();
    const uint32_t bit = 1u << index;
    if (cacheValid && (enabledVertexAttributes & bit) == 0)
        return;
    enabledVertexAttributes &= ~bit;
    NoteDrawStateChange();
    gl.glDisableVertexAttribArray(GLuint(index));
}

void GLApi::DisableVertexAttributes(uint32_t mask)
{
    BindDefaultVertexArray();
    // Attributes already off are dropped from the mask. With 0b1101 requested and 0b0101 enabled,
    // only 0 and 2 are disabled. With an invalid cache the whole request is sent.
    if (cacheValid)
        mask &= enabledVertexAttributes;
    // Each step clears the lowest set bit, so the loop runs once per attribute.
    for (; mask != 0; mask &= mask - 1)
    {
        const int index = std::countr_zero(mask);
        enabledVertexAttributes &= ~(1u << index);
        NoteDrawStateChange();
        gl.glDisableVertexAttribArray(GLuint(index));
    }
}

// Points an attribute at a buffer of the default vertex array or, when stride is 0, turns its
// array off and gives it a constant value. Indices outside the records are ignored.
void GLApi::SetVertexAttribute(int index, GLuint buffer, int format, int components, uint32_t stride, uint64_t offset)
{
    if (index < 0 || index >= kGLVertexAttributeRecords)
        return;
    BindDefaultVertexArray();
    if (stride == 0)
        DisableVertexAttribute(index);
    else
        EnableVertexAttribute(index);
    const GLVertexAttributeRecord record{buffer, uint16_t(format), uint16_t(components), stride, offset};
    if (cacheValid && vertexAttributes[index] == record)
        return;
    vertexAttributes[index] = record;
    NoteDrawStateChange();
    // Must come before the pointer call, since GL stores the buffer bound to GL_ARRAY_BUFFER at
    // that moment in the attribute.
    BindArrayBuffer(buffer);
    if (stride != 0)
    {
        // A negative or invalid format is read as float, which keeps the table index in range.
        const GLVertexType& type = m_Tables->vertexTypes[format >= 0 && IsValidVertexFormat(uint32_t(format)) ? format : kVertexFormatFloat];
        // With a buffer bound, GL reads this pointer argument as a byte offset into it.
        const void* pointer = reinterpret_cast<const void*>(uintptr_t(offset));
        if (type.flags & kGLVertexTypeInteger)
            gl.glVertexAttribIPointer(GLuint(index), components, type.type, GLsizei(stride), pointer);
        else
            gl.glVertexAttribPointer(GLuint(index), components, type.type, (type.flags & kGLVertexTypeNormalized) ? GL_TRUE : GL_FALSE,
                                     GLsizei(stride), pointer);
        return;
    }
    // A constant attribute: its value follows from the format and the offset argument.
    float value[4] = {0, 0, 0, 0};
    // Format 0 gives (0, 0, -1, 0) for offset 0 and (1, 0, 0, -1) for other offsets. For the
    // remaining formats, offset 4 gives (1, 0, 0, 0), 8 gives (1, 1, 1, 1), 0 gives (0, 0, 0, 1),
    // and anything else stays all zero.
    if (format == 0)
    {
        const float zeroOffset[4] = {0, 0, -1, 0};
        const float other[4] = {1, 0, 0, -1};
        std::memcpy(value, offset == 0 ? zeroOffset : other, sizeof(value));
    }
    else if (offset == 4)
        value[0] = 1;
    else if (offset == 8)
        value[0] = value[1] = value[2] = value[3] = 1;
    else if (offset == 0)
        value[3] = 1;
    gl.glVertexAttrib4fv(GLuint(index), value);
}
} // namespace morix
