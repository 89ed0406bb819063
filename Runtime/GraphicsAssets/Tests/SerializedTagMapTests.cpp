/*
 * Checks how a shader tag map is read from and written to its stored form: a count, then a name
 * and a value text for each tag. TagBytes lays those bytes out by hand, so both directions are
 * compared with a layout that does not come from the code under test. Tags are keyed by id, and
 * spellings that differ in case share one id, which is why several stored pairs can end up in a
 * single entry.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedTagMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRecordBytes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

HandWrittenBytes TagBytes(const std::vector<std::pair<std::string, std::string>>& entries)
{
    HandWrittenBytes bytes;
    bytes.Word(static_cast<uint32_t>(entries.size()));
    for (const auto& [name, value] : entries)
        bytes.Text(name).Text(value);
    return bytes;
}

// Stored out of order, "Queue" twice and "QUEUE" beside it: the first "Queue" wins over the
// second, and of the case pair the one sorting later ("Queue" after "QUEUE") gives the value.
const std::vector<std::pair<std::string, std::string>> kStoredTags = {
    {"RenderType", "Opaque"}, {"Queue", "Geometry"}, {"Queue", "Transparent"}, {"QUEUE", "Overlay"}, {"IgnoreProjector", "True"}};

TEST(SerializedTagMap, ReadsTheFirstOfARepeatedNameAndTheLaterOfACasePair)
{
    // Kind 0 reads the bytes directly and must consume all of them; kind 1 reads the same bytes
    // through a type tree built from the map's own layout. Both have to give the same map.
    for (int kind = 0; kind < 2; ++kind)
    {
        SerializedTagMap map;
        const HandWrittenBytes stored = TagBytes(kStoredTags);
        if (kind == 0)
            EXPECT_EQ(test::ReadRecord(stored.Get(), map), stored.Size());
        else
        {
            SerializedTagMap layout;
            TypeTree tree(kMemTypeTree);
            test::BuildRecordTree(layout, tree);
            EXPECT_TRUE(test::ReadRecordWithTree(tree, stored.Get(), map));
        }
        // Five stored pairs become three entries, because "Queue", "Queue" and "QUEUE" share one
        // id.
        ASSERT_EQ(map.tags.size(), 3u) << kind;
        EXPECT_EQ(map.Find(kShaderTagQueue), ShaderTagToID("Geometry"));
        EXPECT_EQ(map.Find(kShaderTagRenderType), ShaderTagToID("opaque"));
        EXPECT_EQ(map.Find(kShaderTagIgnoreProjector), kShaderTagTrue);
    }
}

// Carries the map's type string but stores just `other`, so a tree built from it describes a tag
// map in which "tags" is absent.
struct TagMapWithoutTags
{
    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(other, "other");
    }
    int32_t other = 1;
};

TEST(SerializedTagMap, AReadMergesIntoTheMapItHolds)
{
    SerializedTagMap map;
    map.tags[kShaderTagLightMode] = kShaderTagVertex;
    map.tags[kShaderTagQueue] = ShaderTagToID("Background");
    test::ReadRecord(TagBytes({{"queue", "Overlay"}}).Get(), map);
    // "queue" resolves to the id already held, so it replaces "Background" instead of adding a
    // third entry. The light mode, which no stored pair names, stays.
    EXPECT_EQ(map.tags.size(), 2u);
    EXPECT_EQ(map.Find(kShaderTagLightMode), kShaderTagVertex);
    EXPECT_EQ(map.Find(kShaderTagQueue), ShaderTagToID("Overlay"));

    // A stored map without "tags" keeps them through the tolerant read.
    TagMapWithoutTags layout;
    TypeTree tree(kMemTypeTree);
    test::BuildRecordTree(layout, tree);
    test::ReadRecordWithTree(tree, test::WriteRecord(layout), map);
    EXPECT_EQ(map.tags.size(), 2u);
}

TEST(SerializedTagMap, WritesInTagNameOrderDroppingARepeatedText)
{
    SerializedTagMap map;
    map.tags[kShaderTagRenderType] = ShaderTagToID("Opaque");
    map.tags[kShaderTagLightMode] = ShaderTagToID("ShadowCaster");
    map.tags[kShaderTagQueue] = ShaderTagToID("Geometry+1");
    // Two ids no text has: both write "<unknown tag>"; the lower id's entry is kept.
    map.tags[900001] = kShaderTagTrue;
    map.tags[900002] = kShaderTagVertex;
    // Pairs are ordered by their text, not by id: '<' sorts before the letters, then L, Q, R. Five
    // ids give four pairs.
    const HandWrittenBytes expected =
        TagBytes({{"<unknown tag>", "true"}, {"LIGHTMODE", "SHADOWCASTER"}, {"QUEUE", "Geometry+1"}, {"RenderType", "Opaque"}});
    EXPECT_EQ(test::WriteRecord(map), expected.Get());

    SerializedTagMap read;
    test::ReadRecord(expected.Get(), read);
    EXPECT_EQ(read.Find(kShaderTagLightMode), kShaderTagShadowCaster);
    EXPECT_EQ(read.Find(kShaderTagRenderType), map.Find(kShaderTagRenderType));
    EXPECT_EQ(read.Find(kShaderTagQueue), map.Find(kShaderTagQueue));
}

TEST(SerializedTagMap, ACountBeyondTheBytesReadsAsEmpty)
{
    HandWrittenBytes stored;
    // The count claims 0x7FFFFFF0 pairs while one follows. Even that complete pair must not be
    // kept.
    stored.Word(0x7FFFFFF0).Text("LIGHTMODE").Text("Vertex");
    SerializedTagMap map;
    bool outOfBounds = false;
    test::ReadRecord(stored.Get(), map, &outOfBounds);
    EXPECT_TRUE(map.tags.empty());
    EXPECT_TRUE(outOfBounds);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
