/*
 * Fills the uncovered texels of an albedo or emission image from their covered neighbours, then
 * halves the image, and copies the packed result to the destination. One template does the work
 * for both formats: the texel types supply the size, the coverage test and the weighted sum, and
 * the halving comes in as a function pointer. Passes alternate between two scratch buffers, since
 * a pass must read only values that stood before it. Dilation runs before halving so that the
 * plain averages take in filled texels instead of empty ones.
 */
#include "Runtime/GI/Enlighten/GIInputDilation.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GI/Enlighten/GITexelImage.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "PlatformLayers/Enlighten/GeoCore.h"

namespace morix
{
namespace
{
// The chart values of the image's texels, or null when the map cannot serve the image.
const uint32_t* ChartValues(const GITexelImage* chartMap, int32_t width, int32_t height, int32_t rowLength)
{
    // Equal row lengths let one index address both the image and the map. Extra rows in the map do
    // no harm, as the index stays inside the image.
    if (chartMap == nullptr || chartMap->data == nullptr || chartMap->width != rowLength || rowLength < width || chartMap->height < height)
        return nullptr;
    return chartMap->data;
}

struct AlbedoTexel
{
    static constexpr size_t kBytes = 4;
    static bool Valid(const uint8_t* texel) { return texel[3] != 0; }
    struct Sum
    {
        float n = 0.0f, weight = 0.0f, channels[3] = {0.0f, 0.0f, 0.0f};
        void Add(const uint8_t* texel)
        {
            const float w = float(texel[3]) / 255.0f;
            n += 1.0f;
            weight += w;
            for (int c = 0; c < 3; ++c)
                channels[c] += (float(texel[c]) / 255.0f) * w;
        }
        // Red 200 at alpha 255 and red 100 at alpha 51 (weights 1 and 0.2) give red (200 + 20) /
        // 1.2 = 183, truncated, and alpha 1.2 / 2 x 255 = 153. At least one covered texel must
        // have been added, or both divisors are zero.
        void Write(uint8_t* texel) const
        {
            const float inverseWeight = 1.0f / weight;
            const float inverseCount = 1.0f / n;
            for (int c = 0; c < 3; ++c)
                texel[c] = uint8_t(channels[c] * inverseWeight * 255.0f);
            texel[3] = uint8_t(weight * inverseCount * 255.0f);
        }
    };
};

// Nothing is scaled by 255 or clamped here, so emission above 1 keeps its brightness. Coverage is
// a float comparison, which makes a negative zero alpha count as uncovered.
struct EmissionTexel
{
    static constexpr size_t kBytes = 8;
    static float Channel(const uint8_t* texel, int c)
    {
        uint16_t half;
        // Copied rather than read through a cast pointer, which the language's alignment and
        // aliasing rules do not allow for a byte buffer.
        memcpy(&half, texel + 2 * c, 2);
        return Geo::HalfToFloat(half);
    }
    static void SetChannel(uint8_t* texel, int c, float value)
    {
        const uint16_t half = Geo::FloatToHalf(value);
        memcpy(texel + 2 * c, &half, 2);
    }
    static bool Valid(const uint8_t* texel) { return Channel(texel, 3) != 0.0f; }
    struct Sum
    {
        float n = 0.0f, weight = 0.0f, channels[3] = {0.0f, 0.0f, 0.0f};
        void Add(const uint8_t* texel)
        {
            const float w = Channel(texel, 3);
            n += 1.0f;
            weight += w;
            for (int c = 0; c < 3; ++c)
                channels[c] += Channel(texel, c) * w;
        }
        void Write(uint8_t* texel) const
        {
            for (int c = 0; c < 3; ++c)
                SetChannel(texel, c, channels[c] / weight);
            SetChannel(texel, 3, weight / n);
        }
    };
};

// Reads only current and writes only other, so a value spreads one texel a pass and no further in
// scan order. A texel with no covered neighbour is not written. In DilateAndDownsample what other
// holds there has alpha zero either way: the initial zeros, or the image of two passes before, in
// which the texel was uncovered too.
template<typename Texel, bool kCharts>
void DilateTexels(const uint8_t* current, uint8_t* other, int32_t width, int32_t height, int32_t rowLength, const uint32_t* charts)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t index = size_t(y) * size_t(rowLength) + size_t(x);
            const uint8_t* centre = current + index * Texel::kBytes;
            uint8_t* out = other + index * Texel::kBytes;
            if (Texel::Valid(centre))
            {
                memcpy(out, centre, Texel::kBytes);
                continue;
            }
            typename Texel::Sum sum;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const int32_t nx = x + dx, ny = y + dy;
                    // Clipped at the width, not at the row length, so that padding behind a row is
                    // not taken for texels.
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t neighbour = size_t(ny) * size_t(rowLength) + size_t(nx);
                    // kCharts is a compile-time constant; without charts the null pointer is not
                    // read.
                    if (kCharts && charts[neighbour] != charts[index])
                        continue;
                    const uint8_t* texel = current + neighbour * Texel::kBytes;
                    // The centre is among the nine but failed this same test above, so it adds
                    // nothing.
                    if (Texel::Valid(texel))
                        sum.Add(texel);
                }
            // n counts in whole steps, so this asks for at least one contributor before Write
            // divides.
            if (sum.n > 0.5f)
                sum.Write(out);
        }
}

template<typename Texel>
void DilatePass(uint8_t*& current, uint8_t*& other, int32_t width, int32_t height, int32_t rowLength, const GITexelImage* chartMap)
{
    // The chart test is chosen once a pass, not at every neighbour.
    if (const uint32_t* charts = ChartValues(chartMap, width, height, rowLength))
        DilateTexels<Texel, true>(current, other, width, height, rowLength, charts);
    else
        DilateTexels<Texel, false>(current, other, width, height, rowLength, nullptr);
    // The pointers are the caller's own, passed by reference, so the caller sees the swap and must
    // free by the pointers as they then stand.
    uint8_t* swapped = current;
    current = other;
    other = swapped;
}

template<typename Texel>
bool DilateAndDownsample(const ImageBuffer& source, int32_t downsampleCount, int32_t dilationCount, void* destination,
                         const GITexelImage* chartMap, void (*halve)(uint8_t*, int32_t, int32_t, int32_t))
{
    int32_t width = source.GetWidth(), height = source.GetHeight();
    if (source.GetData() == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return width == 0 || height == 0;
    const size_t rowBytes = size_t(width) * Texel::kBytes;
    const size_t bytes = rowBytes * size_t(height);
    uint8_t* current = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    uint8_t* other = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    if (current == nullptr || other == nullptr)
    {
        MORIX_FREE(kMemTempAlloc, current);
        MORIX_FREE(kMemTempAlloc, other);
        return false;
    }
    memset(other, 0, bytes);
    // Copied row by row, as the source may pad its rows; the scratch image is packed, which is why
    // its row length below is the width.
    for (int32_t y = 0; y < height; ++y)
        memcpy(current + size_t(y) * rowBytes, source.GetRow(y), rowBytes);
    for (int32_t pass = 0; pass < dilationCount; ++pass)
        DilatePass<Texel>(current, other, width, height, width, chartMap);
    // An image under 2 x 2 is kept as it is.
    for (int32_t pass = 0; pass < downsampleCount && width >= 2 && height >= 2; ++pass)
    {
        // Each halving packs its rows to the new width, which is then the row length of the next.
        // An odd last column or row is dropped: 5 x 4 becomes 2 x 2, then 1 x 1.
        halve(current, width, height, width);
        width /= 2;
        height /= 2;
    }
    memcpy(destination, current, size_t(width) * size_t(height) * Texel::kBytes);
    MORIX_FREE(kMemTempAlloc, current);
    MORIX_FREE(kMemTempAlloc, other);
    return true;
}
} // namespace

void DilateAlbedoPass(uint8_t*& current, uint8_t*& other, int32_t width, int32_t height, int32_t rowLength, const GITexelImage* chartMap)
{
    DilatePass<AlbedoTexel>(current, other, width, height, rowLength, chartMap);
}

void DilateEmissionPass(uint8_t*& current, uint8_t*& other, int32_t width, int32_t height, int32_t rowLength, const GITexelImage* chartMap)
{
    DilatePass<EmissionTexel>(current, other, width, height, rowLength, chartMap);
}

// Works in place because the packed write position, y x halfWidth + x, does not run ahead of the
// block being read at 2y x rowLength + 2x. The mean is built in a local first, since the first
// block's target is one of its own sources.
void DownsampleAlbedo2x(uint8_t* texels, int32_t width, int32_t height, int32_t rowLength)
{
    const int32_t halfWidth = width / 2, halfHeight = height / 2;
    for (int32_t y = 0; y < halfHeight; ++y)
        for (int32_t x = 0; x < halfWidth; ++x)
        {
            const uint8_t* a = texels + (size_t(2 * y) * size_t(rowLength) + size_t(2 * x)) * 4;
            const uint8_t* c = a + size_t(rowLength) * 4;
            uint8_t mean[4];
            // Widened to 32 bits because four bytes can sum to 1,020. The shift truncates: 10, 11,
            // 11 and 11 sum to 43 and give 10.
            for (int k = 0; k < 4; ++k)
                mean[k] = uint8_t((uint32_t(a[k]) + a[4 + k] + c[k] + c[4 + k]) >> 2);
            memcpy(texels + (size_t(y) * size_t(halfWidth) + size_t(x)) * 4, mean, 4);
        }
}

void DownsampleEmission2x(uint8_t* texels, int32_t width, int32_t height, int32_t rowLength)
{
    const int32_t halfWidth = width / 2, halfHeight = height / 2;
    for (int32_t y = 0; y < halfHeight; ++y)
        for (int32_t x = 0; x < halfWidth; ++x)
        {
            const uint8_t* a = texels + (size_t(2 * y) * size_t(rowLength) + size_t(2 * x)) * 8;
            const uint8_t* c = a + size_t(rowLength) * 8;
            uint8_t mean[8];
            for (int k = 0; k < 4; ++k)
            {
                // Half-floats are decoded before averaging, as their bits cannot be averaged as
                // integers. Colour is not weighted by alpha here, so an empty texel still darkens
                // its block.
                const float sum = EmissionTexel::Channel(a, k) + EmissionTexel::Channel(a + 8, k) + EmissionTexel::Channel(c, k) +
                                  EmissionTexel::Channel(c + 8, k);
                EmissionTexel::SetChannel(mean, k, 0.25f * sum);
            }
            memcpy(texels + (size_t(y) * size_t(halfWidth) + size_t(x)) * 8, mean, 8);
        }
}

bool DilateAndDownsampleAlbedo(const ImageBuffer& source, int32_t downsampleCount, int32_t dilationCount, void* destination,
                               const GITexelImage* chartMap)
{
    return DilateAndDownsample<AlbedoTexel>(source, downsampleCount, dilationCount, destination, chartMap, &DownsampleAlbedo2x);
}

bool DilateAndDownsampleEmission(const ImageBuffer& source, int32_t downsampleCount, int32_t dilationCount, void* destination,
                                 const GITexelImage* chartMap)
{
    return DilateAndDownsample<EmissionTexel>(source, downsampleCount, dilationCount, destination, chartMap, &DownsampleEmission2x);
}
} // namespace morix
