#pragma once
// What the audio module's tests share: the audio manager started on the pull output for one
// test, a generator unit's samples, small WAV files written for it, and the test plug-ins
// loaded once for the program.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix::test
{
inline constexpr int kAudioTestRate = 48000;
inline constexpr uint32_t kAudioTestBlock = 1024;

// A generator unit's samples (its user data) and its read callback: each frame the next value on
// every channel, then silence.
struct GeneratedSamples
{
    std::vector<float> values;
    size_t position = 0;
};

inline FMOD_RESULT PlayGeneratedSamples(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    void* userData = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    GeneratedSamples& samples = *static_cast<GeneratedSamples*>(userData);
    for (uint32_t i = 0; i < length; ++i, ++samples.position)
        for (int32_t c = 0; c < outChannels; ++c)
            out[i * outChannels + c] = samples.position < samples.values.size() ? samples.values[samples.position] : 0.0f;
    return FMOD_OK;
}

// The audio manager on the pull output (48 kHz stereo, blocks of 1024) for the test's length.
class PulledAudio
{
public:
    PulledAudio() { started = GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL); }
    ~PulledAudio() { GetAudioManager().ShutdownSoundSystem(); }
    PulledAudio(const PulledAudio&) = delete;
    PulledAudio& operator=(const PulledAudio&) = delete;

    FMOD::System* System() const { return GetAudioManager().GetFMODSystem(); }
    SoundManager& Manager() const { return *GetAudioManager().GetSoundManager(); }
    std::vector<float> Pull(uint32_t blocks) const
    {
        std::vector<float> out(static_cast<size_t>(blocks) * kAudioTestBlock * 2);
        EXPECT_EQ(System()->pullOutput(out.data(), blocks), FMOD_OK);
        return out;
    }
    // Frames of the audio manager's update (the system's update within), then the sound
    // layer's, as the module's frame runs them.
    void Frames(int count) const
    {
        for (int i = 0; i < count; ++i)
        {
            GetAudioManager().Update();
            if (SoundManager* sounds = GetAudioManager().GetSoundManager())
                sounds->Update();
        }
    }

    bool started = false;
};

// A PCM WAV file of interleaved integer (8, 16, 24, 32 bits) or float (32 bits) samples.
inline void WriteWav(const std::string& path, int channels, int rate, int bits, bool isFloat, const std::vector<double>& samples)
{
    std::vector<uint8_t> data;
    for (double sample : samples)
    {
        if (isFloat)
        {
            float value = static_cast<float>(sample);
            uint8_t bytes[4];
            std::memcpy(bytes, &value, 4);
            data.insert(data.end(), bytes, bytes + 4);
            continue;
        }
        const int64_t full = int64_t(1) << (bits - 1);
        int64_t value = static_cast<int64_t>(sample * static_cast<double>(full));
        value = value >= full ? full - 1 : value < -full ? -full : value;
        if (bits == 8)
            data.push_back(static_cast<uint8_t>(value + 128));
        else
            for (int b = 0; b < bits / 8; ++b)
                data.push_back(static_cast<uint8_t>((static_cast<uint64_t>(value) >> (8 * b)) & 0xFF));
    }
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    };
    auto put16 = [](std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    put32(file, static_cast<uint32_t>(36 + data.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(file, 16);
    put16(file, isFloat ? 3 : 1);
    put16(file, static_cast<uint16_t>(channels));
    put32(file, static_cast<uint32_t>(rate));
    put32(file, static_cast<uint32_t>(rate * channels * bits / 8));
    put16(file, static_cast<uint16_t>(channels * bits / 8));
    put16(file, static_cast<uint16_t>(bits));
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// The two test plug-in libraries, opened and registered as the plug-in loader does it, once for
// the program (plug-ins stay for the run), with what the first refresh of the registry after
// loading them logged.
struct TestAudioPlugins
{
    bool loaded = false;
    std::vector<std::string> firstRefreshMessages;
};

inline bool LoadTestAudioPlugin(const char* path)
{
    void* opened = dlopen(path, RTLD_NOW);
    if (opened == nullptr)
        return false;
    void* entries[kNativePluginEntryCount] = {};
    for (int i = 0; i < kNativePluginEntryCount; ++i)
        entries[i] = dlsym(opened, kNativePluginEntryNames[i]);
    RegisterNativePlugin(opened, entries);
    return true;
}

// Only the audio tests are built with the two test plug-ins beside them.
#ifdef MORIX_TEST_AUDIO_PLUGIN
inline const TestAudioPlugins& LoadTestAudioPlugins()
{
    static const TestAudioPlugins plugins = [] {
        TestAudioPlugins loaded;
        if (!LoadTestAudioPlugin(MORIX_TEST_AUDIO_PLUGIN) || !LoadTestAudioPlugin(MORIX_TEST_AUDIO_PLUGIN_TOO_MANY))
            return loaded;
        LogCapture log;
        RefreshAudioEffectRegistry();
        loaded.firstRefreshMessages = log.Messages();
        loaded.loaded = true;
        return loaded;
    }();
    return plugins;
}
#endif

inline StreamedResource ResourceFor(const std::string& path)
{
    StreamedResource resource;
    resource.m_Source = String(path.c_str());
    resource.m_Offset = 0;
    resource.m_Size = 0;
    return resource;
}
} // namespace morix::test
