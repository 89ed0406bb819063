/*
 * Converts vertex channels between component formats and counts, one channel at a time.
 * ConvertVertexChannels describes a channel's work as a ChannelRun and asks SelectConversion for a
 * loop; equal valid formats skip that and go through CopyChannelRun. The selectors turn runtime
 * formats and component counts into a template instance, so the choice is made per channel and not
 * per vertex. Byte-to-half pairs look results up in tables built on first use, the one state
 * shared between calls; the other pairs compute through a rule's Apply.
 */
#include "Runtime/GraphicsFormats/Vertex/VertexDataConversion.h"

#include <bit>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/HalfFloat.h"

namespace morix
{
namespace
{
// Both tables are indexed by the raw byte, signed values included. unorm[255] holds the half of
// 1.0, snorm[0x81] (-127) the half of -1.0, and snorm[0x80] (-128) a value slightly below -1.0, as
// nothing clamps it.
struct ByteToHalfTables
{
    uint16_t unorm[256];
    uint16_t snorm[256];
};

// The tables are built on the first call and stay constant afterwards. C++ makes the
// initialization of a local static thread-safe, so no lock is needed here.
const ByteToHalfTables& GetByteToHalfTables()
{
    static const ByteToHalfTables tables = [] {
        ByteToHalfTables built{};
        for (int b = 0; b < 256; ++b)
        {
            built.unorm[b] = FloatToHalf(static_cast<float>(b) / 255.0f);
            built.snorm[b] = FloatToHalf(static_cast<float>(static_cast<int8_t>(b)) / 127.0f);
        }
        return built;
    }();
    return tables;
}

// Clamped to [0, 1], scaled and rounded half up; a NaN gives 0.
inline uint8_t FloatToUNorm8(float value)
{
    // Comparisons with a NaN are false, so it takes the 0 branch and never reaches the integer
    // cast. 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.5, which truncates to 255.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Rounded half up: a negative x is lowered by the float just below 1 before the truncation.
// The lowering is done in double precision: in single precision -63.0 - 0.99999994 rounds to
// -64.0 and -0.5 would give -64 instead of -63.
inline int8_t FloatToSNorm8(float value)
{
    // Input below the range gives -127, never -128, so the results are symmetric around 0. A byte
    // of -128 read as a float lies below -1 and comes back as -127.
    if (value < -1.0f)
        return -127;
    if (value > 1.0f)
        return 127;
    if (value != value)
        return 0;
    const float x = value * 127.0f + 0.5f;
    // The cast truncates toward zero, which would round negative numbers up. With value * 127 =
    // -0.7, x is -0.2 and would give 0; lowered to about -1.2 it gives -1.
    if (x < 0.0f)
        return static_cast<int8_t>(static_cast<double>(x) - static_cast<double>(std::bit_cast<float>(0x3F7FFFFFu)));
    return static_cast<int8_t>(x);
}

// One rule per pair: Source and Destination are the component types, Apply converts one.
struct FloatToFloat16
{
    using Source = float;
    using Destination = uint16_t;
    static Destination Apply(Source value) { return FloatToHalfInline(value); }
};
struct FloatToUNorm8Rule
{
    using Source = float;
    using Destination = uint8_t;
    static Destination Apply(Source value) { return FloatToUNorm8(value); }
};
struct FloatToSNorm8Rule
{
    using Source = float;
    using Destination = int8_t;
    static Destination Apply(Source value) { return FloatToSNorm8(value); }
};
struct Float16ToFloat
{
    using Source = uint16_t;
    using Destination = float;
    static Destination Apply(Source value) { return HalfToFloat(value); }
};
struct Float16ToUNorm8
{
    using Source = uint16_t;
    using Destination = uint8_t;
    static Destination Apply(Source value) { return FloatToUNorm8(HalfToFloat(value)); }
};
struct Float16ToSNorm8
{
    using Source = uint16_t;
    using Destination = int8_t;
    static Destination Apply(Source value) { return FloatToSNorm8(HalfToFloat(value)); }
};
struct UNorm8ToFloat
{
    using Source = uint8_t;
    using Destination = float;
    static Destination Apply(Source value) { return static_cast<float>(value) / 255.0f; }
};
struct SNorm8ToFloat
{
    using Source = int8_t;
    using Destination = float;
    static Destination Apply(Source value) { return static_cast<float>(value) * std::bit_cast<float>(0x3C010204u); }
};
// Integers are neither normalized nor saturated: int8_t -1 becomes 65535 in uint16_t, and uint16_t
// 300 becomes 44 in uint8_t (300 - 256).
template<class From, class To>
struct IntegerCast
{
    using Source = From;
    using Destination = To;
    // Through 64 bits: an unsigned source widens with zeros, a signed one with its sign;
    // narrowing keeps the low bits.
    static Destination Apply(Source value) { return static_cast<To>(static_cast<int64_t>(value)); }
};

// One channel's work over a number of vertices. The pointers address the channel in the first
// vertex and the strides lead to the next one. Nothing here is owned, so fill must stay alive
// until the run is done.
struct ChannelRun
{
    const uint8_t* source;
    size_t sourceStride;
    uint8_t* destination;
    size_t destinationStride;
    uint32_t count;
    // Bytes after the converted components, and what they get.
    const uint8_t* fill;
    size_t fillBytes;
};

// The component count is a template argument, which gives the inner loop a fixed length. With
// kComponents of 0 no source is read and just the fill is written.
template<class Rule, int kComponents>
void ConvertChannelRun(const ChannelRun& run)
{
    using Source = typename Rule::Source;
    using Destination = typename Rule::Destination;
    const uint8_t* source = run.source;
    uint8_t* destination = run.destination;
    for (uint32_t vertex = 0; vertex < run.count; ++vertex, source += run.sourceStride, destination += run.destinationStride)
    {
        for (int component = 0; component < kComponents; ++component)
        {
            // Channel offsets and strides need not suit the alignment of Source or Destination, so
            // values move through memcpy and not through a cast pointer.
            Source value;
            std::memcpy(&value, source + component * sizeof(Source), sizeof(Source));
            const Destination converted = Rule::Apply(value);
            std::memcpy(destination + component * sizeof(Destination), &converted, sizeof(Destination));
        }
        if (run.fillBytes != 0)
            std::memcpy(destination + kComponents * sizeof(Destination), run.fill, run.fillBytes);
    }
}

// The byte-to-half pairs read the converter's tables.
template<bool kSigned, int kComponents>
void ConvertByteToHalfRun(const ChannelRun& run)
{
    const ByteToHalfTables& tables = GetByteToHalfTables();
    const uint16_t* table = kSigned ? tables.snorm : tables.unorm;
    const uint8_t* source = run.source;
    uint8_t* destination = run.destination;
    for (uint32_t vertex = 0; vertex < run.count; ++vertex, source += run.sourceStride, destination += run.destinationStride)
    {
        for (int component = 0; component < kComponents; ++component)
        {
            const uint16_t half = table[source[component]];
            std::memcpy(destination + component * 2, &half, 2);
        }
        if (run.fillBytes != 0)
            std::memcpy(destination + kComponents * 2, run.fill, run.fillBytes);
    }
}

// Same format: the common bytes copied, the rest filled (with zeros).
void CopyChannelRun(const ChannelRun& run, size_t copyBytes)
{
    // Both sides packed (a channel alone in its stream read into a caller's array): one block,
    // not a call of memcpy per vertex.
    if (run.fillBytes == 0 && run.sourceStride == copyBytes && run.destinationStride == copyBytes)
    {
        // memcpy requires valid pointers even for zero bytes, and an empty run may have none.
        if (run.count != 0)
            std::memcpy(run.destination, run.source, size_t(run.count) * copyBytes);
        return;
    }
    const uint8_t* source = run.source;
    uint8_t* destination = run.destination;
    for (uint32_t vertex = 0; vertex < run.count; ++vertex, source += run.sourceStride, destination += run.destinationStride)
    {
        std::memcpy(destination, source, copyBytes);
        if (run.fillBytes != 0)
            std::memcpy(destination + copyBytes, run.fill, run.fillBytes);
    }
}

using ChannelRunFunction = void (*)(const ChannelRun&);

// Picks the instance for a component count of 0 to 4. ConvertVertexChannels has limited the count,
// so default stands for 4; 0 serves a channel the source lacks and the query in
// IsSupportedVertexConversion.
template<class Rule>
ChannelRunFunction SelectByComponents(int components)
{
    switch (components)
    {
    case 0: return &ConvertChannelRun<Rule, 0>;
    case 1: return &ConvertChannelRun<Rule, 1>;
    case 2: return &ConvertChannelRun<Rule, 2>;
    case 3: return &ConvertChannelRun<Rule, 3>;
    default: return &ConvertChannelRun<Rule, 4>;
    }
}

template<bool kSigned>
ChannelRunFunction SelectByteToHalf(int components)
{
    switch (components)
    {
    case 0: return &ConvertByteToHalfRun<kSigned, 0>;
    case 1: return &ConvertByteToHalfRun<kSigned, 1>;
    case 2: return &ConvertByteToHalfRun<kSigned, 2>;
    case 3: return &ConvertByteToHalfRun<kSigned, 3>;
    default: return &ConvertByteToHalfRun<kSigned, 4>;
    }
}

// Second half of the integer dispatch, with the source type already fixed by SelectIntegerCast.
// Both switches send an unlisted format to int32_t, so they rely on SelectConversion having tested
// both formats with IsIntegerVertexFormat.
template<class From>
ChannelRunFunction SelectIntegerDestination(uint32_t destination, int components)
{
    switch (destination)
    {
    case kVertexFormatUInt8: return SelectByComponents<IntegerCast<From, uint8_t>>(components);
    case kVertexFormatSInt8: return SelectByComponents<IntegerCast<From, int8_t>>(components);
    case kVertexFormatUInt16: return SelectByComponents<IntegerCast<From, uint16_t>>(components);
    case kVertexFormatSInt16: return SelectByComponents<IntegerCast<From, int16_t>>(components);
    case kVertexFormatUInt32: return SelectByComponents<IntegerCast<From, uint32_t>>(components);
    default: return SelectByComponents<IntegerCast<From, int32_t>>(components);
    }
}

ChannelRunFunction SelectIntegerCast(uint32_t source, uint32_t destination, int components)
{
    switch (source)
    {
    case kVertexFormatUInt8: return SelectIntegerDestination<uint8_t>(destination, components);
    case kVertexFormatSInt8: return SelectIntegerDestination<int8_t>(destination, components);
    case kVertexFormatUInt16: return SelectIntegerDestination<uint16_t>(destination, components);
    case kVertexFormatSInt16: return SelectIntegerDestination<int16_t>(destination, components);
    case kVertexFormatUInt32: return SelectIntegerDestination<uint32_t>(destination, components);
    default: return SelectIntegerDestination<int32_t>(destination, components);
    }
}

bool IsUNorm8Like(uint32_t format) { return format == kVertexFormatColor || format == kVertexFormatUNorm8; }

// The loop of a pair of different formats, or null when the pair has no rule.
ChannelRunFunction SelectConversion(uint32_t source, uint32_t destination, int components)
{
    if (source == kVertexFormatFloat)
    {
        if (destination == kVertexFormatFloat16)
            return SelectByComponents<FloatToFloat16>(components);
        if (IsUNorm8Like(destination))
            return SelectByComponents<FloatToUNorm8Rule>(components);
        if (destination == kVertexFormatSNorm8)
            return SelectByComponents<FloatToSNorm8Rule>(components);
        return nullptr;
    }
    if (source == kVertexFormatFloat16)
    {
        if (destination == kVertexFormatFloat)
            return SelectByComponents<Float16ToFloat>(components);
        if (IsUNorm8Like(destination))
            return SelectByComponents<Float16ToUNorm8>(components);
        if (destination == kVertexFormatSNorm8)
            return SelectByComponents<Float16ToSNorm8>(components);
        return nullptr;
    }
    // Byte sources convert to float or half. From one normalized byte format to another there is
    // no rule, Color to UNorm8 included.
    if (IsUNorm8Like(source))
    {
        if (destination == kVertexFormatFloat)
            return SelectByComponents<UNorm8ToFloat>(components);
        if (destination == kVertexFormatFloat16)
            return SelectByteToHalf<false>(components);
        return nullptr;
    }
    if (source == kVertexFormatSNorm8)
    {
        if (destination == kVertexFormatFloat)
            return SelectByComponents<SNorm8ToFloat>(components);
        if (destination == kVertexFormatFloat16)
            return SelectByteToHalf<true>(components);
        return nullptr;
    }
    // Integers convert among themselves; an integer paired with a float or normalized format has
    // no rule and ends in null.
    if (IsIntegerVertexFormat(source) && IsIntegerVertexFormat(destination))
        return SelectIntegerCast(source, destination, components);
    return nullptr;
}

// The bytes of 1.0 in a destination format of the float and normalized pairs.
size_t WriteOneInFormat(uint32_t format, uint8_t* out)
{
    switch (format)
    {
    case kVertexFormatFloat:
    {
        const float one = 1.0f;
        std::memcpy(out, &one, 4);
        return 4;
    }
    case kVertexFormatFloat16:
    {
        const uint16_t one = 0x3C00;
        std::memcpy(out, &one, 2);
        return 2;
    }
    // One is the largest normalized value: 127 / 127 when signed, 255 / 255 in the default case,
    // which serves UNorm8 and Color. An integer format would land there too, so the caller
    // excludes those.
    case kVertexFormatSNorm8: out[0] = 127; return 1;
    default: out[0] = 255; return 1;
    }
}
} // namespace

uint16_t UNorm8ToHalf(uint8_t value) { return GetByteToHalfTables().unorm[value]; }

uint16_t SNorm8ToHalf(uint8_t value) { return GetByteToHalfTables().snorm[value]; }

bool IsSupportedVertexConversion(uint32_t sourceFormat, uint32_t destinationFormat)
{
    if (!IsValidVertexFormat(sourceFormat) || !IsValidVertexFormat(destinationFormat))
        return false;
    // A count of 0 is enough here: whether a pair has a rule does not depend on the number of
    // components.
    return sourceFormat == destinationFormat || SelectConversion(sourceFormat, destinationFormat, 0) != nullptr;
}

void ConvertVertexChannels(uint32_t vertexCount, int32_t channelMask, const StreamInfo* sourceStreams, const ChannelLayout& sourceChannels,
                           const void* sourceBlock, const StreamInfo* destinationStreams, const ChannelLayout& destinationChannels,
                           void* destinationBlock)
{
    if (channelMask <= 0)
        return;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channelMask & (1 << channel)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[channel];
        const ChannelInfo& to = destinationChannels[channel];
        // A channel the destination lacks is skipped without a message, and a stream number past
        // the arrays is not used as an index. A source dimension of 0 is not skipped: the
        // destination then gets fill alone.
        if (to.dimension == 0 || from.stream >= kMaxVertexStreams || to.stream >= kMaxVertexStreams)
            continue;
        // The limit of 4 keeps the selectors within their cases and the fill within its 16 bytes,
        // which hold four components of 4 bytes.
        const uint32_t fromDimension = from.dimension < 4 ? from.dimension : 4;
        const uint32_t toDimension = to.dimension < 4 ? to.dimension : 4;
        const int common = static_cast<int>(fromDimension < toDimension ? fromDimension : toDimension);

        ChannelRunFunction convert = nullptr;
        // For equal valid formats convert stays null, which selects the plain copy below. Equal
        // but invalid formats enter this branch as well and end in the error.
        if (from.format != to.format || !IsValidVertexFormat(from.format))
        {
            if (IsValidVertexFormat(from.format) && IsValidVertexFormat(to.format))
                convert = SelectConversion(from.format, to.format, common);
            if (convert == nullptr)
            {
                MORIX_LOG_ERROR("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", from.format, to.format,
                                from.dimension, to.dimension);
                continue;
            }
        }

        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destinationStreams[to.stream];
        const size_t componentBytes = GetVertexFormatSize(to.format);
        uint8_t fill[16] = {};
        // From two halves to four floats common is 2, so the fill is 8 bytes: component 2 in
        // fill[0..3], component 3 in fill[4..7]. For the vertex channel 1.0 then goes to offset (3
        // - 2) * 4 = 4. A same-format copy has a null convert and keeps zeros, so Float3 to Float4
        // gives a fourth component of 0.
        size_t fillBytes = (toDimension - static_cast<uint32_t>(common)) * componentBytes;
        // The fourth component of a converted vertex position reads 1.0.
        if (convert != nullptr && channel == kShaderChannelVertex && toDimension == 4 && common < 4 && !IsIntegerVertexFormat(to.format))
            WriteOneInFormat(to.format, fill + (3 - common) * componentBytes);

        ChannelRun run;
        run.source = static_cast<const uint8_t*>(sourceBlock) + fromStream.offset + from.offset;
        run.sourceStride = fromStream.stride;
        run.destination = static_cast<uint8_t*>(destinationBlock) + toStream.offset + to.offset;
        run.destinationStride = toStream.stride;
        // With a stride of 0 the source pointer would not advance and the first vertex would be
        // repeated through the destination. A count of 0 holds back the fill as well.
        run.count = fromStream.stride != 0 ? vertexCount : 0;
        run.fill = fill;
        run.fillBytes = fillBytes;
        if (convert != nullptr)
            convert(run);
        else
            CopyChannelRun(run, static_cast<size_t>(common) * componentBytes);
    }
}
} // namespace morix
