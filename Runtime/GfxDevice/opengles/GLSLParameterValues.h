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
// Threads: any thread for the walk itself; GpuProgramGLSL::ApplyParameters on the device's.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace morix
{
class GpuProgramParameters;
struct ValueParameterInfo;
struct ConstantBufferInfo;

class ParameterStreamVisitor
{
public:
    // constantBuffer is -1 for the global section. data holds count elements.
    virtual void OnValue(int32_t constantBuffer, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count) = 0;
    virtual void OnConstantBufferSection(int32_t constantBuffer, const ConstantBufferInfo& buffer) = 0;
    virtual void OnTextures(uint32_t count, const GfxTextureBinding* bindings) = 0;
    virtual void OnBuffer(uint32_t parameter, uint32_t bufferId) = 0;

protected:
    ~ParameterStreamVisitor() = default;
};

// False (logged) when the stream ends early or names an index outside its list.
bool WalkParameterValueStream(const GpuProgramParameters& params, const uint8_t* stream, size_t size, ParameterStreamVisitor& visitor);
} // namespace morix
