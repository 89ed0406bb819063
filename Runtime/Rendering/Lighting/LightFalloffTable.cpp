/*
 * Builds reference-counted falloff blocks from 13 samples and computes the default samples from
 * the engine's attenuation curve. Create copies the caller's samples and stores their hash beside
 * them, so equal tables can be recognised without comparing data.
 */
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"

#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Hashing/SpookyHash.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The solver's normalised sample distances for table entries 2 to 14.
constexpr float kSampleDistances[kLightFalloffSampleCount] = {
    0.68138516f, 0.5345225f,  0.44320264f, 0.37796447f, 0.32732683f,  0.2857143f,   0.25f,
    0.2182179f,  0.18898223f, 0.1611646f,  0.13363062f, 0.104828484f, 0.071428575f,
};

constinit UpCallSlot<const LightFalloffHooks*> s_FalloffHooks;
} // namespace

void SetLightFalloffHooks(const LightFalloffHooks* hooks) { s_FalloffHooks.Set(hooks); }
const LightFalloffHooks* GetLightFalloffHooks() { return s_FalloffHooks.Get(); }

LightFalloffHash HashFalloffSamples(const float* samples)
{
    LightFalloffHash hash;
    SpookyHash128(samples, sizeof(float) * kLightFalloffSampleCount, &hash.first, &hash.second);
    return hash;
}

float LightAttenuationOfSquaredDistance(float x)
{
    const float inverse = 1.0f / (25.0f * x + 1.0f);
    if (x < 0.64000005f)
        return inverse;
    if (x > 1.0f)
        return 0.0f;
    return inverse * (1.0f - (x - 0.64000005f) / 0.35999995f);
}

void GetDefaultFalloffSamples(float* samplesOut)
{
    // The curve takes squared distances. The largest sample, 0.681, squares to 0.464, so none of
    // the 13 reaches the fade that starts at 0.64.
    for (int i = 0; i < kLightFalloffSampleCount; ++i)
        samplesOut[i] = LightAttenuationOfSquaredDistance(kSampleDistances[i] * kSampleDistances[i]);
}

LightFalloffTable* LightFalloffTable::Create(const float* samples)
{
    LightFalloffTable* table =
        new (AllocateWithLabel(sizeof(LightFalloffTable), alignof(LightFalloffTable), kMemGI, kAllocateOptionNone, __FILE__, __LINE__))
            LightFalloffTable();
    table->m_Data = static_cast<float*>(MORIX_MALLOC_ALIGNED(kMemGI, sizeof(float) * kLightFalloffTableFloatCount, 16));
    table->m_Data[0] = 0.0f;
    table->m_Data[1] = 0.0f;
    std::memcpy(table->m_Data + 2, samples, sizeof(float) * kLightFalloffSampleCount);
    table->m_Data[kLightFalloffTableFloatCount - 1] = 1.0f;
    table->m_Hash = HashFalloffSamples(samples);
    return table;
}

LightFalloffTable::~LightFalloffTable() { MORIX_FREE(kMemGI, m_Data); }

void LightFalloffTable::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire-release order makes other threads' earlier use of the table happen before it is
    // destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
    {
        // Create used placement new on labelled memory, so destruction and freeing are separate
        // steps here.
        this->~LightFalloffTable();
        FreeWithLabel(this, kMemGI);
    }
}
} // namespace morix
