// The media description's defaults, setters, per-track rules, copies and clones, and the video
// thread hooks.
#include "Modules/Video/Media/VideoMediaDescription.h"

#include <gtest/gtest.h>

#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Video/Media/VideoThreadHooks.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(VideoMediaDescription, DefaultsAndTheSizeSetter)
{
    VideoMediaDescription description;
    // Starting at 9 shows that GetSize itself writes the zeros.
    uint32_t width = 9, height = 9;
    description.GetSize(width, height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    int32_t x = 0, y = 0, w = 0, h = 0;
    description.GetCropRect(x, y, w, h);
    // Until a size or a crop is set, the crop is -1 in all four values, which cannot be mistaken
    // for an empty rectangle at the origin.
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{-1, -1, -1, -1}));
    int32_t numerator = 0, denominator = 0;
    description.GetPixelAspect(numerator, denominator);
    EXPECT_EQ(numerator, 1);
    EXPECT_EQ(denominator, 1);
    EXPECT_EQ(description.GetFrameRate(), 0.0f);
    EXPECT_EQ(description.GetFrameCount(), 0);
    EXPECT_EQ(description.GetAlphaLayout(), 0);
    EXPECT_EQ(description.GetSplitAlpha(), 1);
    EXPECT_EQ(description.GetSettingA(), 0);
    EXPECT_EQ(description.GetSettingB(), 0);
    EXPECT_EQ(description.GetSettingC(), 1);
    EXPECT_EQ(description.GetSettingD(), 2);
    EXPECT_EQ(description.GetAudioTrackCount(), 0);
    EXPECT_EQ(description.GetMediaKind(), kVideoMediaKindGeneral);
    // Setting the size also resets the crop to the whole picture. Code that wants its own crop
    // must set it after the size, or lose it.
    description.SetSize(640, 360);
    description.GetCropRect(x, y, w, h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{0, 0, 640, 360}));
}

TEST(VideoMediaDescription, AlphaIsPresentForLayoutsOneAndThree)
{
    VideoMediaDescription description;
    // Indexed by layout, from 0 to 4.
    const bool expected[] = {false, true, false, true, false};
    for (int32_t layout = 0; layout < 5; ++layout)
    {
        description.SetAlphaLayout(layout);
        EXPECT_EQ(description.HasAlpha(), expected[layout]) << layout;
    }
}

TEST(VideoMediaDescription, TheFrameRateGoesThroughSinglePrecision)
{
    // NumPy's float32 of 29.97, printed in full as a double.
    const std::string printed = test::CommandOutput("/usr/bin/python3 -c 'import numpy; print(repr(float(numpy.float32(29.97))))' 2>&1");
    // An empty string would make std::stod throw below.
    ASSERT_FALSE(printed.empty());
    VideoMediaDescription description;
    description.SetFrameRate(29.97f);
    // Both sides are the float widened to double, about 29.9699993, so they must match exactly.
    EXPECT_EQ(static_cast<double>(description.GetFrameRate()), std::stod(printed));
    // The nearest float is not the double 29.97, so code that compares frame rates has to compare
    // with 29.97f.
    EXPECT_NE(static_cast<double>(description.GetFrameRate()), 29.97);
}

TEST(VideoMediaDescription, TrackSettersIgnoreIndicesPastTheCountAndShrinkingFreesLanguages)
{
    VideoMediaDescription description;
    description.SetAudioTrackCount(3);
    for (uint16_t track = 0; track < 3; ++track)
    {
        EXPECT_EQ(description.GetAudioChannelCount(track), 0);
        EXPECT_EQ(description.GetAudioSampleRate(track), 0u);
        EXPECT_TRUE(description.GetAudioLanguage(track).empty());
        // Each track gets values of its own, 1 to 3 channels here, so that a write to the wrong
        // track shows.
        description.SetAudioChannelCount(track, static_cast<uint16_t>(track + 1));
        description.SetAudioSampleRate(track, 44100u + track);
        // Longer than the inline buffer: a heap block that the shrink must free (LeakSanitizer).
        description.SetAudioLanguage(track, String(("a language name longer than fifteen " + std::to_string(track)).c_str()));
    }
    // With three tracks, index 3 is the first one past the end. The setters ignore it and do not
    // grow the list, and the getters answer zero or an empty string.
    description.SetAudioChannelCount(3, 7);
    description.SetAudioSampleRate(3, 7);
    description.SetAudioLanguage(3, String("x"));
    EXPECT_EQ(description.GetAudioTrackCount(), 3);
    EXPECT_EQ(description.GetAudioChannelCount(3), 0);
    EXPECT_EQ(description.GetAudioSampleRate(3), 0u);
    EXPECT_TRUE(description.GetAudioLanguage(3).empty());
    // The empty language given for a missing track still carries the string memory label.
    EXPECT_EQ(description.GetAudioLanguage(3).GetLabel(), kMemString);
    // The ignored writes left the last real track as it was.
    EXPECT_EQ(description.GetAudioLanguage(2), String("a language name longer than fifteen 2"));
    description.SetAudioTrackCount(1);
    EXPECT_EQ(description.GetAudioTrackCount(), 1);
    // Index 2 existed before the shrink and is now past the count, so it answers like any missing
    // track.
    EXPECT_TRUE(description.GetAudioLanguage(2).empty());
    // Shrinking keeps the tracks below the new count.
    EXPECT_EQ(description.GetAudioChannelCount(0), 1);
    // Growing again gives zeroed tracks.
    description.SetAudioTrackCount(2);
    // Track 1 had 2 channels before it was dropped; a 2 here would mean that the old entry came
    // back.
    EXPECT_EQ(description.GetAudioChannelCount(1), 0);
    EXPECT_TRUE(description.GetAudioLanguage(1).empty());
}

// The order of calls matters. SetSize resets the crop, so SetCropRect follows it, and the track
// setters ignore indices past the count, so SetAudioTrackCount comes before them. The values
// differ from the defaults, so a field that a copy leaves out shows.
void FillEveryField(VideoMediaDescription& description)
{
    description.SetSettingA(11);
    description.SetSize(1280, 720);
    description.SetCropRect(4, 8, 1200, 700);
    description.SetPixelAspect(16, 15);
    description.SetFrameRate(29.97f);
    description.SetSettingB(22);
    // Larger than 2^32, so a copy through 32 bits would lose part of it.
    description.SetFrameCount(9000000000ll);
    description.SetAlphaLayout(3);
    description.SetSplitAlpha(0);
    description.SetSettingC(33);
    description.SetSettingD(44);
    description.SetAudioTrackCount(2);
    description.SetAudioChannelCount(0, 1);
    description.SetAudioChannelCount(1, 2);
    description.SetAudioSampleRate(0, 44100);
    description.SetAudioSampleRate(1, 48000);
    description.SetAudioLanguage(0, String("eng"));
    description.SetAudioLanguage(1, String("fra"));
}

// The counterpart of FillEveryField: a value changed there must be changed here too.
void ExpectEveryField(const VideoMediaDescription& description)
{
    EXPECT_EQ(description.GetSettingA(), 11);
    uint32_t width = 0, height = 0;
    description.GetSize(width, height);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);
    int32_t x = 0, y = 0, w = 0, h = 0;
    description.GetCropRect(x, y, w, h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{4, 8, 1200, 700})) << "the crop is copied after the size";
    int32_t numerator = 0, denominator = 0;
    description.GetPixelAspect(numerator, denominator);
    EXPECT_EQ(numerator, 16);
    EXPECT_EQ(denominator, 15);
    EXPECT_EQ(description.GetFrameRate(), 29.97f);
    EXPECT_EQ(description.GetSettingB(), 22);
    EXPECT_EQ(description.GetFrameCount(), 9000000000ll);
    EXPECT_EQ(description.GetAlphaLayout(), 3);
    EXPECT_EQ(description.GetSplitAlpha(), 0);
    EXPECT_EQ(description.GetSettingC(), 33);
    EXPECT_EQ(description.GetSettingD(), 44);
    // When the count is wrong the track checks below mean nothing, so the helper returns here.
    ASSERT_EQ(description.GetAudioTrackCount(), 2);
    EXPECT_EQ(description.GetAudioChannelCount(1), 2);
    EXPECT_EQ(description.GetAudioSampleRate(1), 48000u);
    EXPECT_EQ(description.GetAudioLanguage(0), String("eng"));
    EXPECT_EQ(description.GetAudioLanguage(1), String("fra"));
}

TEST(VideoMediaDescription, CopyFromTakesEveryFieldButTheKind)
{
    // The source is the WebM variant and the target the general one, so a kind that was copied
    // along would be seen.
    VideoMediaDescriptionWebM source;
    FillEveryField(source);
    VideoMediaDescription copy;
    // The five tracks set here must be replaced by the source's two, not merged with them.
    copy.SetAudioTrackCount(5);
    copy.CopyFrom(source);
    ExpectEveryField(copy);
    // The kind comes from a virtual method of the object's own class, so copying fields cannot
    // change it.
    EXPECT_EQ(copy.GetMediaKind(), kVideoMediaKindGeneral);
    // Resetting is a copy of a fresh description.
    copy.CopyFrom(VideoMediaDescription());
    EXPECT_EQ(copy.GetAudioTrackCount(), 0);
    // FillEveryField had set this to 0, so the 1 shows that the default came back.
    EXPECT_EQ(copy.GetSplitAlpha(), 1);
}

TEST(VideoMediaDescription, ClonesKeepTheirVariant)
{
    VideoMediaDescription general;
    VideoMediaDescriptionWebM webm;
    FillEveryField(general);
    FillEveryField(webm);
    // The two pointers have different types, and the casts give the list the one element type it
    // needs.
    for (const VideoMediaDescription* original :
         {static_cast<const VideoMediaDescription*>(&general), static_cast<const VideoMediaDescription*>(&webm)})
    {
        // The clone belongs to the caller and has to be deleted with the label it was allocated
        // with.
        VideoMediaDescription* clone = original->Clone(kMemVideo);
        ASSERT_NE(clone, nullptr);
        // Clone is called through the base type, and the copy still has the variant of the object
        // it came from.
        EXPECT_EQ(clone->GetMediaKind(), original->GetMediaKind());
        ExpectEveryField(*clone);
        MORIX_DELETE(clone, kMemVideo);
    }
    EXPECT_EQ(webm.GetMediaKind(), kVideoMediaKindWebM);
}

TEST(VideoThreadHooks, TheBuiltInHooksRunFourWorkersAndDoNothing)
{
    // The reference is kept so that its address can be compared after other hooks were installed
    // and removed.
    VideoThreadHooks& hooks = GetVideoThreadHooks();
    EXPECT_EQ(&GetVideoThreadHooks(), &hooks) << "one static object";
    EXPECT_EQ(hooks.GetWorkerCount(), 4);
    hooks.OnThreadStart(kVideoWorkerThreadName);
    hooks.OnThreadEnd();
    EXPECT_STREQ(kVideoWorkerThreadName, "MorixVideo");
    // Only the worker count is overridden; the thread callbacks keep their base versions.
    struct Recording final : VideoThreadHooks
    {
        int32_t GetWorkerCount() override { return 2; }
    } recording;
    SetVideoThreadHooks(&recording);
    EXPECT_EQ(GetVideoThreadHooks().GetWorkerCount(), 2);
    // Null brings the built-in object back. It has to happen before the function ends, because the
    // recording hooks live on its stack.
    SetVideoThreadHooks(nullptr);
    EXPECT_EQ(&GetVideoThreadHooks(), &hooks);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
