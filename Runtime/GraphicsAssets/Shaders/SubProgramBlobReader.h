#pragma once
// The reader of one sub-program entry of a shader's unpacked program blob (ShaderBlob.h holds
// the container). An entry is little-endian 32-bit words, a "string" being a length L, L bytes
// and zero padding to a multiple of 4:
//
//   version (a date code above 201609010), program type, four words not read, keyword count
//   and names, code size and bytes (padded), vertex source map, binding count and
//   {source, target} pairs, constant buffer count and buffers {name, size, parameter count,
//   parameters {name, type, rows, columns, is-matrix, array size, index}, and above version
//   201703279 structure count and structures {name, index, array size, size, member count,
//   members laid out as parameters}}, resource count and resources {name, kind, index, extra
//   word, and for textures from version 201708220 the multisampled word}.
//
// Buffer 0 holds the global parameters: they go to the record's own lists. Every count is
// checked against the bytes left before anything is reserved, and every read lies inside the
// entry; the first read that does not fit ends the parse with no record.
//
// The built-in constant buffers that program creation recognises by name and size are interned
// at start-up (order 1, after the property names).
//
// Threads: any thread; the descriptors are written once at start-up.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/FastPropertyName.h"

namespace morix
{
class SerializedSubProgram;
class String;

constexpr uint32_t kSubProgramBlobMinimumVersion = 201609010;
constexpr uint32_t kSubProgramBlobStructsAfterVersion = 201703279;
constexpr uint32_t kSubProgramBlobMultisampledFromVersion = 201708220;

enum SubProgramBlobResourceKind : uint32_t
{
    kSubProgramBlobTexture = 0,
    kSubProgramBlobConstantBufferBinding = 1,
    kSubProgramBlobBuffer = 2,
    kSubProgramBlobRandomWriteTarget = 3,
    kSubProgramBlobSampler = 4,
};

// A new record (memory label "Shader", owned by the caller, freed with MORIX_DELETE), or null.
// codeOffset receives the offset of the program code from the entry's start.
SerializedSubProgram* ReadSubProgramFromBlob(const uint8_t* begin, const uint8_t* end, size_t& codeOffset);
// The program type word, or 0 when the entry is shorter than 8 bytes or too old.
uint32_t PeekBlobGpuProgramType(const uint8_t* begin, const uint8_t* end);
// Reads one string at position and advances past its padding; false (position unchanged) when
// it does not fit.
bool ReadBlobString(const uint8_t*& position, const uint8_t* end, String& target);

struct BuiltinConstantBufferDesc
{
    FastPropertyName name;
    int32_t expectedSize = 0;
};

enum BuiltinConstantBuffer : int32_t
{
    kBuiltinCBStereoGlobals = 0,
    kBuiltinCBStereoGlobalsLeftRight,
    kBuiltinCBStereoEyeIndex,
    kBuiltinCBEyeIndexLeft,
    kBuiltinCBEyeIndexRight,
    kBuiltinCBStereoEyeIndices,
    kBuiltinCBStereoEyeIndicesLeftRight,
    kBuiltinCBDrawCallInfo,
    kBuiltinConstantBufferCount
};

// Interns the eight names and sets their sizes (the order-1 start-up entry calls it).
void InitBuiltinConstantBufferDescs();
const BuiltinConstantBufferDesc& GetBuiltinConstantBufferDesc(BuiltinConstantBuffer which);
} // namespace morix
