// Sounds from real files: formats, lengths, ranges, locks, Ogg against oggdec, non-blocking
// opens and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

// GoogleTest builds a new fixture object for each test, so m_System and m_LastResult start fresh,
// while the folder and the model's sound files are made once for the suite. Tests write extra
// files into the same folder, so a new one needs a name the model and the other tests do not use;
// overwriting a model file would change what later tests read.
class SoundFiles : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TempFolder();
        // The folder has to exist first, as the model gets its path. Everything the tests read
        // through Path() or Bytes(), apart from files they write or encode themselves, comes from
        // this run.
        RunMixModel(s_Folder->Path());
    }
    static void TearDownTestSuite() { delete s_Folder; }

    static std::string Path(const std::string& file) { return s_Folder->Join(file); }
    static std::string Bytes(const std::string& file) { return TempFolder::ReadFile(Path(file)); }

    // Gives back null when the open fails and leaves the result in m_LastResult. The next call
    // overwrites it, so a test has to check it before opening another sound.
    FMOD::Sound* Open(const std::string& path, FMOD_MODE mode = FMOD_DEFAULT, FMOD_CREATESOUNDEXINFO* info = nullptr)
    {
        FMOD::Sound* sound = nullptr;
        m_LastResult = m_System->createSound(path.c_str(), mode, info, &sound);
        return sound;
    }

    // Static because the suite-level setup fills it before any fixture object exists. It is a
    // plain owning pointer, deleted in TearDownTestSuite after the last test.
    static TempFolder* s_Folder;
    SoundSystemHolder m_System;
    FMOD_RESULT m_LastResult = FMOD_OK;
};
TempFolder* SoundFiles::s_Folder = nullptr;

struct FormatCase
{
    const char* file;
    FMOD_SOUND_FORMAT format;
    int32_t channels;
    int32_t bits;
    // Frames count one sample for every channel together: 15000 frames of 8-bit stereo take 30000
    // bytes, not 15000.
    uint32_t frames;
    int32_t frequency;
    size_t dataOffset; // where the sample bytes begin in the file
};

TEST_F(SoundFiles, ReportFormatLengthsAndDefaultsAndLockTheStoredBytes)
{
    // The first three files have the plain 44-byte WAV header before their samples; the float file
    // has 12 bytes more. The cases also differ in width, channel count and rate, so a mix-up of
    // frames, samples and bytes shows in at least one of them.
    const FormatCase cases[] = {
        {"pcm8_stereo.wav", FMOD_SOUND_FORMAT_PCM8, 2, 8, 15000, 44100, 44},
        {"pcm16_mono.wav", FMOD_SOUND_FORMAT_PCM16, 1, 16, 20000, 44100, 44},
        {"pcm24_mono.wav", FMOD_SOUND_FORMAT_PCM24, 1, 24, 20000, 22050, 44},
        {"float_stereo.wav", FMOD_SOUND_FORMAT_PCMFLOAT, 2, 32, 15000, 48000, 56},
    };
    for (const FormatCase& entry : cases)
    {
        SCOPED_TRACE(entry.file);
        FMOD::Sound* sound = Open(Path(entry.file));
        ASSERT_EQ(m_LastResult, FMOD_OK);
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int32_t channels = 0;
        int32_t bits = 0;
        ASSERT_EQ(sound->getFormat(&type, &format, &channels, &bits), FMOD_OK);
        EXPECT_EQ(type, FMOD_SOUND_TYPE_WAV);
        EXPECT_EQ(format, entry.format);
        EXPECT_EQ(channels, entry.channels);
        EXPECT_EQ(bits, entry.bits);
        uint32_t frames = 0, ms = 0, bytes = 0;
        ASSERT_EQ(sound->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
        ASSERT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
        ASSERT_EQ(sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
        EXPECT_EQ(frames, entry.frames);
        // The milliseconds are rounded down: 15000 frames at 48000 Hz last 312.5 ms and must be
        // reported as 312. The product is formed in 64 bits, since frames * 1000 would pass 32
        // bits from about 4.29 million frames on.
        EXPECT_EQ(ms, static_cast<uint32_t>(uint64_t(entry.frames) * 1000 / entry.frequency));
        // 24-bit samples count as three packed bytes, not as four: 20000 mono frames give 20000 *
        // (1 * 24 / 8) = 60000 bytes.
        EXPECT_EQ(bytes, entry.frames * static_cast<uint32_t>(entry.channels * entry.bits / 8));
        float frequency = 0.0f;
        ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), FMOD_OK);
        EXPECT_EQ(frequency, static_cast<float>(entry.frequency));

        // The whole sound locks as one region holding the file's sample bytes (8-bit WAV
        // samples are stored unsigned; the sound keeps them signed).
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        ASSERT_EQ(sound->lock(0, bytes, &first, &second, &firstLength, &secondLength), FMOD_OK);
        EXPECT_EQ(second, nullptr);
        // This has to hold before the copy below, which reads firstLength bytes from the locked
        // region and is compared with exactly that many bytes of the file.
        ASSERT_EQ(firstLength, bytes);
        std::string stored(static_cast<const char*>(first), firstLength);
        // Flipping the top bit turns signed 8-bit samples into unsigned ones: silence goes from
        // 0x00 to 0x80, and -128 (0x80) becomes 0x00. It is done on the copy, so the locked
        // samples stay as they were.
        if (entry.format == FMOD_SOUND_FORMAT_PCM8)
            for (char& byte : stored)
                byte = static_cast<char>(static_cast<uint8_t>(byte) ^ 0x80);
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both strings,
        // tens of thousands of bytes each. The substr drops the header and anything that may
        // follow the samples.
        EXPECT_TRUE(stored == Bytes(entry.file).substr(entry.dataOffset, bytes));
        EXPECT_EQ(sound->unlock(first, second, firstLength, secondLength), FMOD_OK);
        EXPECT_EQ(sound->release(), FMOD_OK);
    }
}

// The length is first cut to the size of the sound. What then fits before the end is the first
// region, and the rest is a second region from the sound's start, so a lock covers no byte twice.
TEST_F(SoundFiles, LockGivesTwoRegionsWhenTheRangeWrapsAndNothingPastTheEnd)
{
    FMOD::Sound* sound = Open(Path("pcm16_mono.wav"));
    ASSERT_EQ(m_LastResult, FMOD_OK);
    // Lock offsets and lengths are in bytes: 20000 mono frames of 2 bytes make 40000.
    const uint32_t total = 20000 * 2;
    struct Case
    {
        uint32_t offset, length;
        FMOD_RESULT result;
        uint32_t firstLength, secondLength;
    };
    // The fourth case does both steps: a length of 120000 is cut to 40000, of which 39990 bytes
    // lie after offset 10, and the remaining 10 come from the start.
    const Case cases[] = {
        {total - 8, 20, FMOD_OK, 8, 12},      // the last 4 frames, then the first 6
        {100, 40, FMOD_OK, 40, 0},            // inside
        {0, total + 1000, FMOD_OK, total, 0}, // longer than the sound: the sound
        {10, total * 3, FMOD_OK, total - 10, 10},
        {total, 2, FMOD_ERR_INVALID_PARAM, 0, 0}, // offset at the end
        {0, 0, FMOD_ERR_INVALID_PARAM, 0, 0},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.offset << "+" << entry.length);
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        // The lengths are set to 0 before each call, so in the refused cases the checks below show
        // that lock reported no bytes along with its error.
        ASSERT_EQ(sound->lock(entry.offset, entry.length, &first, &second, &firstLength, &secondLength), entry.result);
        EXPECT_EQ(firstLength, entry.firstLength);
        EXPECT_EQ(secondLength, entry.secondLength);
        if (entry.result != FMOD_OK)
            continue;
        EXPECT_EQ(second != nullptr, entry.secondLength != 0);
        if (second != nullptr)
        {
            // The first region starts at the offset, so going that far on from the second must
            // land on it. This shows that both regions are parts of one buffer and that the second
            // begins at the sound's first byte.
            EXPECT_EQ(static_cast<uint8_t*>(second) + entry.offset, static_cast<uint8_t*>(first));
        }
        EXPECT_EQ(sound->unlock(first, second, firstLength, secondLength), FMOD_OK);
    }
}

TEST_F(SoundFiles, ReadsOnlyTheGivenRangeOfAFile)
{
    // A WAV file at offset 1000 of a larger file, with the rest of the same samples after the
    // range: a decoder that read past the range would find a whole sound there.
    const std::string wav = Bytes("pcm16_mono.wav");
    const std::string padding(1000, 'x');
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // out and closed before it is opened as a sound. The second copy begins exactly where the
    // range ends.
    std::ofstream(s_Folder->Join("container.bin"), std::ios::binary) << padding << wav << wav;

    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.fileoffset = 1000;
    info.length = static_cast<uint32_t>(wav.size());
    FMOD::Sound* inside = Open(s_Folder->Join("container.bin"), FMOD_DEFAULT, &info);
    ASSERT_EQ(m_LastResult, FMOD_OK);
    uint32_t frames = 0;
    ASSERT_EQ(inside->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(frames, 20000u);

    LogCapture log;
    // The WAV header still announces all its samples, but the range now ends 100 bytes short of
    // them. Those bytes do exist in the file beyond the range, so an open that succeeded here
    // would have read past its limit.
    info.length = static_cast<uint32_t>(wav.size()) - 100;
    EXPECT_EQ(Open(s_Folder->Join("container.bin"), FMOD_DEFAULT, &info), nullptr);
    EXPECT_EQ(m_LastResult, FMOD_ERR_FORMAT);
    // The file holds 1000 + 2 * wav.size() bytes, so this offset lies 5 bytes beyond its end and
    // there is nothing to decode.
    info.fileoffset = 1000 + static_cast<uint32_t>(2 * wav.size()) + 5; // past the file's end
    info.length = 0;
    EXPECT_EQ(Open(s_Folder->Join("container.bin"), FMOD_DEFAULT, &info), nullptr);
    EXPECT_EQ(m_LastResult, FMOD_ERR_FORMAT);
    EXPECT_TRUE(log.Contains("truncated"));
}

TEST_F(SoundFiles, RefusesWhatIsNoSound)
{
    LogCapture log;
    struct Case
    {
        const char* name;
        std::string bytes;
        FMOD_RESULT result;
    };
    const std::string wav = Bytes("pcm16_mono.wav");
    std::string hugeChannels = wav;
    // Bytes 22 and 23 of the header are the channel count, low byte first. The file is mono, so
    // the high byte is 0 and the count becomes 0x00ff.
    hugeChannels[22] = static_cast<char>(0xff); // 255 channels
    // The cases fail at different depths: no bytes, bytes without a WAV header, a header whose
    // samples are all absent, samples that stop half way, and a whole file with an impossible
    // field. The caller sees the same result for all of them.
    const Case cases[] = {
        {"empty.wav", "", FMOD_ERR_FORMAT},
        {"text.wav", "this is not a sound at all, only text", FMOD_ERR_FORMAT},
        {"header_only.wav", wav.substr(0, 44), FMOD_ERR_FORMAT},
        {"cut.wav", wav.substr(0, wav.size() / 2 + 1), FMOD_ERR_FORMAT},
        {"channels.wav", hugeChannels, FMOD_ERR_FORMAT},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        std::ofstream(s_Folder->Join(entry.name), std::ios::binary) << entry.bytes;
        EXPECT_EQ(Open(s_Folder->Join(entry.name)), nullptr);
        EXPECT_EQ(m_LastResult, entry.result);
    }
    // A file that is not there has its own result, which a caller can tell from a file that is
    // there but is no sound.
    EXPECT_EQ(Open(s_Folder->Join("missing.wav")), nullptr);
    EXPECT_EQ(m_LastResult, FMOD_ERR_FILE_NOTFOUND);
    EXPECT_TRUE(log.Contains("could not be decoded"));

    // A sound bank is asked for: a WAV is none, and detection (type 0) opens it.
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    EXPECT_EQ(Open(Path("pcm16_mono.wav"), FMOD_DEFAULT, &info), nullptr);
    EXPECT_EQ(m_LastResult, FMOD_ERR_FORMAT);
    // With only the type changed, the same structure and file open, so the refusal above came from
    // the requested type and not from the file or the other fields.
    info.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
    EXPECT_NE(Open(Path("pcm16_mono.wav"), FMOD_DEFAULT, &info), nullptr);
    // The file is good and the structure was accepted a moment ago, so the changed size alone has
    // to cause the refusal. It is reported as a bad parameter, not as a bad format.
    info.cbsize = 100;
    EXPECT_EQ(Open(Path("pcm16_mono.wav"), FMOD_DEFAULT, &info), nullptr);
    EXPECT_EQ(m_LastResult, FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundFiles, OggDecodesWithinOneStepOfOggdec)
{
    const std::string ogg = s_Folder->Join("music.ogg");
    const std::string raw = s_Folder->Join("music.raw");
    // "done" is echoed only if both tools succeed, and -Q keeps them quiet, so the exact output
    // shows that the encoding and the decoding worked. -R makes oggdec write bare samples without
    // a WAV header, which can be compared from the first byte.
    const std::string command =
        "oggenc -Q -q 4 -o " + ogg + " " + Path("pcm16_stereo.wav") + " && oggdec -Q -R -o " + raw + " " + ogg + " && echo done";
    ASSERT_EQ(CommandOutput(command), "done\n");
    const std::string reference = TempFolder::ReadFile(raw);
    // An empty or tiny reference would make the comparison below pass without testing much.
    ASSERT_GT(reference.size(), 1000u);

    FMOD::Sound* sound = Open(ogg);
    ASSERT_EQ(m_LastResult, FMOD_OK);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    ASSERT_EQ(sound->getFormat(&type, &format, &channels, nullptr), FMOD_OK);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_OGGVORBIS);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16);
    EXPECT_EQ(channels, 2);
    uint32_t bytes = 0;
    ASSERT_EQ(sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
    // An assertion and not an expectation, because the loop below reads this many bytes from the
    // reference as well as from the sound.
    ASSERT_EQ(bytes, reference.size());
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    ASSERT_EQ(sound->lock(0, bytes, &first, &second, &firstLength, &secondLength), FMOD_OK);
    int worst = 0;
    // Takes the largest difference over all samples of both channels. The samples are copied out
    // with memcpy, as neither buffer is typed as int16_t, and the subtraction is done in int, so
    // even 32767 - (-32768) = 65535 does not overflow.
    for (size_t i = 0; i < bytes / 2; ++i)
    {
        int16_t ours, theirs;
        std::memcpy(&ours, static_cast<const char*>(first) + 2 * i, 2);
        std::memcpy(&theirs, reference.data() + 2 * i, 2);
        worst = std::max(worst, std::abs(ours - theirs));
    }
    // One step is allowed because two decoders may round the same decoded value to 16 bits
    // differently; anything larger means they decoded different audio.
    EXPECT_LE(worst, 1);
    sound->unlock(first, second, firstLength, secondLength);
}

TEST_F(SoundFiles, NonBlockingOpensEndReadyOrInError)
{
    // A good file goes from loading to ready; a damaged one to error; every open ends.
    std::ofstream(s_Folder->Join("damaged.wav"), std::ios::binary) << Bytes("pcm24_mono.wav").substr(0, 5000);
    struct Case
    {
        std::string path;
        FMOD_MODE mode;
        FMOD_OPENSTATE end;
    };
    const Case cases[] = {
        {Path("pcm16_mono.wav"), FMOD_NONBLOCKING, FMOD_OPENSTATE_READY},
        {Path("float_stereo.wav"), FMOD_NONBLOCKING | FMOD_CREATESTREAM, FMOD_OPENSTATE_READY},
        {s_Folder->Join("damaged.wav"), FMOD_NONBLOCKING, FMOD_OPENSTATE_ERROR},
        {s_Folder->Join("missing.wav"), FMOD_NONBLOCKING, FMOD_OPENSTATE_ERROR},
    };
    LogCapture log;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.path);
        FMOD::Sound* sound = Open(entry.path, entry.mode);
        // A non-blocking open succeeds at once and hands out a sound even for a missing or damaged
        // file. The failure appears later, in the open state.
        ASSERT_EQ(m_LastResult, FMOD_OK);
        FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
        ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr, nullptr), FMOD_OK);
        uint32_t frames = 0;
        if (state == FMOD_OPENSTATE_LOADING)
        {
            EXPECT_EQ(sound->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_ERR_NOTREADY);
        }
        // Waits for any state other than loading, so an open that fails ends the wait just as one
        // that succeeds. The lambda captures by reference, which leaves the last state seen in the
        // variable for the check below.
        EXPECT_TRUE(WaitUntil([&] {
            m_System->update();
            sound->getOpenState(&state, nullptr, nullptr, nullptr);
            return state != FMOD_OPENSTATE_LOADING;
        }));
        EXPECT_EQ(state, entry.end);
        FMOD::Channel* channel = nullptr;
        // Only a ready sound may play. A sound in the error state must refuse, yet it is still the
        // caller's to release, which the next line checks for both outcomes.
        EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK, entry.end == FMOD_OPENSTATE_READY);
        EXPECT_EQ(sound->release(), FMOD_OK);
    }
}

// Runs the same work twice on one system, with a close and a second init between the rounds. The
// output is FMOD_OUTPUTTYPE_NOSOUND, so blocks are mixed without the test pulling them.
TEST_F(SoundFiles, AClosedSystemStartsAgainWithItsThreads)
{
    SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        if (round > 0)
        {
            // The sounds of the first round have not been released and its looping stream is still
            // playing here, so close has to stop the loader and the stream in the middle of their
            // work.
            ASSERT_EQ(system->close(), FMOD_OK);
            ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        }
        // One open after another: the loader thread stays for the next.
        for (int open = 0; open < 2; ++open)
        {
            FMOD::Sound* loading = nullptr;
            ASSERT_EQ(system->createSound(Path("pcm16_mono.wav").c_str(), FMOD_NONBLOCKING, nullptr, &loading), FMOD_OK);
            FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
            // There is no update() in this wait, unlike in the test above: the state has to change
            // through the loader alone.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    loading->getOpenState(&state, nullptr, nullptr, nullptr);
                    return state != FMOD_OPENSTATE_LOADING;
                },
                5.0));
            EXPECT_EQ(state, FMOD_OPENSTATE_READY);
            if (state == FMOD_OPENSTATE_LOADING)
                return; // releasing it would wait for a loader that is gone
        }
        FMOD::Sound* stream = nullptr;
        ASSERT_EQ(system->createSound(Path("pcm16_mono.wav").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &stream), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
        uint32_t hi = 0, lo = 0;
        // Nothing here pulls output, so a clock that moves past four blocks shows that the system
        // mixes by itself, in the second round as well as in the first. The low half of the clock
        // is enough for so few samples.
        EXPECT_TRUE(WaitUntil([&] {
            system->getDSPClock(&hi, &lo);
            return lo > 4 * kTestBlock;
        }));
    }
}

TEST_F(SoundFiles, StreamsPlayAsTheirSampleDoes)
{
    // The same file as a sample and as a stream, on two systems: equal blocks.
    SoundSystemHolder other;
    FMOD::Sound* sample = Open(Path("pcm16_stereo.wav"));
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(other->createSound(Path("pcm16_stereo.wav").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &stream), FMOD_OK);
    ASSERT_NE(sample, nullptr);
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    // Both channels start paused, so loop mode and frequency are in place before the first frame
    // is mixed. A block mixed at the default rate would shift one system against the other.
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sample, true, &a), FMOD_OK);
    ASSERT_EQ(other->playSound(FMOD_CHANNEL_FREE, stream, true, &b), FMOD_OK);
    for (FMOD::Channel* channel : {a, b})
    {
        channel->setMode(FMOD_LOOP_NORMAL);
        // At 1.25 source frames for each output frame, most output frames fall between two source
        // frames. The comparison thus covers interpolation too, including across the points where
        // the stream refills its buffer and where it loops.
        channel->setFrequency(48000 * 1.25f);
        channel->setPaused(false);
    }
    const std::vector<float> fromSample = m_System.Pull(kTestBlocks);
    const std::vector<float> fromStream = other.Pull(kTestBlocks);
    // FirstMismatch answers -1 when no value differs by more than the tolerance.
    EXPECT_EQ(FirstMismatch(fromStream, fromSample, 1e-4f), -1);
    uint32_t position = 0;
    ASSERT_EQ(b->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // The position counts source frames and starts again at each loop of the 15000-frame file. For
    // example, 20000 mixed frames use 25000 source frames and leave the channel at 10000.
    EXPECT_EQ(position, static_cast<uint32_t>(kTestBlocks * kTestBlock * 1.25) % 15000);
}

// Files of the test's own, counted: opens and closes, and a read budget past which a file ends.
struct CallbackFiles
{
    int opens = 0;
    int closes = 0;
    int reads = 0;
    // The budget applies to each open file by its own count in CallbackFile, not to the total
    // below. SIZE_MAX stands for no limit.
    size_t budget = SIZE_MAX;
    size_t served = 0; // bytes read, over all files
    // Anything but FMOD_OK makes OpenCallback refuse with this result and without touching the
    // file.
    FMOD_RESULT openResult = FMOD_OK;
};
// The callbacks find their counters through this pointer. It has to be set before a sound is
// opened and must stay valid until the system is released, as the release can still call
// CloseCallback.
CallbackFiles* g_Files = nullptr;

// The handle of one open file. OpenCallback allocates it and CloseCallback closes the FILE and
// deletes it, so each handle must be closed exactly once.
struct CallbackFile
{
    FILE* file = nullptr;
    size_t served = 0;
};

FMOD_RESULT OpenCallback(const char* name, int32_t, uint32_t* filesize, void** handle, void** userdata)
{
    // Counted before any refusal, so a refused open is counted too, while only a successful one
    // will be matched by a close.
    ++g_Files->opens;
    if (g_Files->openResult != FMOD_OK)
        return g_Files->openResult;
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    // The size is taken by seeking to the end, then the position is put back because reading
    // starts at the beginning. The full size is reported even when the budget is smaller, so the
    // reader meets an end of file earlier than it was told to expect.
    std::fseek(file, 0, SEEK_END);
    *filesize = static_cast<uint32_t>(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    *handle = new CallbackFile{file, 0};
    *userdata = g_Files;
    return FMOD_OK;
}

FMOD_RESULT CloseCallback(void* handle, void* userdata)
{
    // The system has to hand back the userdata that OpenCallback gave it for this file.
    EXPECT_EQ(userdata, g_Files);
    ++g_Files->closes;
    CallbackFile* file = static_cast<CallbackFile*>(handle);
    std::fclose(file->file);
    delete file;
    return FMOD_OK;
}

FMOD_RESULT ReadCallback(void* handle, void* buffer, uint32_t size, uint32_t* read, void*)
{
    ++g_Files->reads;
    CallbackFile* file = static_cast<CallbackFile*>(handle);
    // Gives out at most what is left of the budget: with a budget of 300 and 256 bytes served, a
    // request for 100 gets 44. The comparison comes first because the unsigned subtraction would
    // wrap once the budget is used up. Bytes are counted as they are served, so reading a part
    // again after a seek uses budget again.
    const size_t allowed = g_Files->budget > file->served ? std::min<size_t>(size, g_Files->budget - file->served) : 0;
    *read = static_cast<uint32_t>(std::fread(buffer, 1, allowed, file->file));
    file->served += *read;
    g_Files->served += *read;
    // A short read still delivers its bytes and reports the end of the file along with them. A
    // read that ends exactly at the last byte is a success, and the end shows only at the next
    // one.
    return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT SeekCallback(void* handle, uint32_t position, void*)
{
    return std::fseek(static_cast<CallbackFile*>(handle)->file, position, SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
}

TEST_F(SoundFiles, SoundsReadThroughTheCallersFileCallbacksAsFromTheFileSystem)
{
    struct Case
    {
        const char* file;
        FMOD_MODE mode;
        size_t budget;
        FMOD_RESULT openResult;
        FMOD_RESULT result;
    };
    // The budget of 20 ends inside the 44-byte WAV header and that of 300 inside the samples, so
    // both the header and the data reads meet an early end. An open refused by the callback keeps
    // the callback's own result and is not turned into a format error.
    const Case cases[] = {
        {"pcm16_mono.wav", FMOD_DEFAULT, SIZE_MAX, FMOD_OK, FMOD_OK},
        {"float_stereo.wav", FMOD_DEFAULT, SIZE_MAX, FMOD_OK, FMOD_OK},
        {"pcm16_stereo.wav", FMOD_CREATESTREAM, SIZE_MAX, FMOD_OK, FMOD_OK},
        {"callbacks.ogg", FMOD_DEFAULT, SIZE_MAX, FMOD_OK, FMOD_OK},
        // The file ends early (its callback answers FMOD_ERR_FILE_EOF): the sound fails cleanly.
        {"pcm16_mono.wav", FMOD_DEFAULT, 300, FMOD_OK, FMOD_ERR_FORMAT},
        {"callbacks.ogg", FMOD_DEFAULT, 5000, FMOD_OK, FMOD_ERR_FORMAT},
        {"pcm16_mono.wav", FMOD_DEFAULT, 20, FMOD_OK, FMOD_ERR_FORMAT},
        // An open the callback refuses answers its result.
        {"pcm16_mono.wav", FMOD_DEFAULT, SIZE_MAX, FMOD_ERR_FILE_NOTFOUND, FMOD_ERR_FILE_NOTFOUND},
        {"pcm16_mono.wav", FMOD_CREATESTREAM, SIZE_MAX, FMOD_ERR_FILE_BAD, FMOD_ERR_FILE_BAD},
    };
    ASSERT_EQ(CommandOutput("oggenc -Q -q 4 -o " + Path("callbacks.ogg") + " " + Path("pcm16_stereo.wav") + " && echo done"), "done\n");
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.file << " mode " << entry.mode << " budget " << entry.budget);
        CallbackFiles files;
        files.budget = entry.budget;
        files.openResult = entry.openResult;
        g_Files = &files;
        FMOD::System* system = nullptr;
        // The system is set up by hand because the file callbacks must be given before init; the
        // call after init checks that a later change is refused. Its output is stereo float at
        // kTestRate, pulled by the test, to be comparable with what m_System mixes.
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_PULL), FMOD_OK);
        ASSERT_EQ(system->setSoftwareFormat(kTestRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 6), FMOD_OK);
        ASSERT_EQ(system->setFileSystem(&OpenCallback, &CloseCallback, &ReadCallback, &SeekCallback, nullptr, nullptr, -1), FMOD_OK);
        ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        EXPECT_EQ(system->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1), FMOD_ERR_INITIALIZED);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(Path(entry.file).c_str(), entry.mode, nullptr, &sound), entry.result);
        // Holds for every case, also the refused ones: the file is opened once, not once to detect
        // its format and again to decode it.
        EXPECT_EQ(files.opens, 1);
        if (entry.result == FMOD_OK)
        {
            ASSERT_NE(sound, nullptr);
            EXPECT_GT(files.reads, 0);
            // The same sound from the file system mixes to the same blocks.
            FMOD::Sound* direct = nullptr;
            ASSERT_EQ(m_System->createSound(Path(entry.file).c_str(), entry.mode, nullptr, &direct), FMOD_OK);
            FMOD::Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
            ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, direct, false, &channel), FMOD_OK);
            std::vector<float> through(8 * kTestBlock * 2);
            ASSERT_EQ(system->pullOutput(through.data(), 8), FMOD_OK);
            const std::vector<float> expected = m_System.Pull(8);
            // No tolerance: the same file bytes through the same decoder and mixer have to give
            // identical floats.
            EXPECT_EQ(FirstMismatch(through, expected, 0.0f), -1);
            // m_System serves all the cases, so a sound left playing here could be mixed into the
            // blocks of the next one.
            ASSERT_EQ(direct->release(), FMOD_OK);
        }
        // The sound is not released by the test, so a stream's file may still be open here and the
        // system has to close it. The closes can be counted only after this, and g_Files can be
        // cleared only after this, since CloseCallback uses it.
        system->release();
        EXPECT_EQ(files.closes, entry.openResult == FMOD_OK ? 1 : 0) << "every file opened is closed";
        g_Files = nullptr;
    }
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    // Open, close, read and seek belong together: leaving out the close alone is refused. In the
    // next call the callbacks are all null, and the last argument of -2 is refused where -1 was
    // accepted above.
    EXPECT_EQ(system->setFileSystem(&OpenCallback, nullptr, &ReadCallback, &SeekCallback, nullptr, nullptr, -1), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -2), FMOD_ERR_INVALID_PARAM);
    system->release();
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// Tracker modules: a 4-channel MOD, a 6-channel XM and a 4-channel S3M written from their
// formats' layouts by tracker_model.py, against what openmpt123 renders of them.
class TrackerModules : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TempFolder();
        const std::string module = s_Folder->Join("music.mod");
        const std::string script = std::string("/usr/bin/python3 ") + MORIX_SOUND_FIXTURES + "/tracker_model.py ";
        // The script is given nothing but the output path, so the extension tells it which of the
        // three formats to write. "done" appears only when all three runs succeed.
        const std::string output =
            CommandOutput(script + module + " && " + script + Path("music.xm") + " && " + script + Path("music.s3m") + " && echo done");
        ASSERT_EQ(output, "done\n");
    }
    // What openmpt123 renders of the module's first sub-song, ending with the song: 48 kHz
    // stereo floats.
    static std::vector<float> RenderedByOpenmpt123(const std::string& module)
    {
        // The suffix is added to the full name, so music.mod and music.xm get separate renderings.
        const std::string rendered = module + ".raw";
        // EXPECT is used because ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(CommandOutput("openmpt123 -q --batch --stdout --float --samplerate 48000 --channels 2 --subsong 0 --ctl play.at_end=stop " +
                                module + " > " + rendered + " && echo done"),
                  "done\n");
        return ReadFloats(rendered);
    }
    static void TearDownTestSuite() { delete s_Folder; }
    static std::string Path(const std::string& file) { return s_Folder->Join(file); }

    // The sound's 16-bit frames as floats.
    static std::vector<float> DecodedFrames(FMOD::Sound* sound)
    {
        uint32_t bytes = 0;
        EXPECT_EQ(sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        EXPECT_EQ(sound->lock(0, bytes, &first, &second, &firstLength, &secondLength), FMOD_OK);
        // One float for each 16-bit sample, left and right interleaved as openmpt123 writes them,
        // so the vector holds two values for each frame.
        std::vector<float> decoded(firstLength / 2);
        for (size_t i = 0; i < decoded.size(); ++i)
        {
            int16_t value = 0;
            std::memcpy(&value, static_cast<const char*>(first) + 2 * i, 2);
            // Dividing by 32768 maps -32768 to -1.0 exactly and 32767 to just under 1.0.
            decoded[i] = value / 32768.0f;
        }
        sound->unlock(first, second, firstLength, secondLength);
        return decoded;
    }

    static TempFolder* s_Folder;
    SoundSystemHolder m_System;
};
TempFolder* TrackerModules::s_Folder = nullptr;

TEST_F(TrackerModules, AModuleDecodesAsOpenmpt123RendersItAndReportsItsChannels)
{
    struct Case
    {
        const char* file;
        FMOD_SOUND_TYPE type;
        int32_t musicChannels;
    };
    const Case cases[] = {{"music.mod", FMOD_SOUND_TYPE_MOD, 4}, {"music.xm", FMOD_SOUND_TYPE_XM, 6}, {"music.s3m", FMOD_SOUND_TYPE_S3M, 4}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.file);
        const std::vector<float> expected = RenderedByOpenmpt123(Path(entry.file));
        // One second is 48000 frames of two floats. The check also keeps a failed or empty
        // rendering from serving as the reference.
        ASSERT_GT(expected.size(), 48000u * 2) << "openmpt123 rendered a second of music or more";
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound(Path(entry.file).c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int32_t channels = 0, bits = 0, music = 0;
        ASSERT_EQ(sound->getFormat(&type, &format, &channels, &bits), FMOD_OK);
        EXPECT_EQ(type, entry.type);
        EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16);
        // The module's own channels are mixed down to stereo; how many it had is reported
        // separately by getMusicNumChannels.
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(sound->getMusicNumChannels(&music), FMOD_OK);
        EXPECT_EQ(music, entry.musicChannels);
        float frequency = 0.0f;
        ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), FMOD_OK);
        EXPECT_EQ(frequency, 48000.0f);
        const std::vector<float> decoded = DecodedFrames(sound);
        ASSERT_EQ(decoded.size(), expected.size()) << "as many frames as openmpt123 rendered";
        // The decoded samples are rounded to 16 bits while the reference is in floats, so they may
        // differ by up to a step of 1/32768. The extra 1e-7 covers float rounding in the
        // comparison itself.
        EXPECT_EQ(FirstMismatch(decoded, expected, 1.0f / 32768.0f + 1e-7f), -1) << "within one step of 16 bits";
        EXPECT_EQ(sound->release(), FMOD_OK);
    }

    // A sound that is no module has no music channels.
    FMOD::Sound* tone = MakeConstantSound(m_System.Get(), 100);
    // Starts at a value that is neither 0 nor a likely count, so the check below shows that the
    // failing call wrote the 0.
    int32_t music = 7;
    EXPECT_EQ(tone->getMusicNumChannels(&music), FMOD_ERR_FORMAT);
    EXPECT_EQ(music, 0);
    EXPECT_EQ(tone->getMusicNumChannels(nullptr), FMOD_ERR_INVALID_PARAM);
    tone->release();
}

TEST_F(TrackerModules, AStreamedModulePlaysAsItsSampleAndBothLoopAtTheSongsEnd)
{
    SoundSystemHolder other;
    FMOD::Sound* sample = nullptr;
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(m_System->createSound(Path("music.mod").c_str(), FMOD_LOOP_NORMAL, nullptr, &sample), FMOD_OK);
    ASSERT_EQ(other->createSound(Path("music.mod").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &stream), FMOD_OK);
    int32_t music = 0;
    EXPECT_EQ(stream->getMusicNumChannels(&music), FMOD_OK);
    EXPECT_EQ(music, 4);
    uint32_t sampleLength = 0, streamLength = 0;
    ASSERT_EQ(sample->getLength(&sampleLength, FMOD_TIMEUNIT_PCM), FMOD_OK);
    ASSERT_EQ(stream->getLength(&streamLength, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(streamLength, sampleLength);
    // In frames, a tick of 20 ms is 960 at 48 kHz, and 64 * 3 * 960 = 184320.
    EXPECT_EQ(sampleLength, 184320u) << "the song's 3.84 s: 64 rows of 3 ticks of 20 ms";
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sample, false, &a), FMOD_OK);
    ASSERT_EQ(other->playSound(FMOD_CHANNEL_FREE, stream, false, &b), FMOD_OK);
    // Past the song's end and round again.
    constexpr uint32_t kBlocks = 200;
    const std::vector<float> fromSample = m_System.Pull(kBlocks);
    const std::vector<float> fromStream = other.Pull(kBlocks);
    EXPECT_EQ(FirstMismatch(fromStream, fromSample, 1.0f / 32768.0f + 1e-6f), -1);
    // The number of floats mixed after the song's end. The subtraction is unsigned, so the blocks
    // together must be longer than the song: 200 blocks need more than 921 frames each. With
    // blocks of 1024 frames it gives (204800 - 184320) * 2 = 40960.
    const size_t wrapped = (static_cast<size_t>(kBlocks) * kTestBlock - sampleLength) * 2;
    const std::vector<float> again(fromSample.end() - static_cast<long>(wrapped), fromSample.end());
    const std::vector<float> start(fromSample.begin(), fromSample.begin() + static_cast<long>(wrapped));
    // The tail and the beginning come from the same stored samples, so they must be identical. A
    // loop point wrong by even one frame would show here, though the sample and the stream might
    // still agree with each other.
    EXPECT_EQ(FirstMismatch(again, start, 0.0f), -1) << "the loop starts the song again";
    float peak = 0.0f;
    for (float value : fromSample)
        peak = std::max(peak, std::abs(value));
    // Two silent outputs would pass all the comparisons above.
    EXPECT_GT(peak, 0.1f) << "the module sounds";
}

TEST_F(TrackerModules, DamagedModulesFailCleanly)
{
    LogCapture log;
    const std::string module = TempFolder::ReadFile(Path("music.mod"));
    ASSERT_GT(module.size(), 4000u);
    // Sample 1 announces 64 KiB more than the file holds.
    std::string longSample = module;
    // A MOD begins with a 20-byte title, and each sample's header with a 22-byte name followed by
    // its length in 16-bit words, high byte first. A high byte of 0x7f means at least 0x7f00 =
    // 32512 words, or 65024 bytes.
    longSample[20 + 22] = static_cast<char>(0x7f);
    // A song that names 100 patterns of which two are stored.
    std::string manyPatterns = module;
    // Byte 950 is the number of orders and the order table starts at 952, so 954 is the third
    // order and counts only once the length is 3. The highest pattern named decides how many must
    // be stored: naming 99 calls for patterns 0 to 99.
    manyPatterns[950] = 3;
    manyPatterns[954] = 99;
    // A tag of 99 channels: patterns of 99 channels that the file does not hold.
    std::string manyChannels = module;
    // The four bytes at 1080 identify the format and its channel count. With 64 rows of 4-byte
    // cells, 99 channels make a pattern of 25344 bytes instead of 1024.
    manyChannels.replace(1080, 4, "99CH");
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    // The cuts follow the file's layout. 600 bytes end before the tag at 1080, so the file is not
    // recognised at all; 1084 keep the header and no pattern; 1100 keep one row of the first
    // pattern; 4000 reach past the two patterns, which end at 1084 + 2 * 1024 = 3132, into the
    // sample data.
    const Case cases[] = {
        {"header.mod", module.substr(0, 600), "could not be decoded"},
        {"tag.mod", module.substr(0, 1084), "truncated"},
        {"patterns.mod", module.substr(0, 1100), "truncated"},
        {"samples.mod", module.substr(0, 4000), "truncated"},
        {"last_byte.mod", module.substr(0, module.size() - 1), "truncated"},
        {"long_sample.mod", longSample, "truncated"},
        {"many_patterns.mod", manyPatterns, "truncated"},
        {"many_channels.mod", manyChannels, "truncated"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        std::ofstream(Path(entry.name), std::ios::binary) << entry.bytes;
        // A stream has to be refused when it is opened too, not later when playing reaches the
        // part that is not there.
        for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM})
        {
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(m_System->createSound(Path(entry.name).c_str(), mode, nullptr, &sound), FMOD_ERR_FORMAT);
            EXPECT_EQ(sound, nullptr);
        }
        EXPECT_TRUE(log.Contains(entry.logged));
    }
}

TEST_F(TrackerModules, OddButWholeModulesPlayAsOpenmpt123PlaysThem)
{
    // Values past their ranges, which the player must bound as libopenmpt does. A module plays
    // from its first order (libopenmpt's first sub-song), as a game's music starts.
    const std::string module = TempFolder::ReadFile(Path("music.mod"));
    std::string noSong = module;
    noSong[950] = 0; // a song of no orders
    std::string loudSample = module;
    loudSample[20 + 25] = static_cast<char>(200); // volume past 64
    std::string loopPastTheEnd = module;
    // The four bytes are the loop's start and length, two 16-bit counts of words. 0xffff words are
    // 131070 bytes for each.
    loopPastTheEnd.replace(20 + 26, 4, "\xff\xff\xff\xff"); // a loop far past the sample
    std::string noise = module;
    // 2048 bytes are the two patterns of 64 rows, 4 channels and 4 bytes a cell. As 37 is odd, i *
    // 37 runs through all 256 byte values in every 256 bytes, and the data are the same in each
    // run.
    for (size_t i = 0; i < 2048; ++i)
        noise[1084 + i] = static_cast<char>(i * 37); // pattern cells of any note, sample and effect
    const std::pair<const char*, std::string> cases[] = {
        {"no_song.mod", noSong}, {"loud_sample.mod", loudSample}, {"loop_past_the_end.mod", loopPastTheEnd}, {"noise.mod", noise}};
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        std::ofstream(Path(name), std::ios::binary) << bytes;
        const std::vector<float> expected = RenderedByOpenmpt123(Path(name));
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound(Path(name).c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
        int32_t music = 0;
        EXPECT_EQ(sound->getMusicNumChannels(&music), FMOD_OK);
        EXPECT_EQ(music, 4);
        const std::vector<float> decoded = DecodedFrames(sound);
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_EQ(FirstMismatch(decoded, expected, 1.0f / 32768.0f + 1e-7f), -1);
        sound->release();
    }
}

TEST_F(TrackerModules, AModuleOfHoursIsRefusedAsASampleButStreams)
{
    // 5 KB that play for hours: 128 orders of the first pattern at 31 ticks a row and 32 beats a
    // minute (the slowest MOD's effect F can set). As a sample that would be gigabytes.
    std::string slow = TempFolder::ReadFile(Path("music.mod"));
    // A tick lasts 2.5 / 32 s = 78.125 ms at this tempo, so 128 orders * 64 rows * 31 ticks take
    // about 19840 s, or five and a half hours. At 48 kHz in 16-bit stereo that is about 3.8 GB.
    slow[950] = static_cast<char>(128);
    // A cell's third byte holds part of the sample number in its high half, which the mask keeps,
    // and the effect in its low half; the fourth byte is the effect's value. Effect F sets the
    // speed for values below 32 and the tempo from 32 on. A cell has room for one effect, so the
    // two settings go into neighbouring channels.
    slow[1084 + 2] = static_cast<char>((slow[1084 + 2] & 0xF0) | 0xF); // row 0, channel 1: speed 31
    slow[1084 + 3] = 0x1F;
    slow[1088 + 2] = static_cast<char>((slow[1088 + 2] & 0xF0) | 0xF); // row 0, channel 2: tempo 32
    slow[1088 + 3] = 0x20;
    std::ofstream(Path("slow.mod"), std::ios::binary) << slow;
    LogCapture log;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound(Path("slow.mod").c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
    EXPECT_TRUE(log.Contains("longer than a sample of it may hold"));
    // The stream is decoded as it plays, so the same file may be opened this way. Its length still
    // has to be known at once, before any of it has played.
    ASSERT_EQ(m_System->createSound(Path("slow.mod").c_str(), FMOD_CREATESTREAM, nullptr, &sound), FMOD_OK);
    uint32_t milliseconds = 0;
    ASSERT_EQ(sound->getLength(&milliseconds, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_GT(milliseconds, 3600u * 1000u);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> blocks = m_System.Pull(8);
    float peak = 0.0f;
    for (float value : blocks)
        peak = std::max(peak, std::abs(value));
    EXPECT_GT(peak, 0.05f);
}

TEST_F(TrackerModules, ModulesReadThroughTheCallersFileCallbacks)
{
    // Whole, the module mixes as from the file system; ending early (the callback answers
    // FMOD_ERR_FILE_EOF), it fails cleanly; either way its file is closed. The last cut falls in
    // the sample data, which libopenmpt would play as silence.
    size_t whole = 0;
    // The uncut pass has to come first: it measures how many bytes a whole open reads, and the
    // later budgets are counted back from that number.
    for (const size_t cut : {size_t(0), size_t(2000), size_t(1084 + 200)})
    {
        const size_t budget = cut == 0 ? SIZE_MAX : whole - cut;
        SCOPED_TRACE(budget);
        CallbackFiles files;
        files.budget = budget;
        g_Files = &files;
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_PULL), FMOD_OK);
        ASSERT_EQ(system->setSoftwareFormat(kTestRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 6), FMOD_OK);
        ASSERT_EQ(system->setFileSystem(&OpenCallback, &CloseCallback, &ReadCallback, &SeekCallback, nullptr, nullptr, -1), FMOD_OK);
        ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        FMOD::Sound* sound = nullptr;
        const FMOD_RESULT result = system->createSound(Path("music.mod").c_str(), FMOD_DEFAULT, nullptr, &sound);
        EXPECT_EQ(files.opens, 1);
        if (budget == SIZE_MAX)
        {
            // Taken straight after the open, before anything plays, so it counts just the bytes
            // that opening the module needed.
            whole = files.served;
            ASSERT_EQ(result, FMOD_OK);
            FMOD::Sound* direct = nullptr;
            ASSERT_EQ(m_System->createSound(Path("music.mod").c_str(), FMOD_DEFAULT, nullptr, &direct), FMOD_OK);
            FMOD::Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
            ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, direct, false, &channel), FMOD_OK);
            std::vector<float> through(8 * kTestBlock * 2);
            ASSERT_EQ(system->pullOutput(through.data(), 8), FMOD_OK);
            EXPECT_EQ(FirstMismatch(through, m_System.Pull(8), 0.0f), -1);
        }
        else
        {
            EXPECT_EQ(result, FMOD_ERR_FORMAT);
            EXPECT_EQ(sound, nullptr);
        }
        system->release();
        // Holds for the failed opens as well: a module that cannot be loaded must not leave its
        // file open.
        EXPECT_EQ(files.closes, 1);
        g_Files = nullptr;
    }
}
} // namespace MORIX_TEST_LOCAL
