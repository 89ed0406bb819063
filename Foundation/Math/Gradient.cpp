/*
 * Stores colour and alpha key lists, evaluates them, bakes them into a sampled table, and converts
 * a few colour formats. Both lists share m_Keys: r, g and b of an entry belong to the colour key
 * at that index and a to the alpha key, each list with its own 16-bit times and count. The setters
 * quantise and sort the keys and make sure of at least two, which the evaluators need in order to
 * interpolate. Evaluation runs either one time at a time in floats or on four lanes giving bytes,
 * with the same segment search in both. OptimizedGradient::Build reads a finished gradient, so
 * later key changes call for another build.
 */
#include "Foundation/Math/Gradient.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
// A NaN time (a script's 0 / 0) takes the start: std::clamp would hand it on to a conversion to
// an integer that has no value for it.
uint16_t QuantizeTime(float time)
{
    const float clamped = time > 0.0f ? std::min(time, 1.0f) : 0.0f;
    // Rounds to the nearest step: 0.5 becomes 32768 and 1 becomes 65535.
    return static_cast<uint16_t>(clamped * 65535.0f + 0.5f);
}

// Evaluates one channel list: the index of the segment's upper key and the blend factor.
// Times are compared as floats; T is already clamped to the keys' range.
float BlendChannel(const uint16_t* times, int count, float t, int channel, const ColorRGBA* keys, bool fixed)
{
    // Fixed mode takes the first key at or after t, so a key's colour covers the stretch that ends
    // at its time, that time included. With keys at 0.25 and 1, a time of 0.2 gives the first and
    // 0.3 the second.
    if (fixed)
    {
        int i = 0;
        while (i < count - 1 && !(static_cast<float>(times[i]) >= t))
            ++i;
        return keys[i][channel];
    }
    // Starts at 1 so that i - 1 is a valid key; the caller must pass at least two keys. The search
    // stops on the last key even if its time is below t.
    int i = 1;
    while (i < count - 1 && !(static_cast<float>(times[i]) >= t))
        ++i;
    const float previous = times[i - 1];
    // Stored times are whole numbers, so distinct keys are at least 1 apart and 1e-6 matters only
    // when the first two share a time: 0 / 0 then becomes 0 and the earlier key wins.
    const float f = std::min((t - previous) / std::max(static_cast<float>(times[i]) - previous, 1e-6f), 1.0f);
    return keys[i - 1][channel] + (keys[i][channel] - keys[i - 1][channel]) * f;
}

struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// ParseHtmlColor takes the first match, ignoring case. Full green is "lime"; "green" is the
// half-bright 128.
constexpr NamedColor kNamedColors[] = {
    {"red", {255, 0, 0, 255}},           {"cyan", {0, 255, 255, 255}},    {"blue", {0, 0, 255, 255}},       {"darkblue", {0, 0, 160, 255}},
    {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},  {"yellow", {255, 255, 0, 255}},   {"lime", {0, 255, 0, 255}},
    {"fuchsia", {255, 0, 255, 255}},     {"white", {255, 255, 255, 255}}, {"silver", {192, 192, 192, 255}}, {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},           {"orange", {255, 165, 0, 255}},  {"brown", {165, 42, 42, 255}},    {"maroon", {128, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},         {"olive", {128, 128, 0, 255}},   {"navy", {0, 0, 128, 255}},       {"teal", {0, 128, 128, 255}},
    {"aqua", {0, 255, 255, 255}},        {"magenta", {255, 0, 255, 255}},
};

// Gnome sort by key time: stable, and cheap for the handful of keys there are.
template<class Swap>
void SortKeysByTime(const uint16_t* times, int count, Swap swap)
{
    // After a swap the index steps back to compare the moved key with the one before it. Times 3,
    // 1, 2 become 1, 3, 2 and then 1, 2, 3. The strict comparison leaves keys of equal time in
    // their given order. The swap must change the very array that times points to, or the loop
    // would not end.
    for (int i = 0; i + 1 < count;)
    {
        if (times[i + 1] < times[i])
        {
            swap(i, i + 1);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }
}

// NaN (a damaged key) gives 0: the comparison fails towards the lower bound.
uint8_t ChannelByte(float value) { return static_cast<uint8_t>((value > 0.0f ? std::min(value, 1.0f) : 0.0f) * 255.0f + 0.5f); }
} // namespace

Gradient::Gradient() : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(kGradientModeBlend)
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        // The two used keys are white and opaque at the ends of the range; the unused entries are
        // cleared to zero.
        m_Keys[i] = i < 2 ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorTimes[i] = i == 1 ? 65535 : 0;
        m_AlphaTimes[i] = i == 1 ? 65535 : 0;
    }
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

// Keys past kMaxKeys are dropped before sorting, so the first ones given are kept, not the
// earliest in time. With no keys or a null pointer, the colour already in entry 0 is spread over
// the whole range.
void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    if (count > 0 && keys != nullptr)
    {
        const int used = std::min(count, static_cast<int>(kMaxKeys));
        for (int i = 0; i < used; ++i)
        {
            // The channels are copied one by one because m_Keys[i].a belongs to an alpha key;
            // assigning the whole colour would overwrite it.
            m_Keys[i].r = keys[i].color.r;
            m_Keys[i].g = keys[i].color.g;
            m_Keys[i].b = keys[i].color.b;
            m_ColorTimes[i] = QuantizeTime(keys[i].time);
        }
        m_NumColorKeys = static_cast<uint8_t>(used);
        SortKeysByTime(m_ColorTimes, used, [this](int a, int b) { SwapColorKeys(a, b); });
        if (used >= 2)
            return;
    }
    // Reached with one key or none. The count must be below 2 here, or EnsureTwoColorKeys would
    // return early and leave a list unfit for blending.
    m_NumColorKeys = 0;
    EnsureTwoColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    if (count > 0 && keys != nullptr)
    {
        const int used = std::min(count, static_cast<int>(kMaxKeys));
        for (int i = 0; i < used; ++i)
        {
            m_Keys[i].a = keys[i].alpha;
            m_AlphaTimes[i] = QuantizeTime(keys[i].time);
        }
        m_NumAlphaKeys = static_cast<uint8_t>(used);
        SortKeysByTime(m_AlphaTimes, used, [this](int a, int b) { SwapAlphaKeys(a, b); });
        if (used >= 2)
            return;
    }
    m_NumAlphaKeys = 0;
    EnsureTwoAlphaKeys();
}

// Turns a single key into a constant by copying it to entry 1 and placing the pair at both ends of
// the range. The key's own time is lost: one red key at 0.3 becomes red at 0 and red at 1.
void Gradient::EnsureTwoColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
    m_NumColorKeys = 2;
}

void Gradient::EnsureTwoAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
    m_NumAlphaKeys = 2;
}

void Gradient::SetConstantColor(const ColorRGBA& color)
{
    m_Keys[0] = color;
    m_NumColorKeys = 1;
    m_NumAlphaKeys = 1;
}

// Moves the colour and its time together and leaves alpha where it is, so sorting one list cannot
// disturb the other.
void Gradient::SwapColorKeys(int a, int b)
{
    std::swap(m_Keys[a].r, m_Keys[b].r);
    std::swap(m_Keys[a].g, m_Keys[b].g);
    std::swap(m_Keys[a].b, m_Keys[b].b);
    std::swap(m_ColorTimes[a], m_ColorTimes[b]);
}

void Gradient::SwapAlphaKeys(int a, int b)
{
    std::swap(m_Keys[a].a, m_Keys[b].a);
    std::swap(m_AlphaTimes[a], m_AlphaTimes[b]);
}

void Gradient::Evaluate(const float* times, int count, ColorRGBA* out) const
{
    const bool fixed = m_Mode != kGradientModeBlend;
    const int colorCount = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int alphaCount = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    for (int lane = 0; lane < count; ++lane)
    {
        const float time = std::isnan(times[lane]) ? 0.0f : std::clamp(times[lane], 0.0f, 1.0f);
        const float t = time * 65535.0f;
        ColorRGBA result(1.0f, 1.0f, 1.0f, 1.0f);
        // A list with fewer than two keys leaves its channels at 1.
        if (colorCount >= 2)
        {
            // Outside the keys' range the end keys hold. Without this clamp, a time before the
            // first key would give BlendChannel a negative factor and extrapolate past that key's
            // colour.
            const float clamped =
                std::min(std::max(t, static_cast<float>(m_ColorTimes[0])), static_cast<float>(m_ColorTimes[colorCount - 1]));
            for (int channel = 0; channel < 3; ++channel)
                result[channel] = BlendChannel(m_ColorTimes, colorCount, clamped, channel, m_Keys, fixed);
        }
        if (alphaCount >= 2)
        {
            const float clamped =
                std::min(std::max(t, static_cast<float>(m_AlphaTimes[0])), static_cast<float>(m_AlphaTimes[alphaCount - 1]));
            result.a = BlendChannel(m_AlphaTimes, alphaCount, clamped, 3, m_Keys, fixed);
        }
        out[lane] = result;
    }
}

namespace
{
// One key list for four lanes: channels [firstChannel, firstChannel + channelCount) of the keys.
// The lane of the segment (or key) found first is written once; later segments leave it.
template<bool kFixed>
void EvaluateKeyList4(Float4 scaled, const uint16_t* times, int count, const ColorRGBA* keys, int firstChannel, int channelCount,
                      Float4* out)
{
    if (count < 2)
    {
        for (int c = 0; c < channelCount; ++c)
            out[c] = Splat4(1.0f);
        return;
    }
    // Max4 first, so that a NaN time lands on the first key.
    const Float4 t = Min4(Max4(scaled, Splat4(static_cast<float>(times[0]))), Splat4(static_cast<float>(times[count - 1])));
    // A lane of -1 has every bit set, so this works both as a mask for & and as the list of lanes
    // without a result.
    Int4 pending = Int4{-1, -1, -1, -1};
    // Every lane is written by some key (the last takes what is left); the start only gives the
    // blends below a defined value to keep.
    for (int c = 0; c < channelCount; ++c)
        out[c] = Splat4(0.0f);
    for (int j = kFixed ? 0 : 1; j < count; ++j)
    {
        const float keyTime = static_cast<float>(times[j]);
        // The last key takes whatever is pending, so no lane is left without a value. With key
        // times 0, 30000 and 65535 and lanes at 10000, 40000, 30000 and 65535, blending settles
        // lanes 0 and 2 at the second key and lanes 1 and 3 at the third.
        const Int4 hit = j == count - 1 ? pending : (t <= Splat4(keyTime)) & pending;
        if (!AnyLane4(hit))
            continue;
        if constexpr (kFixed)
        {
            for (int c = 0; c < channelCount; ++c)
                out[c] = hit ? Splat4(keys[j][firstChannel + c]) : out[c];
        }
        else
        {
            const float previous = static_cast<float>(times[j - 1]);
            const Float4 f = Min4((t - Splat4(previous)) / Splat4(std::max(keyTime - previous, 1e-6f)), Splat4(1.0f));
            for (int c = 0; c < channelCount; ++c)
            {
                const float a = keys[j - 1][firstChannel + c];
                const float b = keys[j][firstChannel + c];
                out[c] = hit ? Splat4(a) + Splat4(b - a) * f : out[c];
            }
        }
        // Settled lanes must leave the mask, because their t is also below the later key times and
        // they would be overwritten.
        pending &= ~hit;
        if (!AnyLane4(pending))
            break;
    }
}

// Clamp to 0..1 (NaN to 0), then c * 255 + 0.5 truncated, as ColorRGBA32's conversion.
Int4 ChannelBytes4(Float4 channel)
{
    const Float4 clamped = channel > 0.0f ? Min4(channel, Splat4(1.0f)) : Splat4(0.0f);
    return __builtin_convertvector(clamped * 255.0f + 0.5f, Int4);
}

template<bool kFixed>
void EvaluateGradient4(const uint16_t* colorTimes, int colorCount, const uint16_t* alphaTimes, int alphaCount, const ColorRGBA* keys,
                       const float times[4], ColorRGBA32 out[4])
{
    // Works channel by channel across the four lanes: slots 0 to 2 come from the colour keys, slot
    // 3 from the alpha keys. The times need no clamp to 0..1 here, since the key list search
    // clamps them to the key times.
    const Float4 scaled = Load4(times) * 65535.0f;
    Float4 channels[4];
    EvaluateKeyList4<kFixed>(scaled, colorTimes, std::min(colorCount, static_cast<int>(Gradient::kMaxKeys)), keys, 0, 3, channels);
    EvaluateKeyList4<kFixed>(scaled, alphaTimes, std::min(alphaCount, static_cast<int>(Gradient::kMaxKeys)), keys, 3, 1, channels + 3);
    const Int4 r = ChannelBytes4(channels[0]);
    const Int4 g = ChannelBytes4(channels[1]);
    const Int4 b = ChannelBytes4(channels[2]);
    const Int4 a = ChannelBytes4(channels[3]);
    for (int i = 0; i < 4; ++i)
        out[i] =
            ColorRGBA32(static_cast<uint8_t>(r[i]), static_cast<uint8_t>(g[i]), static_cast<uint8_t>(b[i]), static_cast<uint8_t>(a[i]));
}
} // namespace

void Gradient::EvaluateBlend4(const float times[4], ColorRGBA32 out[4]) const
{
    EvaluateGradient4<false>(m_ColorTimes, m_NumColorKeys, m_AlphaTimes, m_NumAlphaKeys, m_Keys, times, out);
}

void Gradient::EvaluateFixed4(const float times[4], ColorRGBA32 out[4]) const
{
    EvaluateGradient4<true>(m_ColorTimes, m_NumColorKeys, m_AlphaTimes, m_NumAlphaKeys, m_Keys, times, out);
}

void Gradient::Evaluate4(const float times[4], ColorRGBA32 out[4]) const
{
    if (m_Mode == kGradientModeBlend)
        EvaluateBlend4(times, out);
    else
        EvaluateFixed4(times, out);
}

ColorRGBA Gradient::Evaluate(float time) const
{
    ColorRGBA result;
    Evaluate(&time, 1, &result);
    return result;
}

// Collects the times of both key lists, removes duplicates, sorts them and stores the gradient's
// colour at each. Colour and alpha then share one set of times, so a reader has a single segment
// to find instead of two.
void OptimizedGradient::Build(const Gradient& gradient)
{
    // The colour-key times are scaled by the float reciprocal of 65535 (one unit above 2^-16),
    // the alpha-key times divided by 65535: the two can differ in the last bit.
    const float reciprocal = std::bit_cast<float>(uint32_t(0x37800080u));
    float collected[2 * Gradient::kMaxKeys];
    int n = 0;
    for (int i = 0; i < std::min(gradient.GetColorKeyCount(), static_cast<int>(Gradient::kMaxKeys)); ++i)
        collected[n++] = static_cast<float>(gradient.GetColorTime(i)) * reciprocal;
    for (int i = 0; i < std::min(gradient.GetAlphaKeyCount(), static_cast<int>(Gradient::kMaxKeys)); ++i)
        collected[n++] = static_cast<float>(gradient.GetAlphaTime(i)) / 65535.0f;
    // Duplicates give way to the current last time.
    for (int i = 0; i < n; ++i)
    {
        // j stays put after a replacement, because the value moved in from the end has not been
        // compared yet.
        for (int j = i + 1; j < n;)
        {
            if (collected[j] == collected[i])
                collected[j] = collected[--n];
            else
                ++j;
        }
    }
    // A fixed key's colour ends at its time, so the sample is moved about one 16-bit step earlier
    // to land inside that stretch rather than on its edge. A key at 0 gets a slightly negative
    // time, which Evaluate clamps.
    if (gradient.GetMode() == kGradientModeFixed)
    {
        for (int i = 0; i < n; ++i)
            collected[i] -= reciprocal;
    }
    // Needed because the two lists were joined end to end and the duplicate removal moved entries.
    // The final entry is then set to 1 so that the table reaches the end of the range; when all 16
    // slots are taken, it replaces the last time.
    std::sort(collected, collected + n);
    if (n < 16)
        collected[n++] = 1.0f;
    else
        collected[15] = 1.0f;

    std::memcpy(times, collected, sizeof(float) * static_cast<size_t>(n));
    // Rounds up to a multiple of four for the loop below: 5 entries become 8. The arrays must have
    // room for the padding, though count leaves it out.
    const int padded = (n + 3) & ~3;
    for (int i = n; i < padded; ++i)
        times[i] = 1.0f;
    for (int i = 0; i < padded; i += 4)
    {
        ColorRGBA evaluated[4];
        gradient.Evaluate(times + i, 4, evaluated);
        for (int lane = 0; lane < 4; ++lane)
        {
            const ColorRGBA& c = evaluated[lane];
            colors[i + lane] = ColorRGBA32(ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b), ChannelByte(c.a));
        }
    }
    count = n;
    // Entry i belongs to the segment that ends at time i, and lets a reader multiply instead of
    // divide. Entry 0 is not written, as no segment ends there.
    for (int i = 1; i < n; ++i)
        inverseDeltas[i] = 1.0f / (times[i] - times[i - 1]);
}

namespace
{
// Stricter than the setter, which cuts a long list short: too many keys are refused and logged. A
// count of 0 passes and reaches the setter, which then makes a constant from the current first
// key.
bool CheckScriptColorKeys(const GradientColorKey* keys, int count)
{
    if (keys == nullptr)
    {
        MORIX_LOG_ERROR("SetKeys: Invalid input ColorKey array");
        return false;
    }
    if (count > Gradient::kMaxKeys)
    {
        MORIX_LOG_ERROR("Max number of color keys is %d (given %d)", Gradient::kMaxKeys, count);
        return false;
    }
    return true;
}

bool CheckScriptAlphaKeys(const GradientAlphaKey* keys, int count)
{
    if (keys == nullptr)
    {
        MORIX_LOG_ERROR("SetKeys: Invalid input AlphaKey array");
        return false;
    }
    if (count > Gradient::kMaxKeys)
    {
        MORIX_LOG_ERROR("Max number of alpha keys is %d (given %d)", Gradient::kMaxKeys, count);
        return false;
    }
    return true;
}
} // namespace

bool SetColorKeysFromScript(Gradient& gradient, const GradientColorKey* keys, int count)
{
    if (!CheckScriptColorKeys(keys, count))
        return false;
    gradient.SetColorKeys(keys, count);
    return true;
}

bool SetAlphaKeysFromScript(Gradient& gradient, const GradientAlphaKey* keys, int count)
{
    if (!CheckScriptAlphaKeys(keys, count))
        return false;
    gradient.SetAlphaKeys(keys, count);
    return true;
}

bool SetKeysFromScript(Gradient& gradient, const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys,
                       int alphaCount)
{
    // Both lists are checked before either is applied, so a refused call leaves the gradient as it
    // was.
    if (!CheckScriptColorKeys(colorKeys, colorCount) || !CheckScriptAlphaKeys(alphaKeys, alphaCount))
        return false;
    gradient.SetKeys(colorKeys, colorCount, alphaKeys, alphaCount);
    return true;
}

// Accepts a colour name, or # followed by 3, 4, 6 or 8 hex digits. out is set to opaque white
// first, so a failed parse leaves white rather than the caller's earlier value.
bool ParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;
    if (text[0] != '#')
    {
        for (const NamedColor& named : kNamedColors)
        {
            if (CompareIgnoreCase(text, named.name) == 0)
            {
                out = named.color;
                return true;
            }
        }
        return false;
    }
    const size_t length = std::strlen(text);
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
    {
        if (HexDigitValue(text[i]) < 0)
            return false;
    }
    char expanded[10];
    const char* digits = text + 1;
    size_t digitCount = length - 1;
    if (digitCount == 3 || digitCount == 4)
    {
        // Short forms double every digit: "#f80" is read as ff8800, which gives 255, 136, 0.
        for (size_t i = 0; i < digitCount; ++i)
            expanded[2 * i] = expanded[2 * i + 1] = digits[i];
        digits = expanded;
        digitCount *= 2;
    }
    if (digitCount != 6 && digitCount != 8)
        return false;
    // Alpha starts at 255, so six digits give an opaque colour.
    uint8_t bytes[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < digitCount / 2; ++i)
        bytes[i] = static_cast<uint8_t>(HexDigitValue(digits[2 * i]) << 4 | HexDigitValue(digits[2 * i + 1]));
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

// A factor of 510 keeps the channel as it is: 128 with 255 gives 64, and 200 with 1020 gives 400,
// capped to 255 so that it cannot spill into the neighbouring channel. The result holds only this
// channel, shifted back into place.
uint32_t ScaleMaskedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift)
{
    const uint32_t value = std::min<uint32_t>(((pixel & mask) >> shift) * factor / 510u, 255u);
    return value << shift;
}

ColorRGBA32 EncodeRGBM(const ColorRGBA& color, int range)
{
    const float scale = 1.0f / static_cast<float>(range);
    const float r = color.r * scale, g = color.g * scale, b = color.b * scale;
    // The multiplier is the largest channel, with a floor of 0.02 so that black does not divide by
    // zero. Rounding it up to a whole 255th keeps it at or above that channel, so the ratios stay
    // within 1. Red 1 with range 2 gives 0.5, then 128 / 255: red is stored as 254 and alpha as
    // 128.
    float m = std::max(std::max(std::max(r, g), b), 0.02f);
    m = std::ceil(m * 255.0f) / 255.0f;
    return ColorRGBA32(ChannelByte(r / m), ChannelByte(g / m), ChannelByte(b / m), ChannelByte(m));
}

ColorRGBA ColorRGBA32ToPremultipliedColor(const ColorRGBA32& color, int scale)
{
    // 65025 is 255 squared: one 255 brings alpha to 0..1, the other the colour byte. With scale 1,
    // a channel of 255 at alpha 128 gives about 0.502. Alpha is already multiplied in, so the
    // result carries 1.
    const float factor = static_cast<float>(scale) * color.a / 65025.0f;
    return ColorRGBA(color.r * factor, color.g * factor, color.b * factor, 1.0f);
}
} // namespace morix
