/*
 * Changes pixels in place: gamma and RGBM conversion of float images, alpha premultiplication,
 * normal map unpacking, border padding and bit-mask edits of 32-bit pixels. The gamma and RGBM
 * methods check the format, then RunImageRowJobs divides the rows into ranges that do not overlap,
 * runs a row function on each and waits for all of them. The other operations loop over the rows
 * on the calling thread. The free functions at the end work on bare memory and find their channels
 * through the format's pixel layout.
 */
#include "Runtime/GraphicsFormats/Image/ImageOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/ColorSpace.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/PixelEncodings.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"

namespace morix
{
namespace
{
constexpr int32_t kMaxImageRowJobs = 64;

// Shared by all jobs of one run and not changed by them. It lives on the stack of RunImageRowJobs,
// which must therefore wait for the jobs before it returns.
struct ImageRowJobs
{
    const ImageBuffer* image;
    ImageRowFunction function;
    ImageRowJobSplit split;
};

void RunImageRowJob(void* userData, uint32_t index)
{
    const ImageRowJobs& jobs = *static_cast<const ImageRowJobs*>(userData);
    const int32_t job = static_cast<int32_t>(index);
    // Job 0 takes the larger first share and the rest follow in equal steps. With 200 rows the
    // split is 11 rows, then 63 jobs of 3: job 1 starts at row 11, job 2 at 14, and job 63 at 197,
    // ending exactly at 200.
    const int32_t first = job == 0 ? 0 : jobs.split.firstJobRows + (job - 1) * jobs.split.rowsPerJob;
    jobs.function(*jobs.image, first, job == 0 ? jobs.split.firstJobRows : jobs.split.rowsPerJob);
}

// ARGBFloat rows: alpha first, then red, green, blue.
float* FloatRow(const ImageBuffer& image, int32_t row) { return reinterpret_cast<float*>(image.GetRow(row)); }

void GammaToLinearRows(const ImageBuffer& image, int32_t firstRow, int32_t rowCount)
{
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y)
    {
        float* pixel = FloatRow(image, y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, pixel += 4)
            for (int c = 1; c < 4; ++c)
                pixel[c] = GammaToLinearSpace(pixel[c]);
    }
}

void LinearToGammaRows(const ImageBuffer& image, int32_t firstRow, int32_t rowCount)
{
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y)
    {
        float* pixel = FloatRow(image, y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, pixel += 4)
            for (int c = 1; c < 4; ++c)
                pixel[c] = LinearToGammaSpace(pixel[c]);
    }
}

// Takes gamma-space colours and stores a shared multiplier in alpha, with a range of 5. White (1,
// 1, 1) gives a multiplier of 51/255 = 0.2 and a scale of 1, so the colours stay 1 and alpha
// becomes 0.2.
void EncodeRGBMRows(const ImageBuffer& image, int32_t firstRow, int32_t rowCount)
{
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y)
    {
        float* pixel = FloatRow(image, y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, pixel += 4)
        {
            float linear[3];
            for (int c = 0; c < 3; ++c)
                linear[c] = GammaToLinearSpace(pixel[c + 1]);
            // 0.010022826 is the linear value of gamma 0.1.
            const float m = std::max({linear[0], linear[1], linear[2], 0.010022826f});
            // Rounding up to a step of 1/255 keeps the scale from falling below the brightest
            // channel, apart from float error, which the later min catches. The floor on m makes
            // the multiplier at least 7/255, so black does not divide by zero.
            const float multiplier = std::ceil(std::pow(m, 0.45454544f) * 0.2f * 255.0f) / 255.0f;
            const float scale = std::pow(5.0f * multiplier, 2.2f);
            // Alpha stops at 1 while the scale uses the uncapped multiplier: colours beyond the
            // range lose brightness but keep their proportions.
            pixel[0] = std::min(multiplier, 1.0f);
            for (int c = 0; c < 3; ++c)
                pixel[c + 1] = std::min(LinearToGammaSpace(std::min(linear[c] / scale, 1.0f)), 1.0f);
        }
    }
}

bool IsARGBFloatBuffer(const ImageBuffer& image) { return image.IsValid() && image.GetFormat() == kTexFormatARGBFloat; }

// The 32-bit rows of the row operations, word by word.
template<typename Operation>
void ForEachPixel32(uint8_t* pixels, int32_t count, int32_t rows, int32_t rowStride, Operation operation)
{
    if (pixels == nullptr)
        return;
    for (int32_t y = 0; y < rows; ++y)
    {
        // The offset is computed in 64 bits, and the stride may be larger than the pixels or
        // negative.
        uint8_t* row = pixels + static_cast<int64_t>(y) * rowStride;
        for (int32_t x = 0; x < count; ++x)
        {
            uint32_t word;
            // memcpy makes the access valid at any address; the word has the machine's byte order,
            // and the layout masks are applied to it in that form.
            std::memcpy(&word, row + 4 * x, 4);
            word = operation(word);
            std::memcpy(row + 4 * x, &word, 4);
        }
    }
}
} // namespace

// Below 64 rows each row is its own job. From 64 up there are 64 jobs, and the division's
// remainder goes to the first, so the shares add up to the height.
ImageRowJobSplit GetImageRowJobSplit(int32_t height)
{
    if (height <= 0)
        return {0, 0, 0};
    if (height < kMaxImageRowJobs)
        return {height, 1, 1};
    const int32_t rowsPerJob = height / kMaxImageRowJobs;
    return {kMaxImageRowJobs, rowsPerJob, height - (kMaxImageRowJobs - 1) * rowsPerJob};
}

void RunImageRowJobs(const ImageBuffer& image, ImageRowFunction function)
{
    ImageRowJobs jobs{&image, function, GetImageRowJobSplit(image.GetHeight())};
    if (jobs.split.jobCount == 0)
        return;
    JobGroupHandle handle;
    handle.SubmitIterationsOrRunHere(&RunImageRowJob, &jobs, static_cast<uint32_t>(jobs.split.jobCount), nullptr, kJobFlagStartAtOnce);
    // The jobs point at the local struct and at the caller's image, so returning earlier would
    // leave them with dangling pointers.
    SyncJobGroup(handle);
}

void ImageBuffer::ConvertGammaToLinear() const
{
    if (IsARGBFloatBuffer(*this))
        RunImageRowJobs(*this, &GammaToLinearRows);
}

void ImageBuffer::ConvertLinearToGamma() const
{
    if (IsARGBFloatBuffer(*this))
        RunImageRowJobs(*this, &LinearToGammaRows);
}

void ImageBuffer::EncodeRGBM() const
{
    if (IsARGBFloatBuffer(*this))
        RunImageRowJobs(*this, &EncodeRGBMRows);
}

// Runs on the calling thread. Alpha comes out as 0 whatever it held. Colours have an upper limit
// but no lower one: 0.5 becomes 0.25, 3.0 becomes 1, and -1 becomes -0.5.
void ImageBuffer::HalveColorsClamped() const
{
    if (!IsARGBFloatBuffer(*this))
        return;
    for (int32_t y = 0; y < m_Height; ++y)
    {
        float* pixel = FloatRow(*this, y);
        for (int32_t x = 0; x < m_Width; ++x, pixel += 4)
        {
            pixel[0] = 0.0f;
            for (int c = 1; c < 4; ++c)
                pixel[c] = std::min(1.0f, pixel[c] * 0.5f);
        }
    }
}

void ImageBuffer::PremultiplyAlpha() const
{
    // The format is tested before the pixels, so an empty buffer of another format logs the error
    // too.
    if (m_Format != kTexFormatRGBA32 && m_Format != kTexFormatARGB32)
    {
        MORIX_LOG_ERROR("Unsupported");
        return;
    }
    if (!IsValid())
        return;
    const int alpha = m_Format == kTexFormatRGBA32 ? 3 : 0;
    const int firstColor = m_Format == kTexFormatRGBA32 ? 0 : 1;
    for (int32_t y = 0; y < m_Height; ++y)
    {
        uint8_t* pixel = GetRow(y);
        // The product is computed as int and the division truncates: colour 200 with alpha 128
        // gives 25600 / 255 = 100. Alpha itself is not changed.
        for (int32_t x = 0; x < m_Width; ++x, pixel += 4)
            for (int c = firstColor; c < firstColor + 3; ++c)
                pixel[c] = static_cast<uint8_t>(pixel[c] * pixel[alpha] / 255);
    }
}

void ImageBuffer::UnpackNormalMap() const
{
    if (m_Data == nullptr || GetBytesPerPixel(m_Format) != 4 || m_Width <= 0 || m_Height <= 0)
        return;
    for (int32_t y = 0; y < m_Height; ++y)
        UnpackNormalMapPixels(GetRow(y), m_Width);
}

// In a 4x4 image with 3x2 used, column 3 of rows 0 and 1 is filled from column 2, then rows 2 and
// 3 are copied from row 1. The columns must come first, because the copied row then brings its
// finished border along and fills the corner. Used extents outside 1 to the image's size change
// nothing.
void ImageBuffer::PadImageBorder(int32_t usedWidth, int32_t usedHeight) const
{
    const int32_t pixelBytes = GetBytesPerPixel(m_Format);
    if (m_Data == nullptr || pixelBytes <= 0 || usedWidth < 1 || usedHeight < 1 || usedWidth > m_Width || usedHeight > m_Height)
        return;
    // Whole pixels, whatever their size (float and half images reach here too).
    for (int32_t y = 0; y < usedHeight && usedWidth < m_Width; ++y)
    {
        uint8_t* row = GetRow(y);
        const uint8_t* last = row + static_cast<int64_t>(usedWidth - 1) * pixelBytes;
        for (int32_t x = usedWidth; x < m_Width; ++x)
            std::memcpy(row + static_cast<int64_t>(x) * pixelBytes, last, pixelBytes);
    }
    // Pixel bytes alone, so padding between the rows of a view is not touched.
    const size_t rowBytes = static_cast<size_t>(m_Width) * pixelBytes;
    for (int32_t y = usedHeight; y < m_Height; ++y)
        std::memcpy(GetRow(y), GetRow(usedHeight - 1), rowBytes);
}

// The value is in the channel's own units and is not scaled or clamped; bits beyond the mask are
// cut off, so in an 8-bit alpha 300 is stored as 44.
void SetAlphaChannel(uint8_t* pixels, int32_t count, int32_t rows, int32_t rowStride, TextureFormat format, uint32_t value)
{
    const PixelChannel alpha = GetPixelLayout(format).Alpha();
    ForEachPixel32(pixels, count, rows, rowStride,
                   [alpha, value](uint32_t word) { return (word & ~alpha.mask) | ((value << alpha.shift) & alpha.mask); });
}

void CopyRedToAlpha(uint8_t* pixels, int32_t count, int32_t rows, int32_t rowStride, TextureFormat format)
{
    const PixelLayout layout = GetPixelLayout(format);
    const PixelChannel alpha = layout.Alpha(), red = layout.Red();
    ForEachPixel32(pixels, count, rows, rowStride, [alpha, red](uint32_t word) {
        const uint32_t redValue = (word & red.mask) >> red.shift;
        return (word & ~alpha.mask) | ((redValue << alpha.shift) & alpha.mask);
    });
}

// Multiplies each colour by alpha and factor, then makes the pixel opaque. The divisor 510 is 2 x
// 255, so factor 2 is neutral at full alpha: colour 200 stays 200 with alpha 255 and becomes 200 *
// 256 / 510 = 100 with alpha 128.
void BakeAlphaIntoColor(uint8_t* pixels, int32_t count, int32_t rows, int32_t rowStride, TextureFormat format, int32_t factor)
{
    const PixelLayout layout = GetPixelLayout(format);
    ForEachPixel32(pixels, count, rows, rowStride, [layout, factor](uint32_t word) {
        const PixelChannel& alpha = layout.Alpha();
        const int64_t t = static_cast<int64_t>(factor) * ((word & alpha.mask) >> alpha.shift);
        uint32_t result = word | alpha.mask;
        for (const PixelChannel* channel : {&layout.Red(), &layout.Green(), &layout.Blue()})
        {
            // Channels are read from the original word, not from result. The 64-bit product leaves
            // room for large factors; factor 4 at full alpha takes 200 to 400, stored as 255, and
            // a negative factor gives 0.
            const int64_t value = ((word & channel->mask) >> channel->shift) * t / 510;
            const uint32_t baked = static_cast<uint32_t>(value > 255 ? 255 : (value < 0 ? 0 : value));
            result = (result & ~channel->mask) | ((baked << channel->shift) & channel->mask);
        }
        return result;
    });
}
} // namespace morix
