/*
 * Tests the two file-backed character streams that JSON text is written to and parsed from. The
 * round trip collects a list of names in a write transfer, sends it to a file, compares the file
 * with the text made in memory and parses it back through the read stream. The other tests walk
 * the read stream alone around its block size, and call both streams on files that could not be
 * opened.
 */
#include "Runtime/Serialization/Json/JsonFileStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/Tests/Fixtures/JsonTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct ManyNames
{
    std::vector<String> names;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(names, "names");
    }
};

ManyNames MakeNames(size_t count)
{
    ManyNames many;
    // The text around the number is 32 characters long, so a name has at least 33 and 5000 of them
    // come to more than 165,000 characters.
    for (size_t i = 0; i < count; ++i)
        many.names.push_back(String(("name number " + std::to_string(i) + " of the list, padded").c_str()));
    return many;
}

TEST(JsonFileStreams, TheWriteStreamWritesTheTextAcrossItsBufferAndTheReadStreamReadsItBack)
{
    test::TempFolder folder;
    const std::string path = folder.Join("names.json");
    ManyNames written = MakeNames(5000);
    JsonWriteTransfer transfer;
    written.Transfer(transfer);
    for (const bool pretty : {false, true})
    {
        {
            // The inner braces end the stream's life before the file is read, so nothing it does
            // on destruction is missed by the comparison.
            JsonFileWriteStream stream(path.c_str(), kMemTempAlloc);
            ASSERT_TRUE(stream.IsOpen());
            transfer.OutputToStream(stream, pretty);
            EXPECT_FALSE(stream.HasWriteError());
        }
        const std::string text = test::TempFolder::ReadFile(path);
        // Guards the test itself: only a text longer than two buffers makes the stream hand over a
        // full buffer in mid-text.
        ASSERT_GT(text.size(), 2 * JsonFileWriteStream::kBufferSize);
        EXPECT_EQ(text, test::JsonText(transfer, pretty));

        JsonFileReadStream input(path.c_str(), kMemTempAlloc);
        ASSERT_TRUE(input.IsOpen());
        JsonReadTransfer reader(input, kTransferOptionNone, kMemTempAlloc);
        EXPECT_FALSE(reader.HasParseError());
        // Tell counts from the start of the file, not of the current block, and the parser has
        // consumed the whole text.
        EXPECT_EQ(input.Tell(), text.size());
        ManyNames read;
        read.Transfer(reader);
        ASSERT_EQ(read.names.size(), written.names.size());
        EXPECT_STREQ(read.names.back().c_str(), written.names.back().c_str());
    }
}

// A text that ends exactly at, just before or just after a block boundary.
TEST(JsonFileStreams, TheReadStreamEndsCleanlyAtEveryBlockBoundary)
{
    test::TempFolder folder;
    const size_t block = JsonFileReadStream::kBufferSize;
    for (const size_t size : {block - 1, block, block + 1, 2 * block, size_t{1}, size_t{0}})
    {
        // The object takes 7 characters and resize pads it with spaces. No text holds a NUL, so a
        // '\0' from Peek can only mean the end.
        std::string text = size >= 7 ? std::string("{\"v\":1}") : std::string(size, ' ');
        text.resize(size, ' ');
        const std::string path = folder.WriteFile("sized.json", text);
        JsonFileReadStream input(path.c_str(), kMemTempAlloc);
        size_t taken = 0;
        while (input.Peek() != '\0')
        {
            input.Take();
            ++taken;
        }
        EXPECT_EQ(taken, size);
        EXPECT_EQ(input.Tell(), size);
        // Taking at the end stays at the end.
        EXPECT_EQ(input.Take(), '\0');
        EXPECT_EQ(input.Tell(), size);
    }
}

TEST(JsonFileStreams, StreamsWhoseFileDidNotOpenDoNothing)
{
    test::TempFolder folder;
    JsonFileReadStream missing(folder.Join("missing.json").c_str(), kMemTempAlloc);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Peek(), '\0');
    EXPECT_EQ(missing.Take(), '\0');
    EXPECT_EQ(missing.Tell(), 0u);
    JsonReadTransfer reader(missing, kTransferOptionNone, kMemTempAlloc);
    EXPECT_EQ(reader.GetParseErrorCode(), 1);

    JsonFileWriteStream unwritable(folder.Join("no/such/folder/out.json").c_str(), kMemTempAlloc);
    EXPECT_FALSE(unwritable.IsOpen());
    unwritable.Put('x');
    unwritable.Flush();
    // A stream that never opened reports no write error, so callers have to check IsOpen as well.
    EXPECT_FALSE(unwritable.HasWriteError());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
