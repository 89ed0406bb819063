// Clips made at run time, without managed code: the byte queue, the layout of script-generated
// sounds, the callbacks answering for sounds that are not a clip's, and clips over a download.
#include "Modules/Audio/Public/AudioClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioStreamSource.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Registers a clip on construction and deletes it when the scope ends, so a failed ASSERT that
// returns early still frees it. Declared inside the case loops, it gives each case a fresh clip
// with no state left from the one before.
struct OwnedClip
{
    OwnedClip()
        : clip(static_cast<AudioClip*>(ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                     CreationMode::kRegister)))
    {
    }
    ~OwnedClip() { Object::Delete(clip); }
    AudioClip* operator->() const { return clip; }
    AudioClip* clip;
};

// A download with no bytes at all: the tests that use it look only at who holds it and at whether
// it reports itself ready. Release just lowers the count and deletes nothing, which is what lets
// the source live on the stack.
class ReadySource : public AudioStreamSource
{
public:
    void AddRef() override { ++references; }
    void Release() override { --references; }
    bool IsReady(SampleClip*) override { return ready; }
    void Lock() override {}
    void Unlock() override {}
    uint64_t GetTotalSize() const override { return 0; }
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetAvailableSize() const override { return 0; }
    // Starts at the test's own reference, so 2 means a clip holds the source and 1 means no clip
    // does.
    int references = 1;
    bool ready = false;
};

TEST(AudioClipQueue, PushesFitUpToTheLimitAndShortReadsConsumeNothing)
{
    OwnedClip clip;
    {
        // The capture covers only the calls made while the clip still has no legacy data; its
        // scope closes before CreateLegacyData.
        test::LogCapture log;
        uint8_t byte = 1;
        void* out = &byte;
        EXPECT_FALSE(clip->QueueAudioData(&byte, 1));
        EXPECT_FALSE(clip->GetQueuedAudioData(&out, 1));
        clip->ClearQueue();
        EXPECT_EQ(clip->GetMoviePlayback(), nullptr);
        // The messages are compared whole and in call order, so moving one of the four calls above
        // means moving its text here.
        const std::vector<std::string> expected = {
            "Trying to call bool AudioClip::QueueAudioData(const void*, unsigned int) on non-legacy AudioClip!",
            "Trying to call bool AudioClip::GetQueuedAudioData(void**, unsigned int) on non-legacy AudioClip!",
            "Trying to call void AudioClip::ClearQueue() on non-legacy AudioClip!",
            "Trying to call MoviePlayback* AudioClip::GetMoviePlayback() const on non-legacy AudioClip!"};
        EXPECT_EQ(log.Messages(), expected);
        for (const auto& record : log.Records())
            EXPECT_EQ(record.instanceID, clip->GetInstanceID());
    }
    // The same clip now accepts the calls it refused above. The reference taken next looks at the
    // live queue, so the later size checks need no new lookup.
    clip->CreateLegacyData();
    const LegacyClipData& legacy = *clip->GetLegacyData();
    EXPECT_EQ(legacy.state, 3u);
    EXPECT_TRUE(legacy.stream);
    std::vector<uint8_t> bytes(65535);
    // The pattern repeats only after 256 bytes, so a read from a wrong place shows. Byte 0 is 5,
    // while byte 1000 is 13005 mod 256 = 205.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    // 65000 + 535 = 65535 lands exactly on the limit, which is still accepted; the single byte
    // after it would make 65536 and is refused without changing the queue.
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 65000));
    ASSERT_TRUE(clip->QueueAudioData(bytes.data() + 65000, 535));
    const uint8_t extra = 0xAA;
    EXPECT_FALSE(clip->QueueAudioData(&extra, 1));
    EXPECT_EQ(legacy.queue.size(), 65535u);
    // A read of more than is queued copies nothing and keeps the queue.
    std::vector<uint8_t> out(65536, 0x5A);
    void* destination = out.data();
    // One byte more than is queued. The buffer is as long as the request, and its filler 0x5A
    // differs from the first queued byte, 5, so even a partial copy would be seen.
    EXPECT_FALSE(clip->GetQueuedAudioData(&destination, 65536));
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(legacy.queue.size(), 65535u);
    // Reads come from the front, in order.
    ASSERT_TRUE(clip->GetQueuedAudioData(&destination, 1000));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 1000), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
    ASSERT_TRUE(clip->GetQueuedAudioData(&destination, 10));
    // The second read lands at the start of the buffer again: the call fills the memory that
    // destination points to and does not move the pointer on.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10), std::vector<uint8_t>(bytes.begin() + 1000, bytes.begin() + 1010));
    // The reads took 1010 bytes and left 64525, so the byte refused at the limit now fits.
    EXPECT_TRUE(clip->QueueAudioData(&extra, 1));
    // Taken before the clear to show that clearing drops the bytes but keeps the storage for later
    // pushes.
    const size_t capacity = legacy.queue.capacity();
    clip->ClearQueue();
    EXPECT_EQ(legacy.queue.size(), 0u);
    EXPECT_EQ(legacy.queue.capacity(), capacity);
}

// A movie's sound past the queue: the queue fills first, then the bytes wait past it (up to
// their own limit) and move into it as reads make room, every byte read once and in the order
// pushed; a clear empties both.
TEST(AudioClipQueue, AMoviesSoundPastTheQueueMovesIntoItInOrderAsReadsMakeRoom)
{
    OwnedClip clip;
    clip->CreateLegacyData();
    const LegacyClipData& legacy = *clip->GetLegacyData();
    constexpr uint32_t kPiece = 16384;
    // The most a clip can hold in both places together: the queue itself and the bytes waiting
    // past it.
    const uint32_t total = kClipQueueLimit + kMovieClipAheadBytes;
    std::vector<uint8_t> pushed;
    for (uint32_t piece = 0; pushed.size() + kPiece <= total; ++piece)
    {
        std::vector<uint8_t> bytes(kPiece);
        // The piece number has to be added: 16384 × 7 is a multiple of 256, so without it all
        // pieces would hold the same bytes and two swapped pieces would go unnoticed. With it,
        // piece 0 begins with 0 and piece 1 with 1.
        for (uint32_t i = 0; i < kPiece; ++i)
            bytes[i] = static_cast<uint8_t>((piece * kPiece + i) * 7 + piece);
        ASSERT_TRUE(clip->QueueAudioDataAhead(bytes.data(), kPiece)) << "piece " << piece;
        pushed.insert(pushed.end(), bytes.begin(), bytes.end());
    }
    // Three pieces fill the queue (a fourth would pass 65535); the rest wait past it.
    EXPECT_EQ(legacy.queue.size(), 3u * kPiece);
    EXPECT_EQ(clip->GetAheadAudioBytes(), pushed.size() - 3u * kPiece);
    // Past the queue's limit and its own, a push is refused whole; a small one still fits.
    std::vector<uint8_t> more(kPiece, 0xEE);
    // The queue's unused tail, 65535 - 49152 = 16383 bytes, is taken off because it is not open to
    // new pushes: once bytes wait past the queue, later ones must line up behind them or the order
    // would break.
    const uint32_t room = total - static_cast<uint32_t>(pushed.size()) - (kClipQueueLimit - 3u * kPiece);
    EXPECT_FALSE(clip->QueueAudioDataAhead(more.data(), room + 1));
    ASSERT_TRUE(clip->QueueAudioDataAhead(more.data(), room));
    pushed.insert(pushed.end(), more.begin(), more.begin() + room);
    EXPECT_FALSE(clip->QueueAudioDataAhead(more.data(), 1));
    std::vector<uint8_t> read;
    std::vector<uint8_t> out(4096);
    void* destination = out.data();
    // Ends at the first refused read, when fewer than 4096 bytes are left; a refused read consumes
    // nothing.
    while (clip->GetQueuedAudioData(&destination, 4096))
    {
        read.insert(read.end(), out.begin(), out.end());
        // The top-up splits pieces to fill the queue to the byte. After the first read 49152 -
        // 4096 = 45056 bytes remain, and 20479 move in to reach 65535, more than one piece of
        // 16384.
        EXPECT_TRUE(legacy.queue.size() == kClipQueueLimit || clip->GetAheadAudioBytes() == 0) << "the queue is topped up after each read";
    }
    // Rounded down to whole reads, since a tail shorter than 4096 would stay queued.
    ASSERT_EQ(read.size(), pushed.size() / 4096 * 4096);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), pushed.begin())) << "the bytes come out in the order pushed";
    EXPECT_EQ(clip->GetAheadAudioBytes(), 0u);
    // A clear empties what waits past the queue too.
    ASSERT_TRUE(clip->QueueAudioDataAhead(more.data(), kPiece));
    ASSERT_TRUE(clip->QueueAudioDataAhead(more.data(), kPiece));
    ASSERT_TRUE(clip->QueueAudioDataAhead(more.data(), kPiece));
    // This fourth push is the one that must wait past the queue: 4 × 16384 = 65536, one more than
    // it holds.
    ASSERT_TRUE(clip->QueueAudioDataAhead(more.data(), kPiece));
    EXPECT_GT(clip->GetAheadAudioBytes(), 0u);
    clip->ClearQueue();
    EXPECT_EQ(legacy.queue.size(), 0u);
    EXPECT_EQ(clip->GetAheadAudioBytes(), 0u);
}

TEST(AudioClipUserSound, TheSoundIsAFloatSoundOfTheLayoutAsked)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    struct Case
    {
        int32_t samples;
        int32_t channels;
        int32_t frequency;
        bool stream;
        // The length expected from the engine, for example 1000 samples × 1 channel × 4 bytes =
        // 4000.
        uint32_t bytes;
        // The two forms differ in one flag: 0x400 + 0x40 + 0x10 + 0x2 = 0x452, plus 0x100 for a
        // sample gives 0x552, plus 0x80 for a stream gives 0x4D2.
        FMOD_MODE mode;
    };
    // Bytes: samples × channels × 4. Modes: user 0x400, software 0x40, 3D 0x10, loop 0x2, stream
    // 0x80, sample 0x100.
    const Case cases[] = {{44100, 2, 44100, false, 352800, 0x552}, {44100, 2, 44100, true, 352800, 0x4D2}, {1000, 1, 8000, false, 4000, 0x552}};
    for (const Case& c : cases)
    {
        OwnedClip clip;
        ASSERT_TRUE(clip->InitUserSound("generated", c.samples, c.channels, c.frequency, c.stream));
        EXPECT_EQ(clip->GetName(), std::string("generated"));
        EXPECT_EQ(clip->GetBitsPerSample(), 32);
        EXPECT_EQ(clip->GetChannelCount(), c.channels);
        EXPECT_EQ(clip->GetFrequency(), static_cast<uint32_t>(c.frequency));
        ASSERT_NE(clip->GetLegacyData(), nullptr);
        EXPECT_EQ(clip->GetLegacyData()->soundFormat, FMOD_SOUND_FORMAT_PCMFLOAT);
        EXPECT_TRUE(clip->GetLegacyData()->userSound);
        ASSERT_TRUE(clip->m_Sound.IsValid());
        SoundHandle::Instance* instance = clip->m_Sound.GetInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->m_Mode, c.mode);
        uint32_t bytes = 0;
        // Asked of the engine's sound rather than of the clip, so it shows that the layout really
        // reached FMOD.
        ASSERT_EQ(instance->m_Sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(clip->IsReadyToPlay());
    }
}

TEST(AudioClipUserSound, LayoutsThatCannotMakeTheSoundAreRefused)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    struct Case
    {
        int32_t samples;
        int32_t channels;
        int32_t frequency;
    };
    // 0x20000000 × 4 × 2 passes 32 bits; the others are not positive.
    const Case cases[] = {{0x20000000, 2, 44100}, {0, 1, 44100}, {-5, 1, 44100}, {100, 0, 44100}, {100, 1, 0}, {100, -1, 44100}};
    // The first case gives exactly 0x100000000 bytes, whose low 32 bits are 0, so the size has to
    // be checked before it is narrowed to 32 bits.
    for (const Case& c : cases)
    {
        OwnedClip clip;
        test::LogCapture log;
        EXPECT_FALSE(clip->InitUserSound("bad", c.samples, c.channels, c.frequency, true)) << c.samples << " " << c.channels;
        EXPECT_FALSE(clip->m_Sound.IsValid());
        // One message for each refusal, logged against the clip, and no sound left behind.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].instanceID, clip->GetInstanceID());
    }
}

TEST(AudioClipCallbacks, SoundsThatAreNotAClipsAnswerWithoutCallingScripts)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    // A sound whose user data carries another tag (a channel's record), and one with none.
    SoundUserDataRecord foreign;
    // The object pointer is set and not null, so the tag is the only thing that tells this record
    // from a clip's.
    foreign.tag = SoundChannelUserDataTag();
    foreign.object = &foreign;
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    // FMOD checks this size to know which layout of the structure it was given, so it must be set
    // before createSound.
    info.cbsize = sizeof(info);
    // A length in bytes: 64 mono frames of 4-byte floats.
    info.length = 64 * 4;
    info.numchannels = 1;
    info.defaultfrequency = 8000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(audio.System()->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
    FMOD_SOUND* raw = reinterpret_cast<FMOD_SOUND*>(sound);
    // The 7 is a marker: a callback that wrote samples or silence before giving up would change
    // it.
    float block[16] = {7.0f};
    for (void* data : {static_cast<void*>(&foreign), static_cast<void*>(nullptr)})
    {
        ASSERT_EQ(sound->setUserData(data), FMOD_OK);
        // The three callbacks answer with different errors, and the read callbacks must leave the
        // block untouched while doing so.
        EXPECT_EQ(AudioClip::ScriptPCMReadCallback(raw, block, sizeof(block)), FMOD_ERR_FILE_EOF);
        EXPECT_EQ(AudioClip::moviepcmread(raw, block, sizeof(block)), FMOD_ERR_FILE_NOTFOUND);
        EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(raw, 0, 10, FMOD_TIMEUNIT_PCM), FMOD_ERR_FILE_COULDNOTSEEK);
        EXPECT_EQ(block[0], 7.0f);
    }
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(nullptr, block, sizeof(block)), FMOD_ERR_FILE_EOF);
    // No clip owns this sound, so the test releases it itself.
    sound->release();
}

TEST(AudioClipStream, URLsAreRefusedOrAcceptedByTheirType)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    struct Case
    {
        const char* url;
        bool streaming;
        int32_t soundType;
        const char* error; // null: accepted
    };
    // A type of 0 leaves the choice to the URL's extension, matched without regard to case. A type
    // given outright decides instead: the third row is refused although the last row's .OGG passes
    // with type 0, yet its message still quotes the extension. The dots of a host name, as in
    // example.com.au, do not count as an extension.
    const Case cases[] = {
        {"http://example.com/media/Song.MP3", false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://example.com/media/Song.MP3", true, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://example.com/media/song.ogg", false, 13, "Streaming of 'ogg' on this platform is not supported"},
        {"http://example.com/music.xm", true, 0, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://example.com/music.xm", false, 0, nullptr},
        {"http://example.com.au/stream", false, 0, "Unable to determine the audio type from the URL (http://example.com.au/stream) . Please specify the type."},
        {"http://example.com/a/THEME.OGG", false, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        ReadySource source; // outlives the clip, which lets go of it
        OwnedClip clip;
        test::LogCapture log;
        const bool accepted = clip->InitStream(&source, c.url, nullptr, c.streaming, false, c.soundType);
        EXPECT_EQ(accepted, c.error == nullptr) << c.url;
        if (c.error != nullptr)
        {
            ASSERT_EQ(log.Messages().size(), 1u) << c.url;
            EXPECT_EQ(log.Messages()[0], c.error);
            EXPECT_EQ(log.Records()[0].instanceID, clip->GetInstanceID());
            // A refused clip must not keep a reference to the source.
            EXPECT_EQ(source.references, 1);
            continue;
        }
        // Held, with the queue reserved; not ready while the download is not.
        EXPECT_EQ(source.references, 2);
        EXPECT_GE(clip->GetLegacyData()->queue.capacity(), 65536u);
        EXPECT_EQ(clip->GetLegacyData()->soundType, std::string(c.url).find(".xm") != std::string::npos ? static_cast<FMOD_SOUND_TYPE>(21)
                                                                                                         : FMOD_SOUND_TYPE_OGGVORBIS);
        EXPECT_FALSE(clip->m_Sound.IsValid());
        EXPECT_FALSE(clip->IsReadyToPlay());
        // Still the state CreateLegacyData sets, since no sound has been made yet.
        EXPECT_EQ(clip->GetLegacyData()->state, 3u);
    }
}
TEST(AudioClipStream, TheModuleMakesAClipOverADownloadOrNone)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    const AudioModuleInterface& module = GetAudioModuleInterface();
    // The module interface holds function pointers, so the slot is checked before it is called.
    ASSERT_NE(module.CreateStreamedAudioClip, nullptr);
    ReadySource source;
    {
        test::LogCapture log;
        // A refused URL gives the caller null and one message; the count checked below shows that
        // nothing still holds the source.
        EXPECT_EQ(module.CreateStreamedAudioClip(&source, "http://example.com/song.mp3", false, false, 0), nullptr);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    EXPECT_EQ(source.references, 1);
    source.ready = true;
    Object* made = module.CreateStreamedAudioClip(&source, "http://example.com/song.wav", false, true, 0);
    ASSERT_NE(made, nullptr);
    AudioClip* clip = static_cast<AudioClip*>(made);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->soundType, FMOD_SOUND_TYPE_WAV);
    // The two flags passed as false and true arrive here in that order: streaming while
    // downloading, then keeping the data compressed.
    EXPECT_FALSE(clip->GetLegacyData()->streamWhileDownloading);
    EXPECT_TRUE(clip->GetLegacyData()->keepCompressed);
    EXPECT_EQ(source.references, 2);
    // The caller owns the clip it was given; deleting it gives back the clip's reference to the
    // source.
    Object::Delete(made);
    EXPECT_EQ(source.references, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
