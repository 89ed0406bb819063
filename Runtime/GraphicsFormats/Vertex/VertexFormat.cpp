/*
 * Answers lookups by indexing constant tables with a format or channel number. The two format
 * tables are expanded from the same VertexFormats.inc that defines the enum, so its entries must
 * stand in number order, without gaps, from 0. Finding a channel by name walks the channel table
 * from the front.
 */
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

#include <cstring>

#include "Foundation/Strings/String.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
constexpr uint8_t kVertexFormatSizes[] = {
#define MORIX_VERTEX_FORMAT(number, name, size) size,
#include "Runtime/GraphicsFormats/Vertex/VertexFormats.inc"
#undef MORIX_VERTEX_FORMAT
};
constexpr const char* kVertexFormatNames[] = {
#define MORIX_VERTEX_FORMAT(number, name, size) #name,
#include "Runtime/GraphicsFormats/Vertex/VertexFormats.inc"
#undef MORIX_VERTEX_FORMAT
};
// Compares the entry count with the last number plus one, so a gap is caught but two swapped
// entries before the last are not.
static_assert(sizeof(kVertexFormatSizes) == kVertexFormatCount);

constexpr const char* kShaderChannelNames[kShaderChannelCount] = {"vertex",    "normal",    "color",     "texcoord",
                                                                  "texcoord1", "texcoord2", "texcoord3", "tangent"};
} // namespace

uint8_t GetVertexFormatSize(uint32_t format) { return kVertexFormatSizes[format]; }

const char* GetVertexFormatName(uint32_t format) { return kVertexFormatNames[format]; }

const char* GetShaderChannelName(int32_t channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kShaderChannelNames[channel] : nullptr;
}

ShaderChannel ShaderChannelFromName(const String& name)
{
    // Only the argument is lowered, so the table's names must stay lower-case to be found.
    const String lower = AssignLowercase(name);
    for (int32_t channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (lower == kShaderChannelNames[channel])
            return static_cast<ShaderChannel>(channel);
    }
    return kShaderChannelNone;
}
} // namespace morix
