// The audio clip asset: its creation mode, its stored form, its queries, and clips read from an
// asset file the project's writer makes whose sounds lie in one resource file at offsets (WAV
// 16 and 24 bits, AIFF, Ogg Vorbis made by oggenc), decoded as the independent writer (and
// oggdec) say, loaded synchronously and on a loading thread; channels started at a DSP clock.
#include "Modules/Audio/Public/AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Modules/Audio/Public/AudioStreamSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
AudioClip* MakeClip()
{
    Object* object = ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    return static_cast<AudioClip*>(object);
}

// Deletes the clips a test made when it ends.
struct MadeClips
{
    ~MadeClips()
    {
        for (Object* clip : clips)
            Object::Delete(clip);
    }
    AudioClip* Make()
    {
        AudioClip* clip = MakeClip();
        clips.push_back(clip);
        return clip;
    }
    std::vector<Object*> clips;
};

TEST(AudioClipMode, TheModeFollowsFormatLoadTypeAndLength)
{
    struct Case
    {
        int32_t channels;
        float length;
        int32_t loadType;
        int32_t compression;
        bool tracker;
        bool background;
        FMOD_MODE mode;
        bool streamed;
    };
    // Hand-computed from the flags: software 0x40, hardware 0x20, 3D 0x10, loop 0x2, accurate
    // time 0x4000, non-blocking 0x10000, stream 0x80, sample 0x100, compressed sample 0x200.
    const Case cases[] = {
        {2, 0.4f, 2, 0, false, false, 0x252, false},  // short clips are not streamed
        {2, 0.5f, 2, 0, false, false, 0xD2, true},    // 0.5 s streams
        {6, 1.0f, 1, 1, false, false, 0xD2, true},    // many compressed channels stream
        {6, 1.0f, 1, 0, false, false, 0x252, false},  // uncompressed: a compressed sample
        {1, 1.0f, 0, 5, false, false, 0x132, false},  // hardware formats 4, 5, 8
        {1, 1.0f, 0, 8, false, false, 0x132, false},
        {1, 1.0f, 0, 0, false, false, 0x152, false},
        {1, 1.0f, 3, 0, false, false, 0x52, false},   // no creation kind
        {1, 1.0f, 0, 0, false, true, 0x10152, false}, // in the background: non-blocking
        {2, 1.0f, 1, 0, true, false, 0x4252, true},   // a tracker kept compressed is streamed
        {2, 1.0f, 1, 0, true, true, 0x4252, true},    // never non-blocking
    };
    MadeClips made;
    AudioClip& clip = *made.Make();
    for (const Case& c : cases)
    {
        clip.m_Channels = c.channels;
        clip.m_Length = c.length;
        clip.m_LoadType = c.loadType;
        clip.m_CompressionFormat = c.compression;
        clip.m_IsTrackerFormat = c.tracker;
        clip.m_LoadInBackground = c.background;
        test::LogCapture log;
        const FMOD_MODE mode = clip.ComputeSoundMode();
        EXPECT_EQ(mode, c.mode) << std::hex << c.mode;
        EXPECT_EQ(clip.IsStreamed(mode), c.streamed) << std::hex << c.mode;
        // The tracker's background error on every computation.
        clip.ComputeSoundMode();
        EXPECT_EQ(log.Messages().size(), c.tracker && c.background ? 2u : 0u);
        for (const test::CapturedRecord& record : log.Records())
        {
            EXPECT_EQ(record.instanceID, clip.GetInstanceID());
            EXPECT_EQ(record.message.rfind("At present background loading of tracked music files is not supported", 0), 0u);
        }
    }
}

TEST(AudioClipStoredForm, TheFieldsAreStoredInTheirOrder)
{
    MadeClips made;
    AudioClip& clip = *made.Make();
    TypeTree tree;
    test::BuildObjectTypeTree(clip, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> fields;
    std::vector<std::string> aligned;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
        {
            fields.push_back(row.name + ":" + row.type);
            if ((row.metaFlags & 0x4000u) != 0)
                aligned.push_back(row.name);
        }
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_LoadType:int", "m_Channels:int", "m_Frequency:int",
                                                "m_BitsPerSample:int", "m_Length:float", "m_IsTrackerFormat:bool", "m_Ambisonic:bool",
                                                "m_SubsoundIndex:int", "m_PreloadAudioData:bool", "m_LoadInBackground:bool",
                                                "m_Legacy3D:bool", "m_Resource:StreamedResource", "m_CompressionFormat:int"}));
    EXPECT_EQ(aligned, (std::vector<std::string>{"m_Ambisonic", "m_Legacy3D", "m_CompressionFormat"}));
}

// Queries answer the recorded metadata in single precision, truncated and saturated.
TEST(AudioClipQueries, TheRecordedMetadataAnswersLoadedOrNot)
{
    struct Case
    {
        int32_t frequency;
        float length;
        uint32_t samples;
        int32_t milliseconds;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{44100, 1.5f, 66150, 1500},
                          {48000, 0.0213f, 1022, 21}, // 48000 x 0.0213 is 1022.3999 in single precision
                          {0, 2.0f, 0, 2000},
                          {44100, std::nanf(""), 0, 0},
                          {44100, inf, UINT32_MAX, INT32_MAX},
                          {44100, -1.0f, 0, -1000},
                          {96000, 1.0e6f, UINT32_MAX, 1000000000}};
    MadeClips made;
    AudioClip& clip = *made.Make();
    for (const Case& c : cases)
    {
        clip.m_Frequency = c.frequency;
        clip.m_Length = c.length;
        EXPECT_EQ(clip.GetSampleCount(), c.samples) << c.frequency << " " << c.length;
        EXPECT_EQ(clip.GetLengthMilliseconds(), c.milliseconds) << c.length;
    }
}

// A clip resource of sounds at offsets, and the samples each should decode to.
struct ResourceSound
{
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t channels = 0;
    int32_t rate = 0;
    uint32_t frames = 0;
    int32_t bits = 0;
    std::vector<float> expected;
};

class AudioClipResourceTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new test::TempFolder();
        s_Sounds = new std::vector<ResourceSound>();
        std::istringstream lines(test::CommandOutput("/usr/bin/python3 -W ignore " MORIX_AUDIO_FIXTURES "/clip_resources.py " + s_Folder->Path()));
        std::string name;
        while (lines >> name)
        {
            if (name == "resource")
            {
                lines >> s_ResourcePath;
                continue;
            }
            ResourceSound sound;
            std::string expectedPath;
            sound.name = name;
            lines >> sound.offset >> sound.size >> sound.channels >> sound.rate >> sound.frames >> sound.bits >> expectedPath;
            std::ifstream in(expectedPath, std::ios::binary);
            sound.expected.resize(static_cast<size_t>(sound.frames) * sound.channels);
            in.read(reinterpret_cast<char*>(sound.expected.data()), static_cast<std::streamsize>(sound.expected.size() * sizeof(float)));
            s_Sounds->push_back(sound);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_Sounds;
        delete s_Folder;
    }
    void SetUp() override
    {
        ASSERT_EQ(s_Sounds->size(), 4u);
        ASSERT_TRUE(audio.started);
        if (GetObjectStorePtr() == nullptr)
        {
            CreateObjectStore();
            m_MadeStore = true;
        }
    }
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            Object::Delete(object);
        if (m_MadeStore)
            DestroyObjectStore();
    }

    // An asset file of one clip per sound (path IDs 1, 2, ...), the clips read as described.
    std::string WriteClips(bool background, int32_t loadType = kAudioClipDecompressOnLoad)
    {
        AssetFileWriter writer;
        for (const ResourceSound& sound : *s_Sounds)
        {
            MadeClips made;
            AudioClip& clip = *made.Make();
            clip.SetName(sound.name.c_str());
            clip.m_Channels = sound.channels;
            clip.m_Frequency = sound.rate;
            clip.m_BitsPerSample = sound.bits;
            clip.m_Length = static_cast<float>(sound.frames) / static_cast<float>(sound.rate);
            clip.m_LoadType = loadType;
            clip.m_LoadInBackground = background;
            clip.m_Resource.m_Source = String(s_ResourcePath.c_str());
            clip.m_Resource.m_Offset = sound.offset;
            clip.m_Resource.m_Size = sound.size;
            EXPECT_NE(writer.AddObject(clip), 0);
        }
        const std::string path = m_Folder.Join(background ? "background.assets" : "clips.assets");
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        return path;
    }
    InstanceID IDOf(const std::string& path, int64_t pathID) { return GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID); }
    AudioClip* Loaded(InstanceID id)
    {
        Object* object = DereferenceInstanceID(id);
        if (object == nullptr || !object->IsDerivedFrom(AudioClip::GetStaticTypeRecord()))
            return nullptr;
        m_Loaded.push_back(object);
        return static_cast<AudioClip*>(object);
    }
    // Frames of the sound layer until the clip's sound settles.
    void Settle(AudioClip& clip)
    {
        for (int frame = 0; frame < 500 && clip.GetSoundLoadState() != SoundHandleShared::kLoaded &&
                            clip.GetSoundLoadState() != SoundHandleShared::kFailed;
             ++frame)
        {
            audio.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void ExpectSamples(AudioClip& clip, const ResourceSound& sound)
    {
        std::vector<float> decoded(sound.expected.size());
        ASSERT_TRUE(clip.GetData(decoded.data(), sound.frames, 0)) << sound.name;
        // One step of the stored resolution (16-bit steps for the Ogg file's decode).
        const float tolerance = 1.0f / static_cast<float>(1 << (sound.bits - 1));
        size_t worst = 0;
        float worstError = 0.0f;
        for (size_t i = 0; i < decoded.size(); ++i)
            if (std::fabs(decoded[i] - sound.expected[i]) > worstError)
            {
                worstError = std::fabs(decoded[i] - sound.expected[i]);
                worst = i;
            }
        EXPECT_LE(worstError, tolerance * 1.0001f) << sound.name << " at " << worst;
    }

    static test::TempFolder* s_Folder;
    static std::vector<ResourceSound>* s_Sounds;
    static std::string s_ResourcePath;
    test::PulledAudio audio;
    test::TempFolder m_Folder;
    std::vector<Object*> m_Loaded;
    bool m_MadeStore = false;
};
test::TempFolder* AudioClipResourceTest::s_Folder = nullptr;
std::vector<ResourceSound>* AudioClipResourceTest::s_Sounds = nullptr;
std::string AudioClipResourceTest::s_ResourcePath;

TEST_F(AudioClipResourceTest, ClipsReadFromAnAssetFileDecodeTheirPartOfTheResource)
{
    const std::string path = WriteClips(false);
    for (size_t i = 0; i < s_Sounds->size(); ++i)
    {
        const ResourceSound& sound = (*s_Sounds)[i];
        SCOPED_TRACE(sound.name);
        AudioClip* clip = Loaded(IDOf(path, static_cast<int64_t>(i) + 1));
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), sound.name.c_str());
        EXPECT_EQ(clip->m_Resource.m_Offset, sound.offset);
        EXPECT_EQ(clip->GetChannelCount(), sound.channels);
        EXPECT_EQ(clip->GetSampleCount(), sound.frames);
        // The read prepared the sound; the awake handed it to the sound layer.
        EXPECT_EQ(clip->GetPreparedSound(), nullptr);
        ASSERT_TRUE(clip->m_Sound.IsValid());
        Settle(*clip);
        ASSERT_EQ(clip->GetSoundLoadState(), SoundHandleShared::kLoaded);
        EXPECT_TRUE(clip->IsReadyToPlay());
        ExpectSamples(*clip, sound);
    }
}

// A reset of the sound system lets every clip's sound go before closing, and clips read from an
// asset file read themselves again afterwards, loading as their awake says.
TEST_F(AudioClipResourceTest, AResetReloadsTheClipsReadFromDisk)
{
    const std::string path = WriteClips(false);
    AudioClip* clip = Loaded(IDOf(path, 2)); // the 24-bit WAV
    ASSERT_NE(clip, nullptr);
    Settle(*clip);
    ASSERT_EQ(clip->GetSoundLoadState(), SoundHandleShared::kLoaded);
    // A clip of no file: its sound goes with the close and is not made again.
    MadeClips made;
    AudioClip& local = *made.Make();
    local.m_Resource = clip->m_Resource;
    ASSERT_TRUE(local.LoadSoundNow());
    GetAudioManager().ResetSoundSystem();
    EXPECT_FALSE(local.m_Sound.IsValid());
    ASSERT_TRUE(clip->m_Sound.IsValid());
    Settle(*clip);
    ASSERT_EQ(clip->GetSoundLoadState(), SoundHandleShared::kLoaded);
    ExpectSamples(*clip, (*s_Sounds)[1]);
}

// The awake from a file takes only a prepared sound; any other awake loads a preloading clip of
// load type 0 or 1 at once, never a streamed one.
TEST_F(AudioClipResourceTest, TheAwakeLoadsAsItsModeSays)
{
    struct Case
    {
        AwakeFromLoadMode mode;
        int32_t loadType;
        bool preload;
        bool loaded;
    };
    const Case cases[] = {{kAwakeModeLoadedFromFile, kAudioClipDecompressOnLoad, true, false},
                          {kAwakeModeDefault, kAudioClipDecompressOnLoad, true, true},
                          {kAwakeModeClone, kAudioClipCompressedInMemory, true, true},
                          {kAwakeModeDefault, kAudioClipStreaming, true, false},
                          {kAwakeModeDefault, kAudioClipDecompressOnLoad, false, false}};
    const ResourceSound& wav = (*s_Sounds)[0];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.loadType) + " " + std::to_string(c.preload));
        MadeClips made;
        AudioClip& clip = *made.Make();
        clip.m_Resource.m_Source = String(s_ResourcePath.c_str());
        clip.m_Resource.m_Offset = wav.offset;
        clip.m_Resource.m_Size = wav.size;
        clip.m_Channels = wav.channels;
        clip.m_Length = 1.0f;
        clip.m_LoadType = c.loadType;
        clip.m_PreloadAudioData = c.preload;
        clip.AwakeFromLoad(c.mode);
        EXPECT_EQ(clip.m_Sound.IsValid(), c.loaded);
    }
}

TEST_F(AudioClipResourceTest, ABackgroundLoadPreparesTheSoundOnTheLoadingThread)
{
    const std::string path = WriteClips(true);
    const InstanceID id = IDOf(path, 4); // the Ogg clip
    std::thread loading([&] {
        LoadProgress progress;
        GetObjectStore().LoadObjects(&id, 1, &progress, false);
    });
    loading.join();
    // Read, not yet integrated: the loading thread made the sound, opening without blocking.
    Object* pending = GetObjectStore().FindReadPendingObject(id);
    ASSERT_NE(pending, nullptr);
    AudioClip* clip = static_cast<AudioClip*>(pending);
    ASSERT_NE(clip->GetPreparedSound(), nullptr);
    EXPECT_NE(clip->GetPreparedSound()->m_Mode & FMOD_NONBLOCKING, 0u);
    EXPECT_FALSE(clip->m_Sound.IsValid());
    GetObjectStore().IntegrateAllPending();
    ASSERT_EQ(DereferenceInstanceID(id), clip);
    m_Loaded.push_back(clip);
    EXPECT_EQ(clip->GetPreparedSound(), nullptr);
    ASSERT_TRUE(clip->m_Sound.IsValid());
    Settle(*clip);
    ASSERT_EQ(clip->GetSoundLoadState(), SoundHandleShared::kLoaded);
    ExpectSamples(*clip, (*s_Sounds)[3]);
}

TEST_F(AudioClipResourceTest, StreamedClipsAreNotPreparedAndAudioOffLoadsNothing)
{
    const std::string path = WriteClips(false, kAudioClipStreaming);
    // The Ogg clip: a second long (a shorter one would be a compressed sample).
    AudioClip* clip = Loaded(IDOf(path, 4));
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->m_Sound.IsValid()) << "opened when first used";
    EXPECT_EQ(clip->GetSoundLoadState(), SoundHandleShared::kNone);
    // With audio off the clip answers its metadata and makes nothing.
    GetAudioManager().GetSettings().disableAudio = true;
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_FALSE(clip->m_Sound.IsValid());
    EXPECT_FALSE(clip->CreateChannel(false).IsValid());
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetSampleCount(), (*s_Sounds)[3].frames);
    EXPECT_EQ(clip->GetMemorySize(), 0u);
    GetAudioManager().GetSettings().disableAudio = false;
    // Loading asks the sound layer every time.
    EXPECT_TRUE(clip->LoadAudioData());
    ASSERT_TRUE(clip->m_Sound.IsValid());
    EXPECT_NE(clip->m_Sound.GetInstance()->m_Mode & FMOD_CREATESTREAM, 0u);
    // The end of the channel on the clip's current stream lets the clip's handle go; the next
    // use opens the stream again.
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    for (int frame = 0; frame < 200 && channel->IsPending(); ++frame)
    {
        audio.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    channel->Stop();
    audio.Frames(1);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(clip->m_Sound.IsNull());
}

// A range that is empty or passes the file's end makes no sound (the reader never reads outside
// it) and says so with the clip.
TEST_F(AudioClipResourceTest, ARangeOutsideItsFileMakesNoSound)
{
    const uint64_t fileSize = std::filesystem::file_size(s_ResourcePath);
    const ResourceSound& wav = (*s_Sounds)[0];
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        bool valid;
    };
    const Case cases[] = {{wav.offset, wav.size, true},         {wav.offset, 0, false},         {fileSize - 10, 11, false},
                          {fileSize + 1, 1, false},             {wav.offset, UINT64_MAX, false}, {1ull << 33, 16, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.size));
        MadeClips made;
        AudioClip& clip = *made.Make();
        clip.m_Resource.m_Source = String(s_ResourcePath.c_str());
        clip.m_Resource.m_Offset = c.offset;
        clip.m_Resource.m_Size = c.size;
        clip.m_Channels = 1;
        clip.m_Length = 1.0f;
        test::LogCapture log;
        EXPECT_TRUE(clip.LoadAudioData());
        clip.AwakeOnLoadingThread();
        EXPECT_EQ(clip.m_Sound.IsValid(), c.valid);
        EXPECT_EQ(clip.GetPreparedSound() != nullptr, c.valid);
        if (c.valid)
            continue;
        ASSERT_EQ(log.Records().size(), 2u);
        EXPECT_EQ(log.Records()[0].instanceID, clip.GetInstanceID());
        EXPECT_NE(log.Records()[0].message.find("does not lie within"), std::string::npos) << log.Records()[0].message;
        EXPECT_FALSE(clip.CreateChannel(false).IsValid());
    }
}

TEST_F(AudioClipResourceTest, UnloadingWarnsOnlyWhileTheSoundIsStillLoading)
{
    const std::string path = WriteClips(true);
    AudioClip* clip = Loaded(IDOf(path, 1));
    ASSERT_NE(clip, nullptr);
    {
        // No sound at all: nothing to warn about, the preloading clip still registers.
        MadeClips made;
        AudioClip& empty = *made.Make();
        test::LogCapture log;
        EXPECT_TRUE(empty.UnloadAudioData());
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(empty.m_ModifiedNode.IsInList());
    }
    test::LogCapture log;
    Settle(*clip);
    ASSERT_EQ(clip->GetSoundLoadState(), SoundHandleShared::kLoaded);
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(clip->m_ModifiedNode.IsInList());
    // A load in the background just asked for is still opening when it is unloaded.
    EXPECT_TRUE(clip->LoadAudioData());
    if (clip->GetSoundLoadState() != SoundHandleShared::kLoaded)
    {
        EXPECT_TRUE(clip->UnloadAudioData());
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0].rfind("Dynamically unloading a sound that hasn't finished loading yet.", 0), 0u);
        EXPECT_EQ(log.Records()[0].instanceID, clip->GetInstanceID());
    }
}

TEST_F(AudioClipResourceTest, AChannelWithAStartTimeSoundsFromExactlyThatClock)
{
    // A constant at the output's own rate, so that the first frame of the channel is not 0.
    const std::string wav = m_Folder.Join("constant.wav");
    test::WriteWav(wav, 1, test::kAudioTestRate, 16, false, std::vector<double>(test::kAudioTestRate, 0.5));
    MadeClips made;
    AudioClip& clip = *made.Make();
    clip.m_Channels = 1;
    clip.m_Frequency = test::kAudioTestRate;
    clip.m_Length = 1.0f;
    clip.m_Resource = test::ResourceFor(wav);
    clip.m_Resource.m_Size = std::filesystem::file_size(wav);
    ASSERT_TRUE(clip.LoadSoundNow());
    Settle(clip);
    ASSERT_EQ(clip.GetSoundLoadState(), SoundHandleShared::kLoaded);
    audio.Pull(2);
    const uint64_t start = 2 * test::kAudioTestBlock + 3000;
    SoundChannel channel = clip.CreateChannel(false, start);
    ASSERT_TRUE(channel.IsValid());
    const std::vector<float> out = audio.Pull(6);
    size_t first = out.size();
    for (size_t frame = 0; frame < out.size() / 2; ++frame)
        if (out[frame * 2] != 0.0f)
        {
            first = frame;
            break;
        }
    EXPECT_EQ(first + 2 * test::kAudioTestBlock, start);
    channel->Stop();
}
// A channel on a clip read from the asset file and its resource sounds as the file's samples
// (the 24-bit stereo WAV at the output's rate, each channel to its own side at pan 0), from the
// clock it was given.
TEST_F(AudioClipResourceTest, AChannelOnAClipReadFromItsResourceSoundsAsItsSamples)
{
    const std::string path = WriteClips(false);
    AudioClip* clip = Loaded(IDOf(path, 2));
    ASSERT_NE(clip, nullptr);
    const ResourceSound& sound = (*s_Sounds)[1];
    ASSERT_EQ(sound.rate, test::kAudioTestRate);
    ASSERT_EQ(sound.channels, 2);
    Settle(*clip);
    ASSERT_EQ(clip->GetSoundLoadState(), SoundHandleShared::kLoaded);
    audio.Pull(1);
    const uint64_t start = test::kAudioTestBlock + 500;
    SoundChannel channel = clip->CreateChannel(false, start);
    ASSERT_TRUE(channel.IsValid());
    // Heard as it is stored: no 3D placement.
    ASSERT_EQ(channel->set3DPanLevel(0.0f), FMOD_OK);
    const std::vector<float> out = audio.Pull(7);
    const size_t first = static_cast<size_t>(start - test::kAudioTestBlock);
    ASSERT_LE((first + sound.frames) * 2, out.size());
    for (size_t i = 0; i < first * 2; ++i)
        ASSERT_EQ(out[i], 0.0f) << "before the start, at " << i;
    const float tolerance = 1.0001f / static_cast<float>(1 << 23);
    size_t worst = 0;
    float worstError = 0.0f;
    for (size_t i = 0; i < sound.expected.size(); ++i)
    {
        const float error = std::fabs(out[first * 2 + i] - sound.expected[i]);
        if (error > worstError)
        {
            worstError = error;
            worst = i;
        }
    }
    EXPECT_LE(worstError, tolerance) << "at " << worst;
    channel->Stop();
}

// A download the test feeds in steps.
class TestStreamSource : public AudioStreamSource
{
public:
    explicit TestStreamSource(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    void AddRef() override { ++m_References; }
    void Release() override { --m_References; }
    bool IsReady(SampleClip*) override { return m_Available == m_Bytes.size(); }
    void Lock() override
    {
        ++m_Locks;
        m_Locked = true;
    }
    void Unlock() override { m_Locked = false; }
    uint64_t GetTotalSize() const override { return m_Bytes.size(); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    uint64_t GetAvailableSize() const override
    {
        EXPECT_TRUE(m_Locked) << "read under the source's lock";
        return m_Available;
    }
    void Feed(uint64_t available) { m_Available = available; }
    int Locks() const { return m_Locks; }

private:
    std::vector<uint8_t> m_Bytes;
    uint64_t m_Available = 0;
    int m_References = 1;
    int m_Locks = 0;
    bool m_Locked = false;
};

TEST(AudioStreamFile, TheCallbacksReadWhatHasArrived)
{
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    TestStreamSource source(bytes);
    char name[64];
    FormatStreamSourceName(&source, name);
    EXPECT_EQ(ParseStreamSourceName(name), &source);
    EXPECT_EQ(ParseStreamSourceName("tone.wav"), nullptr);
    uint32_t size = 0;
    void* handle = nullptr;
    void* file = nullptr;
    // Nothing there yet.
    EXPECT_EQ(StreamSourceOpen(name, 0, &size, &handle, &file), FMOD_ERR_NOTREADY);
    EXPECT_EQ(StreamSourceOpen("tone.wav", 0, &size, &handle, &file), FMOD_ERR_INVALID_PARAM);
    source.Feed(100);
    ASSERT_EQ(StreamSourceOpen(name, 0, &size, &handle, &file), FMOD_OK);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(handle, &source);
    uint8_t buffer[256];
    uint32_t read = 0;
    ASSERT_EQ(StreamSourceRead(handle, buffer, 64, &read, file), FMOD_OK);
    EXPECT_EQ(read, 64u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 64), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));
    // Short of the request: what is there, and the end of the file for now.
    EXPECT_EQ(StreamSourceRead(handle, buffer, 64, &read, file), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 36u);
    EXPECT_EQ(buffer[0], bytes[64]);
    // A target past what arrived, or past the file, is refused.
    EXPECT_EQ(StreamSourceSeek(handle, 200, file), FMOD_ERR_FILE_COULDNOTSEEK);
    source.Feed(300);
    EXPECT_EQ(StreamSourceSeek(handle, 301, file), FMOD_ERR_FILE_COULDNOTSEEK);
    ASSERT_EQ(StreamSourceSeek(handle, 200, file), FMOD_OK);
    EXPECT_EQ(StreamSourceRead(handle, buffer, 200, &read, file), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(buffer[99], bytes[299]);
    // A source that shrank below the position gives nothing more.
    source.Feed(50);
    EXPECT_EQ(StreamSourceRead(handle, buffer, 10, &read, file), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 0u);
    // No source or handle.
    EXPECT_EQ(StreamSourceRead(nullptr, buffer, 10, &read, file), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(StreamSourceSeek(handle, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(StreamSourceClose(nullptr, file), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(StreamSourceClose(handle, file), FMOD_OK);
    EXPECT_GE(source.Locks(), 8);
}

TEST(AudioStreamFile, StreamModesFollowTheSoundType)
{
    struct Case
    {
        FMOD_SOUND_TYPE type;
        bool streaming;
        bool compressed;
        FMOD_MODE mode;
    };
    // Software 0x40, 3D 0x10, no loop 0x1; MPEG search 0x8000 or ignore tags 0x2000000; stream
    // 0x80, compressed sample 0x200, sample 0x100; raw 0x1000.
    const Case cases[] = {{FMOD_SOUND_TYPE_MPEG, true, false, 0x80D1},
                          {FMOD_SOUND_TYPE_OGGVORBIS, false, true, 0x2000251},
                          {FMOD_SOUND_TYPE_OGGVORBIS, true, true, 0x20000D1},
                          {FMOD_SOUND_TYPE_RAW, false, false, 0x2001151}};
    for (const Case& c : cases)
        EXPECT_EQ(StreamSoundMode(c.type, c.streaming, c.compressed), c.mode) << std::hex << c.mode;
}

TEST(AudioStreamFile, StreamableURLsAreThoseOfAKnownTypeButMPEG)
{
    struct Case
    {
        const char* text;
        FMOD_SOUND_TYPE type;
        bool streamable;
    };
    const Case extensions[] = {{"ogg", FMOD_SOUND_TYPE_OGGVORBIS, true}, {"OGG", FMOD_SOUND_TYPE_OGGVORBIS, true},
                               {"mp3", FMOD_SOUND_TYPE_MPEG, false},     {"mp2", FMOD_SOUND_TYPE_MPEG, false},
                               {"wav", FMOD_SOUND_TYPE_WAV, true},       {"xm", static_cast<FMOD_SOUND_TYPE>(21), true},
                               {"it", static_cast<FMOD_SOUND_TYPE>(10), true}, {"s3m", static_cast<FMOD_SOUND_TYPE>(17), true},
                               {"mod", static_cast<FMOD_SOUND_TYPE>(12), true}, {"flac", FMOD_SOUND_TYPE_UNKNOWN, false},
                               {"", FMOD_SOUND_TYPE_UNKNOWN, false},     {"oggogg", FMOD_SOUND_TYPE_UNKNOWN, false}};
    for (const Case& c : extensions)
    {
        EXPECT_EQ(DetectAudioTypeFromExtension(c.text), c.type) << c.text;
        EXPECT_EQ(IsStreamableAudioExtension(c.text), c.streamable) << c.text;
    }
    EXPECT_TRUE(IsStreamableAudioURL("http://example.com/music/theme.ogg"));
    EXPECT_TRUE(IsStreamableAudioURL("https://example.com/a.b/theme.WAV?token=1.mp3#x"));
    EXPECT_FALSE(IsStreamableAudioURL("http://example.com/theme.mp3"));
    EXPECT_FALSE(IsStreamableAudioURL("http://example.com.ogg/theme"));
    EXPECT_FALSE(IsStreamableAudioURL(nullptr));
}

TEST_F(AudioClipResourceTest, AStreamSoundDecodesTheBytesOfItsSource)
{
    const ResourceSound& ogg = (*s_Sounds)[3];
    std::vector<uint8_t> bytes(ogg.size);
    std::ifstream in(s_ResourcePath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(ogg.offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    TestStreamSource source(bytes);
    // Nothing arrived: no sound, and the engine's answer kept.
    test::LogCapture log;
    EXPECT_EQ(GetAudioManager().CreateStreamSound(nullptr, FMOD_SOUND_TYPE_OGGVORBIS, FMOD_SOUND_FORMAT_PCM16, ogg.rate, ogg.channels, &source,
                                                  false, false, nullptr),
              nullptr);
    EXPECT_EQ(GetAudioManager().GetLastError(), FMOD_ERR_NOTREADY);
    source.Feed(bytes.size());
    SoundHandle::Instance* instance = GetAudioManager().CreateStreamSound(nullptr, FMOD_SOUND_TYPE_OGGVORBIS, FMOD_SOUND_FORMAT_PCM16, ogg.rate,
                                                                          ogg.channels, &source, false, false, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_Mode, StreamSoundMode(FMOD_SOUND_TYPE_OGGVORBIS, false, false));
    SoundHandle handle = audio.Manager().GetHandleFromFMODSound(instance, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    for (int frame = 0; frame < 100 && handle->GetLoadState() != SoundHandleShared::kLoaded; ++frame)
        audio.Frames(1);
    ASSERT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    std::vector<float> decoded(ogg.expected.size());
    ASSERT_TRUE(handle->GetData(decoded.data(), ogg.frames, 0));
    float worst = 0.0f;
    for (size_t i = 0; i < decoded.size(); ++i)
        worst = std::max(worst, std::fabs(decoded[i] - ogg.expected[i]));
    EXPECT_LE(worst, 1.0001f / 32768.0f);
    handle.Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// URL clips over a download fed in chunks (the oggenc file of the resource): one that waits for
// the whole file is not ready before; one that streams makes its sound at once.
TEST_F(AudioClipResourceTest, AURLClipMakesItsSoundWhenItsDownloadAllowsIt)
{
    const ResourceSound& ogg = (*s_Sounds)[3];
    std::vector<uint8_t> bytes(ogg.size);
    std::ifstream in(s_ResourcePath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(ogg.offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto decodedMatches = [&](AudioClip& clip) {
        std::vector<float> decoded(ogg.expected.size());
        if (!clip.m_Sound.IsValid() || !clip.m_Sound->GetData(decoded.data(), ogg.frames, 0))
            return false;
        float worst = 0.0f;
        for (size_t i = 0; i < decoded.size(); ++i)
            worst = std::max(worst, std::fabs(decoded[i] - ogg.expected[i]));
        EXPECT_LE(worst, 1.0001f / 32768.0f);
        return worst <= 1.0001f / 32768.0f;
    };
    {
        TestStreamSource source(bytes);
        MadeClips made;
        AudioClip& clip = *made.Make();
        ASSERT_TRUE(clip.InitStream(&source, "http://example.com/sounds/tone.ogg?v=2", nullptr, false, false, 0));
        for (uint64_t fed = 0; fed < bytes.size(); fed += 4096)
        {
            source.Feed(fed);
            EXPECT_FALSE(clip.IsReadyToPlay()) << fed;
            EXPECT_FALSE(clip.m_Sound.IsValid());
        }
        source.Feed(bytes.size());
        ASSERT_TRUE(clip.IsReadyToPlay());
        EXPECT_EQ(clip.GetLegacyData()->state, 0u);
        Settle(clip);
        EXPECT_TRUE(decodedMatches(clip));
        clip.ReleaseSound();
    }
    {
        TestStreamSource source(bytes);
        source.Feed(bytes.size() / 2);
        MadeClips made;
        AudioClip& clip = *made.Make();
        ASSERT_TRUE(clip.InitStream(&source, "http://example.com/sounds/tone.ogg", nullptr, true, false, 0));
        ASSERT_TRUE(clip.m_Sound.IsValid());
        EXPECT_EQ(clip.GetLegacyData()->state, 0u);
        // Ready without making the sound again.
        SoundHandle::Instance* madeSound = clip.m_Sound.GetInstance();
        EXPECT_TRUE(clip.IsReadyToPlay());
        EXPECT_EQ(clip.m_Sound.GetInstance(), madeSound);
        clip.ReleaseSound();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
