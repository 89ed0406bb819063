// The byte readers on real bytes: file ranges against Python's read of the same file, reads past
// the end, mkvparser's own header and segment parsing through the adapter over a WebM made by
// Debian's ffmpeg (from the file and from a range inside a larger file), the URL reader's
// content rules for finished, failed and cut downloads, and which reader a path gets.
#include "Modules/Video/Media/VideoMediaByteReaders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file,
// so a reader can open the returned path at once.
std::string WriteBytes(const test::TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder.Join(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Byte i depends on i alone, so a test can name the byte it expects at a file offset, and a
// shorter pattern is a prefix of a longer one. The term with i >> 8 keeps the 256-byte blocks from
// being alike: byte 0 is 0 while byte 256 is 7, so a read that is off by one block shows.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131u + (i >> 8) * 7u) & 0xff);
    return bytes;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

TEST(VideoMediaFileReader, ARangeOfOffsetAndSizeZeroSpansToTheEnd)
{
    test::TempFolder folder;
    const std::string path = WriteBytes(folder, "range.bin", Pattern(5000));
    // Python's own read of the file's bytes 1000 and 4999.
    const std::string python = test::CommandOutput(
        "/usr/bin/python3 -c 'import sys; d = open(sys.argv[1], \"rb\").read(); print(d[1000], d[4999], len(d))' '" + path + "' 2>&1");
    int byte1000 = -1, byte4999 = -1, length = -1;
    // Python's error text is merged into its output, so when the three numbers are not there the
    // failure message shows why.
    ASSERT_EQ(std::sscanf(python.c_str(), "%d %d %d", &byte1000, &byte4999, &length), 3) << python;
    VideoMediaFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str(), 1000, 0));
    // A size of 0 means the rest of the file: 5000 - 1000 leaves 4000 bytes, and positions count
    // from the range's start, not the file's.
    EXPECT_EQ(reader.GetSize(), uint64_t(length - 1000));
    EXPECT_EQ(reader.GetPosition(), 0u);
    uint8_t buffer[16] = {};
    EXPECT_EQ(reader.ReadAt(0, 1, buffer), 1u);
    EXPECT_EQ(buffer[0], byte1000);
    // Position 3999 is file byte 4999, the last one, so 1 of the 16 bytes asked for is delivered.
    EXPECT_EQ(reader.ReadAt(3999, 16, buffer), 1u) << "min(count, size - position)";
    EXPECT_EQ(buffer[0], byte4999);
    EXPECT_EQ(reader.ReadAt(4000, 16, buffer), 0u) << "at the end";
    // The position is 2^64 - 4. Adding the count of 16 in 64 bits wraps to 12, which would look
    // like a position inside the range, so the bound has to be checked by subtraction.
    EXPECT_EQ(reader.ReadAt(~uint64_t(0) - 3, 16, buffer), 0u) << "far past the end: no wrapped count";
    // A sized range stops at its size, not the file's end; Read continues where it stopped.
    ASSERT_TRUE(reader.Open(path.c_str(), 100, 10));
    EXPECT_EQ(reader.Read(8, buffer), 8u);
    EXPECT_EQ(reader.GetPosition(), 8u);
    // Eight of the range's ten bytes are gone, so two remain although the file itself goes on.
    EXPECT_EQ(reader.Read(8, buffer), 2u);
    // The second read began at range position 8, so its second byte is range position 9, file byte
    // 109.
    EXPECT_EQ(buffer[1], Pattern(5000)[109]);
    EXPECT_TRUE(reader.Seek(3));
    EXPECT_EQ(reader.Read(1, buffer), 1u);
    // Seek also counts from the range's start: 100 + 3.
    EXPECT_EQ(buffer[0], Pattern(5000)[103]);
}

TEST(VideoMediaFileReader, MissingFilesAndOffsetsBeyondTheFileFailToOpen)
{
    test::TempFolder folder;
    const std::string path = WriteBytes(folder, "small.bin", Pattern(64));
    VideoMediaFileReader reader;
    EXPECT_FALSE(reader.Open(folder.Join("missing.bin").c_str(), 0, 0));
    EXPECT_EQ(reader.GetSize(), 0u);
    // The file has 64 bytes, so 65 is the first offset that is refused; 64 itself opens further
    // down.
    EXPECT_FALSE(reader.Open(path.c_str(), 65, 0));
    uint8_t byte = 0;
    // After a failed open the reader acts as an empty one: no bytes, and the position stays at 0.
    EXPECT_EQ(reader.ReadAt(0, 1, &byte), 0u);
    EXPECT_EQ(reader.GetPosition(), 0u);
    EXPECT_TRUE(reader.Open(path.c_str(), 64, 0)) << "an empty range at the very end opens";
    EXPECT_EQ(reader.GetSize(), 0u);
    // A stored range larger than the file reads what the file has.
    ASSERT_TRUE(reader.Open(path.c_str(), 60, 1000));
    uint8_t buffer[8] = {};
    // From offset 60 the file has 4 bytes left, whatever the stated 1000 says.
    EXPECT_EQ(reader.ReadAt(0, 8, buffer), 4u);
}

// ffmpeg's VP8 encoder over its test picture: 30 frames of 320 x 240.
std::string MakeWebM(const test::TempFolder& folder)
{
    const std::string path = folder.Join("clip.webm");
    // The command's output is dropped here. A caller finds out that the encoding failed from the
    // size of the file it reads back. With -nostdin ffmpeg leaves the test program's input alone.
    test::CommandOutput("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=30 -frames:v 30 -c:v libvpx -g 30 -y '" + path +
                        "' 2>&1");
    return path;
}

// mkvparser's own parse of the header and the whole segment through the adapter.
void ExpectParses(VideoMediaMkvReader& reader)
{
    // Parse moves this position to the first byte after the EBML header, and CreateInstance starts
    // looking for the segment there, so the header has to be parsed first.
    long long position = 0;
    mkvparser::EBMLHeader header;
    // An ASSERT returns from this helper only, and the calling test goes on after it.
    ASSERT_EQ(header.Parse(&reader, position), 0);
    ASSERT_NE(header.m_docType, nullptr);
    EXPECT_STREQ(header.m_docType, "webm");
    mkvparser::Segment* segment = nullptr;
    ASSERT_EQ(mkvparser::Segment::CreateInstance(&reader, position, segment), 0);
    ASSERT_NE(segment, nullptr);
    // mkvparser reports errors as negative values, so zero and above is success.
    EXPECT_GE(segment->Load(), 0);
    // Freed as the library allocated it (unsized: its size is the library's).
    segment->~Segment();
    ::operator delete(segment);
}

TEST(VideoMediaMkvReader, MkvparserParsesAnFfmpegWebMFromAFileAndFromARange)
{
    test::TempFolder folder;
    const std::string path = MakeWebM(folder);
    // The bytes read back give the expected length and are also the payload that is packed into
    // the larger file below.
    const std::vector<uint8_t> webm = ReadFileBytes(path);
    ASSERT_GT(webm.size(), 1000u) << "ffmpeg (Debian's, with libvpx) made no file";
    {
        VideoMediaMkvReader reader;
        ASSERT_TRUE(reader.OpenSource(path.c_str(), 0, 0));
        long long total = 0, available = 0;
        EXPECT_EQ(reader.Length(&total, &available), 0);
        EXPECT_EQ(total, static_cast<long long>(webm.size()));
        // A local file is there in full, so the available length equals the total.
        EXPECT_EQ(available, total);
        ExpectParses(reader);
    }
    {
        // The same bytes inside a data file: 4096 bytes before, 1000 after.
        std::vector<uint8_t> packed = Pattern(4096);
        packed.insert(packed.end(), webm.begin(), webm.end());
        const std::vector<uint8_t> tail = Pattern(1000);
        packed.insert(packed.end(), tail.begin(), tail.end());
        const std::string packedPath = WriteBytes(folder, "data.resource", packed);
        VideoMediaMkvReader reader;
        // The offset equals the length of the leading pattern and the size leaves out the 1000
        // bytes behind. The parser therefore sees file byte 4096 as position 0, and the trailing
        // bytes must not count in Length.
        ASSERT_TRUE(reader.OpenSource(packedPath.c_str(), 4096, webm.size()));
        long long total = 0;
        // Either result pointer may be null; the null one is skipped.
        EXPECT_EQ(reader.Length(&total, nullptr), 0);
        EXPECT_EQ(total, static_cast<long long>(webm.size()));
        ExpectParses(reader);
    }
}

TEST(VideoMediaMkvReader, ReadAnswersForEveryPositionAndLength)
{
    VideoMediaMkvReader reader;
    unsigned char buffer[8] = {};
    // Before a source is opened, Read and Length answer -1 and do not touch a missing reader.
    EXPECT_EQ(reader.Read(0, 1, buffer), -1) << "no source";
    EXPECT_EQ(reader.Length(nullptr, nullptr), -1);
    test::TempFolder folder;
    const std::string path = WriteBytes(folder, "bytes.bin", Pattern(100));
    ASSERT_TRUE(reader.OpenSource(path.c_str(), 0, 0));
    struct Row
    {
        long long position;
        long length;
        int result;
    };
    // Read gives all the bytes or fails; it has no partial result. Of 100 bytes, {96, 4} ends
    // exactly at the end and succeeds, while {97, 4} would need byte 100 and gives -1. A length of
    // 0 succeeds even at position 1000, but a negative position or length fails.
    const Row rows[] = {{0, 0, 0}, {-1, 1, -1}, {0, -1, -1}, {96, 4, 0}, {97, 4, -1}, {100, 1, -1}, {1000, 0, 0}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(reader.Read(row.position, row.length, buffer), row.result) << row.position << " " << row.length;
    }
    // The row {96, 4} put file byte 99 here.
    EXPECT_EQ(buffer[3], Pattern(100)[99]);
}

TEST(VideoMediaMkvReader, PathsPickTheirReader)
{
    test::TempFolder folder;
    struct Row
    {
        const char* path;
        bool url;
    };
    // The file: rows with two slashes count as URL paths and yet are not downloaded, so the two
    // questions are checked separately. The rows without a URL are expected to fail because no
    // such file exists.
    const Row rows[] = {{"http://127.0.0.1:1/clip.webm", true},
                        {"HTTPS://example.invalid/x", true},
                        {"file:///tmp/x.webm", false},
                        {"FILE://x.webm", false},
                        {"file:x.webm", false},
                        {"clip.webm", false},
                        {"1http://x", false},
                        {"://x", false}};
    // A transport that records what it was asked for and fails.
    static std::vector<std::string> asked;
    // The list is static so that this lambda can reach it without a capture.
    SetVideoUrlDownloader([](const char* url, VideoUrlDownload&) {
        asked.emplace_back(url);
        return false;
    });
    for (const Row& row : rows)
    {
        EXPECT_EQ(IsVideoUrlPath(row.path),
                  std::string(row.path).find("://") != std::string::npos && row.path[0] != '1' && row.path[0] != ':')
            << row.path;
        asked.clear();
        VideoMediaMkvReader reader;
        EXPECT_FALSE(reader.OpenSource(row.path, 0, 0)) << row.path;
        EXPECT_EQ(asked.size(), row.url ? 1u : 0u) << row.path << ": downloaded only when a URL other than file:";
    }
    // The downloader is shared by the whole program. Left in place, it would answer for the later
    // test that needs none installed.
    SetVideoUrlDownloader(nullptr);
    // "file:" without two slashes is the local file of that name.
    const std::string name = "file:clip.bin";
    WriteBytes(folder, name, Pattern(10));
    // The program's directory and the engine's (the scripting start sets the latter).
    char* previous = getcwd(nullptr, 0);
    // Both directories are changed for one relative name, so both are saved first.
    const String previousEngine = GetCurrentDirectory();
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    SetCurrentDirectory(String(folder.Path().c_str()));
    VideoMediaMkvReader reader;
    const bool opened = reader.OpenSource(name.c_str(), 2, 0);
    // The directories go back before the result is checked and before the temporary folder is
    // removed, so later tests do not run in a deleted directory.
    EXPECT_EQ(chdir(previous), 0);
    SetCurrentDirectory(previousEngine);
    // With a null buffer getcwd allocates its result, which the caller must free.
    std::free(previous);
    EXPECT_TRUE(opened);
    // Ten bytes less the offset of 2.
    EXPECT_EQ(reader.GetSource()->GetSize(), 8u);
}

TEST(VideoMediaUrlReader, TheContentIsTheFinishedDownloadsRange)
{
    VideoUrlDownload download;
    download.finished = true;
    download.httpStatus = 200;
    download.statedLength = 1000;
    const std::vector<uint8_t> body = Pattern(1000);
    // Body and stated length agree at 1000, so only the range decides which rows open.
    download.body.assign(body.data(), body.data() + body.size());
    struct Row
    {
        const char* name;
        uint64_t offset;
        uint64_t size;
        bool opens;
        uint64_t contentSize;
        uint8_t first;
    };
    // Size 0 takes the rest of the body, and a size past the end is cut: 1000 - 990 leaves 10.
    // Unlike the file reader, an empty range at the very end fails here.
    const Row rows[] = {
        {"the whole body", 0, 0, true, 1000, body[0]},
        {"offset 100, size 0: the body minus 100 bytes", 100, 0, true, 900, body[100]},
        {"offset 100, size 50", 100, 50, true, 50, body[100]},
        {"a size past the end is cut to it", 990, 50, true, 10, body[990]},
        {"an offset at the end: empty, fails", 1000, 0, false, 0, 0},
        {"an offset beyond the body fails", 5000, 10, false, 0, 0},
    };
    for (const Row& row : rows)
    {
        VideoMediaUrlReader reader;
        // One download serves all the rows, so TakeDownload has to leave its body unchanged.
        EXPECT_EQ(reader.TakeDownload(download, row.offset, row.size), row.opens) << row.name;
        EXPECT_EQ(reader.GetSize(), row.contentSize) << row.name;
        uint8_t byte = 0;
        if (row.opens)
        {
            EXPECT_EQ(reader.ReadAt(0, 1, &byte), 1u);
            EXPECT_EQ(byte, row.first) << row.name;
            uint8_t tail[64] = {};
            // From the last position one byte is left, however large the buffer.
            EXPECT_EQ(reader.ReadAt(row.contentSize - 1, 64, tail), 1u) << row.name;
            EXPECT_EQ(reader.ReadAt(row.contentSize, 64, tail), 0u) << row.name;
        }
    }
}

TEST(VideoMediaUrlReader, FailedAndCutDownloadsNeverBecomeContent)
{
    const std::vector<uint8_t> page = Pattern(300);
    struct Row
    {
        const char* name;
        bool finished;
        bool networkError;
        int64_t status;
        int64_t statedLength;
    };
    // Each row brings the same 300-byte body, so a refusal comes from the other fields alone. The
    // 404 row's stated length even matches its body, while the row with status 200 states 600
    // bytes and got half of them.
    const Row rows[] = {
        {"an HTTP 404 page", true, false, 404, 300},
        {"an HTTP 500 page", true, false, 500, -1},
        {"a network error", true, true, 0, -1},
        {"a connection closed half way", true, false, 200, 600},
        {"a wait that ended without the request finishing", false, false, 0, -1},
    };
    for (const Row& row : rows)
    {
        VideoUrlDownload download;
        download.finished = row.finished;
        download.networkError = row.networkError;
        download.httpStatus = row.status;
        download.statedLength = row.statedLength;
        download.body.assign(page.data(), page.data() + page.size());
        VideoMediaUrlReader reader;
        EXPECT_FALSE(reader.TakeDownload(download, 0, 0)) << row.name;
        EXPECT_EQ(reader.GetSize(), 0u) << row.name;
    }
    // Finished with status 200 is still not enough when there are no bytes.
    VideoUrlDownload empty;
    empty.finished = true;
    empty.httpStatus = 200;
    VideoMediaUrlReader reader;
    EXPECT_FALSE(reader.TakeDownload(empty, 0, 0)) << "an empty body";
}

TEST(VideoMediaUrlReader, WithoutATransportEveryUrlFailsToOpenWithAnError)
{
    test::LogCapture log;
    VideoMediaUrlReader reader;
    // This relies on no downloader being installed when the test starts, which is why tests that
    // set one clear it again.
    EXPECT_FALSE(reader.Open("http://127.0.0.1:1/clip.webm", 0, 0));
    EXPECT_TRUE(log.Contains("Cannot download http://127.0.0.1:1/clip.webm"));
    // An installed transport's download is what the reader takes.
    SetVideoUrlDownloader([](const char*, VideoUrlDownload& download) {
        download.finished = true;
        download.httpStatus = 200;
        download.body.push_back(7);
        download.body.push_back(9);
        return true;
    });
    // The reader whose open failed above is used again. Offset 1 skips the 7, so the first byte
    // read is the 9.
    EXPECT_TRUE(reader.Open("http://127.0.0.1:1/clip.webm", 1, 0));
    uint8_t byte = 0;
    EXPECT_EQ(reader.Read(1, &byte), 1u);
    EXPECT_EQ(byte, 9);
    SetVideoUrlDownloader(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
