/*
 * Keeps a CPU copy of each constant buffer and brings the GL buffers up to date at Flush. SetData
 * creates an entry and returns its index, which the other calls take; writes change only the copy
 * and mark it dirty. Flush uploads dirty copies and binds the entries that have a slot, and
 * MarkUsed then records the use of those buffers, which the next Flush checks before it overwrites
 * one. The change count rises with edits to data or bindings, but not with Flush.
 */
#include "Runtime/GfxBackends/opengles/Buffers/ConstantBufferSetGLES.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"

namespace morix
{
ConstantBufferSetGLES::~ConstantBufferSetGLES() { ReleaseAll(); }

BufferManagerGLES& ConstantBufferSetGLES::Pool() { return m_Pool != nullptr ? *m_Pool : BufferManagerGLES::Instance(); }

int ConstantBufferSetGLES::Find(uint64_t id) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i]->id == id)
            return int(i);
    return -1;
}

int ConstantBufferSetGLES::SetData(uint64_t id, const void* data, size_t size)
{
    ++m_ChangeCount;
    const int found = Find(id);
    if (found >= 0)
    {
        if (data != nullptr)
        {
            Entry& entry = *m_Entries[size_t(found)];
            std::memcpy(entry.data.data(), data, size < entry.data.size() ? size : entry.data.size());
            entry.dirty = true;
        }
        return found;
    }
    // The upper 32 bits of the id are the buffer's size in bytes: id 0x0000004000000007 makes a
    // 64-byte buffer. Ids with equal sizes differ in the lower half.
    const size_t bufferSize = size_t(id >> 32);
    Entry* entry = MORIX_NEW(Entry, kMemGfxDevice);
    entry->id = id;
    entry->data.resize_initialized(bufferSize, uint8_t(0));
    if (data != nullptr)
        std::memcpy(entry->data.data(), data, size < bufferSize ? size : bufferSize);
    entry->buffer = Pool().Acquire(bufferSize, kDataBufferConstant, false);
    m_Entries.push_back(entry);
    return int(m_Entries.size() - 1);
}

void ConstantBufferSetGLES::Write(int index, size_t offset, const void* data, size_t size)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || data == nullptr)
        return;
    Entry& entry = *m_Entries[size_t(index)];
    // A write past the copy's end is cut: the layout and the stream may disagree.
    if (offset >= entry.data.size())
        return;
    // Subtracting from the size, after the offset is known to lie inside the copy, cannot wrap.
    // With a 64-byte copy, 32 bytes written at offset 48 are cut to 16.
    if (size > entry.data.size() - offset)
        size = entry.data.size() - offset;
    uint8_t* target = entry.data.data() + offset;
    // Equal bytes leave the entry clean and the change count as it was, which spares an upload at
    // the next Flush.
    if (std::memcmp(target, data, size) == 0)
        return;
    std::memcpy(target, data, size);
    entry.dirty = true;
    ++m_ChangeCount;
}

void ConstantBufferSetGLES::SetBindingIndex(int index, int slot)
{
    if (index < 0 || slot < 0 || size_t(index) >= m_Entries.size())
        return;
    m_Entries[size_t(index)]->binding = int16_t(slot);
    ++m_ChangeCount;
}

void ConstantBufferSetGLES::MoveBinding(int from, int to)
{
    if (from < 0 || to < 0 || size_t(from) >= m_Entries.size() || size_t(to) >= m_Entries.size())
        return;
    m_Entries[size_t(to)]->binding = m_Entries[size_t(from)]->binding;
    // A binding of -1 means no slot: Flush still uploads such an entry when it is dirty, but does
    // not bind it.
    m_Entries[size_t(from)]->binding = -1;
    ++m_ChangeCount;
}

void ConstantBufferSetGLES::ResetBindings()
{
    for (Entry* entry : m_Entries)
        entry->binding = -1;
    ++m_ChangeCount;
}

void ConstantBufferSetGLES::Flush(GLApi& api)
{
    for (Entry* entry : m_Entries)
    {
        if (entry->dirty)
        {
            // A buffer still in use is swapped for another from the pool rather than overwritten.
            // The whole copy is uploaded because the replacement does not hold this entry's
            // earlier data.
            if (entry->buffer == nullptr || entry->buffer->IsInUse())
            {
                Pool().Release(entry->buffer);
                entry->buffer = Pool().Acquire(entry->data.size(), kDataBufferConstant, false);
            }
            entry->buffer->Upload(0, entry->data.size(), entry->data.data());
            entry->dirty = false;
        }
        // Binding is repeated for clean entries too, and comes after the upload because the swap
        // above may have changed the GL name. If two entries share a slot, the later one stays
        // bound.
        if (entry->binding >= 0 && entry->buffer != nullptr)
            api.BindUniformBufferBase(entry->binding, entry->buffer->GetName());
    }
}

void ConstantBufferSetGLES::MarkUsed()
{
    for (Entry* entry : m_Entries)
        if (entry->binding >= 0 && entry->buffer != nullptr)
            entry->buffer->MarkUsed();
}

void ConstantBufferSetGLES::ReleaseAll()
{
    for (Entry* entry : m_Entries)
    {
        if (entry->buffer != nullptr)
            Pool().Release(entry->buffer);
        MORIX_DELETE(entry, kMemGfxDevice);
    }
    // Every index that SetData returned is void from here on.
    m_Entries.clear();
    ++m_ChangeCount;
}
} // namespace morix
