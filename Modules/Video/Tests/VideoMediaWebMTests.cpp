// The WebM source on files made by Debian's ffmpeg (Fixtures/make_webm_fixtures.sh): the
// description it reports, every frame's planes against ffmpeg's own VP8 decoder, each audio
// track's samples against ffmpeg's own Vorbis decoder, seeks landing on the peer's frames, the
// end-of-stream behaviour of both decode forms, and the open's refusals with their messages.
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The fixtures once for the whole program, with ffmpeg's decodes of the clip.
struct Fixtures
{
    test::TempFolder folder;
    std::vector<uint8_t> frames;      // yuv420p, 90 frames of 320 x 240
    std::vector<uint8_t> audio[2];    // f32le, interleaved
    std::vector<uint8_t> alphaFrames; // yuva420p, 20 frames of 64 x 48, through libvpx
    std::vector<uint8_t> oddAudio;    // f32le of odd.ogg, through ffmpeg's native Vorbis decoder
    std::vector<uint8_t> oddFrames;   // yuv420p of odd.ivf's 30 frames of 64 x 48, ffmpeg's native VP8
    bool made = false;

    Fixtures()
    {
        test::CopyWebMFixtures(folder.Path());
        const std::string clip = Path("clip.webm");
        test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + clip + "' -map 0:v -f rawvideo -pix_fmt yuv420p -y '" +
                            Path("frames.yuv") + "' 2>&1");
        for (int track = 0; track < 2; ++track)
            test::CommandOutput("ffmpeg -nostdin -v error -c:a vorbis -i '" + clip + "' -map 0:a:" + std::to_string(track) +
                                " -f f32le -y '" + Path("audio" + std::to_string(track) + ".raw") + "' 2>&1");
        // ffmpeg's native VP8 decoder ignores the alpha stream: its libvpx path reads it.
        test::CommandOutput("ffmpeg -nostdin -v error -c:v libvpx -i '" + Path("alpha.webm") + "' -f rawvideo -pix_fmt yuva420p -y '" +
                            Path("alpha.yuva") + "' 2>&1");
        alphaFrames = ReadAll(Path("alpha.yuva"));
        test::CommandOutput("ffmpeg -nostdin -v error -c:a vorbis -i '" + Path("odd.ogg") + "' -f f32le -y '" + Path("odd.raw") + "' 2>&1");
        oddAudio = ReadAll(Path("odd.raw"));
        test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + Path("odd.ivf") + "' -f rawvideo -pix_fmt yuv420p -y '" +
                            Path("odd.yuv") + "' 2>&1");
        oddFrames = ReadAll(Path("odd.yuv"));
        frames = ReadAll(Path("frames.yuv"));
        audio[0] = ReadAll(Path("audio0.raw"));
        audio[1] = ReadAll(Path("audio1.raw"));
        made = frames.size() == size_t(90) * kFrameBytes && !audio[0].empty() && !audio[1].empty() &&
               alphaFrames.size() == size_t(20) * kAlphaFrameBytes && !oddAudio.empty() && oddFrames.size() == size_t(30) * kOddFrameBytes;
    }
    std::string Path(const std::string& name) const { return folder.Join(name); }
    const uint8_t* Plane(int64_t frame, int plane) const
    {
        const uint8_t* start = frames.data() + kFrameBytes * size_t(frame);
        return plane == 0 ? start : start + 320 * 240 + (plane == 2 ? 160 * 120 : 0);
    }
    // Y, U, V, A of an alpha clip's frame.
    const uint8_t* AlphaPlane(int64_t frame, int plane) const
    {
        static constexpr size_t kOffsets[4] = {0, 64 * 48, 64 * 48 + 32 * 24, 64 * 48 + 2 * 32 * 24};
        return alphaFrames.data() + kAlphaFrameBytes * size_t(frame) + kOffsets[plane];
    }
    static constexpr size_t kFrameBytes = 320 * 240 * 3 / 2;
    static constexpr size_t kAlphaFrameBytes = 64 * 48 * 5 / 2;
    static constexpr size_t kOddFrameBytes = 64 * 48 * 3 / 2;
};

// Rows of the bottom-up image at column offset equal the top-down peer plane's rows.
bool EqualsFlipped(const std::vector<uint8_t>& image, int32_t stride, int32_t offset, const uint8_t* peer, int32_t width, int32_t height)
{
    for (int32_t r = 0; r < height; ++r)
        if (std::memcmp(image.data() + size_t(r) * stride + offset, peer + size_t(height - 1 - r) * width, size_t(width)) != 0)
            return false;
    return true;
}

Fixtures& Shared()
{
    static Fixtures fixtures;
    return fixtures;
}

struct PlaneImages
{
    std::vector<uint8_t> y = std::vector<uint8_t>(320 * 240), u = std::vector<uint8_t>(160 * 120), v = std::vector<uint8_t>(160 * 120);
    ImageBuffer yImage, uImage, vImage;
    PlaneImages()
    {
        yImage.InitView(320, 240, 320, kTexFormatAlpha8, y.data());
        uImage.InitView(160, 120, 160, kTexFormatAlpha8, u.data());
        vImage.InitView(160, 120, 160, kTexFormatAlpha8, v.data());
    }
    // The delivered planes are bottom-up.
    bool Equals(const Fixtures& fixtures, int64_t frame) const
    {
        const std::vector<uint8_t>* planes[3] = {&y, &u, &v};
        for (int plane = 0; plane < 3; ++plane)
        {
            const int32_t width = plane == 0 ? 320 : 160, height = plane == 0 ? 240 : 120;
            for (int32_t r = 0; r < height; ++r)
                if (std::memcmp(planes[plane]->data() + size_t(r) * width, fixtures.Plane(frame, plane) + size_t(height - 1 - r) * width,
                                size_t(width)) != 0)
                    return false;
        }
        return true;
    }
};

TEST(VideoMediaWebM, OpensWithTheClipsDescription)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made) << "ffmpeg made no fixtures";
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(fixtures.Path("clip.webm").c_str(), 'r', nullptr));
    const VideoMediaDescription& description = media.GetDescription();
    EXPECT_EQ(description.GetMediaKind(), kVideoMediaKindWebM);
    uint32_t width = 0, height = 0;
    description.GetSize(width, height);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    EXPECT_EQ(description.GetFrameRate(), 30.0f);
    // 30 x (3 s + 1/60 s) rounded down.
    EXPECT_EQ(media.GetFrameCount(), 90);
    EXPECT_EQ(description.GetFrameCount(), 90);
    EXPECT_DOUBLE_EQ(media.GetDuration(), 3.0);
    EXPECT_EQ(description.GetAlphaLayout(), 0);
    ASSERT_EQ(description.GetAudioTrackCount(), 2);
    EXPECT_EQ(description.GetAudioChannelCount(0), 1);
    EXPECT_EQ(description.GetAudioChannelCount(1), 2);
    EXPECT_EQ(description.GetAudioSampleRate(0), 44100u);
    EXPECT_EQ(description.GetAudioSampleRate(1), 48000u);
    EXPECT_EQ(description.GetAudioLanguage(0), String("eng"));
    EXPECT_EQ(description.GetAudioLanguage(1), String("fra"));
    EXPECT_FALSE(media.HasAlphaDecoder());
    EXPECT_TRUE(media.Close());
    EXPECT_FALSE(media.IsOpen());
}

TEST(VideoMediaWebM, EveryFrameAndEveryAudioSampleEqualFfmpegsOwnDecoders)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(fixtures.Path("clip.webm").c_str(), 'r', nullptr));
    PlaneImages images;
    std::vector<float> collected[2];
    dynamic_array<float> taken(kMemVideo);
    for (int64_t frame = 0; frame < 90; ++frame)
    {
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, &info)) << frame;
        EXPECT_EQ(info.index, frame);
        EXPECT_NEAR(info.time, double(frame) / 30.0, 1e-9);
        ASSERT_TRUE(images.Equals(fixtures, frame)) << "frame " << frame;
        for (uint16_t track = 0; track < 2; ++track)
        {
            ASSERT_TRUE(media.TakeAudioSamples(track, taken));
            collected[track].insert(collected[track].end(), taken.begin(), taken.end());
        }
    }
    // Past the last frame: planes report false, RGBA keeps reporting frames.
    EXPECT_FALSE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, nullptr));
    std::vector<uint8_t> pixels(320 * 240 * 4, 0x11);
    ImageBuffer rgba;
    rgba.InitView(320, 240, 320 * 4, kTexFormatRGBA32, pixels.data());
    for (int64_t extra = 0; extra < 3; ++extra)
    {
        VideoFrameInfo info;
        EXPECT_TRUE(media.DecodeNextFrameRGBA(&rgba, &info));
        EXPECT_EQ(info.index, 90 + extra);
    }
    EXPECT_EQ(pixels[0], 0x11) << "the image is left as it was";
    for (uint16_t track = 0; track < 2; ++track)
    {
        ASSERT_TRUE(media.TakeAudioSamples(track, taken));
        collected[track].insert(collected[track].end(), taken.begin(), taken.end());
        const size_t peerCount = fixtures.audio[track].size() / sizeof(float);
        const std::vector<float> peer(reinterpret_cast<const float*>(fixtures.audio[track].data()),
                                      reinterpret_cast<const float*>(fixtures.audio[track].data()) + peerCount);
        SCOPED_TRACE(track);
        ASSERT_GT(collected[track].size(), peerCount / 2);
        // The two decoders may differ in how much of the last packet they emit.
        EXPECT_LE(std::abs(double(collected[track].size()) - double(peerCount)), 2048.0 * (track + 1));
        const size_t common = std::min(collected[track].size(), peerCount);
        double worst = 0.0;
        for (size_t i = 0; i < common; ++i)
            worst = std::max(worst, std::fabs(double(collected[track][i]) - double(peer[i])));
        EXPECT_LT(worst, 1e-4);
    }
    // A track index past the tracks.
    EXPECT_FALSE(media.TakeAudioSamples(2, taken));
}

TEST(VideoMediaWebM, TheAlphaStreamDecodesAsFfmpegsLibvpxPathDoes)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    VideoMediaDescription request;
    request.SetAlphaLayout(1);
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(fixtures.Path("alpha.webm").c_str(), 'r', &request));
    EXPECT_TRUE(media.HasAlphaDecoder());
    EXPECT_EQ(media.GetDescription().GetAlphaLayout(), 1);
    EXPECT_EQ(media.GetFrameCount(), 20);
    uint32_t width = 0, height = 0;
    media.GetOutputSize(width, height);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
    // The Y image is twice the picture's width: colour luma left, alpha right.
    std::vector<uint8_t> y(128 * 48), u(32 * 24), v(32 * 24);
    ImageBuffer yImage, uImage, vImage;
    yImage.InitView(128, 48, 128, kTexFormatAlpha8, y.data());
    uImage.InitView(32, 24, 32, kTexFormatAlpha8, u.data());
    vImage.InitView(32, 24, 32, kTexFormatAlpha8, v.data());
    for (int64_t frame = 0; frame < 20; ++frame)
    {
        ASSERT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, nullptr)) << frame;
        EXPECT_TRUE(EqualsFlipped(y, 128, 0, fixtures.AlphaPlane(frame, 0), 64, 48)) << "colour, frame " << frame;
        EXPECT_TRUE(EqualsFlipped(y, 128, 64, fixtures.AlphaPlane(frame, 3), 64, 48)) << "alpha, frame " << frame;
        EXPECT_TRUE(EqualsFlipped(u, 32, 0, fixtures.AlphaPlane(frame, 1), 32, 24)) << frame;
        EXPECT_TRUE(EqualsFlipped(v, 32, 0, fixtures.AlphaPlane(frame, 2), 32, 24)) << frame;
    }
    EXPECT_FALSE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, nullptr));
    // RGBA: the alpha byte of every pixel is the alpha picture's luma.
    ASSERT_TRUE(media.Rewind());
    std::vector<uint8_t> pixels(64 * 48 * 4);
    ImageBuffer rgba;
    rgba.InitView(64, 48, 64 * 4, kTexFormatRGBA32, pixels.data());
    for (int64_t frame = 0; frame < 20; ++frame)
    {
        ASSERT_TRUE(media.DecodeNextFrameRGBA(&rgba, nullptr));
        std::vector<uint8_t> alpha(64 * 48);
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = pixels[i * 4 + 3];
        EXPECT_TRUE(EqualsFlipped(alpha, 64, 0, fixtures.AlphaPlane(frame, 3), 64, 48)) << frame;
    }
    // A seek rebuilds both decoders from the key frame (one every 5 frames).
    for (int64_t target : {13, 4, 19, 10})
    {
        ASSERT_TRUE(media.SeekToFrame(target)) << target;
        ASSERT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, nullptr));
        EXPECT_TRUE(EqualsFlipped(y, 128, 0, fixtures.AlphaPlane(target, 0), 64, 48)) << target;
        EXPECT_TRUE(EqualsFlipped(y, 128, 64, fixtures.AlphaPlane(target, 3), 64, 48)) << target;
    }
    // A split-alpha request on a file with an alpha stream keeps the width.
    VideoMediaDescription split;
    split.SetAlphaLayout(3);
    split.SetSplitAlpha(1);
    VideoMediaWebM splitMedia;
    ASSERT_TRUE(splitMedia.Open(fixtures.Path("alpha.webm").c_str(), 'r', &split));
    splitMedia.GetOutputSize(width, height);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(splitMedia.GetDescription().GetAlphaLayout(), 3);
}

TEST(VideoMediaWebM, ADamagedBlockAdditionEndsTheRead)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    std::vector<uint8_t> bytes = ReadAll(fixtures.Path("alpha.webm"));
    // The first block addition's size grown past its group.
    size_t at = 0;
    for (size_t i = 0; i + 8 < bytes.size() && at == 0; ++i)
        if (bytes[i] == 0x75 && bytes[i + 1] == 0xA1)
            for (size_t j = i + 2; j < i + 12 && at == 0; ++j)
                if (bytes[j] == 0xA5)
                    at = j + 1;
    ASSERT_NE(at, 0u);
    if ((bytes[at] & 0x80) != 0)
        bytes[at] = 0xFE;
    else
    {
        ASSERT_EQ(bytes[at] & 0xC0, 0x40);
        bytes[at] = 0x7F;
        bytes[at + 1] = 0xFE;
    }
    const std::string damaged = fixtures.Path("damaged-alpha.webm");
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(damaged.c_str(), 'r', nullptr));
    ASSERT_TRUE(media.HasAlphaDecoder());
    std::vector<uint8_t> y(128 * 48), u(32 * 24), v(32 * 24);
    ImageBuffer yImage, uImage, vImage;
    yImage.InitView(128, 48, 128, kTexFormatAlpha8, y.data());
    uImage.InitView(32, 24, 32, kTexFormatAlpha8, u.data());
    vImage.InitView(32, 24, 32, kTexFormatAlpha8, v.data());
    VideoFrameInfo info{-5, -5.0};
    EXPECT_FALSE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
    EXPECT_EQ(info.index, -5) << "nothing reported";
}

// Files of the tests' own writer (Fixtures/make_odd_webm.py) from ffmpeg's VP8 frames and
// Vorbis packets: a comment header of 300 bytes, no cues, no default duration.
TEST(VideoMediaWebM, TheOddFilesOpenDecodeAndRefuseSeeksWithoutCues)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    std::vector<uint8_t> y(64 * 48), u(32 * 24), v(32 * 24);
    ImageBuffer yImage, uImage, vImage;
    yImage.InitView(64, 48, 64, kTexFormatAlpha8, y.data());
    uImage.InitView(32, 24, 32, kTexFormatAlpha8, u.data());
    vImage.InitView(32, 24, 32, kTexFormatAlpha8, v.data());
    {
        // The comment header's size takes two lacing bytes (255 + 45): the track still decodes,
        // sample for sample as ffmpeg decodes the Ogg stream it came from.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("comment300.webm").c_str(), 'r', nullptr));
        const VideoMediaDescription& description = media.GetDescription();
        ASSERT_EQ(description.GetAudioTrackCount(), 1);
        EXPECT_EQ(description.GetAudioChannelCount(0), 1);
        EXPECT_EQ(description.GetAudioSampleRate(0), 44100u);
        EXPECT_EQ(description.GetAudioLanguage(0), String("eng"));
        std::vector<float> collected;
        dynamic_array<float> taken(kMemVideo);
        int frames = 0;
        while (media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, nullptr))
        {
            ++frames;
            ASSERT_TRUE(media.TakeAudioSamples(0, taken));
            collected.insert(collected.end(), taken.begin(), taken.end());
        }
        EXPECT_EQ(frames, 30);
        const auto* peer = reinterpret_cast<const float*>(fixtures.oddAudio.data());
        const size_t peerCount = fixtures.oddAudio.size() / sizeof(float);
        ASSERT_GT(collected.size(), peerCount / 2);
        // The Ogg stream's last granule trims the peer's end; the source keeps whole packets.
        EXPECT_LE(std::abs(double(collected.size()) - double(peerCount)), 2048.0);
        double worst = 0.0;
        for (size_t i = 0; i < std::min(collected.size(), peerCount); ++i)
            worst = std::max(worst, std::fabs(double(collected[i]) - double(peer[i])));
        EXPECT_LT(worst, 1e-4);
    }
    {
        // No cues: a seek is refused, except to the next frame, which needs nothing.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("nocues.webm").c_str(), 'r', nullptr));
        EXPECT_EQ(media.GetFrameCount(), 30);
        EXPECT_TRUE(media.SeekToFrame(0));
        EXPECT_FALSE(media.SeekToFrame(10));
        EXPECT_FALSE(media.SeekToFrame(30)) << "the frame count is out of range";
        EXPECT_TRUE(media.SkipFrames(0));
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
        EXPECT_EQ(info.index, 0);
    }
    {
        // No rate and no default duration: measured from the millisecond time stamps, 28
        // intervals from frame 1 (33 ms) to frame 29 (967 ms); the count from its whole part,
        // 29 x (1 s + half a frame) rounded down.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("norate.webm").c_str(), 'r', nullptr));
        EXPECT_NEAR(media.GetDescription().GetFrameRate(), 28.0 / 0.934, 1e-4);
        EXPECT_EQ(media.GetFrameCount(), 29);
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
        EXPECT_EQ(info.index, 0) << "the measurement rewound the stream";
    }
}

// The first frame 5 ms before the clip's start: a rewind goes back to it without searching the
// clusters, so a first cluster broken right after that frame (a block running past the cluster's
// end) ends the reads but never the program.
TEST(VideoMediaWebM, ARewindReturnsToAFirstFrameBeforeTheStartWithoutSearchingClusters)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    std::vector<uint8_t> y(64 * 48), u(32 * 24), v(32 * 24);
    ImageBuffer yImage, uImage, vImage;
    yImage.InitView(64, 48, 64, kTexFormatAlpha8, y.data());
    uImage.InitView(32, 24, 32, kTexFormatAlpha8, u.data());
    vImage.InitView(32, 24, 32, kTexFormatAlpha8, v.data());
    auto equalsFrame = [&](int64_t frame) {
        const uint8_t* peer = fixtures.oddFrames.data() + Fixtures::kOddFrameBytes * size_t(frame);
        return EqualsFlipped(y, 64, 0, peer, 64, 48) && EqualsFlipped(u, 32, 0, peer + 64 * 48, 32, 24) &&
               EqualsFlipped(v, 32, 0, peer + 64 * 48 + 32 * 24, 32, 24);
    };
    {
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("early.webm").c_str(), 'r', nullptr));
        VideoFrameInfo info;
        for (int64_t frame = 0; frame < 12; ++frame)
        {
            ASSERT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
            EXPECT_TRUE(equalsFrame(frame)) << frame;
        }
        ASSERT_TRUE(media.Rewind());
        ASSERT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
        EXPECT_EQ(info.index, 0);
        EXPECT_EQ(info.time, 0.0);
        EXPECT_TRUE(equalsFrame(0));
        ASSERT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
        EXPECT_EQ(info.index, 1);
        EXPECT_TRUE(equalsFrame(1));
    }
    {
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("badfirst.webm").c_str(), 'r', nullptr));
        EXPECT_TRUE(media.Rewind());
        VideoFrameInfo info;
        EXPECT_FALSE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info)) << "the broken block ends the read";
        EXPECT_TRUE(media.Rewind());
        EXPECT_FALSE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
    }
}

TEST(VideoMediaWebM, DisabledTracksAreSkippedAndSamplesMoveByExchange)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(fixtures.Path("clip.webm").c_str(), 'r', nullptr));
    media.SetAudioTrackEnabled(0, false);
    media.SetAudioTrackEnabled(7, false);
    PlaneImages images;
    for (int frame = 0; frame < 30; ++frame)
    {
        ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, nullptr));
    }
    dynamic_array<float> first(kMemVideo);
    ASSERT_TRUE(media.TakeAudioSamples(0, first));
    EXPECT_TRUE(first.empty()) << "a disabled track decodes nothing";
    // The caller's buffer goes to the track and comes back with the next exchange: no copy.
    dynamic_array<float> buffer(kMemVideo);
    buffer.reserve(1 << 16);
    const float* original = buffer.data();
    ASSERT_TRUE(media.TakeAudioSamples(1, buffer));
    ASSERT_FALSE(buffer.empty()) << "an enabled track decodes its blocks";
    EXPECT_NE(buffer.data(), original);
    ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, nullptr));
    dynamic_array<float> again(kMemVideo);
    ASSERT_TRUE(media.TakeAudioSamples(1, again));
    EXPECT_EQ(again.data(), original) << "the track decoded into the caller's old buffer";
    EXPECT_GE(again.capacity(), size_t(1) << 16);
}

// A file cut short: the open may fail (with a header message) or succeed on the clusters there
// are; the frames that decode are the peer's, and the reads end without a read past the cut.
TEST(VideoMediaWebM, AFileCutShortDecodesWhatItHolds)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    const std::vector<uint8_t> whole = ReadAll(fixtures.Path("clip.webm"));
    for (size_t keep : {size_t(40), whole.size() / 3, whole.size() * 2 / 3, whole.size() - 7})
    {
        SCOPED_TRACE(keep);
        const std::string path = fixtures.Path("cut.webm");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(keep));
        test::LogCapture log;
        VideoMediaWebM media;
        if (!media.Open(path.c_str(), 'r', nullptr))
        {
            EXPECT_TRUE(log.Contains("Error: Unable to read movie header for " + path)) << testing::PrintToString(log.Messages());
            continue;
        }
        PlaneImages images;
        int64_t decoded = 0;
        while (decoded < 200 && media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, nullptr))
        {
            EXPECT_TRUE(images.Equals(fixtures, decoded)) << decoded;
            ++decoded;
        }
        // The cues lie at the end: cutting them leaves every frame; a cut among the clusters fewer.
        if (keep <= whole.size() * 2 / 3)
        {
            EXPECT_LT(decoded, 90) << "a cut file holds fewer frames";
        }
    }
}

TEST(VideoMediaWebM, SeeksLandOnThePeersFrames)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(fixtures.Path("clip.webm").c_str(), 'r', nullptr));
    PlaneImages images;
    dynamic_array<float> taken(kMemVideo);
    std::mt19937 random(90u);
    for (int i = 0; i < 20; ++i)
    {
        const int64_t target = int64_t(random() % 90);
        ASSERT_TRUE(media.SeekToFrame(target)) << target;
        for (uint16_t track = 0; track < 2; ++track)
        {
            ASSERT_TRUE(media.TakeAudioSamples(track, taken));
            EXPECT_TRUE(taken.empty()) << "samples start empty after a seek";
        }
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, &info));
        EXPECT_EQ(info.index, target);
        EXPECT_NEAR(info.time, double(target) / 30.0, 1e-9);
        ASSERT_TRUE(images.Equals(fixtures, target)) << "after a seek to " << target;
    }
    // The next index: nothing to do; the frame count and below 0: refused.
    ASSERT_TRUE(media.SeekToFrame(10));
    ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, nullptr));
    EXPECT_TRUE(media.SeekToFrame(11));
    ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, nullptr));
    EXPECT_TRUE(images.Equals(fixtures, 11));
    EXPECT_FALSE(media.SeekToFrame(90));
    EXPECT_FALSE(media.SeekToFrame(-1));
    // Skip 0 is true; a skip of 5 decodes past five frames.
    EXPECT_TRUE(media.SkipFrames(0));
    EXPECT_TRUE(media.SkipFrames(5));
    VideoFrameInfo info;
    ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, &info));
    EXPECT_EQ(info.index, 17);
    EXPECT_TRUE(images.Equals(fixtures, 17));
    // Rewind, then frame 0.
    ASSERT_TRUE(media.Rewind());
    ASSERT_TRUE(media.DecodeNextFramePlanes(&images.yImage, &images.uImage, &images.vImage, &info));
    EXPECT_EQ(info.index, 0);
    EXPECT_TRUE(images.Equals(fixtures, 0));
}

TEST(VideoMediaWebM, OpenRowsAndTheirMessages)
{
    Fixtures& fixtures = Shared();
    ASSERT_TRUE(fixtures.made);
    {
        // Ten seconds at 30 fps: 300 frames; the length is whole frames.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("long.webm").c_str(), 'r', nullptr));
        EXPECT_EQ(media.GetFrameCount(), 300);
        EXPECT_EQ(media.GetDescription().GetAudioTrackCount(), 0);
    }
    {
        // 29.97 fps for 10 s: the whole part of the rate, 29, makes the count.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("ntsc.webm").c_str(), 'r', nullptr));
        EXPECT_NEAR(media.GetDescription().GetFrameRate(), 29.97f, 0.001f);
        EXPECT_EQ(media.GetFrameCount(), 290);
    }
    {
        // 200 fps is outside (0, 120]: measured from the frames' time stamps (millisecond
        // ticks: 5 ms apart), which gives 200 again.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("fast.webm").c_str(), 'r', nullptr));
        EXPECT_NEAR(media.GetDescription().GetFrameRate(), 200.0f, 0.5f);
        EXPECT_EQ(media.GetFrameCount(), 200);
        // The measurement left the stream at its start.
        VideoFrameInfo info;
        std::vector<uint8_t> y(64 * 48), u(32 * 24), v(32 * 24);
        ImageBuffer yImage, uImage, vImage;
        yImage.InitView(64, 48, 64, kTexFormatAlpha8, y.data());
        uImage.InitView(32, 24, 32, kTexFormatAlpha8, u.data());
        vImage.InitView(32, 24, 32, kTexFormatAlpha8, v.data());
        EXPECT_TRUE(media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, &info));
        EXPECT_EQ(info.index, 0);
    }
    {
        // One frame at 200 fps: nothing to measure over, so 30 fps rather than a division by 0.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("single.webm").c_str(), 'r', nullptr));
        EXPECT_EQ(media.GetDescription().GetFrameRate(), 30.0f);
        EXPECT_GE(media.GetFrameCount(), 0);
        EXPECT_LE(media.GetFrameCount(), 1);
    }
    {
        test::LogCapture log;
        VideoMediaWebM media;
        const std::string path = fixtures.Path("vp9.webm");
        EXPECT_FALSE(media.Open(path.c_str(), 'r', nullptr));
        EXPECT_TRUE(log.Contains("Error: Unsupported video codec 'VP9' found in " + path)) << testing::PrintToString(log.Messages());
    }
    {
        test::LogCapture log;
        VideoMediaWebM media;
        const std::string path = fixtures.Path("opus.webm");
        ASSERT_TRUE(media.Open(path.c_str(), 'r', nullptr));
        EXPECT_TRUE(log.Contains("Error: Unsupported codec 'OPUS' found in audio track 0 of " + path));
        const VideoMediaDescription& description = media.GetDescription();
        ASSERT_EQ(description.GetAudioTrackCount(), 1);
        EXPECT_EQ(description.GetAudioChannelCount(0), 0);
        EXPECT_EQ(description.GetAudioSampleRate(0), 0u);
        EXPECT_TRUE(description.GetAudioLanguage(0).empty());
        dynamic_array<float> taken(kMemVideo);
        EXPECT_FALSE(media.TakeAudioSamples(0, taken));
    }
    {
        test::LogCapture log;
        VideoMediaWebM media;
        const std::string path = fixtures.Path("audio.webm");
        EXPECT_FALSE(media.Open(path.c_str(), 'r', nullptr));
        EXPECT_TRUE(log.Contains("Error: No video tracks were found in " + path));
    }
    {
        test::LogCapture log;
        VideoMediaWebM media;
        const std::string path = fixtures.Path("missing.webm");
        EXPECT_FALSE(media.Open(path.c_str(), 'r', nullptr));
        EXPECT_TRUE(log.Contains("Error: Unable to read movie header for " + path + "\n\nmkvparser::EBMLHeader::Parse() failed"));
    }
    {
        // A length whose frame count does not fit in 64 bits is a damaged file, refused.
        test::LogCapture log;
        VideoMediaWebM media;
        const std::string path = fixtures.Path("longlife.webm");
        EXPECT_FALSE(media.Open(path.c_str(), 'r', nullptr));
        EXPECT_FALSE(media.IsOpen());
        EXPECT_EQ(media.GetFrameCount(), -1);
        EXPECT_TRUE(log.Contains("Error: Unable to read movie header for " + path + "\n\nmkvparser::Segment::Load() failed"))
            << testing::PrintToString(log.Messages());
    }
    {
        // Only "file://" is cut: "file:x.webm" is a local name and the message keeps it whole.
        test::LogCapture log;
        VideoMediaWebM media;
        EXPECT_FALSE(media.Open("file:x.webm", 'r', nullptr));
        EXPECT_TRUE(log.Contains("Error: Unable to read movie header for file:x.webm\n\nmkvparser::EBMLHeader::Parse() failed"))
            << testing::PrintToString(log.Messages());
    }
    {
        // Mode 'w' does nothing; closing an unopened source is true.
        VideoMediaWebM media;
        EXPECT_FALSE(media.Open(fixtures.Path("clip.webm").c_str(), 'w', nullptr));
        EXPECT_FALSE(media.IsOpen());
        EXPECT_TRUE(media.Close());
    }
    for (const char* prefix : {"file://", "FILE://", "File://"})
    {
        // The prefix goes, ASCII case ignored; the path kept is the local one.
        VideoMediaWebM media;
        const std::string local = fixtures.Path("long.webm");
        EXPECT_TRUE(media.Open((std::string(prefix) + local).c_str(), 'r', nullptr)) << prefix;
        EXPECT_EQ(media.GetPath(), String(local.c_str()));
    }
    {
        // A split-alpha request on a file without an alpha stream halves the width.
        VideoMediaDescription request;
        request.SetAlphaLayout(3);
        request.SetSplitAlpha(1);
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(fixtures.Path("clip.webm").c_str(), 'r', &request));
        uint32_t width = 0, height = 0;
        media.GetOutputSize(width, height);
        EXPECT_EQ(width, 160u);
        EXPECT_EQ(height, 240u);
        EXPECT_EQ(media.GetDescription().GetAlphaLayout(), 3);
    }
    EXPECT_EQ(CreateVideoMedia(kVideoMediaKindGeneral), nullptr);
    VideoMedia* made = CreateVideoMedia(kVideoMediaKindWebM);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->Open(fixtures.Path("long.webm").c_str(), 'r', nullptr));
    DestroyVideoMedia(made);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
