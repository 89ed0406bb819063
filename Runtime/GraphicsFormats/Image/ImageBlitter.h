#pragma once
// The image blitter: moves pixels between two uncompressed images, converting formats on the
// way; a converting copy, a clipped copy at an offset, their vertically flipped variants, a
// clear under a channel mask and an in-place vertical flip. Modes 1 (nearest) and 2
// (bilinear) scale when the sizes differ (ImageScaler.h); any other mode copies the top-left
// overlap. All work goes row by row through row functions chosen once per call.
//
// Failures are logged as errors and leave the destination untouched. There are no locks: the
// caller keeps both images stable for the call; blits between different images may run on
// any threads at once.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/RowConverters.h"

namespace morix
{
// Bits of ClearImage's channel set.
enum ClearChannels : uint32_t
{
    kClearChannelsColor = 1,
    kClearChannelsAlpha = 2,
};

// What a converting copy runs per row: one direct converter, or two through an intermediate
// format with a row buffer between them (grown when a wider row comes, freed with the
// converter). Usable when every function it needs is there.
class FormatConverter
{
public:
    FormatConverter() = default;
    FormatConverter(BlitRowFunction direct);
    FormatConverter(BlitRowFunction first, BlitRowFunction second, int32_t intermediateBytesPerPixel);
    FormatConverter(FormatConverter&& other) noexcept;
    FormatConverter& operator=(FormatConverter&& other) noexcept;
    FormatConverter(const FormatConverter&) = delete;
    FormatConverter& operator=(const FormatConverter&) = delete;
    ~FormatConverter();

    bool IsUsable() const { return m_First != nullptr && (!m_TwoStep || m_Second != nullptr); }
    bool IsTwoStep() const { return m_TwoStep; }
    BlitRowFunction GetFirst() const { return m_First; }
    BlitRowFunction GetSecond() const { return m_Second; }
    int32_t GetIntermediateBytesPerPixel() const { return m_IntermediateBytesPerPixel; }
    uint32_t GetRowBufferCapacity() const { return m_RowBufferCapacity; }
    const uint8_t* GetRowBuffer() const { return m_RowBuffer; }

    // Converts one row of count pixels (a usable converter only).
    void ConvertRow(uint8_t* destination, const uint8_t* source, uint32_t count);

private:
    void FreeRowBuffer();

    bool m_TwoStep = false;
    BlitRowFunction m_First = nullptr;
    BlitRowFunction m_Second = nullptr;
    uint8_t* m_RowBuffer = nullptr;
    uint32_t m_RowBufferCapacity = 0;
    int32_t m_IntermediateBytesPerPixel = 0;
};

// Converting copy; with modes 1 and 2 and different sizes it scales. Does nothing when either
// image has no pixels or a zero extent.
void BlitImage(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode);
// The source with its top-left pixel at (x, y) of the destination, clipped to both.
void BlitImageAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y);
// The same of the source seen upside down.
void BlitImageFlipped(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode);
void BlitImageFlippedAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y);
// Sets the channels (ClearChannels) of every pixel to the colour's top bits; not for float or
// half images.
void ClearImage(const ImageBuffer& image, ColorRGBA32 color, uint32_t channels);
// Reverses the row order in place.
void FlipImageVertically(const ImageBuffer& image);

// The integer table's direct converter, else two steps through ARGB32.
FormatConverter GetFormatConverter(TextureFormat source, TextureFormat destination);
enum BlitRowFunctionKind : int32_t
{
    kBlitRowConvert = 0,
    kBlitRowNearest = 1,
    kBlitRowBilinear = 2,
};
// kind 0: the integer converter from a to b; 1: the nearest scaler for a's bytes per pixel;
// 2: the bilinear scaler of a; null when there is none.
BlitRowFunction GetBlitRowFunction(TextureFormat a, TextureFormat b, BlitRowFunctionKind kind);

// The paths BlitImage takes when a float or half image is involved.
void BlitFloatImage(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode);
void ConvertFloatImageToInteger(const ImageBuffer& source, const ImageBuffer& destination);
void ConvertIntegerImageToFloat(const ImageBuffer& source, const ImageBuffer& destination);
// Runs a usable converter over the overlapping rows and columns.
void ConvertImageRows(const ImageBuffer& source, const ImageBuffer& destination, FormatConverter& converter);
} // namespace morix
