#pragma once
// The profiler's blocks and the records in them. A writer (a thread buffer or a receiver)
// appends records to a block taken from the pool; a closed block travels to the dispatcher
// and the receivers, and is written to a profile file unchanged. All fields are little-endian
// and unaligned:
//
//   offset 0   uint32  0xB10C7EAD
//          4   uint32  sequence number of the block in its writer's stream (first 0)
//          8   uint64  thread id of the writer (all bits set for a receiver's own stream)
//         16   uint32  payload size n (records only)
//         20   n       records
//       20+n   uint32  sequence number of the writer's next block
//       24+n   uint32  0xB10CF007
//
// A writer's blocks in sequence order form one byte stream: a string or blob value may go on
// from one block into the next; every other record lies whole in one block, and a frame
// record lies alone in its block.

#include <cstdint>

#include "Foundation/LockFree/LockFreeStack.h"

namespace morix
{
constexpr uint32_t kProfilerBlockHeadMagic = 0xB10C7EADu;
constexpr uint32_t kProfilerBlockTailMagic = 0xB10CF007u;
constexpr uint32_t kProfilerBlockHeaderSize = 20;
constexpr uint32_t kProfilerBlockFooterSize = 8;
// What OpenBlock adds to a record's reserve when it asks for a block.
constexpr uint32_t kProfilerBlockOverhead = 28;
constexpr uint64_t kProfilerReceiverThreadId = ~uint64_t(0);

// The kinds of records (the uint16 first in every record but the metadata values).
enum ProfilerRecordKind : uint16_t
{
    kProfilerState = 0,
    kMarkerInfo = 1,
    kValueList = 3,
    kWordArray = 4,
    kFourArrays = 5,
    kTwoArrays = 6,
    kThreeArrays = 7,
    kThreadInfo = 33,
    kFrame = 34,
    kSampleBegin = 36,
    kSampleEnd = 37,
    kGCAlloc = 52,
    kSampleId = 53,
    kGpuSample = 55,
};

// The frame index of the record that ends a thread's stream.
constexpr uint32_t kProfilerEndOfStreamFrame = 0xFFFFFFFFu;
// The GPU time of a sample whose query gave no result.
constexpr uint32_t kProfilerNoGpuTime = 0xFFFFFFFFu;

// A block's descriptor, in front of its bytes in one allocation. The reference count is the
// low byte of capacityAndReferences: a block shared by several receivers goes back to the
// pool when the last one lets go.
struct alignas(16) ProfilerBlock : LockFreeNode
{
    uint8_t* data;
    uint32_t used;
    uint32_t capacityAndReferences;

    uint32_t GetCapacity() const { return capacityAndReferences >> 8; }
    uint32_t GetReferenceCount() const { return capacityAndReferences & 0xFFu; }
    void SetReferenceCount(uint32_t count) { capacityAndReferences = (capacityAndReferences & ~0xFFu) | (count & 0xFFu); }
};
static_assert(sizeof(ProfilerBlock) == 32, "a block descriptor is 32 bytes");
} // namespace morix
