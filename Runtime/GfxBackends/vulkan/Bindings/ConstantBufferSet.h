#pragma once
// ConstantBufferSet: the current program's constant buffers in the frame's transient memory
// (the uniform ring), copied on write per draw. A buffer's storage is fresh from the time it was
// taken until the next BindAll; fresh storage is written in place. The first change after a bind
// moves the buffer to fresh memory with the old bytes copied, so memory a recorded draw may
// still read is never written. Writes of bytes already there cost one comparison.
//
// A transient allocation that fails (the ring's all-zero answer) is logged once per set; the
// write is skipped and the buffer keeps the storage it had.
//
// Threads: only the thread recording for the owning device; the ring takes care of its own.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class ResourceBindingState;
class VKRingBuffer;

// One constant buffer of a program, in the program's order.
struct ConstantBufferDesc
{
    int32_t nameId;
    uint32_t size;
    // Packed binding word; kBindingWordNone when not bound to any binding.
    uint32_t bindingWord;
};

constexpr uint64_t MakeConstantBufferKey(int32_t nameId, uint32_t size) { return uint64_t(uint32_t(nameId)) | (uint64_t(size) << 32); }

struct ConstantBufferSlot
{
    // Name id in the low 32 bits, size in the high 32.
    uint64_t key;
    uint32_t bindingWord;
    uint8_t* cpu;
    VkBuffer buffer;
    uint64_t offset;
    uint64_t size;
    bool fresh;
};

class ConstantBufferSet
{
public:
    static constexpr size_t kReservedSlots = 10;

    // ring: the device's transient uniform memory; alignment: minUniformBufferOffsetAlignment.
    void Init(VKRingBuffer* ring, uint32_t alignment);

    // The program's buffers, all in one piece of transient memory, each at an aligned offset.
    void SetupForProgram(uint64_t frameValue, const ConstantBufferDesc* buffers, size_t count, uint32_t totalSize);
    // length bytes at byte offset of slot index (held to the buffer). False when nothing was
    // written: the bytes were already there (never with force), or no memory could be had.
    bool Write(uint64_t frameValue, size_t index, const void* source, size_t length, size_t offset, bool force);
    // -1 for an unknown key.
    int32_t FindIndex(uint64_t key) const;
    // Storage the caller fills completely (contents undefined unless still fresh); null when no
    // memory could be had.
    uint8_t* GetWritePointer(uint64_t frameValue, size_t index);
    // Every slot with a binding word bound (as push-constant data where the word is the
    // program's push-constant word); bound slots are no longer fresh.
    void BindAll(ResourceBindingState& state);
    // For every i whose new key differs: the old key's binding word moves to the new key's slot
    // (appended when missing), which gets fresh storage of its size.
    void Replace(uint64_t frameValue, const uint64_t* oldKeys, const uint64_t* newKeys, size_t count);

    size_t GetSlotCount() const { return m_Slots.size(); }
    const ConstantBufferSlot& GetSlot(size_t index) const { return m_Slots[index]; }
    uint32_t GetAlignment() const { return m_Alignment; }

private:
    uint64_t Align(uint64_t value) const { return (value + m_Alignment - 1) & ~uint64_t(m_Alignment - 1); }
    // Fresh storage of the slot's size; false (logged once) when the ring has none.
    bool TakeFreshStorage(uint64_t frameValue, ConstantBufferSlot& slot, bool copyContents);
    void ReportAllocationFailure(uint64_t size);

    VKRingBuffer* m_Ring = nullptr;
    dynamic_array<ConstantBufferSlot> m_Slots{kMemGfxDevice};
    uint32_t m_Alignment = 1;
    bool m_ReportedAllocationFailure = false;
};
} // namespace morix
