#pragma once
// The vocabulary of vertex data: the eight shader channels a vertex can carry and the thirteen
// component formats a channel can be stored in. The numbers are stored in files and in every
// channel table; "Color" and "UNorm8" hold the same bits but stay distinct formats.
//
// Pure functions over constant tables: any thread. The format functions do not validate their
// argument; callers pass stored numbers only after checking them with IsValidVertexFormat.

#include <cstdint>

namespace morix
{
class String;

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

// Bit i stands for channel i; only the low eight bits are used.
enum ShaderChannelMask : uint32_t
{
    kShaderChannelMaskVertex = 1u << kShaderChannelVertex,
    kShaderChannelMaskNormal = 1u << kShaderChannelNormal,
    kShaderChannelMaskColor = 1u << kShaderChannelColor,
    kShaderChannelMaskTexCoord0 = 1u << kShaderChannelTexCoord0,
    kShaderChannelMaskTexCoord1 = 1u << kShaderChannelTexCoord1,
    kShaderChannelMaskTexCoord2 = 1u << kShaderChannelTexCoord2,
    kShaderChannelMaskTexCoord3 = 1u << kShaderChannelTexCoord3,
    kShaderChannelMaskTangent = 1u << kShaderChannelTangent,
    kShaderChannelMaskTexCoords = 0x78,
    kShaderChannelMaskAll = 0xFF,
};

enum VertexFormat : uint8_t
{
#define MORIX_VERTEX_FORMAT(number, name, size) kVertexFormat##name = number,
#include "Runtime/GraphicsFormats/Vertex/VertexFormats.inc"
#undef MORIX_VERTEX_FORMAT
    kVertexFormatCount,
};

constexpr bool IsValidVertexFormat(uint32_t format) { return format < kVertexFormatCount; }
// The formats an integer-cast conversion moves between (UInt8 to SInt32).
constexpr bool IsIntegerVertexFormat(uint32_t format) { return format >= kVertexFormatUInt8 && format <= kVertexFormatSInt32; }

// Bytes per component.
uint8_t GetVertexFormatSize(uint32_t format);
// "Float" ... "SInt32".
const char* GetVertexFormatName(uint32_t format);

// "vertex", "normal", "color", "texcoord", "texcoord1" ... "texcoord3", "tangent"; null outside 0..7.
const char* GetShaderChannelName(int32_t channel);
// The channel whose name equals the lower-case copy of the name, or kShaderChannelNone
// ("Texcoord1" finds 4; "uv" and "texcoord0" find nothing).
ShaderChannel ShaderChannelFromName(const String& name);
} // namespace morix
