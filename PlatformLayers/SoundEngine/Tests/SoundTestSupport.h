/*
 * Gives the tests a configured sound system whose output they pull block by block, and a constant
 * sound whose level on each side can be worked out by hand. For comparison with a model,
 * RunMixModel runs a Python script and parses the cases it prints. ReadFloats then loads raw
 * samples and FirstMismatch compares two sets of them. Failures inside the helpers are mostly
 * reported through EXPECT, so the calling test carries on.
 */
#pragma once
// What the sound engine's tests share: a system on the pull output and the NumPy model's cases.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
inline constexpr int kTestRate = 48000;
inline constexpr uint32_t kTestBlock = 1024;
inline constexpr uint32_t kTestBlocks = 32;

// A system mixing 48 kHz stereo in blocks of 1024 frames, into the pull output (or another).
class SoundSystemHolder
{
public:
    // Output, format, buffer size and voice count are set before init, because FMOD takes them
    // only on a system not yet initialised. The result of init is kept for the test to check
    // through InitResult. realVoices limits what is mixed, while the 256 passed to init limits how
    // many channels can exist.
    explicit SoundSystemHolder(FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_PULL, int32_t realVoices = 64)
    {
        FMOD::System_Create(&m_System);
        m_System->setOutput(output);
        m_System->setSoftwareFormat(kTestRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 6);
        m_System->setDSPBufferSize(kTestBlock, 4);
        m_System->setSoftwareChannels(realVoices);
        m_InitResult = m_System->init(256, FMOD_INIT_NORMAL, nullptr);
    }
    ~SoundSystemHolder() { m_System->release(); }
    // The destructor releases the system, so a copy would release it a second time.
    SoundSystemHolder(const SoundSystemHolder&) = delete;
    SoundSystemHolder& operator=(const SoundSystemHolder&) = delete;

    FMOD::System* operator->() const { return m_System; }
    FMOD::System* Get() const { return m_System; }
    FMOD_RESULT InitResult() const { return m_InitResult; }

    // Returns interleaved stereo: frame i has its left sample at 2 * i and its right one at 2 * i
    // + 1. One block gives 2048 floats. Each call moves playback on, so consecutive calls return
    // consecutive sound.
    std::vector<float> Pull(uint32_t blocks)
    {
        std::vector<float> out(static_cast<size_t>(blocks) * kTestBlock * 2);
        EXPECT_EQ(m_System->pullOutput(out.data(), blocks), FMOD_OK);
        return out;
    }

private:
    FMOD::System* m_System = nullptr;
    FMOD_RESULT m_InitResult = FMOD_ERR_UNINITIALIZED;
};

// A sound of the caller's: a constant 0.5 (16-bit) so that where it sounds is plain to see.
inline FMOD::Sound* MakeConstantSound(FMOD::System* system, uint32_t frames, int32_t frequency = kTestRate, FMOD_MODE mode = FMOD_DEFAULT)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    // The length is in bytes: one channel of 16-bit samples takes 2 per frame, so 200000 frames
    // need 400000.
    info.length = frames * 2;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(nullptr, FMOD_OPENUSER | mode, &info, &sound), FMOD_OK);
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    // The lock starts at 0 and covers the whole sound, so it does not wrap and the loop below
    // fills it through the first pointer alone.
    EXPECT_EQ(sound->lock(0, frames * 2, &first, &second, &firstLength, &secondLength), FMOD_OK);
    // Full scale for 16-bit samples is 32768, and 16384 / 32768 = 0.5.
    const int16_t half = 16384;
    for (uint32_t i = 0; i < frames; ++i)
        std::memcpy(static_cast<char*>(first) + 2 * i, &half, 2);
    EXPECT_EQ(sound->unlock(first, second, firstLength, secondLength), FMOD_OK);
    return sound;
}

// One voice of a case: "file:volume:pan:pitch:delay:loop".
struct ModelVoice
{
    std::string file;
    float volume = 1.0f;
    float pan = 0.0f;
    float pitch = 1.0f;
    uint32_t delay = 0;
    bool loop = false;
};

// One line of the model's output: two words, then any number of voices.
struct ModelCase
{
    std::string name;
    std::string scene;
    std::vector<ModelVoice> voices;
};

// Writes the fixtures into the folder and returns the cases mix_model.py prints.
inline std::vector<ModelCase> RunMixModel(const std::string& folder)
{
    std::string command = "/usr/bin/python3 ";
    command += MORIX_SOUND_FIXTURES;
    command += "/mix_model.py ";
    command += folder;
    const std::string output = CommandOutput(command);
    std::vector<ModelCase> cases;
    std::istringstream lines(output);
    std::string line;
    // A line such as "a b x.wav:0.5:-1:1:480:1" becomes case a with scene b and one voice: file
    // x.wav, volume 0.5, pan -1, pitch 1, delay 480, looping. Whitespace separates the voices, so
    // a file name can't contain any, nor a colon.
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        ModelCase entry;
        fields >> entry.name >> entry.scene;
        std::string voice;
        while (fields >> voice)
        {
            ModelVoice parsed;
            std::vector<std::string> parts;
            std::istringstream pieces(voice);
            std::string piece;
            while (std::getline(pieces, piece, ':'))
                parts.push_back(piece);
            // A voice without exactly six parts is dropped, but its case is kept with the voices
            // that remain.
            if (parts.size() != 6)
                continue;
            parsed.file = parts[0];
            parsed.volume = std::strtof(parts[1].c_str(), nullptr);
            parsed.pan = std::strtof(parts[2].c_str(), nullptr);
            parsed.pitch = std::strtof(parts[3].c_str(), nullptr);
            parsed.delay = static_cast<uint32_t>(std::strtoul(parts[4].c_str(), nullptr, 10));
            parsed.loop = parts[5] == "1";
            entry.voices.push_back(parsed);
        }
        // A blank line leaves the name empty and adds no case.
        if (!entry.name.empty())
            cases.push_back(entry);
    }
    return cases;
}

// Reads floats in the machine's own byte order. A file that can't be opened gives an empty vector,
// and a few bytes left over at the end are ignored.
inline std::vector<float> ReadFloats(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::vector<float> values;
    float value;
    while (stream.read(reinterpret_cast<char*>(&value), sizeof(value)))
        values.push_back(value);
    return values;
}

// The first index where the two differ by more than the tolerance, or -1.
inline long FirstMismatch(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    // Different lengths return 0, the same answer as a mismatch in the first sample.
    if (actual.size() != expected.size())
        return 0;
    // The test is written as not within tolerance, so that a NaN, which fails every comparison,
    // counts as a mismatch.
    for (size_t i = 0; i < actual.size(); ++i)
        if (!(std::abs(actual[i] - expected[i]) <= tolerance))
            return static_cast<long>(i);
    return -1;
}
} // namespace morix::test
