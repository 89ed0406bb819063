// The VideoClip asset: its stored bytes against a struct model of the field table
// (Fixtures/videoclip_layout.py), the round trip through the binary and the tolerant reads, the
// type tree's names, types and meta flags, the per-track queries and the length.
#include "Modules/Video/VideoClip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Ties a registered clip's life to a scope: it is produced when the owner is constructed and
// deleted by the destructor, also when a failed ASSERT returns early from a test. Use one owner
// per clip and don't copy it, since both destructors would delete the same pointer.
struct ClipOwner
{
    VideoClip* clip = static_cast<VideoClip*>(
        ProduceObject(&VideoClip::s_TypeRecord, &VideoClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ~ClipOwner() { Object::Delete(clip); }
    VideoClip* operator->() const { return clip; }
};

// A two-track clip with every field away from its default; lengths chosen so that each string
// and the channel array need padding.
void FillTwoTrackClip(VideoClip& clip)
{
    clip.SetName("Intro");
    clip.m_OriginalPath = "Assets/Movies/intro.webm";
    clip.m_ProxyWidth = 640;
    clip.m_ProxyHeight = 360;
    clip.m_Width = 1280;
    clip.m_Height = 720;
    clip.m_PixelAspectRatioNumerator = 4;
    clip.m_PixelAspectRatioDenominator = 3;
    clip.m_FrameRate = 29.97;
    // 4294967587, which is 2^32 + 291: a count cut to 32 bits anywhere on the way would come back
    // as 291.
    clip.m_FrameCount = 0x1'0000'0123ull;
    clip.m_Format = 2;
    // The three audio arrays run in parallel, entry i describing track i: track 0 is 1 channel at
    // 44100 in "eng", track 1 is 2 channels at 48000 in "fra".
    clip.m_AudioChannelCount.push_back(1);
    clip.m_AudioChannelCount.push_back(2);
    clip.m_AudioSampleRate.push_back(44100);
    clip.m_AudioSampleRate.push_back(48000);
    clip.m_AudioLanguage.emplace_back("eng");
    clip.m_AudioLanguage.emplace_back("fra");
    clip.m_ExternalResources.m_Source = "sharedassets0.resource";
    clip.m_ExternalResources.m_Offset = 4096;
    clip.m_ExternalResources.m_Size = 1234567;
    clip.m_HasSplitAlpha = true;
}

// Comma-separated values for one line of the model's input, {1, 2} giving "1,2". An empty array
// gives empty text, so its key is then sent with nothing after it.
std::string Join(const dynamic_array<uint16_t>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text;
}
std::string Join(const dynamic_array<uint32_t>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text;
}
// Entries are joined unescaped, so test languages must hold no comma: one such entry would look
// like two.
std::string Join(const dynamic_array<String>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::string(values[i].c_str());
    return text;
}

// The script's answer: the expected stored bytes as hex text, and the byte offset of each named
// field within them.
struct ModelLayout
{
    std::string hex;
    std::map<std::string, size_t> offsets;
};

// Describes the clip to the script as lines of a key and its value, then parses the printed pairs.
// The script gets the clip's current values, so it models where and how they are stored but can't
// tell whether a value itself is right.
ModelLayout RunLayoutModel(const VideoClip& clip)
{
    std::ostringstream input;
    // 17 significant digits carry any double through text unchanged. The stream's default of 6
    // would turn a rate such as 30000/1001 into 29.97, and the compared bytes would differ.
    input.precision(17);
    // The keys sent are not the names read back: the rate goes out as "frame_rate", while its
    // offset returns under "m_FrameRate".
    input << "name " << clip.GetName() << "\noriginal_path " << clip.m_OriginalPath.c_str() << "\nm_ProxyWidth " << clip.m_ProxyWidth
          << "\nm_ProxyHeight " << clip.m_ProxyHeight << "\nWidth " << clip.m_Width << "\nHeight " << clip.m_Height
          << "\nm_PixelAspecRatioNum " << clip.m_PixelAspectRatioNumerator << "\nm_PixelAspecRatioDen "
          << clip.m_PixelAspectRatioDenominator << "\nframe_rate " << clip.m_FrameRate << "\nframe_count " << clip.m_FrameCount
          << "\nformat " << clip.m_Format << "\nchannels " << Join(clip.m_AudioChannelCount) << "\nrates " << Join(clip.m_AudioSampleRate)
          << "\nlanguages " << Join(clip.m_AudioLanguage) << "\nsource " << clip.m_ExternalResources.m_Source.c_str() << "\noffset "
          << clip.m_ExternalResources.m_Offset << "\nsize " << clip.m_ExternalResources.m_Size << "\nsplit_alpha "
          << (clip.m_HasSplitAlpha ? 1 : 0) << "\n";
    const std::string output = test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/videoclip_layout.py", {}, input.str());
    ModelLayout layout;
    std::istringstream lines(output);
    std::string key;
    // Pairs are split at whitespace. Only the value of "bytes" is kept as text; other values must
    // be numbers, as one that doesn't parse fails the stream and ends the loop. No output leaves
    // the layout empty, which the caller has to check.
    while (lines >> key)
    {
        if (key == "bytes")
            lines >> layout.hex;
        else
            lines >> layout.offsets[key];
    }
    return layout;
}

// Two lowercase digits per byte, high half first: 0x4f gives "4f". The result is compared as text
// with the script's, so case and order matter.
std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The defaults are pinned here by number because the byte comparison can't do it: there the model
// is fed the clip's own values, so a changed default would still match.
TEST(VideoClip, DefaultsAreThoseOfTheFieldTable)
{
    ClipOwner clip;
    EXPECT_EQ(clip->m_PixelAspectRatioNumerator, 1u);
    EXPECT_EQ(clip->m_PixelAspectRatioDenominator, 1u);
    EXPECT_EQ(clip->m_Format, 6);
    EXPECT_EQ(clip->m_FrameRate, 0.0);
    EXPECT_EQ(clip->m_FrameCount, 0u);
    EXPECT_FALSE(clip->m_HasSplitAlpha);
    EXPECT_EQ(clip->GetAudioTrackCount(), 0);
    EXPECT_EQ(clip->m_ExternalResources.m_Offset, 0u);
}

TEST(VideoClip, TheStoredBytesAreThoseOfTheStructModel)
{
    struct Row
    {
        const char* name;
        bool filled;
    };
    // The default clip covers empty strings and arrays, the filled one arrays with entries and a
    // count beyond 32 bits.
    for (const Row row : {Row{"defaults", false}, Row{"two tracks", true}})
    {
        SCOPED_TRACE(row.name);
        ClipOwner clip;
        if (row.filled)
            FillTwoTrackClip(*clip.clip);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*clip.clip);
        const ModelLayout model = RunLayoutModel(*clip.clip);
        // Stops here when the script gave no bytes, before the offsets are looked up.
        ASSERT_FALSE(model.hex.empty());
        EXPECT_EQ(Hex(bytes), model.hex);
        // The numbers at the model's offsets, read back from the engine's bytes.
        ASSERT_EQ(model.offsets.size(), 16u);
        double rate = 0.0;
        uint64_t count = 0;
        int32_t format = 0;
        // The rate and the count are stored ahead of the format, so this one bound covers the
        // three copies below.
        ASSERT_LE(model.offsets.at("m_Format") + 4, bytes.size());
        // Copied rather than read through a cast pointer, since an offset in the byte stream need
        // not be aligned for a double.
        std::memcpy(&rate, bytes.data() + model.offsets.at("m_FrameRate"), 8);
        std::memcpy(&count, bytes.data() + model.offsets.at("m_FrameCount"), 8);
        std::memcpy(&format, bytes.data() + model.offsets.at("m_Format"), 4);
        EXPECT_EQ(rate, clip->m_FrameRate);
        EXPECT_EQ(count, clip->m_FrameCount);
        EXPECT_EQ(format, clip->m_Format);
        EXPECT_EQ(model.offsets.at("m_FrameCount"), model.offsets.at("m_FrameRate") + 8) << "no padding between the double and the count";
        EXPECT_EQ(bytes[model.offsets.at("m_HasSplitAlpha")], clip->m_HasSplitAlpha ? 1 : 0);

        // Read back into a fresh clip: every field comes back.
        ClipOwner copy;
        // The read must also consume exactly what was written; a field skipped at the end would
        // show here even if the compared values agreed.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *copy.clip), bytes.size());
        // Writing the copy again compares the whole stored form at once, including the fields not
        // compared singly below.
        EXPECT_EQ(Hex(test::WriteObjectBytes(*copy.clip)), model.hex);
        EXPECT_STREQ(copy->GetName(), clip->GetName());
        EXPECT_EQ(copy->m_ExternalResources, clip->m_ExternalResources);
        EXPECT_EQ(copy->m_HasSplitAlpha, clip->m_HasSplitAlpha);

        // And through the tolerant read guided by the clip's own tree.
        TypeTree tree;
        test::BuildObjectTypeTree(*clip.clip, tree);
        ClipOwner tolerant;
        EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *tolerant.clip), bytes.size());
        EXPECT_EQ(Hex(test::WriteObjectBytes(*tolerant.clip)), model.hex);
    }
}

TEST(VideoClip, TheTypeTreeNamesTypesAndFlagsEveryField)
{
    ClipOwner clip;
    TypeTree tree;
    test::BuildObjectTypeTree(*clip.clip, tree);
    std::vector<test::NodeRow> rows;
    // The root is at depth 0, so the clip's direct fields are the rows of depth 1 and their parts
    // lie deeper.
    test::Flatten(tree.Root(), 0, rows);
    struct Expected
    {
        const char* name;
        const char* type;
        bool hidden;
    };
    // In stored order. The spelling "m_PixelAspecRatioNum" is the name in the tree, so correcting
    // it here alone would fail the comparison.
    const Expected fields[] = {
        {"m_OriginalPath", "string", true},
        {"m_ProxyWidth", "unsigned int", true},
        {"m_ProxyHeight", "unsigned int", true},
        {"Width", "unsigned int", true},
        {"Height", "unsigned int", true},
        {"m_PixelAspecRatioNum", "unsigned int", true},
        {"m_PixelAspecRatioDen", "unsigned int", true},
        {"m_FrameRate", "double", true},
        {"m_FrameCount", "UInt64", true},
        {"m_Format", "int", true},
        {"m_AudioChannelCount", "vector", true},
        {"m_AudioSampleRate", "vector", true},
        {"m_AudioLanguage", "vector", true},
        {"m_ExternalResources", "StreamedResource", false},
        {"m_HasSplitAlpha", "bool", false},
    };
    // Starting at "m_OriginalPath" leaves out the fields before it, such as "m_Name". The sizes
    // must agree before the loop, which uses one index for both lists.
    const std::vector<test::NodeRow> own = test::TopFieldsFrom(tree, "m_OriginalPath");
    ASSERT_EQ(own.size(), std::size(fields));
    for (size_t i = 0; i < own.size(); ++i)
    {
        EXPECT_EQ(own[i].name, fields[i].name);
        EXPECT_EQ(own[i].type, fields[i].type) << fields[i].name;
        // Only the hidden bit is compared; other flags on the field are ignored.
        EXPECT_EQ((own[i].metaFlags & kMetaFlagHiddenPart) != 0, fields[i].hidden) << fields[i].name;
    }
    // Below the flagged fields every node carries the flag (the strings' "Array" nodes among them).
    bool inFlagged = false;
    int checked = 0;
    // Relies on a parent's row coming before those of its parts: a row of depth 1 sets the state
    // for the deeper rows after it. "m_OriginalPath" switches the check on for its parts, and
    // "m_ProxyWidth" switches it off again.
    for (const test::NodeRow& row : rows)
    {
        if (row.depth == 1)
            inFlagged = row.name == "m_OriginalPath" || row.name == "m_AudioChannelCount" || row.name == "m_AudioSampleRate" ||
                        row.name == "m_AudioLanguage";
        else if (inFlagged && row.depth > 1)
        {
            EXPECT_NE(row.metaFlags & kMetaFlagHiddenPart, 0u) << row.name;
            ++checked;
        }
    }
    // Without this the loop would pass on a tree whose strings and vectors had no rows below them.
    EXPECT_GT(checked, 0);
}

// The clip as an older file stores it, without "m_HasSplitAlpha".
struct ClipWithoutSplitAlpha
{
    String name{"Old"};
    String originalPath{"old.webm"};
    // In the order of the names in Transfer, which pairs the two arrays by index.
    uint32_t sizes[6] = {320, 240, 320, 240, 1, 1};
    double frameRate = 25.0;
    uint64_t frameCount = 250;
    int32_t format = 6;
    dynamic_array<uint16_t> channels;
    dynamic_array<uint32_t> rates;
    dynamic_array<String> languages;
    StreamedResource resource;

    // Names, types and order repeat the clip's stored form up to its last field, so that the
    // missing flag is the one difference under test.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(originalPath, "m_OriginalPath");
        const char* names[6] = {"m_ProxyWidth", "m_ProxyHeight", "Width", "Height", "m_PixelAspecRatioNum", "m_PixelAspecRatioDen"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(sizes[i], names[i]);
        transfer.Transfer(frameRate, "m_FrameRate");
        transfer.Transfer(frameCount, "m_FrameCount");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(channels, "m_AudioChannelCount");
        // An odd number of two-byte channel entries, such as the single one used below, ends off a
        // four-byte boundary, so the padding belongs between this array and the rates.
        transfer.Align();
        transfer.Transfer(rates, "m_AudioSampleRate");
        transfer.Align();
        transfer.Transfer(languages, "m_AudioLanguage");
        transfer.Align();
        transfer.Transfer(resource, "m_ExternalResources");
    }
};

TEST(VideoClip, AStoredFormWithoutSplitAlphaKeepsFalse)
{
    ClipWithoutSplitAlpha old;
    old.channels.push_back(2);
    old.rates.push_back(22050);
    old.languages.emplace_back("deu");
    old.resource.m_Source = "old.resource";
    old.resource.m_Size = 99;
    // Holds the old struct's bytes and a matching tree under the clip's type name; the read below
    // is guided by that tree, not by the clip's current one.
    const test::StoredLayoutImage<ClipWithoutSplitAlpha> image(old, "VideoClip");
    ClipOwner clip;
    test::ReadObjectWithStoredTree(image.tree, image.bytes, *clip.clip);
    EXPECT_STREQ(clip->GetName(), "Old");
    EXPECT_EQ(clip->m_FrameRate, 25.0);
    EXPECT_EQ(clip->m_FrameCount, 250u);
    EXPECT_EQ(clip->GetAudioTrackCount(), 1);
    EXPECT_EQ(clip->GetAudioLanguage(0), String("deu"));
    EXPECT_EQ(clip->m_ExternalResources.m_Size, 99u);
    // Nothing stored sets the flag, so it keeps the value a new clip starts with.
    EXPECT_FALSE(clip->m_HasSplitAlpha);
}

TEST(VideoClip, TracksAreCountedByChannelsAndMissingEntriesReadEmpty)
{
    ClipOwner clip;
    FillTwoTrackClip(*clip.clip);
    // Arrays of unequal length, as a damaged file may hold them: three channel entries, one
    // rate, two languages.
    clip->m_AudioChannelCount.push_back(6);
    // Drops the 48000 of track 1, which keeps its channels and language but has no rate.
    clip->m_AudioSampleRate.resize(1);
    struct Row
    {
        uint16_t track;
        uint16_t channels;
        uint32_t rate;
        const char* language;
    };
    // Track 1 lacks a rate, track 2 has channels only, and 5 and 65535, the largest index the type
    // holds, lie past the three arrays. Each missing entry reads as 0 or empty on its own, without
    // hiding the entries that exist.
    const Row rows[] = {{0, 1, 44100, "eng"}, {1, 2, 0, "fra"}, {2, 6, 0, ""}, {5, 0, 0, ""}, {65535, 0, 0, ""}};
    EXPECT_EQ(clip->GetAudioTrackCount(), 3);
    for (const Row& row : rows)
    {
        EXPECT_EQ(clip->GetAudioChannelCount(row.track), row.channels) << row.track;
        EXPECT_EQ(clip->GetAudioSampleRate(row.track), row.rate) << row.track;
        EXPECT_EQ(clip->GetAudioLanguage(row.track), String(row.language)) << row.track;
    }
    // The same clip stored and read keeps the unequal arrays as they were.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*clip.clip);
    ClipOwner copy;
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy.clip), bytes.size());
    EXPECT_EQ(copy->GetAudioTrackCount(), 3);
    // Still 0 after the round trip: storing doesn't fill the short array up to the track count.
    EXPECT_EQ(copy->GetAudioSampleRate(1), 0u);
}

TEST(VideoClip, LengthIsFramesOverRateForPositiveRatesOnly)
{
    struct Row
    {
        double rate;
        uint64_t frames;
        double length;
    };
    // A rate of 0 or below gives 0 rather than infinity or a negative length (300 frames at -1
    // would be -300). The 29.97 row states the same division, so the exact comparison of doubles
    // holds.
    const Row rows[] = {{30.0, 300, 10.0},
                        {29.97, 290, 290.0 / 29.97},
                        {0.0, 300, 0.0},
                        {-1.0, 300, 0.0},
                        {25.0, 0, 0.0},
                        // The count is converted to double, not truncated to 32 bits.
                        {1.0, 0x1'0000'0000ull, 4294967296.0}};
    ClipOwner clip;
    for (const Row& row : rows)
    {
        clip->m_FrameRate = row.rate;
        clip->m_FrameCount = row.frames;
        EXPECT_EQ(clip->GetLength(), row.length) << row.rate << " " << row.frames;
    }
}

// A resource range past the end of its file loads as stored; the byte reader refuses it later.
TEST(VideoClip, AResourceRangeBeyondItsFileIsKeptAsLoaded)
{
    ClipOwner clip;
    clip->m_ExternalResources.m_Source = "missing.resource";
    // This is 2^64 - 11. Adding the size of 2^64 - 1 wraps in 64 bits to 2^64 - 12, below the
    // offset itself, so the case also shows that loading doesn't adjust a range whose end
    // overflows.
    clip->m_ExternalResources.m_Offset = ~uint64_t(0) - 10;
    clip->m_ExternalResources.m_Size = ~uint64_t(0);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*clip.clip);
    ClipOwner copy;
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy.clip), bytes.size());
    EXPECT_EQ(copy->m_ExternalResources, clip->m_ExternalResources);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
