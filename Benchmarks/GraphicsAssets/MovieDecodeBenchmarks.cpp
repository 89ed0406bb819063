// A movie texture's pictures decoded and converted.
//
// - MovieDecode320x240: a movie texture playing 30 pictures of 320 x 240 (a moving pattern with
//   noise, Theora at quality 48, one key frame), the game clock stepped a picture a frame and
//   each frame's MoviePlayback::Update decoding the due picture and converting it to the
//   texture's RGBA, from the headers to the last picture; against libavcodec's Theora decoder
//   given the same packets (libogg takes them out of the same bytes) and libswscale converting
//   each picture to RGBA. The target is 1.5x at most.
// The row makes its movie textures and decoders for itself and frees them each iteration; the
// game clock it puts in the time manager's slot and the capabilities it sets are put back when
// the row ends.

#include <benchmark/benchmark.h>

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Tools/TestSupport/OggMovieWriter.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kWidth = 320, kHeight = 240, kPictures = 30, kFramesPerSecond = 30;

// Diagonal bands that move two samples a picture, with noise on the luma, so that the inter
// pictures code motion and texture rather than flat blocks.
std::vector<uint8_t> MakeMovie()
{
    test::OggMovieRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.frameRateNumerator = kFramesPerSecond;
    recipe.theoraQuality = 48;
    std::mt19937 random(11);
    for (int32_t k = 0; k < kPictures; ++k)
    {
        test::OggMovieRecipe::Picture picture = test::FlatPicture(kWidth, kHeight, 128, 128, 128);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                picture.y[size_t(y) * kWidth + size_t(x)] = uint8_t(32 + ((x + y + 2 * k) % 64) * 2 + random() % 24);
        for (int32_t y = 0; y < kHeight / 2; ++y)
            for (int32_t x = 0; x < kWidth / 2; ++x)
            {
                picture.cb[size_t(y) * (kWidth / 2) + size_t(x)] = uint8_t(96 + (x + k) % 64);
                picture.cr[size_t(y) * (kWidth / 2) + size_t(x)] = uint8_t(160 - (y + k) % 64);
            }
        recipe.pictures.push_back(std::move(picture));
    }
    return test::WriteOggMovie(recipe);
}

const std::vector<uint8_t>& Movie()
{
    static const std::vector<uint8_t> bytes = MakeMovie();
    return bytes;
}

// A time manager on a clock the row moves, in the slot for the row, and a device that takes
// textures of any size, as the players' devices do.
struct MovieClock
{
    MovieClock()
    {
        savedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().npotSupport = 2;
        previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        time->SetClock(TimeManagerClock{[](void* user) { return *static_cast<double*>(user); }, [](double, void*) {}, &now});
        time->ResetTime(true);
        SetGameManagerByIndex(kManagerSlotTimeManager, time);
    }
    ~MovieClock()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, previous);
        Object::Delete(time);
        GraphicsCapabilitiesInstance() = savedCaps;
    }
    MovieClock(const MovieClock&) = delete;
    MovieClock& operator=(const MovieClock&) = delete;

    double now = 100.0;
    GraphicsCapabilities savedCaps;
    Object* previous = nullptr;
    TimeManager* time = nullptr;
};

void MovieDecodeMorix(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Movie();
    if (bytes.empty())
    {
        state.SkipWithError("the movie was not written");
        return;
    }
    MovieClock& clock = bench::RowFixture<MovieClock>();
    int64_t shown = 0;
    for (auto _ : state)
    {
        auto* movie = static_cast<MovieTexture*>(ProduceObject(MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0,
                                                               kMemBaseObject, CreationMode::kRegister));
        movie->SetMovieData(bytes.data(), bytes.size());
        MoviePlayback& playback = movie->GetMoviePlayback();
        movie->Play();
        int32_t pictures = 0;
        for (int32_t frame = 0; frame < 4 * kPictures && pictures < kPictures; ++frame)
        {
            clock.now += 1.0 / kFramesPerSecond;
            pictures += playback.Update();
        }
        shown += pictures;
        Object::Delete(movie);
    }
    if (shown != int64_t(state.iterations()) * kPictures)
        state.SkipWithError("the movie texture did not show every picture");
    state.SetItemsProcessed(shown);
}

struct TheoraPackets
{
    std::vector<uint8_t> extradata; // the three headers, each after its 16-bit big-endian size
    std::vector<std::vector<uint8_t>> pictures;
};

TheoraPackets ReadTheoraPackets(const std::vector<uint8_t>& bytes)
{
    TheoraPackets packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_stream_state stream;
    bool theora = false;
    int headers = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!theora)
        {
            if (!ogg_page_bos(&page) || page.body_len < 7 || std::memcmp(page.body + 1, "theora", 6) != 0)
                continue;
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            theora = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0)
            continue;
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) > 0)
        {
            if (headers < 3)
            {
                packets.extradata.push_back(uint8_t(packet.bytes >> 8));
                packets.extradata.push_back(uint8_t(packet.bytes));
                packets.extradata.insert(packets.extradata.end(), packet.packet, packet.packet + packet.bytes);
                ++headers;
            }
            else
                packets.pictures.emplace_back(packet.packet, packet.packet + packet.bytes);
        }
    }
    if (theora)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return packets;
}

void MovieDecodePeer(benchmark::State& state)
{
    static const TheoraPackets packets = ReadTheoraPackets(Movie());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_THEORA);
    if (codec == nullptr || packets.pictures.size() != size_t(kPictures))
    {
        state.SkipWithError("libavcodec has no Theora decoder or the movie's packets were not read");
        return;
    }
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    int64_t shown = 0;
    for (auto _ : state)
    {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->extradata = static_cast<uint8_t*>(av_mallocz(packets.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context->extradata, packets.extradata.data(), packets.extradata.size());
        context->extradata_size = int(packets.extradata.size());
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) != 0)
        {
            avcodec_free_context(&context);
            state.SkipWithError("libavcodec did not open the Theora decoder");
            return;
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        for (const std::vector<uint8_t>& data : packets.pictures)
        {
            av_new_packet(packet, int(data.size()));
            std::memcpy(packet->data, data.data(), data.size());
            if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0)
            {
                scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), kWidth, kHeight,
                                              AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t* destination[1] = {rgba.data()};
                const int stride[1] = {kWidth * 4};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination, stride);
                benchmark::DoNotOptimize(rgba.data());
                ++shown;
            }
            av_packet_unref(packet);
        }
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    if (shown != int64_t(state.iterations()) * kPictures)
        state.SkipWithError("libavcodec did not decode every picture");
    state.SetItemsProcessed(shown);
}

BENCHMARK(MovieDecodeMorix)->Name("MovieDecode320x240/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MovieDecodePeer)->Name("MovieDecode320x240/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
