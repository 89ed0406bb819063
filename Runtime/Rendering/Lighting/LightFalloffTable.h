#pragma once
// A light attenuation table shared between lights: 13 falloff samples between the light and
// its range, kept in a 64-byte block (two zero words, the 13 samples, 1.0) that realtime
// global illumination reads as its input falloff table. Tables are reference counted; the
// light registry shares one table among the lights whose samples hash alike, and owns the
// default table of the engine's own attenuation. While realtime global illumination runs, its
// manager holds that same table and hands it out (LightFalloffHooks): one table, however many
// hold it.
//
// Threads: made on the main thread; references are taken and dropped on any thread.

#include <atomic>
#include <cstdint>

namespace morix
{
constexpr int kLightFalloffSampleCount = 13;
constexpr int kLightFalloffTableFloatCount = 16;

// The 128-bit identity of 13 samples (SpookyHash V2, both seeds 0, over their 52 bytes).
struct LightFalloffHash
{
    uint64_t first = 0;
    uint64_t second = 0;

    bool operator==(const LightFalloffHash& other) const { return first == other.first && second == other.second; }
    bool operator<(const LightFalloffHash& other) const { return first != other.first ? first < other.first : second < other.second; }
};

LightFalloffHash HashFalloffSamples(const float* samples);

// The engine's attenuation of a squared normalised distance: 1 / (25 x + 1), faded linearly
// to 0 between x = 0.64 and x = 1.
float LightAttenuationOfSquaredDistance(float x);
// The 13 samples of that attenuation at the solver's fixed sample distances.
void GetDefaultFalloffSamples(float* samplesOut);

class LightFalloffTable
{
public:
    // A table of the samples with one reference.
    static LightFalloffTable* Create(const float* samples);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the table and its data.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // 16 floats: 0, 0, the 13 samples, 1.
    const float* GetData() const { return m_Data; }
    const float* GetSamples() const { return m_Data + 2; }
    const LightFalloffHash& GetHash() const { return m_Hash; }

private:
    LightFalloffTable() = default;
    ~LightFalloffTable();

    std::atomic<int32_t> m_RefCount{1};
    float* m_Data = nullptr;
    LightFalloffHash m_Hash;
};

// What realtime GI installs while its manager exists: the table of the engine's own attenuation
// that the manager holds, with one more reference for the caller (null when it has none).
// Lights of the engine's own attenuation take it from there.
struct LightFalloffHooks
{
    LightFalloffTable* (*acquireRealtimeGITable)() = nullptr;
};

// Null removes them.
void SetLightFalloffHooks(const LightFalloffHooks* hooks);
const LightFalloffHooks* GetLightFalloffHooks();
} // namespace morix
