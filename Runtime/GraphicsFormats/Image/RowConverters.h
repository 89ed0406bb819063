#pragma once
// The row converters: functions that turn one run of pixels of one format into as many pixels
// of another, reached through fixed tables indexed by format. Integer formats convert among
// themselves (41 direct converters; every other pair takes two steps through ARGB32), float
// and half formats among themselves (every pair), and the two families cross through ARGB32
// only. Each converter is a loop specialised for its pair of layouts. Pure functions over
// constant tables: any thread, any number at once on different rows.
//
// Integer rules: each channel goes through its 8-bit value, widened by bit replication and
// narrowed by truncation; a missing alpha becomes all ones and a missing colour 0; Luminance8
// (the tables' own one-byte luminance, which no image carries) reads as grey and is written
// through LuminanceWeights. Float rules: channels matched by name, a missing one becomes 1.0;
// ARGB32 bytes scale by the float nearest 1/255, floats go to bytes clamped, × 255, + 0.5.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
// The one argument of every row function. Converters read count source pixels from source and
// write count pixels to destination; the scalers also read source1 (the next source row), the
// 16.16 x start and step, and the vertical weight.
struct BlitRowJob
{
    uint8_t* destination = nullptr;
    const uint8_t* source = nullptr;
    const uint8_t* source1 = nullptr;
    uint64_t count = 0;
    uint32_t xStart = 0;
    uint32_t xStep = 0;
    // The low 16 bits of the 16.16 row position (integer scalers) ...
    uint32_t verticalWeight = 0;
    // ... and the same fraction in [0, 1) (float and half scalers).
    float verticalWeightFloat = 0.0f;
};

using BlitRowFunction = void (*)(const BlitRowJob& job);

// The integer table's format order. Index 0 stands for the value -1, which the scaler uses
// when two formats share no working format.
enum IntegerConverterIndex : int
{
    kIntegerConverterNone = 0,
    kIntegerConverterLuminance8,
    kIntegerConverterAlpha8,
    kIntegerConverterRGB565,
    kIntegerConverterRGB24,
    kIntegerConverterARGB1555,
    kIntegerConverterARGB4444,
    kIntegerConverterARGB32,
    kIntegerConverterBGR24,
    kIntegerConverterABGR32,
    kIntegerConverterRGBA4444,
    kIntegerConverterBGRA32,
    kIntegerConverterRGBA32,
    kIntegerConverterCount,
};

// The float table's format order: RFloat, RGFloat, RGBFloat, RGBAFloat, ARGBFloat, RHalf,
// RGHalf, RGBAHalf.
constexpr int kFloatConverterCount = 8;

// The integer table's index of a format (-1 gives 0), or -1 when the format is not in it.
int GetIntegerConverterIndex(TextureFormat format);
// The float table's index of a float or half format, or -1.
int GetFloatConverterIndex(TextureFormat format);

// Null where the table has no entry. Formats outside a table have none.
BlitRowFunction GetIntegerRowConverter(TextureFormat source, TextureFormat destination);
BlitRowFunction GetFloatRowConverter(TextureFormat source, TextureFormat destination);
// ARGB32 into a float or half format, and back.
BlitRowFunction GetARGB32ToFloatRowConverter(TextureFormat destination);
BlitRowFunction GetFloatToARGB32RowConverter(TextureFormat source);

// Entry i: the integer parts of i × 0.299, i × 0.587 and i × 0.114 (single-precision
// products) and a zero byte. The luminance of (r, g, b) is the sum of the parts: white gives 254.
struct LuminanceWeight
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t zero;
};
const LuminanceWeight* GetLuminanceWeights();
} // namespace morix
