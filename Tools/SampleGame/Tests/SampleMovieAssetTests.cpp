// The sample game's movie texture as the builder stores it, against the bytes and fields of the
// stored form laid out here by hand (the builder has no movie class to round-trip through), and
// its movie against an independent decode.
#include "Tools/SampleGame/Scenes/Movie/SampleMovieAsset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

ListedMovie TwoBlockMovie()
{
    ListedMovie movie;
    movie.width = 32;
    movie.height = 16;
    movie.frameRate = 10;
    movie.pictures = 2;
    movie.loop = true;
    movie.columns = 2;
    movie.blocks = {{110, 100, 190}, {150, 170, 90}};
    movie.comments = {"DURATION=0.2"};
    movie.audioRate = 22050;
    movie.frequencies[0] = 441.0f;
    movie.frequencies[1] = 882.0f;
    movie.amplitude = 0.25f;
    return movie;
}

uint32_t WordAt(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

TEST(SampleMovieAsset, TheStoredFormIsTheTextureFieldsThenTheMovies)
{
    const ListedMovie movie = TwoBlockMovie();
    AssetFileWriter writer;
    const InstanceID standIn = -4242;
    const int64_t pathID = AddMovieTexture(writer, movie, "Movie", 17, 1, standIn);
    ASSERT_NE(pathID, 0);
    EXPECT_EQ(writer.ResolveReference(standIn).m_FileID, 0);
    EXPECT_EQ(writer.ResolveReference(standIn).m_PathID, pathID);

    dynamic_array<uint8_t> file(kMemTempAlloc);
    ASSERT_TRUE(writer.Write(file));
    ASSERT_EQ(writer.GetWrittenObjects().size(), 1u);
    const AssetFileWrittenObject& written = writer.GetWrittenObjects()[0];
    const std::vector<uint8_t> ogg = test::WriteOggMovie(MovieRecipeOf(movie));
    ASSERT_FALSE(ogg.empty());

    // By hand: "m_Name" (length 5, "Movie", 3 bytes of padding), the fallback format 4, the
    // downscale flag and its padding, "m_Loop" 1 and its padding, the clip {0, 17}, the movie's
    // byte count and bytes padded to 4, the colour space.
    std::vector<uint8_t> expected = {5, 0, 0, 0, 'M', 'o', 'v', 'i', 'e', 0, 0,  0, 4, 0, 0, 0, 0, 0,
                                     0, 0, 1, 0, 0,   0,   0,   0,   0,   0, 17, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t size = static_cast<uint32_t>(ogg.size());
    for (int shift = 0; shift < 32; shift += 8)
        expected.push_back(static_cast<uint8_t>(size >> shift));
    expected.insert(expected.end(), ogg.begin(), ogg.end());
    while (expected.size() % 4 != 0)
        expected.push_back(0);
    expected.insert(expected.end(), {1, 0, 0, 0});
    ASSERT_EQ(written.byteSize, expected.size());
    // The object's bytes begin at the data offset (the header's fourth word, big-endian).
    const uint8_t* header = file.data() + 12;
    const uint32_t dataOffset = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | header[3];
    const uint8_t* object = file.data() + dataOffset + written.byteStart;
    EXPECT_EQ(std::vector<uint8_t>(object, object + written.byteSize), expected);
    EXPECT_EQ(WordAt(object + 36), size);
}

TEST(SampleMovieAsset, TheTypeTreeNamesTheFieldsTheirTypesAndFlags)
{
    TypeTree tree(kMemTypeTree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(StoreMovieTexture(TwoBlockMovie(), "Movie", 3, 0, tree, bytes));
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].name, "Base");
    EXPECT_EQ(rows[0].type, "MovieTexture");
    // The fields under the root, with the flags the stored form gives them: hidden parts 0x1,
    // the reference's 16, 0x4000 where the stream aligns after the field.
    std::vector<test::NodeRow> fields;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            fields.push_back(row);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t flags;
    };
    const Field expected[] = {
        {"m_Name", "string", 0x1},   {"m_ForcedFallbackFormat", "int", 0x0},   {"m_DownscaleFallback", "bool", 0x4000},
        {"m_Loop", "bool", 0x4000},  {"m_AudioClip", "PPtr<AudioClip>", 0x10}, {"m_MovieData", "vector", 0x4001},
        {"m_ColorSpace", "int", 0x0}};
    ASSERT_EQ(fields.size(), std::size(expected));
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].type, expected[i].type) << expected[i].name;
        // The string's own alignment (0x8000, some child aligns) is the string's business.
        EXPECT_EQ(fields[i].metaFlags & ~0x8000u, expected[i].flags) << expected[i].name;
    }
    // The movie's bytes: an "Array" of "data" of type "UInt8".
    const auto movieData = std::find_if(rows.begin(), rows.end(), [](const test::NodeRow& row) { return row.name == "m_MovieData"; });
    ASSERT_NE(movieData, rows.end());
    ASSERT_GE(rows.end() - movieData, 4);
    EXPECT_EQ((movieData + 1)->name, "Array");
    const auto data = std::find_if(movieData, rows.end(), [](const test::NodeRow& row) { return row.depth == 3 && row.name == "data"; });
    ASSERT_NE(data, rows.end());
    EXPECT_EQ(data->type, "UInt8");
}

TEST(SampleMovieAsset, TheMoviesPicturesAreTheBlocksRowsTopFirst)
{
    ListedMovie movie = TwoBlockMovie();
    movie.columns = 1;
    movie.blocks = {{40, 60, 80}, {200, 220, 240}};
    const test::OggMovieRecipe recipe = MovieRecipeOf(movie);
    ASSERT_EQ(recipe.pictures.size(), 2u);
    const test::OggMovieRecipe::Picture& picture = recipe.pictures[1];
    // The top half is the first block, the bottom half the second, in luma and in chroma.
    EXPECT_EQ(picture.y[0], 40);
    EXPECT_EQ(picture.y[7 * 32 + 31], 40);
    EXPECT_EQ(picture.y[8 * 32], 200);
    EXPECT_EQ(picture.cb[3 * 16 + 15], 60);
    EXPECT_EQ(picture.cr[4 * 16], 240);
    // Two pictures at 10 a second: 0.2 s of stereo sound at the track's rate, each channel its sine.
    ASSERT_EQ(recipe.audioSamples.size(), 2u * 4410u);
    EXPECT_NEAR(recipe.audioSamples[2 * 25 + 0], 0.25f * std::sin(2.0 * 3.14159265358979 * 441.0 * 25 / 22050.0), 1e-6);
    EXPECT_NEAR(recipe.audioSamples[2 * 25 + 1], 0.25f * std::sin(2.0 * 3.14159265358979 * 882.0 * 25 / 22050.0), 1e-6);
    EXPECT_EQ(recipe.theoraComments, (std::vector<std::string>{"DURATION=0.2"}));
}
} // namespace MORIX_TEST_LOCAL
