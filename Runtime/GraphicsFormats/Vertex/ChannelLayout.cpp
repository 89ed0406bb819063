/*
 * Packs vertex channels into one stream, orders channel tables and converts the older six-channel
 * form. The public packing functions differ only in where a channel's format comes from and in
 * what they fill; one template does the walk for them. Nothing is shared between calls, and the
 * caller owns the tables and offset arrays that are written.
 */
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

#include <cstring>

namespace morix
{
namespace
{
// The packing walk: formatOf(channel) gives the {format, dimension} of a channel of the mask.
template<class FormatOf>
uint32_t PackChannelsOfMask(int32_t channelMask, FormatOf formatOf, ChannelLayout* out, uint32_t* offsets)
{
    // The mask is signed, so one with bit 31 set counts as empty too.
    if (channelMask <= 0)
        return 0;
    uint32_t running = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channelMask & (1 << channel)) == 0)
            continue;
        const ChannelFormat format = formatOf(channel);
        // The table keeps the low 8 bits of the offset, while the offsets array and the returned
        // stride keep the full sum. With mask 0x03 and the default formats the vertex lands at 0,
        // the normal at 12, and 24 is returned.
        if (out != nullptr)
            (*out)[channel] = ChannelInfo{0, static_cast<uint8_t>(running), format.format, format.dimension};
        if (offsets != nullptr)
            offsets[channel] = running;
        running += GetChannelElementSize(format.format, format.dimension);
    }
    return running;
}
} // namespace

uint32_t ChannelLayout::GetPresentChannels() const
{
    uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (channels[channel].IsValid())
            mask |= 1u << channel;
    }
    return mask;
}

void ChannelLayout::Assign(ChannelLayout& destination, const ChannelLayout& source)
{
    // Four bytes a channel and no padding: a member-wise copy writes all 32 bytes.
    static_assert(sizeof(ChannelLayout) == 32, "a channel table is 32 bytes");
    destination = source;
}

bool ChannelLayout::Less(const ChannelLayout& a, const ChannelLayout& b)
{
    uint64_t wordsA[4];
    uint64_t wordsB[4];
    std::memcpy(wordsA, &a, sizeof(wordsA));
    std::memcpy(wordsB, &b, sizeof(wordsB));
    // Starting at word 3 makes channels 6 and 7 weigh most. Equal tables fall through to false,
    // which an ordered map needs to treat them as one key.
    for (int word = 3; word >= 0; --word)
    {
        if (wordsA[word] != wordsB[word])
            return wordsA[word] < wordsB[word];
    }
    return false;
}

uint32_t BuildDefaultChannelLayout(int32_t channelMask, const ChannelFormats& formats, ChannelLayout& out)
{
    return PackChannelsOfMask(channelMask, [&](int channel) { return formats[channel]; }, &out, nullptr);
}

uint32_t BuildMergedChannelLayout(int32_t maskA, const ChannelFormats& formatsA, int32_t maskB, const ChannelFormats& formatsB,
                                  ChannelLayout& out)
{
    return PackChannelsOfMask(
        maskA | maskB, [&](int channel) { return (maskA & (1 << channel)) != 0 ? formatsA[channel] : formatsB[channel]; }, &out,
        nullptr);
}

uint32_t ComputeChannelOffsets(int32_t channelMask, const ChannelFormats& formats, uint32_t* offsets)
{
    return PackChannelsOfMask(channelMask, [&](int channel) { return formats[channel]; }, nullptr, offsets);
}

uint32_t ConvertLegacyChannelMask(uint32_t legacyMask)
{
    // Mask 0x3F gives 0x1F plus the tangent bit, 0x9F; legacy bits above 5 are dropped.
    uint32_t mask = legacyMask & 0x1Fu;
    if ((legacyMask & 0x20u) != 0)
        mask |= kShaderChannelMaskTangent;
    return mask;
}

// Reads n + 1 legacy entries, so n may be at most 7.
void ConvertLegacyChannelLayout(ChannelLayout& table, const ChannelInfo* legacy, int n)
{
    for (int channel = 0; channel < n; ++channel)
        table[channel] = legacy[channel];
    for (int channel = n; channel < kShaderChannelTangent; ++channel)
        table[channel] = ChannelInfo();
    table[kShaderChannelTangent] = legacy[n];
    // An absent colour stays absent: only a stored one is widened.
    if (table[kShaderChannelColor].format == kVertexFormatColor && table[kShaderChannelColor].IsValid())
        table[kShaderChannelColor].dimension = 4;
}
} // namespace morix
