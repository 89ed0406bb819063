#pragma once
// The parameter value stream a GLSL program receives before a draw, and its one walk.
//
// Stream layout (little-endian, 4-byte aligned): the global value section {s16 index, u16 count,
// count elements} ended by an index of -1 (its 4-byte header consumed); one such section per
// constant buffer of the layout, in order; the texture section {u32 count, count 16-byte
// bindings}; buffer pairs {u32 parameter index, u32 buffer id} ended by a single -1; the last
// section {u32 count, count 8-byte entries}. An element is 64 bytes for a matrix, 4 for a
// one-column value and 16 for any other vector.
//
// The walk checks every index against its list and every length against the stream: an entry
// that does not fit stops it with an error, and what was read so far stays applied.
//
// A program applies its global section through a PlainValuePlan: the steps the last walk took
// (each entry's header, the shape of its parameter and where its words went in the uniform
// cache). A stream of the same layout then runs as a flat loop of compared copies; every step
// still checks its header, its parameter's shape and the stream's length, so the first entry
// that differs hands the rest of the section back to the general walk, which records it anew.
// A new cache layout (UniformCache::Init) drops the plan.
//
// Threads: any thread for the walk itself; GpuProgramGLSL::ApplyParameters on the device's.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class GpuProgramParameters;
struct ValueParameterInfo;
struct ConstantBufferInfo;

class ParameterStreamVisitor
{
public:
    // constantBuffer is -1 for the global section. data holds count elements.
    virtual void OnValue(int32_t constantBuffer, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data,
                         uint32_t count) = 0;
    virtual void OnConstantBufferSection(int32_t constantBuffer, const ConstantBufferInfo& buffer) = 0;
    virtual void OnTextures(uint32_t count, const GfxTextureBinding* bindings) = 0;
    virtual void OnBuffer(uint32_t parameter, uint32_t bufferId) = 0;

protected:
    ~ParameterStreamVisitor() = default;
};

enum class PlainValueStepKind : uint8_t
{
    // Consumed, changes nothing (no elements, an index outside the cache, a shape not stored).
    kNothing,
    // Converted or repacked first (integers, 3x3 matrices, vectors of fewer columns).
    kConvert,
    kCompare1,
    kCompare4,
    kCompare16,
    // Compared, any other count of at most 16 words.
    kCompareWords,
    // Always copied and stamped.
    kCopyWords,
};

struct PlainValueStep
{
    // The entry's header word (index and element count) and the stream position after it.
    uint32_t header = 0;
    uint32_t end = 0;
    // The parameter as it was: its value type, rows, columns and flags, bytes in that order.
    uint64_t shape = 0;
    // The cache words written.
    uint32_t offset = 0;
    uint32_t words = 0;
    PlainValueStepKind kind = PlainValueStepKind::kNothing;
};

struct PlainValuePlan
{
    dynamic_array<PlainValueStep> steps{kMemGfxDevice};
    // The UniformCache layout the offsets were resolved in.
    uint32_t cacheLayout = 0;
};

// False (logged) when the stream ends early or names an index outside its list.
bool WalkParameterValueStream(const GpuProgramParameters& params, const uint8_t* stream, size_t size, ParameterStreamVisitor& visitor);
} // namespace morix
