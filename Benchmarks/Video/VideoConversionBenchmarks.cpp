// The CPU colour conversion of decoded frames.
//
// - VideoYCbCrToRGBA: a 320 x 240 frame's 4:2:0 planes to RGBA through VideoYCbCrConverter's
//   SSSE3 rows, against the same converter's pixel-by-pixel rows (reported: the vector path's
//   gain).
// - VideoYCbCrToRGBALibyuv: the same frame through the vector rows, against libyuv's I420ToABGR
//   (bytes R, G, B, A in memory, BT.601 limited range) on the same planes.
// - VideoDecodeNextFrameRGBA: the 90 frames of a 320 x 240 VP8 clip made by Debian's ffmpeg
//   through the WebM source's DecodeNextFrameRGBA (after a rewind), against libvpx's decode of
//   the same frames (copied out by ffmpeg as IVF) followed by libyuv's I420ToABGR. The test
//   command's smoke run, whose figures are not read, makes and decodes a clip of 9 frames:
//   ffmpeg's encode of 90 took seconds of each row there.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <unistd.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <cstdint>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Video/Conversion/VideoYCbCrConverter.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
// The decoded clip's frames: 90, or 9 in the smoke run.
int ClipFrames() { return bench::Size(90, 9); }

struct Frame
{
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kWidth * kHeight * 4);
    Frame()
    {
        uint32_t state = 12345u;
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& b : *plane)
                b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    }
};

Frame& SharedFrame()
{
    static Frame frame;
    return frame;
}

void Convert(benchmark::State& state, bool vector)
{
    Frame& frame = SharedFrame();
    VideoYCbCrConverter converter;
    converter.SetPlanes(frame.y.data(), kWidth, frame.u.data(), kWidth / 2, frame.v.data(), kWidth / 2);
    for (auto _ : state)
    {
        converter.Convert(frame.rgba.data(), kWidth * 4, kWidth, kHeight, vector);
        benchmark::ClobberMemory();
    }
}

void VideoYCbCrToRGBAMorix(benchmark::State& state) { Convert(state, true); }
void VideoYCbCrToRGBAPeer(benchmark::State& state) { Convert(state, false); }
void VideoYCbCrToRGBALibyuvMorix(benchmark::State& state) { Convert(state, true); }

void VideoYCbCrToRGBALibyuvPeer(benchmark::State& state)
{
    Frame& frame = SharedFrame();
    for (auto _ : state)
    {
        libyuv::I420ToABGR(frame.y.data(), kWidth, frame.u.data(), kWidth / 2, frame.v.data(), kWidth / 2, frame.rgba.data(), kWidth * 4,
                           kWidth, kHeight);
        benchmark::ClobberMemory();
    }
}

// The clip and its frames as IVF, made once per row and removed with it.
struct DecodeClip
{
    std::string folder;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kWidth * kHeight * 4);

    DecodeClip()
    {
        char pattern[] = "/tmp/video_decode_benchmark_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=30 -frames:v " + std::to_string(ClipFrames()) +
            " -c:v libvpx -g 30 "
            "-b:v 500k '" +
            folder + "/clip.webm' && ffmpeg -nostdin -v error -y -i '" + folder + "/clip.webm' -c:v copy -f ivf '" + folder + "/clip.ivf'";
        if (std::system(command.c_str()) != 0)
            return;
        std::ifstream stream(folder + "/clip.ivf", std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        for (size_t at = 32; at + 12 <= file.size();)
        {
            const uint32_t size = file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (uint32_t(file[at + 3]) << 24);
            at += 12;
            if (at + size > file.size())
                break;
            frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        }
    }
    ~DecodeClip()
    {
        if (!folder.empty())
            (void)!std::system(("rm -rf '" + folder + "'").c_str());
    }
    DecodeClip(const DecodeClip&) = delete;
    DecodeClip& operator=(const DecodeClip&) = delete;
};

void VideoDecodeNextFrameRGBAMorix(benchmark::State& state)
{
    DecodeClip& clip = bench::RowFixture<DecodeClip>();
    VideoMediaWebM media;
    if (clip.frames.size() != size_t(ClipFrames()) || !media.Open((clip.folder + "/clip.webm").c_str(), 'r', nullptr))
    {
        state.SkipWithError("ffmpeg made no clip");
        return;
    }
    ImageBuffer image;
    image.InitView(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, clip.rgba.data());
    for (auto _ : state)
    {
        media.Rewind();
        for (int frame = 0; frame < ClipFrames(); ++frame)
            benchmark::DoNotOptimize(media.DecodeNextFrameRGBA(&image, nullptr));
        benchmark::ClobberMemory();
    }
}

void VideoDecodeNextFrameRGBAPeer(benchmark::State& state)
{
    DecodeClip& clip = bench::RowFixture<DecodeClip>();
    if (clip.frames.size() != size_t(ClipFrames()))
    {
        state.SkipWithError("ffmpeg made no clip");
        return;
    }
    vpx_codec_ctx_t decoder;
    vpx_codec_dec_cfg_t config = {};
    config.threads = 1;
    for (auto _ : state)
    {
        vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), &config, 0);
        for (const std::vector<uint8_t>& frame : clip.frames)
        {
            vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned int>(frame.size()), nullptr, 0);
            vpx_codec_iter_t iterator = nullptr;
            if (const vpx_image_t* image = vpx_codec_get_frame(&decoder, &iterator))
                libyuv::I420ToABGR(image->planes[0], image->stride[0], image->planes[1], image->stride[1], image->planes[2],
                                   image->stride[2], clip.rgba.data(), kWidth * 4, kWidth, kHeight);
        }
        vpx_codec_destroy(&decoder);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(VideoYCbCrToRGBAMorix)->Name("VideoYCbCrToRGBA/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoYCbCrToRGBAPeer)->Name("VideoYCbCrToRGBA/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoYCbCrToRGBALibyuvMorix)->Name("VideoYCbCrToRGBALibyuv/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoYCbCrToRGBALibyuvPeer)->Name("VideoYCbCrToRGBALibyuv/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoDecodeNextFrameRGBAMorix)->Name("VideoDecodeNextFrameRGBA/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(VideoDecodeNextFrameRGBAPeer)->Name("VideoDecodeNextFrameRGBA/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
