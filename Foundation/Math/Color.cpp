#include "Foundation/Math/Color.h"

#include <algorithm>

namespace morix
{
namespace
{
uint8_t ChannelToByte(float channel)
{
    // NaN clamps to 0 (the comparisons fail towards the lower bound).
    const float clamped = channel > 0.0f ? std::min(channel, 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}
} // namespace

ColorRGBA32::ColorRGBA32(const ColorRGBA& c) : r(ChannelToByte(c.r)), g(ChannelToByte(c.g)), b(ChannelToByte(c.b)), a(ChannelToByte(c.a)) {}
} // namespace morix
