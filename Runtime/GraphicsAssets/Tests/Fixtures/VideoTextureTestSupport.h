#pragma once
// What the video texture tests share: a device that also keeps the sampler states and the
// sub-rectangle uploads it receives, a texture fixture on it, and a game clock the test sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/RefCountedObject.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"
#include "Runtime/GraphicsAssets/Textures/StreamedDataSource.h"
#include "Tools/TestSupport/OggMovieWriter.h"

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"

namespace morix::test
{
class VideoTextureDevice : public UploadSpyDevice
{
public:
    using UploadSpyDevice::UploadSpyDevice;

    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override
    {
        UploadSpyDevice::SetTextureParams(texture, params);
        samplerStates.push_back({texture, params});
    }
    void UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region) override
    {
        UploadSpyDevice::UploadTextureSubData2D(texture, upload, region);
        KeptUpload& kept = subUploads.emplace_back();
        kept.texture = texture;
        kept.upload = upload;
        if (upload.data != nullptr)
            kept.bytes.assign(upload.data, upload.data + upload.dataSize);
        subRegions.push_back(region);
    }

    struct SamplerState
    {
        TextureID texture;
        GfxTextureParams params;
    };
    std::vector<SamplerState> samplerStates;
    std::vector<KeptUpload> subUploads;
    std::vector<RectInt> subRegions;
};

// A time manager in its slot for the test, on a clock the test moves.
class ScopedGameClock
{
public:
    ScopedGameClock()
    {
        m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        TimeManagerClock clock;
        clock.now = [](void* user) { return *static_cast<double*>(user); };
        clock.sleep = [](double, void*) {};
        clock.userData = &now;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
    }
    ~ScopedGameClock()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    ScopedGameClock(const ScopedGameClock&) = delete;
    ScopedGameClock& operator=(const ScopedGameClock&) = delete;

    TimeManager& Time() { return *m_Time; }
    double now = 100.0;

private:
    Object* m_Previous = nullptr;
    TimeManager* m_Time = nullptr;
};

// Flat pictures of rising luma: picture k has Y = 40 + 16 k, so a shown frame tells its index.
inline OggMovieRecipe CountingPictures(int32_t width, int32_t height, int32_t count, int32_t framesPerSecond)
{
    OggMovieRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.frameRateNumerator = framesPerSecond;
    for (int32_t k = 0; k < count; ++k)
        recipe.pictures.push_back(FlatPicture(width, height, static_cast<uint8_t>(40 + 16 * k), 128, 128));
    return recipe;
}
// The index of the counting picture an RGBA pixel shows (grey: red is the luma's conversion).
inline int32_t CountingPictureIndex(const uint8_t* rgba)
{
    int32_t best = -1;
    int32_t bestDistance = 1000;
    for (int32_t k = 0; k < 12; ++k)
    {
        const int32_t distance = std::abs(static_cast<int32_t>(rgba[0]) - StudioRangeRgb(static_cast<uint8_t>(40 + 16 * k), 128, 128)[0]);
        if (distance < bestDistance)
        {
            best = k;
            bestDistance = distance;
        }
    }
    return bestDistance <= 6 ? best : -1;
}

// Interleaved sine samples.
inline std::vector<float> Sine(int32_t channels, int32_t rate, int32_t frames, double frequency, float amplitude)
{
    std::vector<float> samples(static_cast<size_t>(channels) * static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] =
                amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * frequency * i / rate + c * 0.5));
    return samples;
}

// A download the test fills: the bytes given so far, and the numbers it reports.
class TestMovieStream : public StreamedDataSource
{
public:
    explicit TestMovieStream(std::vector<uint8_t> bytes) : data(std::move(bytes)), available(static_cast<int64_t>(data.size())) {}
    void AddRef() override { ++references; }
    void Release() override { --references; }
    bool IsDone() override { return done; }
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    int64_t GetTotalSize() override { return static_cast<int64_t>(data.size()); }
    const uint8_t* GetData() override { return data.data(); }
    int64_t GetDataSize() override { return available; }
    float GetProgress() override { return progress; }
    double GetEstimatedTimeRemaining() override { return remaining; }

    std::vector<uint8_t> data;
    int64_t available = 0;
    bool done = true;
    float progress = 1.0f;
    double remaining = 0.0;
    int32_t references = 1;
    int32_t locks = 0;
};

// The audio module as a movie sees it: a clip that keeps every chunk queued (refusing what would
// overflow its limit, when one is set), and a channel that plays while the test says so.
// Installed for the test's length.
class FakeMovieAudio
{
public:
    class Channel : public RefCountedObject
    {
    public:
        Channel() : RefCountedObject(kMemTexture) {}
    };

    FakeMovieAudio()
    {
        s_Current = this;
        m_Previous = GetAudioInterface();
        m_Interface.SetClipMoviePlayback = [](Object&, MoviePlayback* movie) { s_Current->movie = movie; };
        m_Interface.GetClipMoviePlayback = [](Object&) { return s_Current->movie; };
        m_Interface.InitClipMovieSound = [](Object&, MoviePlayback&) { return (s_Current->soundMade = true); };
        m_Interface.IsClipReadyToPlay = [](Object&) { return s_Current->soundMade; };
        m_Interface.QueueClipAudioData = [](Object&, const void* data, uint32_t size) {
            if (s_Current->queueLimit != 0 && s_Current->queued + size > s_Current->queueLimit)
                return false;
            s_Current->queued += size;
            const int16_t* samples = static_cast<const int16_t*>(data);
            s_Current->chunks.push_back(size);
            s_Current->pcm.insert(s_Current->pcm.end(), samples, samples + size / 2);
            return true;
        };
        m_Interface.ClearClipQueue = [](Object&) {
            ++s_Current->clears;
            s_Current->queued = 0;
        };
        m_Interface.IsMovieChannelPlaying = [](RefCountedObject&) { return s_Current->playing; };
        m_Interface.SetMovieChannelLoop = [](RefCountedObject&, bool loop) { s_Current->channelLoop = loop; };
        m_Interface.SetMovieChannelPaused = [](RefCountedObject&, bool paused) { s_Current->channelPaused = paused; };
        m_Interface.StopMovieChannel = [](RefCountedObject&) { ++s_Current->stops; };
        SetAudioInterface(&m_Interface);
    }
    ~FakeMovieAudio()
    {
        SetAudioInterface(m_Previous);
        s_Current = nullptr;
        channel->Release();
    }
    FakeMovieAudio(const FakeMovieAudio&) = delete;
    FakeMovieAudio& operator=(const FakeMovieAudio&) = delete;

    // The sound engine's reader taking up to bytes from the front of the queue.
    void Read(uint32_t bytes) { queued -= std::min(queued, bytes); }

    MoviePlayback* movie = nullptr;
    bool soundMade = false;
    bool playing = true;
    bool channelLoop = false;
    bool channelPaused = false;
    int stops = 0;
    int clears = 0;
    // With a limit the clip refuses what does not fit, as the real clip's queue does; queued
    // counts the bytes in it not yet read.
    uint32_t queueLimit = 0;
    uint32_t queued = 0;
    std::vector<uint32_t> chunks;
    std::vector<int16_t> pcm;
    Channel* channel = MORIX_NEW(Channel, kMemTexture);

private:
    static inline FakeMovieAudio* s_Current = nullptr;
    AudioModuleInterface m_Interface;
    const AudioModuleInterface* m_Previous = nullptr;
};
} // namespace morix::test
