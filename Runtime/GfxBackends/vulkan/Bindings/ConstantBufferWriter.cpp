/*
 * Turns the entries of a value stream section into buffer writes: it walks the section, takes the
 * matrix, scalar or vector path from each member's record, and hands the resulting bytes to the
 * constant buffer set. Matrices, float vectors and single floats go straight from the stream,
 * while integer values and scalar arrays are first laid out in a scratch array reused between
 * entries. The target is the buffer last chosen with SetCurrentBuffer, so that call has to come
 * before a section that should be written.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferWriter.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"

namespace morix
{
namespace
{
bool IsIntegerMember(const ValueParameterInfo& member) { return member.valueType != kShaderParamFloat; }

float ReadFloat(const uint8_t* at)
{
    // Copied out byte by byte, so the value may stand at any alignment in the stream.
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

// An element as the member's type holds it: the float's bits, or its truncation.
void StoreElement(const ValueParameterInfo& member, const uint8_t* source, uint8_t* target)
{
    if (!IsIntegerMember(member))
    {
        std::memcpy(target, source, 4);
        return;
    }
    const int32_t truncated = TruncateStreamFloat(ReadFloat(source));
    std::memcpy(target, &truncated, 4);
}
} // namespace

int32_t TruncateStreamFloat(float value)
{
    if (std::isnan(value))
        return 0;
    // The bounds are tested before the cast because converting a float outside the int range is
    // undefined in C++. 2147483648.0f is exactly 2^31, the first float too large; -2.7 passes both
    // tests and gives -2.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void ConstantBufferWriter::Write(const ValueParameterInfo& member, const void* bytes, size_t length)
{
    // member.index is the byte offset in the buffer; a negative one would turn into a huge size_t
    // below.
    if (m_CurrentBuffer < 0 || member.index < 0 || length == 0)
        return;
    m_Buffers.Write(m_FrameValue, static_cast<size_t>(m_CurrentBuffer), bytes, length, static_cast<size_t>(member.index), false);
}

void ConstantBufferWriter::WriteScalarArray(const ValueParameterInfo& member, uint32_t count, const uint8_t* payload)
{
    if (count == 0)
        return;
    if (count == 1 && !IsIntegerMember(member))
    {
        Write(member, payload, 4);
        return;
    }
    // The last element takes 4 bytes instead of a full 16: count 3 gives 36 bytes, with elements
    // at 0, 16 and 32. The gaps are zeroed so that unchanged values compare equal to what the
    // buffer holds.
    const size_t length = size_t(count) * 16 - 12;
    m_Scratch.resize_uninitialized(length);
    std::memset(m_Scratch.data(), 0, length);
    for (uint32_t i = 0; i < count; ++i)
        StoreElement(member, payload + 4 * size_t(i), m_Scratch.data() + 16 * size_t(i));
    Write(member, m_Scratch.data(), length);
}

void ConstantBufferWriter::WriteVectorArray(const ValueParameterInfo& member, uint32_t count, const uint8_t* payload)
{
    if (count == 0)
        return;
    const uint32_t columns = member.columns < 4 ? member.columns : 4;
    const size_t length = 16 * (size_t(count) - 1) + 4 * size_t(columns);
    if (!IsIntegerMember(member))
    {
        Write(member, payload, length);
        return;
    }
    // Whole 16-byte vectors are converted, but only length bytes are written: with count 2 and 3
    // columns, 32 bytes are filled and 28 go out, leaving whatever follows the last column in the
    // buffer untouched.
    m_Scratch.resize_uninitialized(size_t(count) * 16);
    for (size_t i = 0; i < size_t(count) * 4; ++i)
        StoreElement(member, payload + 4 * i, m_Scratch.data() + 4 * i);
    Write(member, m_Scratch.data(), length);
}

bool ConstantBufferWriter::WriteSection(const uint8_t*& at, const uint8_t* end, const dynamic_array<ValueParameterInfo>& members)
{
    for (;;)
    {
        if (end - at < 4)
        {
            MORIX_LOG_ERROR("Vulkan: a program's value stream ends inside a section");
            return false;
        }
        int16_t memberIndex;
        uint16_t count;
        std::memcpy(&memberIndex, at, 2);
        std::memcpy(&count, at + 2, 2);
        // The end mark has a count field too, so all 4 bytes are passed before the test.
        at += 4;
        if (memberIndex == -1)
            return true;
        if (memberIndex < 0 || static_cast<size_t>(memberIndex) >= members.size())
        {
            MORIX_LOG_ERROR("Vulkan: a program's value stream names member %d of a list of %zu", int(memberIndex), members.size());
            return false;
        }
        const ValueParameterInfo& member = members[static_cast<size_t>(memberIndex)];
        const size_t payloadSize = size_t(count) * ValueRecordElementSize(member);
        if (static_cast<size_t>(end - at) < payloadSize)
        {
            MORIX_LOG_ERROR("Vulkan: a program's value stream ends inside the values of member %d", int(memberIndex));
            return false;
        }
        if (m_CurrentBuffer >= 0)
        {
            if (member.IsMatrix())
                Write(member, at, payloadSize);
            else if (member.columns == 1)
                WriteScalarArray(member, count, at);
            else
                WriteVectorArray(member, count, at);
        }
        // Advances by the stream's size, not the written length, and also when no buffer is
        // current.
        at += payloadSize;
    }
}
} // namespace morix
