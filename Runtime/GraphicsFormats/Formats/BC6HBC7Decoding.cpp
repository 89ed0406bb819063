/*
 * Decodes BC7 and BC6H blocks, 16 bytes for 4 x 4 pixels each, into bytes, half floats or float
 * colours. Both decoders read a block strictly from its first bit to its last through ReadBits,
 * which moves a shared position and raises a shared overrun flag, so the order of the reads is the
 * block layout itself. Mode tables tell how wide each field is; after the endpoints are widened,
 * the partition tables and per-pixel indices choose which two endpoints to blend and how far. The
 * image functions walk the blocks row by row and place the pixels with WriteBPTCBlock. BC6H is
 * decoded as unsigned values here.
 */
#include "Runtime/GraphicsFormats/Formats/BC6HBC7Decoding.h"

#include <cstring>

#include "Foundation/Math/HalfFloat.h"

namespace morix
{
namespace
{
constexpr uint32_t kBPTCBlockBits = 128;
// 1 / 255 in single precision.
constexpr float kBPTCByteToFloat = 0.003921569f;
// 1.0 as a half float: BC6H stores no alpha, so its pixels get this one.
constexpr uint16_t kBC6HHalfOne = 0x3C00;

// The share of the second endpoint in 64ths, by index. Each table mirrors itself (21 + 43 = 64),
// so swapping the endpoints and inverting the index gives the same colour.
constexpr uint8_t kBPTCWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kBPTCWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kBPTCWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Widths other than 2 and 3 get the 4-bit table; the decoders pass only 2, 3 or 4.
const uint8_t* BPTCWeights(uint32_t bits) { return bits == 2 ? kBPTCWeights2 : bits == 3 ? kBPTCWeights3 : kBPTCWeights4; }

// Two-subset partitions: bit i is the subset of pixel i.
constexpr uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000,
    0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C,
    0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660,
    0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Three-subset partitions, one subset per pixel.
constexpr uint8_t kPartitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

// The pixel of subset 1 (two subsets) whose index is one bit shorter.
constexpr uint8_t kAnchors2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2, 8, 2, 2,  8,  8, 15, 2,  8,  2,  2,  8,  8, 2, 2,
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,  6,  2, 6, 8, 15, 15, 2, 2,  15, 15, 15, 15, 15, 2, 2, 15,
};
// The same for subsets 1 and 2 of three.
constexpr uint8_t kAnchors3Second[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8, 6,  6, 6,  5,  3,  3,  3, 3,  8, 15, 3, 3, 6, 10, 5, 8,  8, 6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3,  3,
};
// For no partition is this pixel 0 or the pixel named in the table above, so a three-subset block
// has exactly three short indices.
constexpr uint8_t kAnchors3Third[64] = {
    15, 8, 8,  3,  15, 15, 3, 8,  15, 15, 15, 15, 15, 15, 15, 8, 15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
    15, 3, 15, 10, 10, 8,  9, 10, 6,  15, 8,  15, 3,  6,  6,  8, 15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// The subset of each pixel and whether its index is one bit short.
struct SubsetLayout
{
    uint8_t subset[kBlockPixelCount];
    bool anchor[kBlockPixelCount];
};

// The partition must be below 64, which its field width of at most six bits ensures. Two subsets
// with partition 0 use 0xCCCC: bits 2, 3, 6, 7, 10, 11, 14 and 15 are set, so the right two
// columns are subset 1, and the anchors are pixels 0 and 15.
SubsetLayout MakeSubsetLayout(uint32_t subsets, uint32_t partition)
{
    // With one subset the zeroed layout already puts each pixel in subset 0.
    SubsetLayout layout{};
    for (int i = 0; i < kBlockPixelCount; ++i)
    {
        if (subsets == 2)
            layout.subset[i] = static_cast<uint8_t>((kPartitions2[partition] >> i) & 1);
        else if (subsets == 3)
            layout.subset[i] = kPartitions3[partition][i];
    }
    // Pixel 0 belongs to subset 0 in every partition of both tables, so it is that subset's
    // anchor. An anchor's index is stored without its top bit, which counts as 0.
    layout.anchor[0] = true;
    if (subsets == 2)
        layout.anchor[kAnchors2[partition]] = true;
    else if (subsets == 3)
    {
        layout.anchor[kAnchors3Second[partition]] = true;
        layout.anchor[kAnchors3Third[partition]] = true;
    }
    return layout;
}

// Adding 32 rounds to nearest: from 0 to 255 with weight 21 gives (5355 + 32) >> 6 = 84. Weights
// of 0 to 64 keep the result between the endpoints, and 16-bit endpoints still fit the 32-bit sum.
uint32_t InterpolateBPTC(uint32_t e0, uint32_t e1, uint32_t weight) { return (weight * e1 + (64 - weight) * e0 + 32) >> 6; }

// BC7 modes: subsets, partition bits, rotation bits, index-selection bits, colour bits, alpha
// bits, p-bits per endpoint, p-bits per subset, primary and secondary index bits.
struct BC7Mode
{
    uint8_t subsets;
    uint8_t partitionBits;
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t colorBits;
    // 0 means the block has no alpha and its pixels are opaque, unless a rotation moves channels;
    // no mode has both.
    uint8_t alphaBits;
    // At most one of the two p-bit counts is set in a mode; each works as a yes or no.
    uint8_t endpointPBits;
    uint8_t sharedPBits;
    uint8_t indexBits;
    // 0 means one index set serves both colour and alpha.
    uint8_t secondaryIndexBits;
};

// Indexed by mode number. Each row must account for exactly 128 bits: mode 6 takes 7 mode bits, 42
// colour bits, 14 alpha bits, 2 p-bits and 16 x 4 - 1 = 63 index bits. A wrong width would shift
// every later field.
constexpr BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2}, {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// An endpoint channel of bits bits (p-bit included) widened to 8 by replicating its top bits.
uint32_t ExpandBC7Endpoint(uint32_t value, uint32_t bits)
{
    // Five bits 10110 (22) become 176, and 176 | 5 gives 181; 31 becomes 255, so full scale stays
    // full scale. One copy fills the gap because the widths passed are 5 to 8 bits; at 8 the value
    // is unchanged.
    value <<= 8 - bits;
    return (value | (value >> bits)) & 0xFF;
}

// BC6H: the fields a header bit can belong to.
enum BC6HField : uint8_t
{
    // Must stay the first value, 0: the zeroed runs that pad a mode's list carry this field, and
    // the header loop stops on them.
    kFieldMode,
    kFieldShape,
    // The first letter is the colour channel and the second the endpoint: W and X are the two ends
    // of subset 0, Y and Z those of subset 1.
    kFieldRW,
    kFieldRX,
    kFieldRY,
    kFieldRZ,
    kFieldGW,
    kFieldGX,
    kFieldGY,
    kFieldGZ,
    kFieldBW,
    kFieldBX,
    kFieldBY,
    kFieldBZ,
    // Sizes the array into which the header is gathered, so it must stay last.
    kFieldCount,
};

// A run of header bits: bits from `last` towards `first` of the field, in block order (rw[9:0]
// is {RW, 9, 0}: bit 0 first; the reversed rw[10:15] is {RW, 10, 15}: bit 15 first).
struct BC6HRun
{
    BC6HField field;
    uint8_t first;
    uint8_t last;
};

// Longer than the longest list, so every row ends in at least one zeroed run, which marks its end.
constexpr int kMaxBC6HRuns = 28;

struct BC6HMode
{
    // Whether X, Y and Z are signed differences from W rather than endpoints in their own right.
    bool transformed;
    uint8_t subsets;
    // The width of W, and of all endpoints once the differences are added.
    uint8_t baseBits;
    // Widths of X, Y and Z for red, green and blue. They serve the sign extension only; the bits
    // actually read come from the runs.
    uint8_t deltaBits[3];
    // The runs must cover the whole header, 82 bits with two subsets and 65 with one, since the
    // indices are read from wherever they end.
    BC6HRun runs[kMaxBC6HRuns];
};

// RUN(GY, 4, 4) stands for {kFieldGY, 4, 4}.
#define RUN(field, first, last)                                                                                                            \
    {                                                                                                                                      \
        kField##field, first, last                                                                                                         \
    }
// clang-format off
constexpr BC6HMode kBC6HModes[14] = {
    {true, 2, 10, {5, 5, 5}, {RUN(Mode, 1, 0), RUN(GY, 4, 4), RUN(BY, 4, 4), RUN(BZ, 4, 4), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0),
        RUN(RX, 4, 0), RUN(GZ, 4, 4), RUN(GY, 3, 0), RUN(GX, 4, 0), RUN(BZ, 0, 0), RUN(GZ, 3, 0), RUN(BX, 4, 0), RUN(BZ, 1, 1),
        RUN(BY, 3, 0), RUN(RY, 4, 0), RUN(BZ, 2, 2), RUN(RZ, 4, 0), RUN(BZ, 3, 3), RUN(Shape, 4, 0)}},
    {true, 2, 7, {6, 6, 6}, {RUN(Mode, 1, 0), RUN(GY, 5, 5), RUN(GZ, 4, 4), RUN(GZ, 5, 5), RUN(RW, 6, 0), RUN(BZ, 0, 0), RUN(BZ, 1, 1),
        RUN(BY, 4, 4), RUN(GW, 6, 0), RUN(BY, 5, 5), RUN(BZ, 2, 2), RUN(GY, 4, 4), RUN(BW, 6, 0), RUN(BZ, 3, 3), RUN(BZ, 5, 5),
        RUN(BZ, 4, 4), RUN(RX, 5, 0), RUN(GY, 3, 0), RUN(GX, 5, 0), RUN(GZ, 3, 0), RUN(BX, 5, 0), RUN(BY, 3, 0), RUN(RY, 5, 0),
        RUN(RZ, 5, 0), RUN(Shape, 4, 0)}},
    {true, 2, 11, {5, 4, 4}, {RUN(Mode, 4, 0), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0), RUN(RX, 4, 0), RUN(RW, 10, 10),
        RUN(GY, 3, 0), RUN(GX, 3, 0), RUN(GW, 10, 10), RUN(BZ, 0, 0), RUN(GZ, 3, 0), RUN(BX, 3, 0), RUN(BW, 10, 10), RUN(BZ, 1, 1),
        RUN(BY, 3, 0), RUN(RY, 4, 0), RUN(BZ, 2, 2), RUN(RZ, 4, 0), RUN(BZ, 3, 3), RUN(Shape, 4, 0)}},
    {true, 2, 11, {4, 5, 4}, {RUN(Mode, 4, 0), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0), RUN(RX, 3, 0), RUN(RW, 10, 10),
        RUN(GZ, 4, 4), RUN(GY, 3, 0), RUN(GX, 4, 0), RUN(GW, 10, 10), RUN(GZ, 3, 0), RUN(BX, 3, 0), RUN(BW, 10, 10), RUN(BZ, 1, 1),
        RUN(BY, 3, 0), RUN(RY, 3, 0), RUN(BZ, 0, 0), RUN(BZ, 2, 2), RUN(RZ, 3, 0), RUN(GY, 4, 4), RUN(BZ, 3, 3), RUN(Shape, 4, 0)}},
    {true, 2, 11, {4, 4, 5}, {RUN(Mode, 4, 0), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0), RUN(RX, 3, 0), RUN(RW, 10, 10),
        RUN(BY, 4, 4), RUN(GY, 3, 0), RUN(GX, 3, 0), RUN(GW, 10, 10), RUN(BZ, 0, 0), RUN(GZ, 3, 0), RUN(BX, 4, 0), RUN(BW, 10, 10),
        RUN(BY, 3, 0), RUN(RY, 3, 0), RUN(BZ, 1, 1), RUN(BZ, 2, 2), RUN(RZ, 3, 0), RUN(BZ, 4, 4), RUN(BZ, 3, 3), RUN(Shape, 4, 0)}},
    {true, 2, 9, {5, 5, 5}, {RUN(Mode, 4, 0), RUN(RW, 8, 0), RUN(BY, 4, 4), RUN(GW, 8, 0), RUN(GY, 4, 4), RUN(BW, 8, 0), RUN(BZ, 4, 4),
        RUN(RX, 4, 0), RUN(GZ, 4, 4), RUN(GY, 3, 0), RUN(GX, 4, 0), RUN(BZ, 0, 0), RUN(GZ, 3, 0), RUN(BX, 4, 0), RUN(BZ, 1, 1),
        RUN(BY, 3, 0), RUN(RY, 4, 0), RUN(BZ, 2, 2), RUN(RZ, 4, 0), RUN(BZ, 3, 3), RUN(Shape, 4, 0)}},
    {true, 2, 8, {6, 5, 5}, {RUN(Mode, 4, 0), RUN(RW, 7, 0), RUN(GZ, 4, 4), RUN(BY, 4, 4), RUN(GW, 7, 0), RUN(BZ, 2, 2), RUN(GY, 4, 4),
        RUN(BW, 7, 0), RUN(BZ, 3, 3), RUN(BZ, 4, 4), RUN(RX, 5, 0), RUN(GY, 3, 0), RUN(GX, 4, 0), RUN(BZ, 0, 0), RUN(GZ, 3, 0),
        RUN(BX, 4, 0), RUN(BZ, 1, 1), RUN(BY, 3, 0), RUN(RY, 5, 0), RUN(RZ, 5, 0), RUN(Shape, 4, 0)}},
    {true, 2, 8, {5, 6, 5}, {RUN(Mode, 4, 0), RUN(RW, 7, 0), RUN(BZ, 0, 0), RUN(BY, 4, 4), RUN(GW, 7, 0), RUN(GY, 5, 5), RUN(GY, 4, 4),
        RUN(BW, 7, 0), RUN(GZ, 5, 5), RUN(BZ, 4, 4), RUN(RX, 4, 0), RUN(GZ, 4, 4), RUN(GY, 3, 0), RUN(GX, 5, 0), RUN(GZ, 3, 0),
        RUN(BX, 4, 0), RUN(BZ, 1, 1), RUN(BY, 3, 0), RUN(RY, 4, 0), RUN(BZ, 2, 2), RUN(RZ, 4, 0), RUN(BZ, 3, 3), RUN(Shape, 4, 0)}},
    {true, 2, 8, {5, 5, 6}, {RUN(Mode, 4, 0), RUN(RW, 7, 0), RUN(BZ, 1, 1), RUN(BY, 4, 4), RUN(GW, 7, 0), RUN(BY, 5, 5), RUN(GY, 4, 4),
        RUN(BW, 7, 0), RUN(BZ, 5, 5), RUN(BZ, 4, 4), RUN(RX, 4, 0), RUN(GZ, 4, 4), RUN(GY, 3, 0), RUN(GX, 4, 0), RUN(BZ, 0, 0),
        RUN(GZ, 3, 0), RUN(BX, 5, 0), RUN(BY, 3, 0), RUN(RY, 4, 0), RUN(BZ, 2, 2), RUN(RZ, 4, 0), RUN(BZ, 3, 3), RUN(Shape, 4, 0)}},
    {false, 2, 6, {6, 6, 6}, {RUN(Mode, 4, 0), RUN(RW, 5, 0), RUN(GZ, 4, 4), RUN(BZ, 0, 0), RUN(BZ, 1, 1), RUN(BY, 4, 4), RUN(GW, 5, 0),
        RUN(GY, 5, 5), RUN(BY, 5, 5), RUN(BZ, 2, 2), RUN(GY, 4, 4), RUN(BW, 5, 0), RUN(GZ, 5, 5), RUN(BZ, 3, 3), RUN(BZ, 5, 5),
        RUN(BZ, 4, 4), RUN(RX, 5, 0), RUN(GY, 3, 0), RUN(GX, 5, 0), RUN(GZ, 3, 0), RUN(BX, 5, 0), RUN(BY, 3, 0), RUN(RY, 5, 0),
        RUN(RZ, 5, 0), RUN(Shape, 4, 0)}},
    {false, 1, 10, {10, 10, 10}, {RUN(Mode, 4, 0), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0), RUN(RX, 9, 0), RUN(GX, 9, 0),
        RUN(BX, 9, 0)}},
    {true, 1, 11, {9, 9, 9}, {RUN(Mode, 4, 0), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0), RUN(RX, 8, 0), RUN(RW, 10, 10),
        RUN(GX, 8, 0), RUN(GW, 10, 10), RUN(BX, 8, 0), RUN(BW, 10, 10)}},
    {true, 1, 12, {8, 8, 8}, {RUN(Mode, 4, 0), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0), RUN(RX, 7, 0), RUN(RW, 10, 11),
        RUN(GX, 7, 0), RUN(GW, 10, 11), RUN(BX, 7, 0), RUN(BW, 10, 11)}},
    {true, 1, 16, {4, 4, 4}, {RUN(Mode, 4, 0), RUN(RW, 9, 0), RUN(GW, 9, 0), RUN(BW, 9, 0), RUN(RX, 3, 0), RUN(RW, 10, 15),
        RUN(GX, 3, 0), RUN(GW, 10, 15), RUN(BX, 3, 0), RUN(BW, 10, 15)}},
};
// clang-format on
#undef RUN

// The five-bit mode codes in the order of kBC6HModes (the first two are two-bit codes); -1 for
// the reserved codes 19, 23, 27 and 31.
int BC6HModeIndex(uint32_t code)
{
    // Codes 0 and 1 do not come here: the caller uses them directly as table rows.
    switch (code)
    {
        case 0x02: return 2;
        case 0x06: return 3;
        case 0x0A: return 4;
        case 0x0E: return 5;
        case 0x12: return 6;
        case 0x16: return 7;
        case 0x1A: return 8;
        case 0x1E: return 9;
        case 0x03: return 10;
        case 0x07: return 11;
        case 0x0B: return 12;
        case 0x0F: return 13;
        default: return -1;
    }
}

uint32_t AddBC6HDelta(uint32_t base, uint32_t delta, uint32_t deltaBits, uint32_t baseBits)
{
    // Flipping the sign bit and subtracting it extends the sign: a five-bit 31 becomes 15 - 16 =
    // -1, while 3 becomes 19 - 16 = 3.
    const uint32_t signBit = 1u << (deltaBits - 1);
    const int32_t signedDelta = static_cast<int32_t>((delta ^ signBit) - signBit);
    // The sum wraps within the base width: base 0 plus -1 at 10 bits gives 1023.
    return static_cast<uint32_t>(static_cast<int32_t>(base) + signedDelta) & ((1u << baseBits) - 1);
}

uint32_t UnquantizeBC6H(uint32_t value, uint32_t bits)
{
    // Endpoints this wide (the 16-bit mode) already span the full range.
    if (bits >= 15)
        return value;
    // Both ends of the range are set apart so that they land exactly on 0 and 0xFFFF; the formula
    // below would turn 1023 at 10 bits into 65504.
    if (value == 0)
        return 0;
    if (value == (1u << bits) - 1)
        return 0xFFFF;
    // Widens to 16 bits at the middle of the step: 512 at 10 bits gives 33587200 >> 10 = 32800.
    return ((value << 16) + 0x8000) >> bits;
}

void FillBC6HHalves(uint16_t halves[kBlockPixelCount][4], uint16_t value)
{
    // The colour is the same for the whole block and alpha is one, so a value of 0 gives opaque
    // black.
    for (int i = 0; i < kBlockPixelCount; ++i)
    {
        halves[i][0] = halves[i][1] = halves[i][2] = value;
        halves[i][3] = kBC6HHalfOne;
    }
}

// 16 floats of a decoded block into the destination at block (i, j).
template<typename StorePixel>
void WriteBPTCBlock(uint8_t* destination, int32_t blockColumn, int32_t blockRow, int32_t destinationRowPixels, uint32_t pixelBytes,
                    StorePixel store)
{
    // All 16 pixels are written with no clipping, so the destination must have room for whole
    // blocks even where the picture's size is not a multiple of 4.
    for (int y = 0; y < 4; ++y)
    {
        // Offsets are computed in 64 bits so large images do not overflow. Block column 1, row 2
        // with 16 pixels a row and 4 bytes each starts at 8 x 16 x 4 + 16 = 528.
        uint8_t* row = destination + (static_cast<uint64_t>(blockRow) * 4 + y) * static_cast<uint64_t>(destinationRowPixels) * pixelBytes +
                       static_cast<uint64_t>(blockColumn) * 4 * pixelBytes;
        for (int x = 0; x < 4; ++x)
            store(y * 4 + x, row + x * pixelBytes);
    }
}
// The block's pixels as the bytes the format defines; the float form is each byte / 255.
void DecodeBC7BlockBytes(const uint8_t* block, uint8_t pixels[kBlockPixelCount][4])
{
    // The mode is the number of zero bits below the lowest set bit of the first byte: 0x40 gives
    // mode 6.
    int modeIndex = 0;
    while (modeIndex < 8 && (block[0] & (1u << modeIndex)) == 0)
        ++modeIndex;
    // No mode bit in the first byte: the pixels become zero in alpha as well, so they are
    // transparent black.
    if (modeIndex == 8)
    {
        std::memset(pixels, 0, kBlockPixelCount * 4);
        return;
    }
    const BC7Mode& mode = kBC7Modes[modeIndex];
    // Skips the zero bits and the set bit that ends them.
    uint32_t position = static_cast<uint32_t>(modeIndex) + 1;
    bool overrun = false;
    // Fields a mode lacks have width 0: they read as 0 and leave the position where it is.
    const uint32_t partition = ReadBits(block, position, mode.partitionBits, overrun);
    const uint32_t rotation = ReadBits(block, position, mode.rotationBits, overrun);
    const uint32_t indexSelection = ReadBits(block, position, mode.indexSelectionBits, overrun);

    // endpoints[subset * 2 + end][channel]
    uint32_t endpoints[6][4] = {};
    const uint32_t endpointCount = mode.subsets * 2u;
    // The block holds one channel of all endpoints before the next channel, so these loops cannot
    // be swapped.
    for (uint32_t channel = 0; channel < 3; ++channel)
        for (uint32_t e = 0; e < endpointCount; ++e)
            endpoints[e][channel] = ReadBits(block, position, mode.colorBits, overrun);
    // Alpha follows all the colours. The 255 used without alpha bits is already full width, and
    // the widening below skips it.
    for (uint32_t e = 0; e < endpointCount; ++e)
        endpoints[e][3] = mode.alphaBits > 0 ? ReadBits(block, position, mode.alphaBits, overrun) : 255;

    // One bit per endpoint or one per subset, stored after all endpoint values.
    const uint32_t pBitsCount = mode.endpointPBits ? endpointCount : mode.sharedPBits ? mode.subsets : 0;
    uint32_t pBits[6] = {};
    for (uint32_t p = 0; p < pBitsCount; ++p)
        pBits[p] = ReadBit(block, position, overrun);
    const bool hasPBits = pBitsCount > 0;
    for (uint32_t e = 0; e < endpointCount; ++e)
    {
        // A shared bit serves both ends of a subset, hence e / 2.
        const uint32_t pBit = mode.endpointPBits ? pBits[e] : pBits[e / 2];
        for (uint32_t channel = 0; channel < 4; ++channel)
        {
            const uint32_t bits = channel < 3 ? mode.colorBits : mode.alphaBits;
            if (bits == 0)
                continue;
            uint32_t value = endpoints[e][channel];
            uint32_t width = bits;
            if (hasPBits)
            {
                // The p-bit becomes the lowest bit of each channel of the endpoint: a 7-bit 100
                // with p-bit 1 is the 8-bit 201.
                value = (value << 1) | pBit;
                ++width;
            }
            endpoints[e][channel] = ExpandBC7Endpoint(value, width);
        }
    }

    const SubsetLayout layout = MakeSubsetLayout(mode.subsets, partition);
    uint8_t indices[kBlockPixelCount] = {};
    uint8_t secondaryIndices[kBlockPixelCount] = {};
    // Indices come in pixel order. An anchor takes one bit less, and reading it at full width
    // would shift all pixels after it.
    for (int i = 0; i < kBlockPixelCount; ++i)
        indices[i] = static_cast<uint8_t>(ReadBits(block, position, mode.indexBits - (layout.anchor[i] ? 1u : 0u), overrun));
    // Only the one-subset modes 4 and 5 have a second set, so pixel 0 is its sole anchor. The
    // whole first set comes before it.
    if (mode.secondaryIndexBits > 0)
        for (int i = 0; i < kBlockPixelCount; ++i)
            secondaryIndices[i] = static_cast<uint8_t>(ReadBits(block, position, mode.secondaryIndexBits - (i == 0 ? 1u : 0u), overrun));
    // The flag gathers every read above, so one test is enough. Such a block turns opaque black,
    // unlike one without a mode bit. The rows of kBC7Modes each add up to 128 bits, so it takes a
    // change to the table or the reads to get here.
    if (overrun)
    {
        for (int i = 0; i < kBlockPixelCount; ++i)
            pixels[i][0] = pixels[i][1] = pixels[i][2] = 0, pixels[i][3] = 255;
        return;
    }

    // With two index sets the colour takes the primary one unless the selection bit swaps them.
    uint32_t colorIndexBits = mode.indexBits;
    uint32_t alphaIndexBits = mode.secondaryIndexBits > 0 ? mode.secondaryIndexBits : mode.indexBits;
    const uint8_t* colorIndices = indices;
    const uint8_t* alphaIndices = mode.secondaryIndexBits > 0 ? secondaryIndices : indices;
    // Only mode 4 has this bit: colour then uses the 3-bit set and alpha the 2-bit one. The widths
    // must move together with the indices, or the weights would come from the wrong table.
    if (indexSelection != 0)
    {
        colorIndexBits = mode.secondaryIndexBits;
        alphaIndexBits = mode.indexBits;
        colorIndices = secondaryIndices;
        alphaIndices = indices;
    }
    const uint8_t* colorWeights = BPTCWeights(colorIndexBits);
    const uint8_t* alphaWeights = BPTCWeights(alphaIndexBits);

    for (int i = 0; i < kBlockPixelCount; ++i)
    {
        const uint32_t* e0 = endpoints[layout.subset[i] * 2];
        const uint32_t* e1 = endpoints[layout.subset[i] * 2 + 1];
        uint32_t channels[4];
        for (int c = 0; c < 3; ++c)
            channels[c] = InterpolateBPTC(e0[c], e1[c], colorWeights[colorIndices[i]]);
        channels[3] = InterpolateBPTC(e0[3], e1[3], alphaWeights[alphaIndices[i]]);
        if (rotation != 0)
        {
            // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It comes after blending
            // because the stored alpha was blended with the alpha indices, whichever channel it
            // ends up in.
            const uint32_t swapped = channels[rotation - 1];
            channels[rotation - 1] = channels[3];
            channels[3] = swapped;
        }
        for (int c = 0; c < 4; ++c)
            pixels[i][c] = static_cast<uint8_t>(channels[c]);
    }
}

} // namespace

uint32_t ReadBit(const uint8_t* block, uint32_t& position, bool& overrun) { return ReadBits(block, position, 1, overrun); }

// Reads up to 8 bits, lowest first. The position moves even when the read fails, and overrun is
// set but never cleared, so callers can make a series of reads and test once. From position 6,
// five bits take two from byte 0 and three from byte 1, and the position becomes 11.
uint32_t ReadBits(const uint8_t* block, uint32_t& position, uint32_t count, bool& overrun)
{
    const uint32_t start = position;
    position += count;
    if (count == 0)
        return 0;
    // With at most 8 bits a field touches no more than two bytes, which the code below relies on.
    if (count > 8 || start + count > kBPTCBlockBits)
    {
        overrun = true;
        return 0;
    }
    const uint32_t byteIndex = start >> 3;
    const uint32_t shift = start & 7;
    uint32_t value = block[byteIndex] >> shift;
    // The next byte is read only when the field reaches into it; a field ending with the block's
    // last bit does not touch the byte after the block.
    if (shift + count > 8)
        value |= static_cast<uint32_t>(block[byteIndex + 1]) << (8 - shift);
    return value & ((1u << count) - 1);
}

void DecodeBC7Block(const uint8_t* block, ColorRGBA pixels[kBlockPixelCount])
{
    uint8_t bytes[kBlockPixelCount][4];
    DecodeBC7BlockBytes(block, bytes);
    for (int i = 0; i < kBlockPixelCount; ++i)
        pixels[i] = ColorRGBA(bytes[i][0] * kBPTCByteToFloat, bytes[i][1] * kBPTCByteToFloat, bytes[i][2] * kBPTCByteToFloat,
                              bytes[i][3] * kBPTCByteToFloat);
}

// Yields the bit patterns of half floats, with alpha one. Reserved modes and blocks that overrun
// give opaque black.
void DecodeBC6HBlockHalves(const uint8_t* block, uint16_t halves[kBlockPixelCount][4])
{
    uint32_t position = 0;
    bool overrun = false;
    uint32_t code = ReadBits(block, position, 2, overrun);
    int modeIndex = static_cast<int>(code);
    // Codes 0 and 1 are complete in two bits. For the others three more bits go on top: 2 followed
    // by 3 gives 2 | 12 = 0x0E, which is row 5.
    if (code > 1)
    {
        code |= ReadBits(block, position, 3, overrun) << 2;
        modeIndex = BC6HModeIndex(code);
    }
    if (modeIndex < 0)
    {
        FillBC6HHalves(halves, 0);
        return;
    }
    const BC6HMode& mode = kBC6HModes[modeIndex];

    // The header bit by bit into its fields; the mode bits were taken above.
    uint32_t fields[kFieldCount] = {};
    // The runs are in block order and the position already stands behind the mode bits, so each
    // run must be read in turn.
    for (const BC6HRun& run : mode.runs)
    {
        // A zeroed run ends the list. The real mode runs are {1, 0} or {4, 0} and so are not taken
        // for it.
        if (run.first == 0 && run.last == 0 && run.field == kFieldMode)
            break;
        if (run.field == kFieldMode)
            continue;
        // The walk goes from last to first in either direction: {9, 0} fills bits 0 up to 9, {10,
        // 15} fills bits 15 down to 10. The end test follows the read, so a run with equal ends
        // still reads its one bit.
        const int step = run.first >= run.last ? 1 : -1;
        for (int bit = run.last;; bit += step)
        {
            fields[run.field] |= ReadBit(block, position, overrun) << bit;
            if (bit == run.first)
                break;
        }
    }
    // The field has five bits, so only the first 32 two-subset partitions can occur.
    const uint32_t partition = mode.subsets == 2 ? fields[kFieldShape] : 0;

    // endpoints[subset * 2 + end][channel]: w, x for subset 0, y, z for subset 1.
    uint32_t endpoints[4][3] = {};
    const BC6HField kEndpointFields[3][4] = {
        {kFieldRW, kFieldRX, kFieldRY, kFieldRZ}, {kFieldGW, kFieldGX, kFieldGY, kFieldGZ}, {kFieldBW, kFieldBX, kFieldBY, kFieldBZ}};
    const uint32_t endpointCount = mode.subsets * 2u;
    for (uint32_t channel = 0; channel < 3; ++channel)
    {
        // All differences are taken from this endpoint, including those of subset 1.
        const uint32_t base = fields[kEndpointFields[channel][0]];
        endpoints[0][channel] = base;
        for (uint32_t e = 1; e < endpointCount; ++e)
        {
            const uint32_t value = fields[kEndpointFields[channel][e]];
            endpoints[e][channel] = mode.transformed ? AddBC6HDelta(base, value, mode.deltaBits[channel], mode.baseBits) : value;
        }
    }
    // Widening has to wait until the differences are added, since these are in units of the base
    // width and wrap there.
    for (uint32_t e = 0; e < endpointCount; ++e)
        for (uint32_t channel = 0; channel < 3; ++channel)
            endpoints[e][channel] = UnquantizeBC6H(endpoints[e][channel], mode.baseBits);

    const SubsetLayout layout = MakeSubsetLayout(mode.subsets, partition);
    // 3 bits with two subsets make 48 - 2 = 46 index bits, 4 bits with one make 64 - 1 = 63; with
    // headers of 82 and 65 bits both fill the 128 bits.
    const uint32_t indexBits = mode.subsets == 2 ? 3 : 4;
    const uint8_t* weights = BPTCWeights(indexBits);
    const uint32_t weightCount = 1u << indexBits;
    uint8_t indices[kBlockPixelCount];
    for (int i = 0; i < kBlockPixelCount; ++i)
    {
        indices[i] = static_cast<uint8_t>(ReadBits(block, position, indexBits - (layout.anchor[i] ? 1u : 0u), overrun));
        if (indices[i] >= weightCount)
            overrun = true;
    }
    if (overrun)
    {
        FillBC6HHalves(halves, 0);
        return;
    }
    for (int i = 0; i < kBlockPixelCount; ++i)
    {
        const uint32_t* e0 = endpoints[layout.subset[i] * 2];
        const uint32_t* e1 = endpoints[layout.subset[i] * 2 + 1];
        // The scaling by 31 / 64 comes after blending and keeps the result a finite half: the
        // largest value, 65535, gives 31743 (0x7BFF), the greatest finite half float.
        for (int c = 0; c < 3; ++c)
            halves[i][c] = static_cast<uint16_t>((InterpolateBPTC(e0[c], e1[c], weights[indices[i]]) * 31) >> 6);
        halves[i][3] = kBC6HHalfOne;
    }
}

void DecodeBC6HBlock(const uint8_t* block, ColorRGBA pixels[kBlockPixelCount])
{
    uint16_t halves[kBlockPixelCount][4];
    DecodeBC6HBlockHalves(block, halves);
    for (int i = 0; i < kBlockPixelCount; ++i)
        pixels[i] = ColorRGBA(HalfToFloat(halves[i][0]), HalfToFloat(halves[i][1]), HalfToFloat(halves[i][2]), 1.0f);
}

// Clamps to 0..1 before scaling, so values brighter than 1 become 255.
void StoreColorRGBA32(const ColorRGBA& pixel, uint8_t out[4])
{
    for (int c = 0; c < 4; ++c)
    {
        const float value = pixel[c];
        // Written so that NaN fails the first test and becomes 0.
        const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        // The cast cuts off the fraction, so 0.5 gives 127. The small addition keeps a byte that
        // was divided by 255 from falling just short of its whole number and losing one.
        out[c] = static_cast<uint8_t>(clamped * 255.0f + 0.001f);
    }
}

// The destination has 4 bytes a pixel, and destinationRowPixels is its row length in pixels, which
// may exceed the blocks' width.
void DecodeBC7Image(int32_t blocksAcross, int32_t blocksDown, int32_t destinationRowPixels, const uint8_t* source, uint8_t* destination)
{
    // Storing c / 255 through StoreColorRGBA32 gives c back for every byte: the bytes go out as
    // they are.
    uint8_t pixels[kBlockPixelCount][4];
    // The source pointer simply runs on from one row of blocks to the next, so the blocks must be
    // packed without padding.
    for (int32_t j = 0; j < blocksDown; ++j)
        for (int32_t i = 0; i < blocksAcross; ++i, source += kBPTCBlockBytes)
        {
            DecodeBC7BlockBytes(source, pixels);
            WriteBPTCBlock(destination, i, j, destinationRowPixels, 4,
                           [&pixels](int pixel, uint8_t* out) { std::memcpy(out, pixels[pixel], 4); });
        }
}

// The destination format sets the pixel size: 8 bytes for RGBAHalf, 16 for RGBAFloat and 4 for any
// other value, which is written as RGBA32. The buffer must be sized to match.
void DecodeBC6HImage(int32_t blocksAcross, int32_t blocksDown, int32_t destinationRowPixels, const uint8_t* source, uint8_t* destination,
                     TextureFormat destinationFormat)
{
    uint16_t halves[kBlockPixelCount][4];
    for (int32_t j = 0; j < blocksDown; ++j)
        for (int32_t i = 0; i < blocksAcross; ++i, source += kBPTCBlockBytes)
        {
            DecodeBC6HBlockHalves(source, halves);
            // The decoded halves already have this format's layout, so they are copied without
            // conversion.
            if (destinationFormat == kTexFormatRGBAHalf)
                WriteBPTCBlock(destination, i, j, destinationRowPixels, 8,
                               [&halves](int pixel, uint8_t* out) { std::memcpy(out, halves[pixel], 8); });
            else if (destinationFormat == kTexFormatRGBAFloat)
                WriteBPTCBlock(destination, i, j, destinationRowPixels, 16, [&halves](int pixel, uint8_t* out) {
                    const float value[4] = {HalfToFloat(halves[pixel][0]), HalfToFloat(halves[pixel][1]), HalfToFloat(halves[pixel][2]),
                                            1.0f};
                    std::memcpy(out, value, 16);
                });
            else
                WriteBPTCBlock(destination, i, j, destinationRowPixels, 4, [&halves](int pixel, uint8_t* out) {
                    // The only path that loses range: colours above 1 are clamped.
                    StoreColorRGBA32(
                        ColorRGBA(HalfToFloat(halves[pixel][0]), HalfToFloat(halves[pixel][1]), HalfToFloat(halves[pixel][2]), 1.0f), out);
                });
        }
}
} // namespace morix
