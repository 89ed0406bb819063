// Audio-clip downloads from Debian's nginx: WAV and Ogg Vorbis bodies made by sox and oggenc
// become clips whose samples equal sox's and oggdec's decodes; the handler keeps its first
// clip, the per-call form makes fresh ones; without the audio module nothing is kept; and the
// adapter's lock keeps a reader off storage the transfer thread moves.
#include "Modules/MorixWebRequest/DownloadHandlerAudioClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/MorixWebRequest/DownloadHandlerDataSource.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace audio_download_tests
{
// nginx serving the bodies of Fixtures/make_audio_bodies.py.
test::NginxServer& Server()
{
    // Both statics are set once, on the first call, and shared by the tests of this file. The
    // server has to come first because the script writes the bodies into its folder.
    static test::NginxServer server;
    static const bool made = [] {
        // The folder constant is joined to the literals around it at compile time. An exit status
        // of 0 counts as success, and since the outcome is stored, a failure is reported again in
        // each test that calls Server.
        const std::string command = "/usr/bin/python3 " MORIX_WEBREQUEST_TEST_FIXTURES "/make_audio_bodies.py " + server.FilePath("");
        return std::system(command.c_str()) == 0;
    }();
    EXPECT_TRUE(made);
    return server;
}

// Reads a body from the server's folder on disk, not over HTTP, so the references do not depend on
// the download being tested.
std::string Raw(const std::string& name) { return test::TempFolder::ReadFile(Server().FilePath(name)); }

// The reference decodes as floats: sox's 32-bit floats, or oggdec's 16-bit samples over 32768.
std::vector<float> Reference(const std::string& name, bool sixteenBit)
{
    const std::string bytes = Raw(name);
    std::vector<float> samples;
    // Each pair of bytes becomes one sample between -1 and 1: the value -16384 gives -0.5. A last
    // odd byte is left out, because the loop needs two whole bytes.
    if (sixteenBit)
        for (size_t i = 0; i + 2 <= bytes.size(); i += 2)
        {
            // The copy avoids reading an int16_t from an address that may not be aligned. It takes
            // the bytes in the machine's own order.
            int16_t value;
            std::memcpy(&value, bytes.data() + i, 2);
            samples.push_back(static_cast<float>(value) / 32768.0f);
        }
    else
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        {
            float value;
            std::memcpy(&value, bytes.data() + i, 4);
            samples.push_back(value);
        }
    return samples;
}

// The real audio module: its interface set and its sound system on the pull output.
class AudioOn
{
public:
    // The interface in place before is saved before the new one is set. The audio member is
    // constructed before this body runs, so its sound system exists by the time the module is
    // announced.
    AudioOn() : m_Previous(GetAudioInterface()) { SetAudioInterface(&GetAudioModuleInterface()); }
    // The old interface is back before the audio member is destroyed, as members go only after the
    // destructor's body.
    ~AudioOn() { SetAudioInterface(m_Previous); }
    // A copy would restore the saved interface a second time, at a moment of its own.
    AudioOn(const AudioOn&) = delete;
    AudioOn& operator=(const AudioOn&) = delete;

    test::PulledAudio audio;

private:
    const AudioModuleInterface* m_Previous;
};

// Holds what one download leaves behind and cleans it up even when an assertion ends the test
// early. The tests declare it after AudioOn, so it is destroyed first, while the sound system
// still runs.
struct Download
{
    MorixWebRequest* request = nullptr;
    DownloadHandlerAudioClip* handler = nullptr;
    std::vector<Object*> clips;
    ~Download()
    {
        // The clips go before the handler, since a clip's source reads from the handler and holds
        // a reference to it.
        for (Object* clip : clips)
            Object::Delete(clip);
        // The pointer stays null when the download never got as far as making a request, so it is
        // tested first, as is the handler's.
        if (request != nullptr)
            request->Release();
        if (handler != nullptr)
            handler->Release();
    }
};

// Downloads one body to its end and tells whether that worked. With the default type 0 the audio
// type has to come from the URL: "tone.wav" gives one, "tone" does not.
bool RunDownload(Download& download, const std::string& name, int32_t audioType = 0)
{
    const std::string url = Server().Url("/" + name);
    // The handler and the request are stored as soon as they are made, so the early return below
    // still leaves them to Download's destructor.
    download.handler = DownloadHandlerAudioClip::Create(nullptr, url.c_str(), audioType);
    download.request = MorixWebRequest::Create();
    download.request->SetUrl(String(url.c_str()));
    download.request->SetDownloadHandler(download.handler);
    if (download.request->Begin() != 0)
        return false;
    MorixWebRequest* request = download.request;
    // The error is read only when the wait succeeded, so a timeout gives false without looking at
    // an unfinished request.
    return test::PumpUntil([request] { return request->IsDone(); }) && request->GetError() == 0;
}

// The clip's whole sound once its sound layer loaded it (empty when it never does).
std::vector<float> Samples(AudioOn& on, AudioClip& clip)
{
    // Loading moves on as audio frames are pulled, so each turn pulls one and sleeps a millisecond
    // to give other threads time. After 500 turns without a sample it gives up.
    for (int frame = 0; frame < 500 && clip.GetSampleCount() == 0; ++frame)
    {
        on.audio.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint32_t frames = clip.GetSampleCount();
    // One float for each frame and channel: 100 stereo frames need 200. A negative channel count
    // is raised to 0, because converted to size_t it would ask for a huge buffer.
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(std::max(clip.GetChannelCount(), 0)));
    // The empty result makes the callers' comparison of sizes fail, so a clip without sound does
    // not pass as a match.
    if (samples.empty() || !clip.GetData(samples.data(), frames, 0))
        return {};
    return samples;
}

// The largest absolute difference over the length both share. Missing samples do not count and two
// empty inputs give 0, so the tests compare the sizes before they call this.
float WorstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

TEST(DownloadHandlerAudioClip, WavAndVorbisBodiesBecomeClipsWithTheIndependentDecodersSamples)
{
    ASSERT_TRUE(Server().IsRunning());
    AudioOn on;
    ASSERT_TRUE(on.audio.started);
    struct Case
    {
        const char* body;
        const char* reference;
        bool sixteenBit;
        // The largest difference allowed for a sample, on the scale where one 16-bit step is
        // 1/32768, about 0.00003.
        float tolerance;
    };
    // WAV: sox's float decode of the same 16-bit samples. Vorbis: the engine's 16-bit decode
    // through libvorbis against oggdec's, within one step of rounding.
    const Case cases[] = {{"tone.wav", "tone.wav.f32", false, 1e-6f}, {"tone.ogg", "tone.ogg.s16", true, 1.0001f / 32768.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        Download download;
        ASSERT_TRUE(RunDownload(download, c.body));
        Object* made = download.handler->GetAudioClip();
        ASSERT_NE(made, nullptr);
        // Handed over right after the null check, so that a failing assertion further down still
        // gets the clip deleted.
        download.clips.push_back(made);
        ASSERT_TRUE(made->IsDerivedFrom(AudioClip::GetStaticTypeRecord()));
        AudioClip& clip = *static_cast<AudioClip*>(made);
        EXPECT_NE(clip.GetInstanceID(), 0);
        // Samples waits for the sound to load, so it comes before the channel count and frequency
        // are checked.
        const std::vector<float> samples = Samples(on, clip);
        const std::vector<float> expected = Reference(c.reference, c.sixteenBit);
        EXPECT_EQ(clip.GetChannelCount(), 2);
        EXPECT_EQ(clip.GetFrequency(), 22050u);
        ASSERT_EQ(samples.size(), expected.size());
        EXPECT_LE(WorstDifference(samples, expected), c.tolerance);
        // The same clip again, with the handler's reference kept by the clip's source.
        EXPECT_EQ(download.handler->GetAudioClip(), made);
    }
}

TEST(DownloadHandlerAudioClip, TheTypeGivenNamesABodyWhoseUrlDoesNotAndAClipThatCannotBeMadeIsNotKept)
{
    ASSERT_TRUE(Server().IsRunning());
    AudioOn on;
    ASSERT_TRUE(on.audio.started);
    // This URL has no extension and no type is given, so the handler has nothing to tell the
    // format from.
    Download untyped;
    ASSERT_TRUE(RunDownload(untyped, "tone"));
    {
        test::LogCapture log;
        EXPECT_EQ(untyped.handler->GetAudioClip(), nullptr);
        // The second call has to fail with a message of its own. A failure that was remembered
        // would leave only one in the log.
        EXPECT_EQ(untyped.handler->GetAudioClip(), nullptr);
        ASSERT_EQ(log.Messages().size(), 2u) << "each call tries again";
        EXPECT_NE(log.Messages()[0].find("Unable to determine the audio type"), std::string::npos);
    }
    // Only the handler and the request hold the handler: no adapter was left behind.
    EXPECT_EQ(untyped.handler->GetRefCount(), 2);
    Download typed;
    // The same body under the same URL works once the type is named, so the failure above came
    // from the missing type and not from the bytes.
    ASSERT_TRUE(RunDownload(typed, "tone", FMOD_SOUND_TYPE_WAV));
    EXPECT_EQ(typed.handler->GetAudioType(), FMOD_SOUND_TYPE_WAV);
    Object* made = typed.handler->GetAudioClip();
    ASSERT_NE(made, nullptr);
    typed.clips.push_back(made);
    const std::vector<float> samples = Samples(on, *static_cast<AudioClip*>(made));
    const std::vector<float> expected = Reference("tone.wav.f32", false);
    ASSERT_EQ(samples.size(), expected.size());
    EXPECT_LE(WorstDifference(samples, expected), 1e-6f);
}

TEST(DownloadHandlerAudioClip, WithoutTheAudioModuleNothingIsKeptAndALaterCallMakesTheClip)
{
    ASSERT_TRUE(Server().IsRunning());
    AudioOn on;
    ASSERT_TRUE(on.audio.started);
    Download download;
    ASSERT_TRUE(RunDownload(download, "tone.wav"));
    // The module is taken away after the download is complete, so the null results below come from
    // its absence and not from missing data.
    SetAudioInterface(nullptr);
    EXPECT_EQ(download.handler->GetAudioClip(), nullptr);
    EXPECT_EQ(CreateAudioClipFromDownload(download.handler, "x.wav", false, false, 0), nullptr);
    SetAudioInterface(&GetAudioModuleInterface());
    // The earlier null was not kept, so the handler tries again and now keeps what it makes: the
    // next call returns the same clip.
    Object* made = download.handler->GetAudioClip();
    ASSERT_NE(made, nullptr);
    download.clips.push_back(made);
    EXPECT_EQ(download.handler->GetAudioClip(), made);
}

TEST(DownloadHandlerAudioClip, ThePerCallFormMakesAFreshClipWithItsOwnNameAndFlags)
{
    ASSERT_TRUE(Server().IsRunning());
    AudioOn on;
    ASSERT_TRUE(on.audio.started);
    Download download;
    ASSERT_TRUE(RunDownload(download, "tone.ogg"));
    // The handler's own clip is made first, to show that the calls below neither return it nor
    // change its flags.
    Object* kept = download.handler->GetAudioClip();
    ASSERT_NE(kept, nullptr);
    download.clips.push_back(kept);
    // The two flags are, in order, streaming while downloading and keeping the data compressed.
    // The two calls differ in the first one, and the kept clip has neither set.
    Object* first = CreateAudioClipFromDownload(download.handler, "first.ogg", true, true, 0);
    Object* second = CreateAudioClipFromDownload(download.handler, "second.ogg", false, true, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    download.clips.push_back(first);
    download.clips.push_back(second);
    EXPECT_NE(first, second);
    EXPECT_NE(first, kept);
    const LegacyClipData* firstData = static_cast<AudioClip*>(first)->GetLegacyData();
    const LegacyClipData* secondData = static_cast<AudioClip*>(second)->GetLegacyData();
    const LegacyClipData* keptData = static_cast<AudioClip*>(kept)->GetLegacyData();
    ASSERT_TRUE(firstData != nullptr && secondData != nullptr && keptData != nullptr);
    EXPECT_TRUE(firstData->streamWhileDownloading);
    EXPECT_FALSE(secondData->streamWhileDownloading);
    EXPECT_TRUE(secondData->keepCompressed);
    EXPECT_FALSE(keptData->streamWhileDownloading);
    EXPECT_FALSE(keptData->keepCompressed);
    // A null handler gives a null clip, not a crash.
    EXPECT_EQ(CreateAudioClipFromDownload(nullptr, "x.ogg", false, false, 0), nullptr);
}

// Asked for while the body still arrives: the clip is made at once over the growing body and
// gets its sound once the download is done.
TEST(DownloadHandlerAudioClip, AClipAskedForDuringTheDownloadGetsItsSoundOnceTheBodyIsThere)
{
    ASSERT_TRUE(Server().IsRunning());
    AudioOn on;
    ASSERT_TRUE(on.audio.started);
    Download download;
    const std::string url = Server().Url("/tone.wav");
    download.handler = DownloadHandlerAudioClip::Create(nullptr, url.c_str(), 0);
    download.request = MorixWebRequest::Create();
    download.request->SetUrl(String(url.c_str()));
    download.request->SetDownloadHandler(download.handler);
    // Asked for before Begin, so the handler holds no byte at all and the clip starts over an
    // empty body.
    Object* made = download.handler->GetAudioClip();
    ASSERT_NE(made, nullptr);
    download.clips.push_back(made);
    AudioClip& clip = *static_cast<AudioClip*>(made);
    EXPECT_FALSE(clip.IsReadyToPlay()) << "no byte has arrived";
    ASSERT_EQ(download.request->Begin(), 0);
    MorixWebRequest* request = download.request;
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }));
    // A finished request is not enough: the clip becomes ready only as audio frames are pulled, so
    // the wait drives them itself.
    ASSERT_TRUE(test::WaitUntil([&] {
        on.audio.Frames(1);
        return clip.IsReadyToPlay();
    }));
    const std::vector<float> samples = Samples(on, clip);
    const std::vector<float> expected = Reference("tone.wav.f32", false);
    ASSERT_EQ(samples.size(), expected.size());
    EXPECT_LE(WorstDifference(samples, expected), 1e-6f);
    // The clip made before the first byte is the one the handler keeps, and completing the
    // download does not replace it.
    EXPECT_EQ(download.handler->GetAudioClip(), made);
}

TEST(DownloadHandlerAudioClip, AKeptClipTheEngineDestroyedIsNotHandedOutAgain)
{
    ASSERT_TRUE(Server().IsRunning());
    AudioOn on;
    ASSERT_TRUE(on.audio.started);
    Download download;
    ASSERT_TRUE(RunDownload(download, "tone.wav"));
    Object* first = download.handler->GetAudioClip();
    ASSERT_NE(first, nullptr);
    // The ID is read while the object exists, because the pointer must not be used after the
    // delete.
    const InstanceID firstID = first->GetInstanceID();
    // The clip is deleted without telling the handler, so the handler has to notice by itself that
    // the one it kept is gone. It is not added to download.clips, which would delete it twice.
    Object::Delete(first);
    ASSERT_EQ(FindInInstanceIDMap(firstID, false), nullptr);
    Object* again = download.handler->GetAudioClip();
    ASSERT_NE(again, nullptr);
    download.clips.push_back(again);
    // IDs are compared and not addresses, since a new object may be placed where the deleted one
    // was.
    EXPECT_NE(again->GetInstanceID(), firstID);
    EXPECT_EQ(download.handler->GetAudioClip(), again);
    const std::vector<float> samples = Samples(on, *static_cast<AudioClip*>(again));
    EXPECT_EQ(samples.size(), Reference("tone.wav.f32", false).size());
}

TEST(DownloadHandlerAudioClip, ANullUrlIsEmpty)
{
    // A null URL is read back as an empty string, and the type number comes back as it was given.
    DownloadHandlerAudioClip* handler = DownloadHandlerAudioClip::Create(nullptr, nullptr, 7);
    ASSERT_NE(handler, nullptr);
    EXPECT_STREQ(handler->GetUrl().c_str(), "");
    EXPECT_EQ(handler->GetAudioType(), 7);
    handler->Release();
}

// The adapter answers from the handler, holds it while it lives, and its lock orders reads
// against appends that move the storage (run under ASan, a read of moved bytes is reported).
TEST(DownloadHandlerDataSource, AnswersFromTheHandlerAndHoldsIt)
{
    DownloadHandlerAudioClip* handler = DownloadHandlerAudioClip::Create(nullptr, "a.wav", 0);
    // 100 bytes are announced and 10 arrive, so the handler is a tenth done: the total reads 100,
    // the data size 10 and the progress 0.1.
    handler->OnReceiveContentLength(100);
    const char bytes[] = "0123456789";
    handler->OnReceiveData(bytes, 10);
    DownloadHandlerDataSource* source = DownloadHandlerDataSource::Create(handler);
    ASSERT_NE(source, nullptr);
    // The handler is counted twice, once for this test and once for the adapter, while the adapter
    // starts with a count of its own.
    EXPECT_EQ(handler->GetRefCount(), 2);
    EXPECT_EQ(source->GetRefCount(), 1);
    EXPECT_FALSE(source->IsDone());
    EXPECT_FALSE(source->AsAudioStreamSource()->IsReady(nullptr));
    // Not done: the expected size is what the announced length reserved.
    EXPECT_EQ(source->GetTotalSize(), 100);
    EXPECT_EQ(source->AsAudioStreamSource()->GetTotalSize(), 100u);
    EXPECT_EQ(source->GetDataSize(), 10);
    EXPECT_EQ(source->AsAudioStreamSource()->GetAvailableSize(), 10u);
    // The length is given explicitly because only the ten digits were passed on, without the
    // terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source->GetData()), 10), "0123456789");
    EXPECT_FLOAT_EQ(source->GetProgress(), 0.1f);
    // On completion the total drops from the announced 100 to the 10 bytes that came, so progress
    // becomes 1 even though the body was shorter than announced.
    handler->OnCompleteContent();
    EXPECT_TRUE(source->IsDone());
    EXPECT_TRUE(source->AsAudioStreamSource()->IsReady(nullptr));
    EXPECT_EQ(source->GetTotalSize(), 10);
    EXPECT_FLOAT_EQ(source->GetProgress(), 1.0f);
    // The audio view shares the adapter's count.
    source->AsAudioStreamSource()->AddRef();
    EXPECT_EQ(source->GetRefCount(), 2);
    source->AsAudioStreamSource()->Release();
    handler->AddRef();
    handler->Release();
    // This is the adapter's last reference, as the audio view gave its own back above. Its end
    // also frees its hold on the handler, whose count goes from 2 to 1.
    source->Release();
    EXPECT_EQ(handler->GetRefCount(), 1);
    EXPECT_EQ(DownloadHandlerDataSource::Create(nullptr), nullptr);
    handler->Release();
}

TEST(DownloadHandlerDataSource, ReadsUnderTheLockNeverSeeStorageTheAppendsMoved)
{
    DownloadHandlerAudioClip* handler = DownloadHandlerAudioClip::Create(nullptr, "a.wav", 0);
    DownloadHandlerDataSource* source = DownloadHandlerDataSource::Create(handler);
    // Blocks of 1..255 bytes, each byte its position modulo 251: the storage grows and moves
    // many times while the reader looks.
    constexpr size_t kTotal = 1 << 20;
    // Set by the writer and read by the main thread without the adapter's lock, hence atomic.
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        uint8_t block[255];
        size_t written = 0;
        // The sizes run 1, 2, up to 255 and then start over, since 255 % 255 + 1 is 1. One round
        // adds 32,640 bytes, so 32 rounds give 1,044,480, and 4,096 bytes are left for part of
        // another round.
        for (size_t n = 1; written < kTotal; n = n % 255 + 1)
        {
            // The last block is cut to what is missing, so the total comes to exactly kTotal.
            const size_t count = std::min(n, kTotal - written);
            for (size_t i = 0; i < count; ++i)
                block[i] = static_cast<uint8_t>((written + i) % 251);
            ASSERT_EQ(handler->OnReceiveData(block, count), count);
            written += count;
        }
        finished = true;
    });
    size_t looks = 0, wrong = 0;
    // The second condition forces at least one look, even when the writer is done before the loop
    // starts.
    while (!finished || looks == 0)
    {
        // The size, the pointer and the bytes are all read under one lock. If it were released in
        // between, an append could move the storage and leave the pointer behind.
        source->Lock();
        const int64_t size = source->GetDataSize();
        const uint8_t* data = source->GetData();
        // Only the newest 64 bytes are checked, which keeps the lock short: a size of 1000 starts
        // at 936, a size of 10 at 0. With size 0 the loop does not run and the pointer is not
        // touched.
        for (int64_t i = std::max<int64_t>(0, size - 64); i < size; ++i)
            wrong += data[i] != static_cast<uint8_t>(i % 251);
        source->Unlock();
        ++looks;
    }
    // After the join nothing appends any more, so the final size is read without the lock.
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(source->GetDataSize(), static_cast<int64_t>(kTotal));
    source->Release();
    handler->Release();
}

std::string Script(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(
        test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", method, std::move(arguments)));
}

// Asks a C# method for a bool. A call that returns no object counts as false, so a wait simply
// asks again.
bool ScriptAnswersTrue(const char* method)
{
    MonoObject* done = test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", method, {});
    return done != nullptr && *static_cast<bool*>(UnboxManagedValue(done));
}

// From C#: the clip of a downloaded WAV, its samples against sox's, the same clip twice, and
// the argument-null exception once the handler is disposed.
TEST(DownloadHandlerAudioClip, ScriptsGetTheClipWithTheIndependentDecodersSamples)
{
    ASSERT_TRUE(Server().IsRunning());
    AudioOn on;
    ASSERT_TRUE(on.audio.started);
    test::ScopedScriptingManager manager;
    MonoString* url = NewManagedString(Server().Url("/tone.wav").c_str());
    // The type goes to the script by address, the string as the managed object itself. The 0
    // leaves the type to the URL's extension.
    int32_t type = 0;
    Script("SendAudioClip", {url, &type});
    ASSERT_TRUE(test::PumpUntil([] { return ScriptAnswersTrue("IsAudioClipSent"); }));
    std::string report;
    ASSERT_TRUE(test::WaitUntil([&] {
        on.audio.Frames(1);
        report = Script("AudioClipReport");
        // While the sound is not loaded the report starts with a sample count of 0, so "0 " at the
        // very beginning means try again. A count such as 100 does not match, because its first
        // character is not 0.
        return report.rfind("0 ", 0) != 0;
    }));
    // "samples channels frequency same-clip" then the samples.
    std::istringstream words(report);
    int samples = 0, channels = 0, frequency = 0;
    std::string same;
    words >> samples >> channels >> frequency >> same;
    const std::vector<float> expected = Reference("tone.wav.f32", false);
    // The script counts samples for each channel, while the reference holds both channels' floats,
    // so a stereo clip needs twice the count.
    EXPECT_EQ(static_cast<size_t>(samples) * 2, expected.size());
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(same, "True");
    std::vector<float> decoded;
    // Reading ends at the first word that is no number or at the end of the text, so a broken
    // report shows up in the size check below.
    for (float value; words >> value;)
        decoded.push_back(value);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_LE(WorstDifference(decoded, expected), 1e-6f);
    // This comes last because the handler is of no more use to scripts once it is disposed.
    EXPECT_EQ(Script("DisposeAudioClip"), "ArgumentNullException _morix_self");
}
} // namespace audio_download_tests
} // namespace morix
