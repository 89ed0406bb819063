// GLApi's vertex array objects per vertex layout and buffer set: made once per key and context,
// bound by the draws in place of their buffers and attribute pointers, and dropped with the
// buffers they name.
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"

namespace morix
{
namespace
{
// More keys than a scene draws with; past it draws set their attributes on the default array.
constexpr size_t kMaxCachedVertexArrays = 4096;

// Every stream slot is mixed in, including those past streamCount, so a caller must fill unused
// slots the same way each time for equal keys to hash equally.
uint32_t HashVertexArrayKey(const GLVertexArrayKey& key)
{
    uint32_t hash = 2166136261u;
    const auto mix = [&hash](uint64_t word) {
        for (int i = 0; i < 8; ++i, word >>= 8)
            hash = (hash ^ uint32_t(word & 0xFFu)) * 16777619u;
    };
    mix(key.context);
    mix(uint64_t(reinterpret_cast<uintptr_t>(key.layout)));
    // Mask in the high half, count in the low: mask 5 with 2 streams gives 0x0000000500000002. The
    // cast keeps a negative count from spilling its sign bits into the mask.
    mix(uint64_t(key.channelMask) << 32 | uint32_t(key.streamCount));
    for (int i = 0; i < kGLVertexArrayStreams; ++i)
        mix(uint64_t(key.buffers[i]) << 32 | key.strides[i]);
    return hash;
}

bool KeyNamesBuffer(const GLVertexArrayKey& key, GLuint buffer)
{
    for (int i = 0; i < key.streamCount && i < kGLVertexArrayStreams; ++i)
        if (key.buffers[i] == buffer)
            return true;
    return false;
}
} // namespace

// True means the key's object is bound and ready to draw. The false paths do not bind the default
// array, so that is left to the caller before it sets attributes itself.
bool GLApi::BindCachedVertexArray(const GLVertexArrayKey& key, GLVertexArrayDescriber describe, void* userData)
{
    if (!m_GLCaps->hasVertexArrayObject || describe == nullptr || key.streamCount < 0 || key.streamCount > kGLVertexArrayStreams ||
        currentContext == kGLNoContext || key.context != currentContext)
        return false;
    if (!m_VertexArraysToDelete.empty())
        DeleteVertexArraysOfOtherContexts();
    const uint32_t hash = HashVertexArrayKey(key);
    int32_t index = -1;
    const auto found = m_VertexArrayIndex.find(hash);
    // The map keeps one index per hash, so the full key is compared too. If keys A and B share a
    // hash and the map points at A, B is found by the linear search.
    if (found != m_VertexArrayIndex.end() && m_VertexArrays[found->value()].key == key)
        index = int32_t(found->value());
    else if (found != m_VertexArrayIndex.end())
        for (size_t i = 0; i < m_VertexArrays.size() && index < 0; ++i)
            if (m_VertexArrays[i].key == key)
                index = int32_t(i);
    if (index >= 0)
    {
        CachedVertexArray& entry = m_VertexArrays[size_t(index)];
        // The index alone is not enough: BindDefaultVertexArray changes the bound object without
        // resetting m_BoundCachedVertexArray, so the handle has to match as well.
        if (cacheValid && m_BoundCachedVertexArray == index && boundVertexArray.SameAs(entry.vertexArray))
            return true;
        BindVertexArray(entry.vertexArray);
        m_BoundCachedVertexArray = index;
        // The element-array binding belongs to the vertex array object, so the tracked one changes
        // with it.
        boundBuffers[kGLBufferElementArray] = entry.elementBuffer;
        return true;
    }

    // Tested after the lookup, so keys already cached still hit when the list is full; nothing is
    // evicted.
    if (m_VertexArrays.size() >= kMaxCachedVertexArrays)
        return false;
    GLVertexArrayAttribute attributes[kGLVertexAttributeRecords];
    const int count = describe(userData, attributes, kGLVertexAttributeRecords);
    // A constant attribute (stride 0) is context state, not the object's: such layouts stay on
    // the default array.
    if (count < 0 || count > kGLVertexAttributeRecords)
        return false;
    for (int i = 0; i < count; ++i)
        if (attributes[i].stride == 0 || attributes[i].index < 0 || attributes[i].index >= kGLVertexAttributeRecords)
            return false;
    // An unchanged size is taken as a failed push. The slot is reserved before the GL object is
    // made, so failing here leaves no object to delete.
    const size_t before = m_VertexArrays.size();
    m_VertexArrays.push_back(CachedVertexArray{key, GLObjectHandle{}, 0});
    if (m_VertexArrays.size() == before)
        return false;
    GLObjectHandle vertexArray = GenVertexArray();
    if (vertexArray.name == 0)
    {
        m_VertexArrays.pop_back();
        return false;
    }
    m_VertexArrays.back().vertexArray = vertexArray;
    index = int32_t(m_VertexArrays.size() - 1);
    // The first key of a hash keeps the map slot; a later colliding key does not displace it.
    if (found == m_VertexArrayIndex.end())
        m_VertexArrayIndex[hash] = uint32_t(index);
    BindVertexArray(vertexArray);
    m_BoundCachedVertexArray = index;
    // A new object has no element-array binding.
    boundBuffers[kGLBufferElementArray] = 0;
    for (int i = 0; i < count; ++i)
    {
        const GLVertexArrayAttribute& attribute = attributes[i];
        // glVertexAttribPointer records whichever array buffer is bound at the call, so each
        // attribute's buffer is bound just before it.
        BindArrayBuffer(attribute.buffer);
        gl.glEnableVertexAttribArray(GLuint(attribute.index));
        // The sign is tested before the cast, and anything out of range reads as float, which
        // keeps the table index valid.
        const int format = attribute.format >= 0 && IsValidVertexFormat(uint32_t(attribute.format)) ? attribute.format : kVertexFormatFloat;
        const GLVertexType& type = m_Tables->vertexTypes[format];
        // With a buffer bound, the pointer is a byte offset: offset 12 with stride 32 reads vertex
        // 2 at byte 76.
        const void* pointer = reinterpret_cast<const void*>(uintptr_t(attribute.offset));
        // The integer call hands the shader integers; the other converts to float, so an unsigned
        // byte 255 arrives as 1.0 if normalized, else as 255.0.
        if (type.flags & kGLVertexTypeInteger)
            gl.glVertexAttribIPointer(GLuint(attribute.index), attribute.components, type.type, GLsizei(attribute.stride), pointer);
        else
            gl.glVertexAttribPointer(GLuint(attribute.index), attribute.components, type.type,
                                     (type.flags & kGLVertexTypeNormalized) ? GL_TRUE : GL_FALSE, GLsizei(attribute.stride), pointer);
    }
    return true;
}

void GLApi::BindDefaultVertexArray()
{
    if (m_GLCaps->hasVertexArrayObject && !boundVertexArray.SameAs(m_DefaultVertexArray))
        BindVertexArray(m_DefaultVertexArray);
}

// Fills the gap with the last entry: removing 1 of four moves 3 to 1, and the map and bound index
// follow. Index must be in range, and the GL object is the caller's to delete or queue.
void GLApi::RemoveCachedVertexArray(uint32_t index)
{
    const uint32_t last = uint32_t(m_VertexArrays.size() - 1);
    const uint32_t removedHash = HashVertexArrayKey(m_VertexArrays[index].key);
    // A colliding key may own this map slot, so it is erased only if it points here.
    if (const auto found = m_VertexArrayIndex.find(removedHash); found != m_VertexArrayIndex.end() && found->value() == index)
        m_VertexArrayIndex.erase(removedHash);
    if (index != last)
    {
        m_VertexArrays[index] = m_VertexArrays[last];
        const uint32_t movedHash = HashVertexArrayKey(m_VertexArrays[index].key);
        if (const auto found = m_VertexArrayIndex.find(movedHash); found != m_VertexArrayIndex.end() && found->value() == last)
            m_VertexArrayIndex[movedHash] = index;
    }
    m_VertexArrays.pop_back();
    if (m_BoundCachedVertexArray == int32_t(index))
        m_BoundCachedVertexArray = -1;
    else if (m_BoundCachedVertexArray == int32_t(last))
        m_BoundCachedVertexArray = int32_t(index);
    // A key that collided with the removed one may now be the only one of its hash: it is
    // found again through the search and the map takes it at its next miss.
}

void GLApi::ForgetVertexArraysOfBuffer(GLuint buffer)
{
    // Backwards, because removal moves the last entry into i, and that one has already been
    // visited.
    for (size_t i = m_VertexArrays.size(); i-- > 0;)
    {
        CachedVertexArray& entry = m_VertexArrays[i];
        // The element buffer is not part of the key, so the object stays cached; only the record
        // of a name GL may reuse is dropped.
        if (entry.elementBuffer == buffer)
            entry.elementBuffer = kGLDeletedName;
        if (!KeyNamesBuffer(entry.key, buffer))
            continue;
        // Vertex array objects are not shared between contexts, so another context's object is
        // queued until that context is current.
        if (entry.vertexArray.context == currentContext)
        {
            const bool bound = boundVertexArray.SameAs(entry.vertexArray);
            const GLuint name = entry.vertexArray.name;
            gl.glDeleteVertexArrays(1, &name);
            // GL falls back to no array at all: the next bind must reach it.
            if (bound)
            {
                boundVertexArray = GLObjectHandle::Deleted();
                boundBuffers[kGLBufferElementArray] = kGLDeletedName;
            }
            NoteDrawStateChange();
        }
        else
            m_VertexArraysToDelete.push_back(entry.vertexArray);
        RemoveCachedVertexArray(uint32_t(i));
    }
}

// Deletes the queued objects that belong to the context now current; the others keep waiting.
void GLApi::DeleteVertexArraysOfOtherContexts()
{
    for (size_t i = m_VertexArraysToDelete.size(); i-- > 0;)
    {
        if (m_VertexArraysToDelete[i].context != currentContext)
            continue;
        const GLuint name = m_VertexArraysToDelete[i].name;
        gl.glDeleteVertexArrays(1, &name);
        m_VertexArraysToDelete.erase(m_VertexArraysToDelete.begin() + i);
    }
}

void GLApi::ReleaseCachedVertexArrays(bool hasContext)
{
    if (hasContext && m_GLCaps->hasVertexArrayObject)
    {
        // Moves off any cached object first, so none is deleted while bound.
        BindDefaultVertexArray();
        for (const CachedVertexArray& entry : m_VertexArrays)
            if (entry.vertexArray.context == currentContext)
            {
                const GLuint name = entry.vertexArray.name;
                gl.glDeleteVertexArrays(1, &name);
            }
        DeleteVertexArraysOfOtherContexts();
    }
    // Without a context this is all that happens: the records go and no GL delete is issued.
    m_VertexArrays.clear();
    m_VertexArrayIndex.clear();
    m_VertexArraysToDelete.clear();
    m_BoundCachedVertexArray = -1;
    NoteDrawStateChange();
}
} // namespace morix
