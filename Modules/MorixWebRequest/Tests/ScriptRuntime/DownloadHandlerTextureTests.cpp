// Texture downloads from Debian's nginx: PNG and JPEG bodies become textures whose pixels equal
// pypng's and Pillow's decodes, bodies that are no image the fallback picture, an empty body no
// texture, and the texture is withheld until the main-thread completion ran.
#include "Modules/MorixWebRequest/DownloadHandlerTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/ImageCodecs/FallbackImage.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace texture_download_tests
{
// nginx serving the bodies of Fixtures/make_image_bodies.py.
test::NginxServer& Server()
{
    // Both statics are built on the first call and then shared by the tests that call this
    // function, so nginx starts once per program run. The server has to come first, because the
    // initialiser of made writes the bodies into the server's folder.
    static test::NginxServer server;
    // The script runs once, but its outcome is kept and checked on each call, so a failed run
    // shows up in every test that asks for the server. The check is an EXPECT because a function
    // that returns a value cannot use the ASSERT macros.
    static const bool made = [] {
        const std::string folder = server.FilePath("");
        const std::string command = "/usr/bin/python3 " MORIX_WEBREQUEST_TEST_FIXTURES "/make_image_bodies.py " + folder;
        return std::system(command.c_str()) == 0;
    }();
    EXPECT_TRUE(made);
    return server;
}

// Reads from the server's folder on disk, not over HTTP, so the expected bytes never pass through
// the code under test.
std::string Raw(const std::string& name) { return test::TempFolder::ReadFile(Server().FilePath(name)); }

// Holds one reference to the request and one to the handler and gives both back when a test ends,
// including when an ASSERT leaves it early. A copy would release the same references twice, so it
// is passed by reference.
struct Download
{
    MorixWebRequest* request = nullptr;
    DownloadHandlerTexture* handler = nullptr;
    ~Download()
    {
        if (request != nullptr)
            request->Release();
        if (handler != nullptr)
            handler->Release();
    }
};

// Stores each object in download as soon as it is made, so the destructor releases them even if a
// later step fails. The ASSERT needs a void function, which is why the results go out through the
// parameter.
void Begin(Download& download, const std::string& name, bool readable)
{
    download.handler = DownloadHandlerTexture::Create(nullptr, readable);
    download.request = MorixWebRequest::Create();
    download.request->SetUrl(String(Server().Url("/" + name).c_str()));
    download.request->SetDownloadHandler(download.handler);
    ASSERT_EQ(download.request->Begin(), 0);
}

// A true result means the request reached its end, not that the transfer succeeded; GetError tells
// that. The pumping matters because the completion runs on the main thread.
bool RunDownload(Download& download, const std::string& name, bool readable = true)
{
    Begin(download, name, readable);
    MorixWebRequest* request = download.request;
    return test::PumpUntil([request] { return request->IsDone(); });
}

// Level 0 as RGBA, the top row first (the texture keeps the bottom row first).
std::string TopDownPixels(Texture2D& texture)
{
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // The width is widened before the multiplication, so the product is formed in size_t.
    std::vector<ColorRGBA32> colors(static_cast<size_t>(width) * height);
    // An empty result cannot equal a raw file that holds pixels, so a failed read shows up as a
    // mismatch in the caller.
    if (!texture.GetPixels32(0, colors.data(), static_cast<int32_t>(colors.size())))
        return {};
    std::string rows;
    // Walks the rows backwards to undo the bottom-first order. For the 19x11 image the first row
    // written is y = 10, colors 190 to 208, and the last is y = 0, colors 0 to 18.
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x)
        {
            const ColorRGBA32& c = colors[static_cast<size_t>(y) * width + x];
            // Writes the four channels by name, so the text does not depend on the order of the
            // fields in ColorRGBA32. 19 x 11 pixels give 836 bytes.
            rows += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
        }
    return rows;
}

TEST(DownloadHandlerTexture, PngAndJpegBodiesBecomeTexturesWithTheIndependentDecodersPixels)
{
    ASSERT_TRUE(Server().IsRunning());
    struct Case
    {
        const char* body;
        const char* raw;
        int32_t width, height;
    } cases[] = {{"rgba.png", "rgba.raw", 19, 11}, {"photo.jpg", "photo.raw", 32, 24}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        Download download;
        ASSERT_TRUE(RunDownload(download, c.body));
        EXPECT_EQ(download.request->GetError(), 0);
        Texture2D* texture = nullptr;
        ASSERT_TRUE(download.handler->GetTexture(texture));
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(texture->GetInstanceID(), 0);
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetDataHeight(), c.height);
        // Compared inside EXPECT_TRUE, so a mismatch does not print kilobytes of binary: 836 bytes
        // for the PNG and 3072 for the JPEG.
        EXPECT_TRUE(TopDownPixels(*texture) == Raw(c.raw));
        // The test deletes the texture itself, since Download's destructor releases just the
        // request and the handler.
        Object::Delete(texture);
    }
}

TEST(DownloadHandlerTexture, BodiesThatAreNoImageGiveTheFallbackAndAnEmptyBodyNoTexture)
{
    ASSERT_TRUE(Server().IsRunning());
    for (const char* body : {"cut.png", "text.txt"})
    {
        SCOPED_TRACE(body);
        Download download;
        ASSERT_TRUE(RunDownload(download, body));
        Texture2D* texture = nullptr;
        // GetTexture returns true for an undecodable body too, so its result alone does not tell a
        // decoded picture from the fallback.
        ASSERT_TRUE(download.handler->GetTexture(texture));
        ASSERT_NE(texture, nullptr);
        // The size checks are ASSERTs because the buffer and the loop below are sized by the
        // fallback's constants.
        ASSERT_EQ(texture->GetDataWidth(), kFallbackImageWidth);
        ASSERT_EQ(texture->GetDataHeight(), kFallbackImageHeight);
        std::vector<ColorRGBA32> colors(kFallbackImageWidth * kFallbackImageHeight);
        ASSERT_TRUE(texture->GetPixels32(0, colors.data(), static_cast<int32_t>(colors.size())));
        // The fallback has three bytes per pixel and no alpha, so pixel 5 is read from bytes 15,
        // 16 and 17 and alpha is not compared. Both sides run in the same row order, so nothing is
        // flipped here.
        const uint8_t* expected = GetFallbackImagePixels();
        for (size_t i = 0; i < colors.size(); ++i)
            ASSERT_EQ((std::vector<int>{colors[i].r, colors[i].g, colors[i].b}),
                      (std::vector<int>{expected[i * 3], expected[i * 3 + 1], expected[i * 3 + 2]}))
                << i;
        Object::Delete(texture);
    }
    Download empty;
    ASSERT_TRUE(RunDownload(empty, "empty.bin"));
    // Starts as a non-null pointer that is never dereferenced, so the null found afterwards proves
    // that GetTexture wrote it.
    Texture2D* texture = reinterpret_cast<Texture2D*>(&empty);
    // True with a null texture means finished without a picture; a request that is unfinished or
    // failed gives false instead.
    EXPECT_TRUE(empty.handler->GetTexture(texture));
    EXPECT_EQ(texture, nullptr);
}

TEST(DownloadHandlerTexture, AnUnreadableRequestGivesATextureWithoutACpuCopy)
{
    ASSERT_TRUE(Server().IsRunning());
    Download download;
    ASSERT_TRUE(RunDownload(download, "rgba.png", false));
    EXPECT_TRUE(download.handler->IsNonReadable());
    Texture2D* texture = nullptr;
    ASSERT_TRUE(download.handler->GetTexture(texture));
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_FALSE(texture->IsImageDataAvailable());
    Object::Delete(texture);
}

TEST(DownloadHandlerTexture, TheTextureIsWithheldUntilTheMainThreadCompletionRan)
{
    ASSERT_TRUE(Server().IsRunning());
    Download download;
    Begin(download, "rgba.png", true);
    // The size comes from the file on disk, so the wait below ends when the handler holds the
    // whole body.
    const size_t size = Raw("rgba.png").size();
    DownloadHandlerTexture* handler = download.handler;
    // No frame runs: every byte arrives, but the completion waits for the main thread.
    ASSERT_TRUE(test::WaitUntil([handler, size] { return handler->GetDataSize() == size; }, 60.0));
    // Leaves the workers time to go past the last byte, so the refusals below come from the
    // missing main-thread pass and not from work still under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Texture2D* texture = nullptr;
    EXPECT_FALSE(handler->GetTexture(texture));
    EXPECT_FALSE(handler->IsDone());
    MorixWebRequest* request = download.request;
    // The first pumping in this test; the same handler that refused above now gives its texture.
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }));
    ASSERT_TRUE(handler->GetTexture(texture));
    ASSERT_NE(texture, nullptr);
    Object::Delete(texture);
}

TEST(DownloadHandlerTexture, AFailedTransferNeverDecodes)
{
    Download download;
    download.handler = DownloadHandlerTexture::Create(nullptr, true);
    download.request = MorixWebRequest::Create();
    // Nobody listens on a port that was just found free, so the connection fails. Begin still
    // returns 0 because the failure is reported later, through GetError. This test needs no nginx.
    download.request->SetUrl(String(("http://127.0.0.1:" + std::to_string(test::FindFreePort()) + "/x.png").c_str()));
    download.request->SetDownloadHandler(download.handler);
    ASSERT_EQ(download.request->Begin(), 0);
    MorixWebRequest* request = download.request;
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }));
    EXPECT_NE(request->GetError(), 0);
    Texture2D* texture = nullptr;
    EXPECT_FALSE(download.handler->GetTexture(texture));
    EXPECT_EQ(texture, nullptr);
}
// Gives a script method's result, or the exception it threw, as text. The C# side keeps the
// request between calls, so SendTexture has to come before the calls that ask about it.
std::string Script(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(
        test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", method, std::move(arguments)));
}

// From C#: the exception until done (also while only the main-thread completion is missing),
// then the texture, readable or not.
TEST(DownloadHandlerTexture, ScriptsGetTheTextureOnceDoneAndTheExceptionBefore)
{
    ASSERT_TRUE(Server().IsRunning());
    test::ScopedScriptingManager manager;
    const std::string notYet = "InvalidOperationException: Texture has not yet finished downloading";
    // The baseline for the leak check at the end, which compares with this count and not with
    // zero.
    const int32_t live = MorixWebRequest::GetLiveRequestCount();
    for (bool readable : {true, false})
    {
        SCOPED_TRACE(readable);
        const size_t answered = Server().AccessCount();
        MonoString* url = NewManagedString(Server().Url("/rgba.png").c_str());
        // A bool argument is passed as a pointer to its value, a string as the managed object
        // itself.
        EXPECT_EQ(Script("SendTexture", {url, &readable}), notYet);
        // Every byte arrives without a frame; the texture still waits for the completion.
        ASSERT_TRUE(test::WaitUntil([answered] { return Server().AccessCount() > answered; }, 60.0));
        // The access count rises on the server's side; the pause lets the client's workers take in
        // the bytes before the texture is asked for.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(Script("TextureOrError"), notYet);
        ASSERT_TRUE(test::PumpUntil([] {
            MonoObject* done = test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", "IsTextureSent", {});
            return done != nullptr && *static_cast<bool*>(UnboxManagedValue(done));
        }));
        // 209 is 19 x 11, the number of pixels the script could read. Without a CPU copy that read
        // throws, so the exception's name stands in its place while the size is still known.
        EXPECT_EQ(Script("TextureOrError"), readable ? "19x11 209 True" : "19x11 MorixException True");
        Script("DisposeTexture");
    }
    // The operations' script objects hold their requests until the collector takes them.
    EXPECT_TRUE(test::WaitUntil(
        [live] {
            test::CallTestMethod("Finalizers", "CollectAndWait");
            return MorixWebRequest::GetLiveRequestCount() == live;
        },
        20.0));
    EXPECT_EQ(Script("TextureWithoutHandler"), "ArgumentNullException _morix_self");
}
} // namespace texture_download_tests
} // namespace morix
