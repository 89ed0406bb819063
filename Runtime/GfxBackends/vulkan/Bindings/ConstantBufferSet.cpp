/*
 * Gives each constant buffer of a program a range of ring memory and moves it to a new range when
 * it is written after being bound. SetupForProgram lays out the slots, Write and GetWritePointer
 * fill them, and BindAll passes them to the binding state and marks them no longer fresh. A slot
 * that is not fresh is not written in place, because earlier draws may still read it. When the
 * ring has no memory, a slot stays without storage, and BindAll passes over it.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"

namespace morix
{
namespace
{
// The upper 32 bits of a key are the buffer's size, so one name with two sizes makes two keys.
uint64_t KeySize(uint64_t key) { return key >> 32; }
} // namespace

void ConstantBufferSet::Init(VKRingBuffer* ring, uint32_t alignment)
{
    m_Ring = ring;
    // Vulkan's offset alignments are powers of two.
    m_Alignment = alignment != 0 && (alignment & (alignment - 1)) == 0 ? alignment : 1;
    m_Slots.clear();
    m_Slots.reserve(kReservedSlots);
    m_ReportedAllocationFailure = false;
}

void ConstantBufferSet::ReportAllocationFailure(uint64_t size)
{
    // Reported once until the next Init, so a shortage that recurs with every draw does not flood
    // the log.
    if (m_ReportedAllocationFailure)
        return;
    m_ReportedAllocationFailure = true;
    MORIX_LOG_ERROR("Vulkan: no transient memory for %llu bytes of constant buffers; their writes are skipped",
                    static_cast<unsigned long long>(size));
}

void ConstantBufferSet::SetupForProgram(uint64_t frameValue, const ConstantBufferDesc* buffers, size_t count, uint32_t totalSize)
{
    // The slots hold indeterminate or old values after this, so the loop below has to set each
    // field on both of its branches.
    m_Slots.resize_uninitialized(count);
    // The piece holds every buffer at its aligned place, whatever total the program states.
    uint64_t needed = 0;
    // The last buffer gets no padding after it: with alignment 256, sizes 100 and 300 need 256 +
    // 300 = 556 bytes.
    for (size_t i = 0; i < count; ++i)
        needed = (i + 1 < count) ? Align(needed + buffers[i].size) : needed + buffers[i].size;
    const uint64_t pieceSize = needed > totalSize ? needed : totalSize;
    RingAllocation piece;
    if (pieceSize != 0 && m_Ring != nullptr)
        piece = m_Ring->AllocateWithoutRecorder(pieceSize, frameValue);
    if (pieceSize != 0 && piece.cpuAddress == nullptr)
        ReportAllocationFailure(pieceSize);

    // cpuOffset counts from the start of the piece and bufferOffset from the start of the Vulkan
    // buffer. They advance in step when the piece itself starts at a multiple of the alignment.
    uint64_t cpuOffset = 0;
    uint64_t bufferOffset = piece.offset;
    for (size_t i = 0; i < count; ++i)
    {
        ConstantBufferSlot& slot = m_Slots[i];
        slot.key = MakeConstantBufferKey(buffers[i].nameId, buffers[i].size);
        slot.bindingWord = buffers[i].bindingWord;
        slot.size = buffers[i].size;
        slot.fresh = true;
        if (piece.cpuAddress != nullptr)
        {
            slot.cpu = static_cast<uint8_t*>(piece.cpuAddress) + cpuOffset;
            slot.buffer = piece.buffer;
            slot.offset = bufferOffset;
        }
        else
        {
            slot.cpu = nullptr;
            slot.buffer = VK_NULL_HANDLE;
            slot.offset = 0;
        }
        cpuOffset = Align(cpuOffset + slot.size);
        bufferOffset = Align(bufferOffset + slot.size);
    }
}

// Points the slot at a new range of its own. On failure the slot is left as it was, so a range
// already bound stays valid.
bool ConstantBufferSet::TakeFreshStorage(uint64_t frameValue, ConstantBufferSlot& slot, bool copyContents)
{
    const RingAllocation fresh = m_Ring != nullptr ? m_Ring->AllocateWithoutRecorder(slot.size, frameValue) : RingAllocation();
    if (fresh.cpuAddress == nullptr)
    {
        ReportAllocationFailure(slot.size);
        return false;
    }
    if (copyContents && slot.cpu != nullptr)
        std::memcpy(fresh.cpuAddress, slot.cpu, slot.size);
    slot.cpu = static_cast<uint8_t*>(fresh.cpuAddress);
    slot.buffer = fresh.buffer;
    slot.offset = fresh.offset;
    slot.fresh = true;
    return true;
}

// True only when bytes were written; false covers unchanged data, bad arguments and missing memory
// alike. A length past the end is clipped: 32 bytes at offset 48 of a 64-byte buffer write 16.
bool ConstantBufferSet::Write(uint64_t frameValue, size_t index, const void* source, size_t length, size_t offset, bool force)
{
    if (index >= m_Slots.size() || source == nullptr)
        return false;
    ConstantBufferSlot& slot = m_Slots[index];
    if (offset >= slot.size)
        return false;
    if (length > slot.size - offset)
        length = static_cast<size_t>(slot.size - offset);
    if (length == 0)
        return false;
    if (slot.cpu == nullptr)
    {
        // Nothing was had for it before: memory now, nothing to keep.
        if (!TakeFreshStorage(frameValue, slot, false))
            return false;
    }
    else if (!slot.fresh)
    {
        // Equal bytes keep the bound range and save an allocation; force skips this comparison.
        if (!force && std::memcmp(slot.cpu + offset, source, length) == 0)
            return false;
        // The old contents are copied because the write may cover only part of the buffer and the
        // rest must survive.
        if (!TakeFreshStorage(frameValue, slot, true))
            return false;
    }
    std::memcpy(slot.cpu + offset, source, length);
    return true;
}

int32_t ConstantBufferSet::FindIndex(uint64_t key) const
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
        if (m_Slots[i].key == key)
            return static_cast<int32_t>(i);
    return -1;
}

// The old contents are not carried into a new range, so the caller must fill the whole buffer.
// After BindAll the pointer must not be written through again; ask for a new one.
uint8_t* ConstantBufferSet::GetWritePointer(uint64_t frameValue, size_t index)
{
    if (index >= m_Slots.size())
        return nullptr;
    ConstantBufferSlot& slot = m_Slots[index];
    if (slot.fresh && slot.cpu != nullptr)
        return slot.cpu;
    if (!TakeFreshStorage(frameValue, slot, false))
        return nullptr;
    return slot.cpu;
}

void ConstantBufferSet::BindAll(ResourceBindingState& state)
{
    for (ConstantBufferSlot& slot : m_Slots)
    {
        // Skips slots whose binding Replace moved elsewhere, and slots that got no memory.
        if (slot.bindingWord == kBindingWordNone || slot.buffer == VK_NULL_HANDLE)
            continue;
        state.BindConstantBuffer(slot.bindingWord, VkDescriptorBufferInfo{slot.buffer, slot.offset, slot.size}, slot.cpu);
        // From here on the range belongs to recorded work, so the next changing write takes a new
        // one.
        slot.fresh = false;
    }
}

// Swaps buffers for ones with other keys, pair by pair; equal pairs keep their slot and contents.
// The new ranges share one piece and start without the old data, so they must be written before
// use.
void ConstantBufferSet::Replace(uint64_t frameValue, const uint64_t* oldKeys, const uint64_t* newKeys, size_t count)
{
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i)
        if (newKeys[i] != oldKeys[i])
            total += Align(KeySize(newKeys[i]));
    if (total == 0)
        return;
    const RingAllocation piece = m_Ring != nullptr ? m_Ring->AllocateWithoutRecorder(total, frameValue) : RingAllocation();
    if (piece.cpuAddress == nullptr)
        ReportAllocationFailure(total);

    uint64_t place = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (newKeys[i] == oldKeys[i])
            continue;
        // Looked up anew for each pair, since earlier pairs may have added slots.
        const int32_t oldIndex = FindIndex(oldKeys[i]);
        int32_t newIndex = FindIndex(newKeys[i]);
        if (newIndex < 0)
        {
            ConstantBufferSlot added = {};
            added.key = newKeys[i];
            added.bindingWord = kBindingWordNone;
            m_Slots.push_back(added);
            newIndex = static_cast<int32_t>(m_Slots.size() - 1);
        }
        if (oldIndex >= 0)
        {
            // The old slot stays in the list but loses its binding word, so that BindAll does not
            // bind two buffers to one place.
            m_Slots[newIndex].bindingWord = m_Slots[oldIndex].bindingWord;
            m_Slots[oldIndex].bindingWord = kBindingWordNone;
        }
        // Taken only after push_back, which may move the slots and leave an earlier reference
        // dangling.
        ConstantBufferSlot& slot = m_Slots[newIndex];
        slot.size = KeySize(newKeys[i]);
        slot.fresh = true;
        if (piece.cpuAddress != nullptr)
        {
            slot.cpu = static_cast<uint8_t*>(piece.cpuAddress) + place;
            slot.buffer = piece.buffer;
            slot.offset = piece.offset + place;
        }
        else
        {
            slot.cpu = nullptr;
            slot.buffer = VK_NULL_HANDLE;
            slot.offset = 0;
        }
        // Must advance exactly as the total above was summed, or the last buffers would run past
        // the piece.
        place += Align(slot.size);
    }
}
} // namespace morix
