// The noise module's preview: one derivative of its field over five noise units square,
// shaped by its strength, damping, octaves and remap, shifted by its scroll, painted as grey.
#include <algorithm>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Modules/ParticleSystem/Noise/NoiseModule.h"
#include "Modules/ParticleSystem/Noise/ParticleNoiseField.h"

namespace morix
{
namespace
{
constexpr int32_t kRowsPerJob = 12;
constexpr size_t kPreviewStackBytes = 2000;

// One job's band of rows, endRow excluded. All jobs share the same pixel block and pixels points
// at the start of the whole image, not at firstRow; the row ranges do not overlap, so the jobs
// write without a lock.
struct PreviewJob
{
    const NoiseModule* module;
    int32_t dimensions;
    int32_t firstRow;
    int32_t endRow;
    int32_t width;
    int32_t height;
    ColorRGBA* pixels;
};

// Evaluates the curve at four times with every random draw fixed at 1, so the picture does not
// vary the way particles with their own draws can.
Float4 EvaluatePreviewRemap(const MinMaxCurve& curve, Float4 t)
{
    alignas(16) float times[4], draws[4] = {1.0f, 1.0f, 1.0f, 1.0f}, out[4];
    Store4(times, t);
    curve.Evaluate4(times, draws, out);
    return Load4(out);
}

void PaintRows(void* userData)
{
    const PreviewJob& job = *static_cast<const PreviewJob*>(userData);
    const NoiseModule& module = *job.module;
    // The floor keeps the division below finite: a frequency of 0 gives an inverse of about
    // 1,000,000 rather than infinity.
    const float fc = std::max(module.frequency, 0.000001f);
    const float inverse = 1.0f / fc;
    // The sampled derivative carries a factor of the frequency, which inverse cancels in k;
    // damping divides by the frequency once more. With strength 1 and frequency 0.5, k is 1 x 2 x
    // 2 = 4 damped and 2 undamped.
    const float kd = module.damping ? inverse : 1.0f;
    const float scroll = module.GetScrollOffset();
    const MinMaxCurve* const strengths[3] = {&module.strength, &module.strengthY, &module.strengthZ};
    const MinMaxCurve* const remaps[3] = {&module.remap, &module.remapY, &module.remapZ};
    const float w = static_cast<float>(job.width), h = static_cast<float>(job.height);
    // Zero for images under three pixels wide, which is why the axis choice tests band before
    // dividing by it.
    const int32_t band = job.width / 3;
    const Float4 frequency = Splat4(fc), scale = Splat4(module.octaveScale), multiplier = Splat4(module.octaveMultiplier);
    for (int32_t y = job.firstRow; y < job.endRow; ++y)
    {
        const float fy = static_cast<float>(y);
        for (int32_t x0 = 0; x0 < job.width; x0 += 4)
        {
            // Three vertical bands with separate axes; a narrow image has only the first.
            const int32_t axis = module.separateAxes && band > 0 ? std::min(2, x0 / band) : 0;
            // The axis is picked per group of four pixels, so band edges fall on multiples of
            // four: at width 64 the band is 21, and the second axis starts at x0 = 24. Only the
            // strength's scalar counts here, its curve is not evaluated.
            const float k = strengths[axis]->scalar * inverse * kd;
            const Float4 x = Float4{0.0f, 1.0f, 2.0f, 3.0f} + static_cast<float>(x0);
            NoiseCoordinates4 c;
            NoiseGradientPair4 noise;
            switch (job.dimensions)
            {
                case 1:
                    // Scroll is added before the scaling by five, so a scroll of 1 shifts the
                    // picture by its full width. One dimension scrolls along x, two along y, and
                    // three move the slice through z.
                    c = {(x / w + scroll) * 5.0f, Splat4(5.0f * fy / h), Splat4(0.0f)};
                    noise = OctaveNoiseGradient1D(c, frequency, module.octaves, scale, multiplier);
                    break;
                case 2:
                    c = {x * 5.0f / w, Splat4((fy / h + scroll) * 5.0f), Splat4(0.0f)};
                    noise = OctaveNoiseGradient2D(c, frequency, module.octaves, scale, multiplier);
                    break;
                default:
                    c = {x * 5.0f / w, Splat4(5.0f * fy / h), Splat4(5.0f * scroll)};
                    noise = OctaveNoiseGradient3D(c, frequency, module.octaves, scale, multiplier);
                    break;
            }
            Float4 v = noise.a * k;
            if (module.remapEnabled)
            {
                // The remap curve runs over 0 to 1, so noise from -1 to 1 is shifted and halved
                // first: -0.5 is looked up at 0.25. The curve's result replaces v and is again
                // read as a value from -1 to 1.
                const Float4 u = Min4(Splat4(1.0f), Max4(Splat4(0.0f), v * 0.5f + 0.5f));
                v = EvaluatePreviewRemap(*remaps[axis], u);
            }
            // Zero noise becomes mid grey 0.5, -1 black and 1 white; anything stronger is clipped.
            const Float4 g = Min4(Splat4(1.0f), Max4(Splat4(0.0f), v * 0.5f + 0.5f));
            // The last group of an image whose width is not a multiple of four stops at its edge.
            ColorRGBA* row = job.pixels + static_cast<size_t>(y) * static_cast<size_t>(job.width);
            for (int32_t lane = 0; lane < 4 && x0 + lane < job.width; ++lane)
                row[x0 + lane] = ColorRGBA(g[lane], g[lane], g[lane], 1.0f);
        }
    }
}

// Uses the caller's stack buffer for requests below its size and the temp allocator otherwise.
// FreeScratch tells the two apart by comparing addresses, so it must get the same stack pointer.
void* ScratchOf(void* stack, size_t bytes) { return bytes < kPreviewStackBytes ? stack : MORIX_MALLOC(kMemTempAlloc, bytes); }
void FreeScratch(void* stack, void* block)
{
    if (block != stack)
        MORIX_FREE(kMemTempAlloc, block);
}
} // namespace

void NoiseModule::GeneratePreviewTexture(Texture2D& texture) const
{
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    // Quality 0, 1 and 2 stand for one, two and three noise dimensions. The test comes before any
    // scratch is taken, so returning here has nothing to free.
    if (quality < 0 || quality > 2)
    {
        MORIX_LOG_ERROR("Unexpected number of dimensions passed to particle noise");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The last job takes the rows a height that is not a multiple of twelve leaves over.
    const int32_t jobCount = std::max(1, height / kRowsPerJob);
    alignas(16) unsigned char pixelStack[kPreviewStackBytes];
    alignas(16) unsigned char jobStack[kPreviewStackBytes];
    alignas(16) unsigned char tableStack[kPreviewStackBytes];
    ColorRGBA* pixels = static_cast<ColorRGBA*>(ScratchOf(pixelStack, pixelCount * sizeof(ColorRGBA)));
    PreviewJob* jobs = static_cast<PreviewJob*>(ScratchOf(jobStack, static_cast<size_t>(jobCount) * sizeof(PreviewJob)));
    JobFunctionAndData* table = static_cast<JobFunctionAndData*>(ScratchOf(tableStack, static_cast<size_t>(jobCount) * sizeof(JobFunctionAndData)));
    for (int32_t j = 0; j < jobCount; ++j)
    {
        // A height of 30 gives 30 / 12 = 2 jobs, rows 0 to 11 and 12 to 29; a height below twelve
        // gives one job with all rows.
        const int32_t endRow = j + 1 == jobCount ? height : (j + 1) * kRowsPerJob;
        jobs[j] = PreviewJob{this, quality + 1, j * kRowsPerJob, endRow, width, height, pixels};
        table[j] = JobFunctionAndData{&PaintRows, &jobs[j]};
    }
    JobGroupHandle group;
    if (GetJobQueue() != nullptr)
        group.SubmitMultiple(table, static_cast<uint32_t>(jobCount), kJobFlagStartAtOnce);
    // The wait must come before the pixels are read and before the scratch is released, since the
    // jobs point into both. Without a group to wait for, the same jobs run one after another on
    // this thread.
    if (group.IsSet())
        SyncJobGroup(group);
    else
        for (int32_t j = 0; j < jobCount; ++j)
            PaintRows(&jobs[j]);
    texture.SetPixels(0, 0, width, height, static_cast<int32_t>(pixelCount), pixels, 0, 0);
    // A texture without CPU texels (unreadable, or never given any) refused the pixels in its
    // own words: there is nothing to upload.
    if (texture.GetImageData() != nullptr && texture.GetImageData()->GetData() != nullptr)
        texture.Apply(false, false);
    FreeScratch(tableStack, table);
    FreeScratch(jobStack, jobs);
    FreeScratch(pixelStack, pixels);
}
} // namespace morix
