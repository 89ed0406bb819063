#pragma once
// ConstantBufferWriter: writes the value sections of a program's value stream into the current
// program's constant buffers. A section is a run of entries {s16 member index (-1 ends it),
// u16 count, payload}; the payload is count 64-byte matrices, count 4-byte scalars or count
// 16-byte vectors, as the member's record says (ValueRecordElementSize). Members of integer
// types receive the floats of the stream truncated toward zero.
//
// Writes go through ConstantBufferSet::Write without force, so bytes already in a buffer cost a
// comparison and leave it in place. With no current buffer (-1) a section is only walked.
//
// Threads: the thread recording for the set's device.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class ConstantBufferSet;
struct ValueParameterInfo;

class ConstantBufferWriter
{
public:
    ConstantBufferWriter(ConstantBufferSet& buffers, uint64_t frameValue) : m_Buffers(buffers), m_FrameValue(frameValue) {}

    // -1: no buffer; the next sections are walked without writing.
    void SetCurrentBuffer(int32_t index) { m_CurrentBuffer = index; }

    // Walks one section from at (at most end) with the members of its list; at then stands
    // after its end mark. False (logged) for a section cut short or an index past the list.
    bool WriteSection(const uint8_t*& at, const uint8_t* end, const dynamic_array<ValueParameterInfo>& members);
    // One entry of a one-column member: a float of count 1 writes its 4 bytes; otherwise
    // count x 16 - 12 bytes with element i at 16 i.
    void WriteScalarArray(const ValueParameterInfo& member, uint32_t count, const uint8_t* payload);
    // One entry of a vector member: 16 (count - 1) + 4 columns bytes.
    void WriteVectorArray(const ValueParameterInfo& member, uint32_t count, const uint8_t* payload);

private:
    void Write(const ValueParameterInfo& member, const void* bytes, size_t length);

    ConstantBufferSet& m_Buffers;
    uint64_t m_FrameValue;
    int32_t m_CurrentBuffer = -1;
    dynamic_array<uint8_t> m_Scratch{kMemTempAlloc};
};

// The stream's float truncated toward zero; NaN gives 0, values past the int range its bounds.
int32_t TruncateStreamFloat(float value);
} // namespace morix
