// The video module's downloads end to end: Debian's nginx on 127.0.0.1 serves a WebM fixture made
// by ffmpeg (Fixtures/make_webm_fixtures.sh), and the WebM source opened by its http URL through
// the hook the module's initialisation fills decodes the same frames as from the file; a 404 and
// a body cut short of its stated length fail to open with their messages.
#include "Modules/Video/VideoUrlDownloads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"
#include "Modules/Video/Media/VideoMediaByteReaders.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Modules/Video/Registration/VideoModule.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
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

// Every frame's three planes, in decode order.
std::vector<std::vector<uint8_t>> DecodeAllFrames(VideoMediaWebM& media)
{
    std::vector<std::vector<uint8_t>> frames;
    uint32_t width = 0, height = 0;
    media.GetOutputSize(width, height);
    const uint32_t half = (width + 1) / 2, halfHeight = (height + 1) / 2;
    std::vector<uint8_t> y(size_t(width) * height), u(size_t(half) * halfHeight), v(size_t(half) * halfHeight);
    ImageBuffer yImage, uImage, vImage;
    yImage.InitView(int32_t(width), int32_t(height), int32_t(width), kTexFormatAlpha8, y.data());
    uImage.InitView(int32_t(half), int32_t(halfHeight), int32_t(half), kTexFormatAlpha8, u.data());
    vImage.InitView(int32_t(half), int32_t(halfHeight), int32_t(half), kTexFormatAlpha8, v.data());
    while (frames.size() < 1000 && media.DecodeNextFramePlanes(&yImage, &uImage, &vImage, nullptr))
    {
        std::vector<uint8_t> frame(y);
        frame.insert(frame.end(), u.begin(), u.end());
        frame.insert(frame.end(), v.begin(), v.end());
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Answers every connection with the whole stated length of the file but only its first half,
// then closes: a transfer cut half way.
class CutBodyServer
{
public:
    explicit CutBodyServer(const std::string& file)
    {
        m_Port = test::FindFreePort();
        const std::string script =
            "import socket,sys\n"
            "data=open(sys.argv[1],'rb').read()\n"
            "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
            "s.bind(('127.0.0.1',int(sys.argv[2]))); s.listen(8)\n"
            "while True:\n"
            "  c,_=s.accept()\n"
            "  try:\n"
            "    c.recv(65536)\n"
            "    c.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Type: video/webm\\r\\nContent-Length: %d\\r\\n\\r\\n' % len(data))\n"
            "    c.sendall(data[:len(data)//2]); c.shutdown(socket.SHUT_WR)\n"
            "  except OSError: pass\n"
            "  c.close()\n";
        m_Pid = test::SpawnProgram({"/usr/bin/python3", "-c", script, file, std::to_string(m_Port)});
        if (m_Pid <= 0 || !test::WaitUntil([&] { return test::PortAnswers(m_Port); }, 20.0))
            m_Port = 0;
    }
    ~CutBodyServer() { test::StopProgram(m_Pid); }
    CutBodyServer(const CutBodyServer&) = delete;
    CutBodyServer& operator=(const CutBodyServer&) = delete;

    bool IsRunning() const { return m_Port > 0; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
};

class VideoUrlDownloads : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_Nginx.IsRunning())
            GTEST_SKIP() << "nginx or openssl is not installed (scripts/install-deps)";
        test::CopyWebMFixtures(m_Fixtures.Path());
        m_File = m_Fixtures.Join("long.webm");
        m_Bytes = ReadAll(m_File);
        ASSERT_GT(m_Bytes.size(), size_t(1000)) << "ffmpeg made no fixtures";
        std::ofstream(m_Nginx.FilePath("long.webm"), std::ios::binary)
            .write(reinterpret_cast<const char*>(m_Bytes.data()), std::streamsize(m_Bytes.size()));
        // The module's initialisation fills the hook, whatever another test left in it.
        SetVideoUrlDownloader(nullptr);
        InitializeVideoModule();
    }
    void TearDown() override { InstallVideoUrlDownloader(); }

    // WebM files plain, with their type; the server's gzip covers the rest (text/plain).
    test::NginxServer m_Nginx{"    location ~ \\.webm$ { gzip off; types { video/webm webm; } }\n"};
    test::TempFolder m_Fixtures;
    std::string m_File;
    std::vector<uint8_t> m_Bytes;
};

TEST_F(VideoUrlDownloads, TheSourceOpenedByItsUrlDecodesTheFilesFrames)
{
    VideoMediaWebM fromFile;
    ASSERT_TRUE(fromFile.Open(m_File.c_str(), 'r', nullptr));
    const std::vector<std::vector<uint8_t>> expected = DecodeAllFrames(fromFile);
    // long.webm: 10 s at 30 fps.
    ASSERT_EQ(expected.size(), size_t(300));

    const std::string url = m_Nginx.Url("/long.webm");
    test::LogCapture log;
    VideoMediaWebM fromUrl;
    ASSERT_TRUE(fromUrl.Open(url.c_str(), 'r', nullptr)) << testing::PrintToString(log.Messages());
    EXPECT_EQ(fromUrl.GetFrameCount(), fromFile.GetFrameCount());
    EXPECT_DOUBLE_EQ(fromUrl.GetDuration(), fromFile.GetDuration());
    const std::vector<std::vector<uint8_t>> frames = DecodeAllFrames(fromUrl);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(frames[i] == expected[i]) << "frame " << i;
    EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
}

TEST_F(VideoUrlDownloads, TheReaderHoldsTheServedBytes)
{
    // The download itself against the file's bytes: the whole, and a range from offset 100.
    VideoUrlDownload download;
    ASSERT_TRUE(DownloadVideoUrl(m_Nginx.Url("/long.webm").c_str(), download));
    EXPECT_TRUE(download.finished);
    EXPECT_FALSE(download.networkError);
    EXPECT_EQ(download.httpStatus, 200);
    EXPECT_EQ(download.statedLength, int64_t(m_Bytes.size()));
    ASSERT_EQ(download.body.size(), m_Bytes.size());
    EXPECT_EQ(std::memcmp(download.body.data(), m_Bytes.data(), m_Bytes.size()), 0);

    // An encoded body's Content-Length counts the encoded bytes: it states nothing.
    VideoUrlDownload encoded;
    ASSERT_TRUE(DownloadVideoUrl(m_Nginx.Url("/text.txt").c_str(), encoded));
    const std::vector<uint8_t> text = ReadAll(m_Nginx.FilePath("text.txt"));
    EXPECT_EQ(encoded.httpStatus, 200);
    EXPECT_EQ(encoded.statedLength, -1);
    ASSERT_EQ(encoded.body.size(), text.size());
    EXPECT_EQ(std::memcmp(encoded.body.data(), text.data(), text.size()), 0);

    VideoMediaUrlReader reader;
    ASSERT_TRUE(reader.Open(m_Nginx.Url("/long.webm").c_str(), 100, 0));
    ASSERT_EQ(reader.GetSize(), m_Bytes.size() - 100);
    std::vector<uint8_t> read(reader.GetSize());
    EXPECT_EQ(reader.ReadAt(0, read.size(), read.data()), read.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), m_Bytes.begin() + 100));
}

TEST_F(VideoUrlDownloads, AMissingResourceAndACutBodyFailToOpen)
{
    {
        const std::string url = m_Nginx.Url("/missing.webm");
        test::LogCapture log;
        VideoMediaWebM media;
        EXPECT_FALSE(media.Open(url.c_str(), 'r', nullptr));
        EXPECT_TRUE(log.Contains("Cannot download " + url + ": HTTP status 404")) << testing::PrintToString(log.Messages());
        EXPECT_TRUE(log.Contains("Error: Unable to read movie header for " + url)) << testing::PrintToString(log.Messages());
    }
    {
        CutBodyServer cut(m_File);
        ASSERT_TRUE(cut.IsRunning());
        const std::string url = cut.Url("/long.webm");
        VideoUrlDownload download;
        ASSERT_TRUE(DownloadVideoUrl(url.c_str(), download));
        EXPECT_LT(download.body.size(), m_Bytes.size());
        EXPECT_TRUE(download.networkError || download.statedLength == int64_t(m_Bytes.size()));

        test::LogCapture log;
        VideoMediaWebM media;
        EXPECT_FALSE(media.Open(url.c_str(), 'r', nullptr));
        // libcurl ends a transfer short of its Content-Length with a partial-file error.
        const std::string partial = GetWebErrorString(CurlResultToWebError(18));
        EXPECT_TRUE(log.Contains("Cannot download " + url + ": " + partial)) << testing::PrintToString(log.Messages());
        EXPECT_TRUE(log.Contains("Error: Unable to read movie header for " + url)) << testing::PrintToString(log.Messages());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
