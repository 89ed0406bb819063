// The file download handler against real servers: bodies land byte for byte (compared with
// sha256sum of the served file), the file is truncated and locked at creation (seen by
// util-linux flock from another process), a cut transfer keeps or removes the partial file,
// and the progress of a body without a length.
#include "Modules/MorixWebRequest/DownloadHandlerFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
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

// The digest sha256sum prints for the file.
std::string Sha256Of(const std::string& path) { return test::CommandOutput("/usr/bin/sha256sum < '" + path + "'").substr(0, 64); }

// Whether another process gets the file's exclusive lock at once.
bool AnotherProcessLocks(const std::string& path) { return std::system(("/usr/bin/flock -n '" + path + "' true").c_str()) == 0; }

// The bytes the test server's /cut and /unsized bodies are made of.
std::vector<uint8_t> ServerPattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

// Runs the request to its end with the handler; its error code.
WebError Download(const std::string& url, DownloadHandler* handler)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(url.c_str()));
    request->SetDownloadHandler(handler);
    EXPECT_EQ(request->Begin(), kWebErrorOK);
    EXPECT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 120.0));
    const WebError error = request->GetError();
    request->Release();
    return error;
}

TEST(DownloadHandlerFile, BodiesLandInTheFileByteForByte)
{
    test::NginxServer server;
    ASSERT_TRUE(server.IsRunning());
    test::TempFolder folder;
    std::mt19937 random(41);
    for (const size_t size : {size_t(0), size_t(1), size_t(32768), size_t(50) << 20})
    {
        const std::string name = "body" + std::to_string(size) + ".bin";
        {
            std::vector<char> bytes(size);
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            std::ofstream(server.FilePath(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        }
        // An earlier file at the target is emptied when the handler is made, before any transfer.
        const std::string target = folder.Join(name);
        std::ofstream(target) << "an earlier download of this name";
        DownloadHandlerFile* handler = DownloadHandlerFile::Create(String(target.c_str()));
        ASSERT_NE(handler, nullptr) << target;
        EXPECT_EQ(std::filesystem::file_size(target), 0u);
        EXPECT_FALSE(AnotherProcessLocks(target));
        EXPECT_EQ(Download(server.Url("/" + name), handler), kWebErrorOK) << size;
        EXPECT_TRUE(handler->IsDone());
        EXPECT_FALSE(handler->IsLocked());
        EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
        EXPECT_EQ(handler->GetReceivedBytes(), size);
        EXPECT_EQ(handler->GetDataSize(), size);
        EXPECT_EQ(Sha256Of(target), Sha256Of(server.FilePath(name))) << size;
        EXPECT_TRUE(AnotherProcessLocks(target)) << "completion unlocks";
        DownloadHandlerBytes bytes;
        EXPECT_EQ(GetDownloadHandlerBytes(handler, bytes), DownloadHandlerBytesResult::kOK);
        EXPECT_EQ(bytes.length, 0) << "no body in memory: the scripts' array is empty";
        handler->Release();
        std::filesystem::remove(server.FilePath(name));
    }
}

// A locked path refuses a second handler until the first completes, aborts or goes; the lock
// is the file system's, so another process sees it too.
TEST(DownloadHandlerFile, ALockedPathRefusesASecondHandlerUntilTheFirstLetsGo)
{
    test::TempFolder folder;
    const std::string path = folder.Join("locked.bin");
    const struct
    {
        const char* end;
    } ends[] = {{"complete"}, {"abort"}, {"destroy"}};
    for (const auto& end : ends)
    {
        DownloadHandlerFile* first = DownloadHandlerFile::Create(String(path.c_str()));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->OnReceiveData("abc", 3), 3u);
        String why;
        EXPECT_EQ(DownloadHandlerFile::Create(String(path.c_str()), &why), nullptr) << end.end;
        EXPECT_EQ(std::string(why.c_str()), "Failed to create file " + path);
        EXPECT_FALSE(AnotherProcessLocks(path));
        const std::string ending = end.end;
        if (ending == "complete")
            first->OnCompleteContent();
        else if (ending == "abort")
            first->OnAbort();
        else
            first->Release();
        EXPECT_TRUE(AnotherProcessLocks(path)) << end.end;
        EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'a', 'b', 'c'})) << "kept without removeFileOnAbort: " << end.end;
        if (ending != "destroy")
        {
            EXPECT_EQ(first->OnReceiveData("d", 1), 0u) << "no writes once the lock is given up";
            first->Release();
        }
        DownloadHandlerFile* again = DownloadHandlerFile::Create(String(path.c_str()));
        ASSERT_NE(again, nullptr) << end.end;
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        again->Release();
    }
    String why;
    EXPECT_EQ(DownloadHandlerFile::Create(String(folder.Join("no/such/folder/x").c_str()), &why), nullptr);
    EXPECT_EQ(DownloadHandlerFile::Create(String(folder.Path().c_str()), &why), nullptr) << "a folder";
    EXPECT_EQ(std::string(why.c_str()), "Failed to create file " + folder.Path());
}

// A transfer cut short fails; the partial file stays or goes as removeFileOnAbort says. An
// abort after completion keeps the finished file even when removal was asked.
TEST(DownloadHandlerFile, ACutTransferKeepsOrRemovesThePartialFile)
{
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    test::TempFolder folder;
    for (const bool remove : {false, true})
    {
        const std::string path = folder.Join(remove ? "removed.bin" : "kept.bin");
        DownloadHandlerFile* handler = DownloadHandlerFile::Create(String(path.c_str()));
        ASSERT_NE(handler, nullptr);
        handler->SetRemoveFileOnAbort(remove);
        EXPECT_GE(Download(server.Url("/cut/100000/40000"), handler), 2) << remove;
        EXPECT_FALSE(handler->IsDone());
        EXPECT_FALSE(handler->IsLocked());
        EXPECT_LT(handler->GetProgress(), 1.0f);
        if (remove)
        {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        else
        {
            EXPECT_EQ(ReadAll(path), ServerPattern(40000));
        }
        handler->Release();
    }
    const std::string finished = folder.Join("finished.bin");
    DownloadHandlerFile* handler = DownloadHandlerFile::Create(String(finished.c_str()));
    ASSERT_NE(handler, nullptr);
    handler->SetRemoveFileOnAbort(true);
    EXPECT_EQ(Download(server.Url("/cut/3000/3000"), handler), kWebErrorOK);
    handler->OnAbort();
    EXPECT_EQ(ReadAll(finished), ServerPattern(3000));
    handler->Release();
}

// Without a length the progress stays 0 while bytes arrive and is 1 at completion.
TEST(DownloadHandlerFile, ProgressWithoutALengthIsZeroUntilCompletion)
{
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    test::TempFolder folder;
    const std::string path = folder.Join("unsized.bin");
    DownloadHandlerFile* handler = DownloadHandlerFile::Create(String(path.c_str()));
    ASSERT_NE(handler, nullptr);
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(server.Url("/unsized/5000/1.5").c_str()));
    request->SetDownloadHandler(handler);
    ASSERT_EQ(request->Begin(), kWebErrorOK);
    ASSERT_TRUE(test::PumpUntil([&] { return handler->GetReceivedBytes() >= 5000; }, 60.0));
    EXPECT_EQ(handler->GetProgress(), 0.0f);
    EXPECT_FALSE(handler->IsDone());
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 60.0));
    EXPECT_EQ(request->GetError(), kWebErrorOK);
    EXPECT_EQ(handler->GetProgress(), 1.0f);
    EXPECT_EQ(ReadAll(path), ServerPattern(10000));
    request->Release();
    handler->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
