// Reading and writing a loaded sound's samples as floats through its handle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Modules/Audio/Public/sound/SampleClip.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Writes small WAV files to a temporary folder, opens them through the sound manager and checks
// what a handle's sample reads and writes return, store and log. The fixture starts the audio
// output in SetUp, and its open helpers tie each sound to one clip, so the expected warnings carry
// that clip's name or number. Sample values are mostly binary fractions that the tested formats
// hold exactly, which lets the tests compare with equality instead of a tolerance. Raw stored
// bytes are read through the engine's lock where a round trip would hide how a value was
// converted.
class SoundDataTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Audio.started); }

    // Frame i, channel c of the 16-bit stereo sound: (2i + c - 100) / 128, exact in 16 bits.
    static double StereoSample(int frame, int channel) { return (2 * frame + channel - 100) / 128.0; }

    SoundHandle OpenWav(const std::string& name, int channels, int bits, bool isFloat, const std::vector<double>& samples,
                        FMOD_MODE mode = FMOD_DEFAULT)
    {
        const std::string path = m_Folder.Join(name);
        WriteWav(path, channels, kAudioTestRate, bits, isFloat, samples);
        return m_Audio.Manager().GetHandle(ResourceFor(path), -1, mode, 0, &m_Clip, false);
    }

    SoundHandle OpenStereo16()
    {
        // 100 frames of two interleaved channels, 200 values in all, rising from -100 / 128 =
        // -0.78125 to 99 / 128 = 0.7734375.
        std::vector<double> samples;
        for (int i = 0; i < 100; ++i)
            for (int c = 0; c < 2; ++c)
                samples.push_back(StereoSample(i, c));
        return OpenWav("stereo16.wav", 2, 16, false, samples);
    }

    // The stored bytes of the first frames, read through the engine's lock.
    static std::vector<uint8_t> StoredBytes(const SoundHandle& handle, uint32_t bytes)
    {
        void* ptr1 = nullptr;
        void* ptr2 = nullptr;
        uint32_t len1 = 0;
        uint32_t len2 = 0;
        FMOD::Sound* sound = handle.GetInstance()->m_Sound;
        // The engine may hand back a locked range in two pieces. Only the first is copied, which
        // is the whole range when it starts at 0 and stays inside the sound. If the lock fails,
        // both lengths stay 0 and the result is empty, so the caller's comparison fails too.
        EXPECT_EQ(sound->lock(0, bytes, &ptr1, &ptr2, &len1, &len2), FMOD_OK);
        std::vector<uint8_t> out(static_cast<uint8_t*>(ptr1), static_cast<uint8_t*>(ptr1) + len1);
        sound->unlock(ptr1, ptr2, len1, len2);
        return out;
    }

    // Members are destroyed in reverse order, so the clip and the folder go before the audio
    // system. Handles local to a test body are gone before any of them.
    PulledAudio m_Audio;
    TempFolder m_Folder;
    SampleClip m_Clip{SampleClip::Standalone{21}};
};

TEST_F(SoundDataTest, ARangePastTheEndReadsTheLastFramesThenTheFirst)
{
    SoundHandle handle = OpenStereo16();
    ASSERT_EQ(handle->GetLengthPCM(), 100u);
    // Room for 10 stereo frames. The fill value 99 lies outside the sample range, so a slot the
    // read leaves alone is noticed.
    std::vector<float> data(20, 99.0f);
    EXPECT_TRUE(handle->GetData(data.data(), 10, 96));
    for (int k = 0; k < 10; ++k)
    {
        // Frames 96 to 99 fill the first four places, then the read wraps: k = 4 takes frame 0 and
        // k = 9 takes frame 5.
        const int frame = k < 4 ? 96 + k : k - 4;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(data[k * 2 + c], static_cast<float>(StereoSample(frame, c))) << k;
    }
}

TEST_F(SoundDataTest, WritingMoreFramesThanTheClipHoldsWarnsAndWritesTheClipsCount)
{
    SoundHandle handle = OpenStereo16();
    m_Clip.SetName("tone");
    std::vector<float> source(300);
    // The index is cast to int before 100 is taken away, since an unsigned subtraction would wrap
    // for the first 100 values. Multiples of 1/256 are exact in 16 bits, so the read back below
    // can compare with equality.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 256.0f;
    LogCapture log;
    EXPECT_TRUE(handle->SetData(source.data(), 150, 0));
    // Counts in the warning are frames, not floats: 150 offered less the 100 the clip holds leaves
    // 50.
    EXPECT_TRUE(log.Contains("Data too long to fit the audioclip: tone. 50 sample(s) discarded"));
    std::vector<float> back(200);
    EXPECT_TRUE(handle->GetData(back.data(), 100, 0));
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i], source[i]) << i;
    // Reading past the clip's count warns with the count copied, and names no clip once it is gone.
    log.Clear();
    // 400 floats give room for 200 stereo frames, twice what the clip holds.
    std::vector<float> wide(400);
    m_Clip.GetOwnerRef()->ClearTarget();
    EXPECT_TRUE(handle->GetData(wide.data(), 200, 0));
    EXPECT_TRUE(log.Contains("Data longer than the AudioClip: [UNLOADED]. 100 sample(s) copied"));
}

TEST_F(SoundDataTest, IntegerWritesTruncateAndKeepTheLowBits)
{
    struct Case
    {
        int bits;
        float value;
        std::vector<uint8_t> stored;
    };
    // The expected bytes are value x 2^(bits - 1) cut to an integer, with the low bytes kept in
    // little-endian order. For 24 bits, 0.5 x 8388608 = 4194304 = 0x400000, stored as 00 00 40.
    // Bytes of 8-bit sounds are signed here.
    const Case cases[] = {
        {8, 1.0f, {0x80}},             // 128 wraps to -128
        {8, -0.5f, {0xC0}},            // -64
        {16, 1.0f, {0x00, 0x80}},      // -32768
        {16, -0.99999f, {0x01, 0x80}}, // -32767.67 truncated toward zero: -32767
        {16, std::numeric_limits<float>::quiet_NaN(), {0x00, 0x00}},
        {16, 1e10f, {0xFF, 0xFF}},      // saturated to the 32-bit limit, low bits -1
        {24, 0.5f, {0x00, 0x00, 0x40}}, // little-endian 24-bit
        {24, -1.0f, {0x00, 0x00, 0x80}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.bits << " bits, " << entry.value);
        SoundHandle handle = OpenWav("mono" + std::to_string(entry.bits) + ".wav", 1, entry.bits, false, std::vector<double>(8, 0.0));
        ASSERT_EQ(handle->GetBitsPerSample(), entry.bits);
        const float source[1] = {entry.value};
        EXPECT_TRUE(handle->SetData(source, 1, 0));
        EXPECT_EQ(StoredBytes(handle, static_cast<uint32_t>(entry.bits / 8)), entry.stored);
        // Several cases share a width and so a file name. Disposing explicitly lets the Update
        // below release the sound while the handle is still in scope, so the next open of that
        // name can't be given this one.
        handle.GetInstance()->Dispose();
        m_Audio.Manager().Update();
    }
}

TEST_F(SoundDataTest, ReadsScaleEachIntegerWidth)
{
    struct Case
    {
        int bits;
        double stored;
        float read;
    };
    const Case cases[] = {{8, -0.5, -0.5f}, {16, 0.25, 0.25f}, {24, -0.125, -0.125f}, {32, 0.75, 0.75f}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.bits);
        // The 32-bit case is written as a float file, because 32-bit integer samples are refused
        // by GetData.
        SoundHandle handle =
            OpenWav("read" + std::to_string(entry.bits) + ".wav", 1, entry.bits, entry.bits == 32, std::vector<double>(4, entry.stored));
        float value = 0.0f;
        EXPECT_TRUE(handle->GetData(&value, 1, 2));
        EXPECT_EQ(value, entry.read);
    }
}

TEST_F(SoundDataTest, CompressedStreamedAndSharedSamplesAreRefused)
{
    LogCapture log;
    // Fully loaded 32-bit integer samples are turned down with the same message as compressed
    // ones. The 21 in the log checks is the number m_Clip was built with.
    SoundHandle pcm32 = OpenWav("int32.wav", 1, 32, false, std::vector<double>(8, 0.5));
    ASSERT_EQ(pcm32->GetLoadState(), SoundHandleShared::kLoaded);
    float value = 0.0f;
    EXPECT_FALSE(pcm32->GetData(&value, 1, 0));
    EXPECT_TRUE(log.ContainsFor("Cannot get data on compressed samples.", 21));
    EXPECT_FALSE(pcm32->SetData(&value, 1, 0));
    EXPECT_TRUE(log.ContainsFor("Cannot set data on compressed samples.", 21));

    SoundHandle stream = OpenWav("stream.wav", 1, 16, false, std::vector<double>(8, 0.5), FMOD_CREATESTREAM);
    ASSERT_TRUE(stream.IsValid());
    EXPECT_FALSE(stream->GetData(&value, 1, 0));
    EXPECT_TRUE(log.ContainsFor("Cannot get data from streamed samples.", 21));
    EXPECT_FALSE(stream->SetData(&value, 1, 0));
    EXPECT_TRUE(log.ContainsFor("Cannot set data on streamed samples.", 21));

    const std::string path = m_Folder.Join("shared.wav");
    WriteWav(path, 1, kAudioTestRate, 16, false, std::vector<double>(8, 0.5));
    SoundHandle lonely = m_Audio.Manager().GetHandle(ResourceFor(path), -1, FMOD_DEFAULT, kSoundFlagNotShareable, &m_Clip, false);
    EXPECT_FALSE(lonely->SetData(&value, 1, 0));
    EXPECT_TRUE(log.ContainsFor("Cannot set data on shared sample", 21));
    // The not-shareable flag blocks writing only; reading the same sound still succeeds.
    EXPECT_TRUE(lonely->GetData(&value, 1, 0));
}

TEST_F(SoundDataTest, QueriesAnswerOnlyWhenLoaded)
{
    const std::string path = m_Folder.Join("queries.wav");
    WriteWav(path, 2, kAudioTestRate, 24, false, std::vector<double>(2 * 480, 0.0));
    SoundHandle loading = m_Audio.Manager().GetHandle(ResourceFor(path), -1, FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_NE(loading->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(loading->GetLengthPCM(), 0u);
    EXPECT_EQ(loading->GetFrequency(), 0.0f);
    // The first open is still loading and used another mode, so this one gets a sound of its own.
    SoundHandle loaded = m_Audio.Manager().GetHandle(ResourceFor(path), -1, FMOD_DEFAULT, 0, nullptr, false);
    EXPECT_EQ(loaded->GetLengthPCM(), 480u);
    // 480 frames lasting 10 ms fixes the test rate at 48000 frames a second.
    EXPECT_EQ(loaded->GetLengthMS(), 10.0f);
    EXPECT_EQ(loaded->GetNumChannels(), 2);
    EXPECT_EQ(loaded->GetBitsPerSample(), 24);
    EXPECT_EQ(loaded->GetFrequency(), static_cast<float>(kAudioTestRate));
    // A default handle has no sound behind it, yet the arrow operator can still be used: queries
    // answer 0 and GetData returns false, even with a null buffer.
    SoundHandle empty;
    EXPECT_EQ(empty->GetLengthPCM(), 0u);
    EXPECT_FALSE(empty->GetData(nullptr, 1, 0));
    EXPECT_EQ(empty->GetMemoryInfo(true), 0u);
}
} // namespace MORIX_TEST_LOCAL
