// The WebM source over hostile files (whole files and mutated fixtures): open, ten frames
// decoded as planes and as RGBA, seeks to three frames, the audio samples taken and the close,
// with no crash, leak or access out of range.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"

namespace
{
using namespace morix;

std::string s_Path;

void InitializeLayers(int argc, const char* const* argv) { InitializeMonoLayer(argc, argv); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &InitializeLayers);
    char pattern[] = "/tmp/webm_fuzz_XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor >= 0)
        close(descriptor);
    s_Path = pattern;
    // The scratch file goes with the process.
    std::atexit([] { unlink(s_Path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(s_Path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    VideoMediaWebM media;
    if (!media.Open(s_Path.c_str(), 'r', nullptr))
        return 0;
    uint32_t width = 0, height = 0;
    media.GetOutputSize(width, height);
    // Images of the picture's size (the open refuses sizes past 16384); with an alpha stream
    // the Y image holds the alpha picture on its right.
    const uint32_t lumaWidth = media.HasAlphaDecoder() ? 2 * width : width;
    std::vector<uint8_t> y(size_t(lumaWidth) * height), u(size_t((width + 1) / 2) * ((height + 1) / 2)), v(u.size()),
        rgba(size_t(width) * height * 4);
    ImageBuffer yImage, uImage, vImage, rgbaImage;
    yImage.InitView(int32_t(lumaWidth), int32_t(height), int32_t(lumaWidth), kTexFormatAlpha8, y.data());
    uImage.InitView(int32_t((width + 1) / 2), int32_t((height + 1) / 2), int32_t((width + 1) / 2), kTexFormatAlpha8, u.data());
    vImage.InitView(int32_t((width + 1) / 2), int32_t((height + 1) / 2), int32_t((width + 1) / 2), kTexFormatAlpha8, v.data());
    rgbaImage.InitView(int32_t(width), int32_t(height), int32_t(width * 4), kTexFormatRGBA32, rgba.data());
    dynamic_array<float> samples(kMemVideo);
    for (int i = 0; i < 10; ++i)
    {
        VideoFrameInfo info;
        media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info);
        media.DecodeNextFrameRGBA(&rgbaImage, &info);
        for (uint16_t track = 0; track < media.GetDescription().GetAudioTrackCount(); ++track)
            media.TakeAudioSamples(track, samples);
    }
    const int64_t frames = media.GetFrameCount();
    for (int64_t target : {int64_t(0), frames / 2, frames - 1})
        if (media.SeekToFrame(target))
            media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, nullptr);
    media.SkipFrames(3);
    media.Rewind();
    media.Close();
    return 0;
}
