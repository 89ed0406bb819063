#pragma once
// Decoded 4:2:0 planes to 8-bit RGBA (bytes R, G, B, A) on the CPU: BT.601 limited range in
// fixed point with 8 fractional bits, rounded,
//     R = c(298 Y + 409 Cr - 56992), G = c(298 Y - 100 Cb - 208 Cr + 34784), B = c(298 Y + 516 Cb - 70688),
// c(x) = floor(x / 256) clamped to 0..255: 298 (Y - 16) + 409 (Cr - 128) + 128 and so on, within 1
// of the exact matrix rounded (6 bits, with 74 for 74.5 and 127 for 129.1, were up to 5 off).
// Destination row r takes luma row r and chroma row r / 2, pixel x chroma sample x / 2. Alpha is
// 255, packed (luma row offset width + x: the alpha half of a double-width luma row) or a plane of
// its own.
//
// Each row's largest multiple of 8 pixels goes through the vector path when the processor has
// SSSE3 (32-bit sums, equal to the pixel form's everywhere), the rest pixel by pixel. No allocation.
//
// One conversion at a time per converter; any thread.

#include <cstdint>

namespace morix
{
class ImageBuffer;

class VideoYCbCrConverter
{
public:
    enum AlphaLayout : int32_t
    {
        kAlphaNone = 0,
        // The alpha samples of a row follow its luma samples (at offset width).
        kAlphaPacked = 1,
        kAlphaPlane = 2,
    };

    void SetPlanes(const uint8_t* y, int32_t yStride, const uint8_t* cb, int32_t cbStride, const uint8_t* cr, int32_t crStride);
    // The alpha plane is read only for kAlphaPlane.
    void SetAlpha(AlphaLayout layout, const uint8_t* alpha = nullptr, int32_t alphaStride = 0);

    // Every row of the destination (an RGBA32 image or view): width, height and row stride come
    // from it. Nothing happens without planes or pixels.
    void Convert(const ImageBuffer& destination) const;
    // The same into raw memory, choosing the vector path as the processor allows or never.
    void Convert(uint8_t* destination, int32_t rowStride, int32_t width, int32_t height, bool allowVector = true) const;

private:
    const uint8_t* m_Y = nullptr;
    const uint8_t* m_Cb = nullptr;
    const uint8_t* m_Cr = nullptr;
    const uint8_t* m_Alpha = nullptr;
    int32_t m_YStride = 0;
    int32_t m_CbStride = 0;
    int32_t m_CrStride = 0;
    int32_t m_AlphaStride = 0;
    bool m_HasAlpha = false;
    bool m_AlphaInPlane = false;
};

// One row segment pixel by pixel: opaque, packed alpha (the alpha row given), separate alpha.
// The chroma rows advance once per two pixels; an odd last pixel takes the last chroma sample.
void ConvertYCbCrRowOpaque(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void ConvertYCbCrRowPairAlphaSplit(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha, uint8_t* destination,
                                   int32_t count);
void ConvertYCbCrRowAlphaPlane(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha, uint8_t* destination,
                               int32_t count);
} // namespace morix
