// The frame queue: its size and states, the frame it picks for a time (against a Python model
// of the choice, Fixtures/frame_queue_model.py, over random queues that wrap the loop), the
// jumps ahead when decoding lags, recycling on present, and the WebM source's frames decoded
// ahead on a worker thread while the main thread presents them, each against ffmpeg's decode.
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The kind is a plain field, so one source can pose as any kind, even a value that no description
// class returns.
class KindDescription : public VideoMediaDescription
{
public:
    VideoMediaKind GetMediaKind() const override { return kind; }
    VideoMediaKind kind = kVideoMediaKindWebM;
};

// A source that decodes scripted frames: each entry's index and time, or a failure.
class ScriptedMedia : public VideoMedia
{
public:
    // An entry written as {index, time} is a good frame; a third value of false makes its decode
    // fail.
    struct Entry
    {
        int64_t index;
        double time;
        bool ok = true;
    };
    ScriptedMedia(uint32_t width, uint32_t height, int64_t frames, float rate = 30.0f) : m_Frames(frames)
    {
        description.SetSize(width, height);
        description.SetFrameRate(rate);
    }
    const VideoMediaDescription& GetDescription() const override { return description; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) override
    {
        samples.clear();
        // The one sample names its track: track 1 gives 1.5.
        samples.push_back(float(track) + 0.5f);
        return true;
    }
    bool SeekToFrame(int64_t) override { return true; }
    // Counted at 30 frames a second, whatever rate the constructor was given.
    double GetDuration() const override { return double(m_Frames) / 30.0; }
    int64_t GetFrameCount() const override { return m_Frames; }
    const String& GetPath() const override { return m_Path; }
    bool OpenRange(const char*, uint64_t, uint64_t, char, const VideoMediaDescription*) override { return true; }
    bool Close() override { return true; }
    // Both decode calls go through Next, which sets the frame's index and time but writes no
    // pixels. Tests that compare pictures fill the images themselves.
    bool DecodeNextFrameRGBA(ImageBuffer* rgba, VideoFrameInfo* info) override { return Next(rgba, info); }
    bool DecodeNextFramePlanes(ImageBuffer* y, ImageBuffer*, ImageBuffer*, VideoFrameInfo* info) override { return Next(y, info); }
    bool SkipFrames(int64_t) override { return true; }
    bool Rewind() override { return true; }

    KindDescription description;
    std::vector<Entry> script;
    size_t next = 0;
    std::vector<int32_t> widths; // the main image's width at each decode

private:
    // Each call uses up one script entry, a failed one too, so the entry behind a failure comes
    // next. Calls past the end fail and also advance the position, so an entry that is appended
    // later at a place already passed is not delivered.
    bool Next(ImageBuffer* image, VideoFrameInfo* info)
    {
        // Noted before the failure check, so failed decodes are in the list too.
        widths.push_back(image->GetWidth());
        if (next >= script.size() || !script[next].ok)
        {
            ++next;
            return false;
        }
        info->index = script[next].index;
        info->time = script[next].time;
        ++next;
        return true;
    }
    int64_t m_Frames;
    String m_Path;
};

// Stands in for the player, which the queue asks for its clock settings and tells to seek. The
// fields are public so that a test can change them between calls.
class TestPlayback : public VideoOutputPlayback
{
public:
    double GetDuration() const override { return duration; }
    double GetFrameRate() const override { return rate; }
    float GetPlaybackSpeed() const override { return speed; }
    int64_t GetFrameCount() const override { return frames; }
    bool IsLooping() const override { return looping; }
    bool IsPlaying() const override { return playing; }
    uint16_t GetAudioTrackCount() const override { return tracks; }
    // Track 1 is the only enabled one, whatever the track count.
    bool IsAudioTrackEnabled(uint16_t track) const override { return track == 1; }
    // The seek is only noted: the queue and the source stay as they are, and a test checks whether
    // a jump was asked for and to where.
    void SeekToTimeKeepClock(double seconds) override { seeks.push_back(seconds); }

    // The defaults agree with each other: 10 seconds at 30 frames a second are 300 frames.
    double duration = 10.0, rate = 30.0;
    float speed = 1.0f;
    int64_t frames = 300;
    bool looping = false, playing = true;
    uint16_t tracks = 0;
    std::vector<double> seeks;
};

// Appends the times to the script, then decodes one frame for each. Earlier entries must be used
// up by then, and the queue needs a free frame for each time, or DecodeNext returns false. The
// index follows from the time at 30 frames a second, so 0.5 becomes frame 15.
void DecodeScript(VideoMediaMemoryOutput& output, ScriptedMedia& media, TestPlayback& playback, const std::vector<double>& times)
{
    for (size_t i = 0; i < times.size(); ++i)
        media.script.push_back({int64_t(std::lround(times[i] * 30.0)), times[i]});
    for (size_t i = 0; i < times.size(); ++i)
    {
        int64_t index = -1;
        ASSERT_TRUE(output.DecodeNext(playback, index));
    }
}

TEST(VideoMediaMemoryOutput, QueueTakesTheSmallerOfTheRequestAndTheClipAndSizesItsImages)
{
    struct Row
    {
        int64_t clipFrames;
        int32_t requested;
        bool planar;
        VideoMediaKind kind;
        int32_t alphaLayout;
        int32_t queue, mainWidth;
        bool planarMode, alpha;
    };
    // A clip of 3 frames limits a request for 8 to 3. In planar mode, alpha layouts 1 and 3 double
    // the main image from 64 to 128 pixels, while layout 2 does not. The RGBA mode keeps 64 and
    // reports no alpha. Asking for planes is not enough: the general kind and kind 2 fall back to
    // RGBA.
    const Row rows[] = {
        {3, 8, true, kVideoMediaKindWebM, 0, 3, 64, true, false},       {100, 8, true, kVideoMediaKindWebM, 1, 8, 128, true, true},
        {100, 8, true, kVideoMediaKindWebM, 3, 8, 128, true, true},     {100, 8, true, kVideoMediaKindWebM, 2, 8, 64, true, false},
        {100, 8, false, kVideoMediaKindWebM, 1, 8, 64, false, false},   {100, 4, true, VideoMediaKind(2), 1, 4, 64, false, false},
        {100, 4, true, kVideoMediaKindGeneral, 0, 4, 64, false, false}, {100, 4, true, VideoMediaKind(0), 0, 4, 64, true, false},
    };
    for (const Row& row : rows)
    {
        ScriptedMedia media(64, 48, row.clipFrames);
        media.description.kind = row.kind;
        media.description.SetAlphaLayout(row.alphaLayout);
        VideoMediaMemoryOutput output(media, row.planar, row.requested);
        EXPECT_EQ(output.GetQueueSize(), row.queue) << row.alphaLayout;
        EXPECT_EQ(output.IsPlanar(), row.planarMode) << int(row.kind);
        EXPECT_EQ(output.HasAlpha(), row.alpha) << row.alphaLayout;
        EXPECT_EQ(output.GetError(), 0);
        TestPlayback playback;
        int64_t index = 0;
        media.script.push_back({0, 0.0});
        ASSERT_TRUE(output.DecodeNext(playback, index));
        ASSERT_EQ(media.widths.size(), 1u);
        // The width that the source was handed shows how large the queue made its images.
        EXPECT_EQ(media.widths[0], row.mainWidth);
    }
}

TEST(VideoMediaMemoryOutput, PicturesItCannotHoldGiveNoFramesAndAnError)
{
    // Each row has one bad side, zero or 16385, so width and height are both checked.
    const uint32_t sizes[][2] = {{0, 48}, {64, 0}, {16385, 16}, {16, 16385}};
    for (const auto& size : sizes)
    {
        test::LogCapture log;
        ScriptedMedia media(size[0], size[1], 100);
        VideoMediaMemoryOutput output(media, true, 8);
        EXPECT_EQ(output.GetQueueSize(), 0);
        EXPECT_EQ(output.GetError(), 8);
        EXPECT_TRUE(log.Contains("cannot be held"));
        TestPlayback playback;
        int64_t index = 0;
        // A queue of no frames has nothing to decode into, so the call returns false.
        EXPECT_FALSE(output.DecodeNext(playback, index));
    }
}

TEST(VideoMediaMemoryOutput, ReadinessFollowsTheReadyFramesAndFailedDecodesFreeTheirFrame)
{
    ScriptedMedia media(64, 48, 100);
    VideoMediaMemoryOutput output(media, true, 8);
    TestPlayback playback;
    DecodeScript(output, media, playback, {0.0, 1 / 30.0, 2 / 30.0});
    EXPECT_EQ(output.GetDecodedFrameCount(), 3);
    // Three ready frames of eight are not enough; the fourth, decoded below, makes the queue
    // ready.
    EXPECT_FALSE(output.IsReady());
    EXPECT_TRUE(output.HasFreeFrame());
    media.script.push_back({0, 0.0, false});
    int64_t index = -1;
    // A failed decode still returns true, with index 0. False is kept for a queue with no free
    // frame, so a caller has to look at the index to notice the end of the stream.
    EXPECT_TRUE(output.DecodeNext(playback, index));
    EXPECT_EQ(index, 0);
    // The frame taken for the failed decode went back to the free ones.
    EXPECT_EQ(output.GetDecodedFrameCount(), 3);
    DecodeScript(output, media, playback, {3 / 30.0});
    EXPECT_TRUE(output.IsReady());
    EXPECT_TRUE(output.HasFreeFrame());
    // Four ready frames and these four fill all eight places.
    DecodeScript(output, media, playback, {4 / 30.0, 5 / 30.0, 6 / 30.0, 7 / 30.0});
    EXPECT_FALSE(output.HasFreeFrame());
    EXPECT_FALSE(output.DecodeNext(playback, index));
    double next = -1.0;
    EXPECT_TRUE(output.PeekNextFrameTime(next));
    EXPECT_DOUBLE_EQ(next, 0.0);
    output.Flush();
    EXPECT_EQ(output.GetDecodedFrameCount(), 0);
    // An emptied queue has no next frame, so there is no time to report.
    EXPECT_FALSE(output.PeekNextFrameTime(next));
}

TEST(VideoMediaMemoryOutput, EnabledTracksTakeTheirSamplesWithTheFrame)
{
    ScriptedMedia media(64, 48, 100);
    VideoMediaMemoryOutput output(media, false, 4);
    TestPlayback playback;
    // Set before decoding, because the samples are taken together with the frame.
    playback.tracks = 3;
    DecodeScript(output, media, playback, {0.0});
    VideoMediaFrame* frame = nullptr;
    ASSERT_TRUE(output.AcquireFrame(playback, frame, 0.0));
    // Track 0 exists but is not enabled, so it has no samples; track 3 below is past the count of
    // three, and a null frame is accepted and has none either.
    EXPECT_EQ(output.GetFrameAudio(frame, 0, 100), nullptr);
    const dynamic_array<float>* samples = output.GetFrameAudio(frame, 1, 100);
    ASSERT_NE(samples, nullptr);
    ASSERT_EQ(samples->size(), 1u);
    EXPECT_EQ((*samples)[0], 1.5f);
    EXPECT_EQ(output.GetFrameAudio(frame, 3, 100), nullptr);
    EXPECT_EQ(output.GetFrameAudio(nullptr, 1, 100), nullptr);
}

TEST(VideoMediaMemoryOutput, TheFrameForATimeMatchesTheModelOverRandomQueues)
{
    const std::string model = test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/frame_queue_model.py", {}, "");
    ASSERT_FALSE(model.empty());
    std::istringstream lines(model);
    std::string line;
    int cases = 0, chosen = 0;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        double loop = 0.0, t = 0.0;
        int count = 0;
        // A line holds the loop length, the time asked for, the number of frames, their times, and
        // last the position of the expected frame in the queue, negative when none fits.
        fields >> loop >> t >> count;
        std::vector<double> times(size_t(count), 0.0);
        for (double& time : times)
            fields >> time;
        int expected = -2;
        fields >> expected;
        // Reaching the end of the line does not make the stream false, so this fails only when a
        // field is missing or is no number.
        ASSERT_TRUE(fields) << line;
        ScriptedMedia media(16, 16, 100);
        // A new queue for each line, so no frames carry over. Its ten places limit how many times
        // a line may hold.
        VideoMediaMemoryOutput output(media, true, 10);
        TestPlayback playback;
        DecodeScript(output, media, playback, times);
        double first = 0.0, last = 0.0;
        const VideoMediaFrame* frame = output.FindFrameForTime(t, loop, first, last);
        if (expected < 0)
        {
            EXPECT_EQ(frame, nullptr) << line;
        }
        else
        {
            ASSERT_NE(frame, nullptr) << line;
            // The time is compared and not the position, so a tie between frames of equal time
            // cannot fail here; another test covers that order.
            EXPECT_EQ(frame->time, times[size_t(expected)]) << line;
            ++chosen;
        }
        // These are the ends in queue order, not the smallest and largest time. When the queue
        // wraps the loop, the first can be later than the last. An empty queue gives -1 for both.
        EXPECT_EQ(first, count ? times.front() : -1.0);
        EXPECT_EQ(last, count ? times.back() : -1.0);
        ++cases;
    }
    // A model that stops early or mostly expects no frame would otherwise pass with little
    // checked.
    EXPECT_EQ(cases, 400);
    EXPECT_GT(chosen, 100);
}

TEST(VideoMediaMemoryOutput, LaggingPresentationJumpsAheadByTheEarlyLimit)
{
    struct Row
    {
        double frameTime, t;
        float speed, mediaRate;
        bool looping;
        bool acquired;
        double seek; // -1: none
    };
    // At normal speed a frame 0.1 s old, 3 frames, is still shown, while 0.2 s, 6 frames, asks for
    // a jump; at double speed the 0.2 s is accepted. The jump goes 20 frames past the clock: 1.2
    // becomes about 1.867. Near the end 9.7 would become 10.367, which is cut to the 10 s
    // duration, or wraps to 0.367 when looping.
    const Row rows[] = {
        {1.0, 1.1, 1.0f, 30.0f, false, true, -1.0},
        {1.0, 1.2, 1.0f, 30.0f, false, false, 1.2 + 20.0 / 30.0},
        {1.0, 1.2, 2.0f, 30.0f, false, true, -1.0},
        {9.0, 9.7, 1.0f, 30.0f, false, false, 10.0},
        {9.0, 9.7, 1.0f, 30.0f, true, false, std::fmod(9.7 + 20.0 / 30.0, 10.0)},
        // No known rate: the limits still count 1/30 s a frame.
        {1.0, 1.1, 1.0f, 0.0f, false, true, -1.0},
        {1.0, 1.2, 1.0f, 0.0f, false, false, 1.2 + 20.0 / 30.0},
    };
    for (const Row& row : rows)
    {
        ScriptedMedia media(16, 16, 300, row.mediaRate);
        VideoMediaMemoryOutput output(media, true, 8);
        TestPlayback playback;
        playback.speed = row.speed;
        playback.looping = row.looping;
        // Source and player report the same rate, so the rows with 0 leave no known rate on either
        // side.
        playback.rate = row.mediaRate;
        DecodeScript(output, media, playback, {row.frameTime});
        VideoMediaFrame* frame = nullptr;
        EXPECT_EQ(output.AcquireFrame(playback, frame, row.t), row.acquired) << row.t;
        if (row.acquired)
        {
            EXPECT_DOUBLE_EQ(frame->time, row.frameTime);
        }
        if (row.seek < 0.0)
        {
            EXPECT_TRUE(playback.seeks.empty()) << row.t;
        }
        else
        {
            ASSERT_EQ(playback.seeks.size(), 1u) << row.t;
            EXPECT_NEAR(playback.seeks[0], row.seek, 1e-12);
        }
    }
}

TEST(VideoMediaMemoryOutput, TheLastFrameNeverJumpsAndTimesFarFromTheQueueDo)
{
    ScriptedMedia media(16, 16, 300);
    VideoMediaMemoryOutput output(media, true, 8);
    TestPlayback playback;
    // Index 299 of 300 marks the frame as the clip's last one.
    media.script.push_back({299, 299 / 30.0});
    int64_t index = 0;
    ASSERT_TRUE(output.DecodeNext(playback, index));
    VideoMediaFrame* frame = nullptr;
    // The clip's last frame stays up however late the clock runs.
    EXPECT_TRUE(output.AcquireFrame(playback, frame, 9.99));
    // The last frame is dropped so that it cannot be chosen for the times below.
    output.Flush();
    DecodeScript(output, media, playback, {5.0, 5.0 + 1 / 30.0});
    // Well before the queue (more than 20 frames): a jump; a little before it: none.
    EXPECT_FALSE(output.AcquireFrame(playback, frame, 3.0));
    // A time of 3.0 is 60 frames before the first queued one, so waiting would not help; the jump
    // goes 20 frames ahead of the clock, to about 3.667.
    ASSERT_EQ(playback.seeks.size(), 1u);
    EXPECT_NEAR(playback.seeks[0], 3.0 + 20.0 / 30.0, 1e-12);
    EXPECT_FALSE(output.AcquireFrame(playback, frame, 4.9));
    // 4.9 is 3 frames before the queue. No frame fits yet, but the clock will soon get there, so
    // no second jump is asked for.
    EXPECT_EQ(playback.seeks.size(), 1u);
}

TEST(VideoMediaMemoryOutput, ALoopsWrapPicksTheFrameAfterTheEnd)
{
    ScriptedMedia media(16, 16, 300);
    VideoMediaMemoryOutput output(media, true, 8);
    TestPlayback playback;
    playback.looping = true;
    // The queue crosses the loop's end, so its times go down although the frames are in playing
    // order.
    DecodeScript(output, media, playback, {9.9, 0.0});
    VideoMediaFrame* frame = nullptr;
    ASSERT_TRUE(output.AcquireFrame(playback, frame, 0.02));
    // At 0.02 the frame from the end is behind and the one from the new round is due. Comparing
    // the times as plain numbers would not show which is newer.
    EXPECT_EQ(frame->time, 0.0);
    ASSERT_TRUE(output.AcquireFrame(playback, frame, 9.95));
    EXPECT_EQ(frame->time, 9.9);
    // Neither time counts as lagging, although 9.9 and 0.02 are almost a whole loop apart as
    // numbers.
    EXPECT_TRUE(playback.seeks.empty());
}

TEST(VideoMediaMemoryOutput, FramesOfEqualTimeKeepTheEarlierInQueueOrder)
{
    ScriptedMedia media(16, 16, 300);
    VideoMediaMemoryOutput output(media, true, 8);
    TestPlayback playback;
    media.script = {{7, 1.0}, {8, 1.0}, {9, 1.5}};
    for (int i = 0; i < 3; ++i)
    {
        int64_t index = -1;
        ASSERT_TRUE(output.DecodeNext(playback, index));
    }
    VideoMediaFrame* frame = nullptr;
    ASSERT_TRUE(output.AcquireFrame(playback, frame, 1.1));
    // Frames 7 and 8 both have time 1.0 and both fit 1.1; the one that was queued first wins.
    EXPECT_EQ(frame->index, 7);
}

TEST(VideoMediaMemoryOutput, PresentingRecyclesOnlyWhilePlayingAndStepRecyclesUpToTheLimit)
{
    ScriptedMedia media(16, 16, 300);
    VideoMediaMemoryOutput output(media, false, 8);
    TestPlayback playback;
    DecodeScript(output, media, playback, {0.0, 1 / 30.0, 2 / 30.0, 3 / 30.0});
    VideoMediaFrame* frame = nullptr;
    int64_t index = -1;
    // While paused, presenting must leave the queue alone, so that the same picture can be drawn
    // again.
    playback.playing = false;
    ASSERT_TRUE(output.AcquireFrame(playback, frame, 1 / 30.0));
    EXPECT_TRUE(output.PresentFrame(nullptr, frame, playback, false, index, 1 / 30.0));
    VideoMediaFrame* again = nullptr;
    ASSERT_TRUE(output.AcquireFrame(playback, again, 1 / 30.0));
    // The same frame object comes back, and the count below is still four.
    EXPECT_EQ(again, frame);
    EXPECT_EQ(output.GetDecodedFrameCount(), 4);
    playback.playing = true;
    EXPECT_TRUE(output.PresentFrame(nullptr, frame, playback, false, index, 1 / 30.0));
    // Presenting the frame at 1/30 gives back that frame and the older one before it, so 2 of 4
    // remain.
    EXPECT_EQ(output.GetDecodedFrameCount(), 2);
    double next = 0.0;
    ASSERT_TRUE(output.PeekNextFrameTime(next));
    EXPECT_DOUBLE_EQ(next, 2 / 30.0);
    EXPECT_FALSE(output.PresentFrame(nullptr, nullptr, playback, false, index, 0.0));
    // Step: the best frame for the time goes once the limit passes it.
    output.Step(playback, 3 / 30.0, 3 / 30.0);
    // The limit equals the frame's time and has not passed it, so nothing is recycled, not even
    // the older frame at 2/30.
    EXPECT_EQ(output.GetDecodedFrameCount(), 2);
    // 3.5/30 lies past the frame at 3/30, so that frame and the older one both go.
    output.Step(playback, 3 / 30.0, 3.5 / 30.0);
    EXPECT_EQ(output.GetDecodedFrameCount(), 0);
    // Recycled frames went to the end in order, so the next decodes fill the freed ones.
    DecodeScript(output, media, playback, {4 / 30.0});
    ASSERT_TRUE(output.PeekNextFrameTime(next));
    EXPECT_DOUBLE_EQ(next, 4 / 30.0);
}

bool ImagesEqual(const ImageBuffer& a, const ImageBuffer& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetFormat() != b.GetFormat() || !a.IsValid() || !b.IsValid())
        return false;
    // Four bytes a pixel for RGBA32 and one for other formats, which suits the planes. Only these
    // bytes are compared, row by row, so padding at the end of a row does not matter.
    const size_t rowBytes = size_t(a.GetWidth()) * (a.GetFormat() == kTexFormatRGBA32 ? 4 : 1);
    for (int32_t r = 0; r < a.GetHeight(); ++r)
        if (std::memcmp(a.GetRow(r), b.GetRow(r), rowBytes) != 0)
            return false;
    return true;
}

// Writes through the image's rows although the reference is const. Different seeds give different
// pictures, so two planes that were swapped are noticed.
void FillPattern(const ImageBuffer& image, uint32_t seed)
{
    const size_t rowBytes = size_t(image.GetWidth()) * (image.GetFormat() == kTexFormatRGBA32 ? 4 : 1);
    for (int32_t r = 0; r < image.GetHeight(); ++r)
        for (size_t x = 0; x < rowBytes; ++x)
            image.GetRow(r)[x] = uint8_t((x * 7 + size_t(r) * 13 + seed) & 0xff);
}

TEST(VideoMediaMemoryOutput, PlanarTexturesTakeThePlaneSizesAndPresentingUploadsThePlanes)
{
    struct Row
    {
        int32_t alphaLayout;
        int32_t sizes[3][2];
    };
    // The U and V planes have half the width and height: 64 x 48 gives 32 x 24. With alpha layout
    // 1 the widths double to 128 and 64, and the heights stay.
    const Row rows[] = {{0, {{64, 48}, {32, 24}, {32, 24}}}, {1, {{128, 48}, {64, 24}, {64, 24}}}};
    const char* const names[3] = {"VideoMediaMemoryOutput_YTex", "VideoMediaMemoryOutput_UTex", "VideoMediaMemoryOutput_VTex"};
    for (const Row& row : rows)
    {
        ScriptedMedia media(64, 48, 100);
        media.description.SetAlphaLayout(row.alphaLayout);
        // Held by pointer so that the test can destroy the output and then look for its textures.
        auto output = std::make_unique<VideoMediaMemoryOutput>(media, true, 4);
        EXPECT_EQ(output->GetPlaneTexture(0), nullptr);
        output->CreateTextures();
        // The GPU conversion material does not exist yet.
        EXPECT_EQ(output->GetError(), 8);
        InstanceID ids[3] = {};
        for (int plane = 0; plane < 3; ++plane)
        {
            Texture2D* texture = output->GetPlaneTexture(plane);
            ASSERT_NE(texture, nullptr) << plane;
            EXPECT_EQ(texture->GetDataWidth(), row.sizes[plane][0]);
            EXPECT_EQ(texture->GetDataHeight(), row.sizes[plane][1]);
            EXPECT_STREQ(texture->GetName(), names[plane]);
            EXPECT_EQ(int(texture->GetHideFlags()), 61);
            // The IDs are kept because the texture pointers are no longer valid once the output is
            // gone.
            ids[plane] = texture->GetInstanceID();
        }
        TestPlayback playback;
        DecodeScript(*output, media, playback, {0.5});
        VideoMediaFrame* frame = nullptr;
        ASSERT_TRUE(output->AcquireFrame(playback, frame, 0.5));
        // The scripted source leaves the pixels alone, so the planes get known contents here,
        // before the upload.
        FillPattern(frame->main, 1);
        FillPattern(frame->u, 2);
        FillPattern(frame->v, 3);
        int64_t index = -1;
        ASSERT_TRUE(output->PresentFrame(nullptr, frame, playback, false, index, 0.5));
        EXPECT_EQ(index, 15);
        // Presenting has already recycled the frame, but nothing was decoded since, so its images
        // still hold the uploaded pixels.
        const ImageBuffer* images[3] = {&frame->main, &frame->u, &frame->v};
        for (int plane = 0; plane < 3; ++plane)
        {
            ImageBuffer view;
            // Maps the texture's own pixels, so the comparison below is with what the upload left
            // there.
            ASSERT_TRUE(output->GetPlaneTexture(plane)->GetWritableImage(view, 0, 0));
            EXPECT_TRUE(ImagesEqual(view, *images[plane])) << plane;
        }
        // The destructor deletes the textures.
        output.reset();
        for (InstanceID id : ids)
        {
            EXPECT_EQ(FindLoadedObject(id, true), nullptr);
        }
    }
}

TEST(VideoMediaMemoryOutput, RGBAFramesCopyIntoTheTargetAndMakeNoTextures)
{
    ScriptedMedia media(64, 48, 100);
    VideoMediaMemoryOutput output(media, false, 4);
    // In RGBA mode this makes no textures and reports no error.
    output.CreateTextures();
    EXPECT_EQ(output.GetError(), 0);
    EXPECT_EQ(output.GetPlaneTexture(0), nullptr);
    // An object produced by hand has to be reset and awakened before it is used as a texture.
    Texture2D* target = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(target, nullptr);
    target->Reset();
    target->AwakeFromLoad(kAwakeModeClone);
    // Same size and format as the frame's main image, as the comparison below needs.
    ASSERT_TRUE(target->InitTexture(64, 48, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0));
    TestPlayback playback;
    DecodeScript(output, media, playback, {0.5});
    VideoMediaFrame* frame = nullptr;
    ASSERT_TRUE(output.AcquireFrame(playback, frame, 0.5));
    FillPattern(frame->main, 9);
    int64_t index = -1;
    ASSERT_TRUE(output.PresentFrame(target, frame, playback, false, index, 0.5));
    EXPECT_EQ(index, 15);
    ImageBuffer view;
    ASSERT_TRUE(target->GetWritableImage(view, 0, 0));
    EXPECT_TRUE(ImagesEqual(view, frame->main));
    // The target belongs to the test and not to the output, so the test deletes it.
    Object::Delete(target);
}

// ffmpeg's 10 s, 300-frame clip of 64 x 48 and its own decode of every frame.
struct LongClip
{
    // The folder lives as long as this object, so the clips stay on disk for the tests that open
    // them.
    test::TempFolder folder;
    std::vector<uint8_t> frames;
    bool made = false;
    LongClip()
    {
        test::CopyWebMFixtures(folder.Path());
        // Naming the decoder before the input picks ffmpeg's own VP8 decoder. The raw output is
        // frame after frame with no header, so a frame's place follows from its number.
        test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + folder.Join("long.webm") + "' -f rawvideo -pix_fmt yuv420p -y '" +
                            folder.Join("long.yuv") + "' 2>&1");
        test::CommandOutput("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 3 -c:v libvpx -y '" +
                            folder.Join("three.webm") + "' 2>&1");
        std::ifstream stream(folder.Join("long.yuv"), std::ios::binary);
        frames.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        // Exactly 300 frames of 4608 bytes; a failed or shortened decode leaves this false and the
        // tests stop at their first check.
        made = frames.size() == size_t(300) * kFrameBytes;
    }
    // Rows of the delivered image run bottom-up.
    bool LumaEquals(const ImageBuffer& image, int64_t frame) const
    {
        if (image.GetWidth() != 64 || image.GetHeight() != 48)
            return false;
        // Frame n starts at n * 4608 with its Y plane. Only that plane's 3072 bytes are compared;
        // the U and V bytes behind it are not read.
        const uint8_t* expected = frames.data() + kFrameBytes * size_t(frame);
        // Image row 0 is the bottom of the picture, so it is compared with ffmpeg's row 47.
        for (int32_t r = 0; r < 48; ++r)
            if (std::memcmp(image.GetRow(r), expected + size_t(47 - r) * 64, 64) != 0)
                return false;
        return true;
    }
    // The Y plane has 64 * 48 bytes and the two quarter-size planes add half as much again: 4608.
    static constexpr size_t kFrameBytes = 64 * 48 * 3 / 2;
};

LongClip& Clip()
{
    // Made on the first call and shared afterwards, so ffmpeg runs once for all the tests that use
    // it.
    static LongClip clip;
    return clip;
}

TEST(VideoMediaMemoryOutput, AThreeFrameClipQueuesThreeOfEightAndDecodesThem)
{
    LongClip& clip = Clip();
    ASSERT_TRUE(clip.made) << "ffmpeg made no fixtures";
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(clip.folder.Join("three.webm").c_str(), 'r', nullptr));
    VideoMediaMemoryOutput output(media, true, 8);
    EXPECT_EQ(output.GetQueueSize(), 3);
    TestPlayback playback;
    // The player has to describe this clip, not the default one of 300 frames, because the end of
    // the clip affects which frame is chosen.
    playback.frames = 3;
    playback.duration = 0.1;
    for (int64_t expected = 0; expected < 3; ++expected)
    {
        int64_t index = -1;
        ASSERT_TRUE(output.DecodeNext(playback, index));
        EXPECT_EQ(index, expected);
    }
    // Three decoded frames fill a queue of three.
    EXPECT_FALSE(output.HasFreeFrame());
    VideoMediaFrame* frame = nullptr;
    ASSERT_TRUE(output.AcquireFrame(playback, frame, 1 / 30.0));
    EXPECT_EQ(frame->index, 1);
}

TEST(VideoMediaMemoryOutput, AWorkerDecodesAheadWhileTheMainThreadPresentsEveryFrameInOrder)
{
    LongClip& clip = Clip();
    ASSERT_TRUE(clip.made) << "ffmpeg made no fixtures";
    VideoMediaWebM media;
    ASSERT_TRUE(media.Open(clip.folder.Join("long.webm").c_str(), 'r', nullptr));
    VideoMediaMemoryOutput output(media, true, 16);
    ASSERT_EQ(output.GetQueueSize(), 16);
    TestPlayback playback;
    playback.looping = true;
    // The one variable of the test itself that both threads use while the worker runs, hence
    // atomic.
    std::atomic<bool> stop{false};
    // From here on only the worker touches the media, and the two threads meet in the output
    // alone.
    std::thread worker([&] {
        int64_t expected = 0;
        while (!stop.load())
        {
            int64_t index = -1;
            // False means that the queue is full, so the worker waits for the main thread to
            // present something.
            if (!output.DecodeNext(playback, index))
            {
                std::this_thread::yield();
                continue;
            }
            // A failed decode (index 0 where another was due) is the end of the stream: loop.
            if (index != expected)
            {
                // After frame 299 the worker expects 300, but the failed decode gives 0, so the
                // stream is rewound and counting starts again.
                media.Rewind();
                expected = 0;
            }
            else
                ++expected;
        }
    });
    constexpr int kPresented = 2000;
    int presented = 0, mismatches = 0;
    // The limit on tries turns a stuck worker into a failed count instead of a test that hangs.
    for (int spins = 0; presented < kPresented && spins < 20000000; ++spins)
    {
        // 2000 frames are six full loops of 300 and 200 more, so the wrap is passed several times.
        const int64_t expected = presented % 300;
        VideoMediaFrame* frame = nullptr;
        // The worker may not have decoded this frame yet; the same one is asked for again on the
        // next try.
        if (!output.AcquireFrame(playback, frame, double(expected) / 30.0))
        {
            std::this_thread::yield();
            continue;
        }
        // The pixels are compared before presenting, because a recycled frame may be overwritten
        // by the worker. Mismatches are counted and not asserted: leaving the function with the
        // thread still joinable would end the program.
        if (frame->index != expected || !clip.LumaEquals(frame->main, expected))
            ++mismatches;
        int64_t index = -1;
        // Presenting gives the frame back, and that is what makes room for the worker to go on.
        EXPECT_TRUE(output.PresentFrame(nullptr, frame, playback, false, index, 0.0));
        ++presented;
    }
    // The flag has to be set before the join, or the worker would not leave its loop. The join in
    // turn must come before the output and the media are destroyed, since the worker uses both.
    stop.store(true);
    worker.join();
    EXPECT_EQ(presented, kPresented);
    EXPECT_EQ(mismatches, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
