#pragma once
// ComputeBuffer: the native object behind a script's compute buffer, a block of device memory of
// a fixed number of elements of a fixed stride, made on the graphics device as a GfxBuffer. It
// is a plain heap object (no instance ID, no stored form) owned by its script wrapper. Compute
// shaders and command buffers bind it by the 32-bit id of its device buffer (GetBufferId, 0 when
// it has none).
//
// Every live buffer is in one list, newest first, so that the device buffers of all of them can
// be released and made again together (with new ids; contents are not kept), and in a map by the
// id of its device buffer, which FindLiveBufferWithId reads.
//
// Without compute support on the device a buffer has no device buffer and every data call does
// nothing. Data calls check their byte range against the buffer and do nothing, silently, for a
// range that does not start inside it on an element boundary; a longer range is cut to the
// buffer's end and to whole elements.
//
// Threads: main thread (made, filled, read and destroyed there; the live list has no lock).
// FindLiveBufferWithId is also called by render-loop draw jobs, while the main thread waits for
// them and so changes no buffer.
// Device calls go to the calling thread's device; GetData and GetNativeBufferPtr wait for a
// threaded device's render thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
// Bits of a compute buffer's type.
enum ComputeBufferTypeBits : uint32_t
{
    kComputeBufferRaw = 1,
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
    kComputeBufferIndirectArguments = 256,
};

// Target flags of the device buffer a compute buffer makes.
enum ComputeBufferTargetFlags : uint32_t
{
    kComputeTargetStructured = 4,
    kComputeTargetRaw = 8,
    kComputeTargetAppend = 16,
    kComputeTargetCounter = 32,
    kComputeTargetIndirectArguments = 64,
};

class ComputeBuffer
{
public:
    // Count and stride as scripts give them, widened to 64 bits unchecked (the scripting layer
    // refuses values that are not positive).
    ComputeBuffer(int32_t count, int32_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    GfxBuffer* GetDeviceBuffer() const { return m_DeviceBuffer; }
    uint32_t GetBufferId() const;

    // Byte ranges in 64 bits: the offset must lie inside the buffer on an element boundary.
    void SetData(const void* source, uint64_t byteCount, uint64_t offset);
    // The bytes are in the destination when the call returns; nothing is written when the call
    // does nothing.
    void GetData(void* destination, uint64_t byteCount, uint64_t offset);
    // The hidden counter of an append or counter buffer; nothing for other types.
    void SetCounterValue(uint32_t value);
    // Writes the source's hidden counter into the destination at the byte offset; either may be
    // null. An offset that is not a multiple of 4 is warned about ("dstOffsetBytes must be a
    // multiple of 4") and used.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t offset);
    // The device's native handle of the buffer, 0 without a device buffer.
    intptr_t GetNativeBufferPtr();

    void ReleaseDeviceBuffer();
    // A new device buffer with a new id, when there is none and the device supports compute.
    void CreateDeviceBuffer();
    static void ReleaseAllDeviceBuffers();
    static void RecreateAllDeviceBuffers();

    // The target flags for a type: raw 8, append 16, counter 32, indirect arguments 64, and 4
    // (structured) unless raw or indirect arguments.
    static uint32_t TargetFlagsForType(uint32_t type);

    // The live buffers, newest first: the first (null when none) and the one after a buffer.
    static ComputeBuffer* GetFirstLiveBuffer();
    ComputeBuffer* GetNextLiveBuffer() const;
    // The live buffer whose device buffer has the id; null for 0 or when none has it (the buffer
    // was released, or its device buffer made again with a new id). Holders that outlive the
    // call that named a buffer keep its id and look it up where they use it.
    static ComputeBuffer* FindLiveBufferWithId(uint32_t bufferId);

private:
    struct ListNode
    {
        ListNode* previous;
        ListNode* next;
        ComputeBuffer* owner;
    };
    static ListNode& LiveList();
    // The byte count a data call moves, 0 when it does nothing.
    uint64_t TransferableBytes(uint64_t byteCount, uint64_t offset) const;

    uint64_t m_Count;
    uint64_t m_Stride;
    uint32_t m_Type;
    GfxBuffer* m_DeviceBuffer = nullptr;
    ListNode m_Node;
};
} // namespace morix
