// A SpeedTreeWindAsset read from hostile bytes (StoredObjectReadFuzz.h: the binary read in either
// byte order, the tolerant read under the class's own tree or under a hostile one), then its wind
// driven through turns, strength changes, a reversal and a disabled step. Beyond the shared
// checks: when every stored number is finite and within 1e6 (and the global height is 0 or at
// least 1e-30 in size), every shader value, phase and step delta stays finite.

#include <cmath>
#include <cstring>

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace
{
using namespace morix;

bool Tame(float value) { return std::isfinite(value) && std::fabs(value) <= 1e6f; }

bool TameParameters(const SpeedTreeWind& wind)
{
    float values[333];
    std::memcpy(values, &wind.m_sParams, sizeof(values));
    for (float v : values)
        if (!Tame(v))
            return false;
    for (float v : wind.m_afBranchWindAnchor)
        if (!Tame(v))
            return false;
    const float height = wind.m_sParams.m_fGlobalHeight;
    return Tame(wind.m_fMaxBranchLevel1Length) && (height == 0.0f || std::fabs(height) >= 1e-30f);
}

void CheckFinite(const SpeedTreeWind& wind)
{
    for (const Vector4f& v : wind.GetShaderValues().values)
        fuzz::CheckStoredObject(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w),
                                "finite shader values");
    for (int k = 0; k < kWindOscillationCount; ++k)
        fuzz::CheckStoredObject(std::isfinite(wind.GetPhases()[k]) && std::isfinite(wind.GetStepDeltas()[k]), "finite phases");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartStoredObjectFuzz<morix::SpeedTreeWindAsset>(argc, argv, &morix::InitializeSceneContentLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzStoredObjectRead<SpeedTreeWindAsset>(data, size, kTransferOptionNone, [](SpeedTreeWindAsset& asset) {
        SpeedTreeWind& wind = asset.GetWind();
        const bool tame = TameParameters(wind);
        const Vector3f directions[] = {Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0.6f, 0, 0.8f), Vector3f(0, 0, 0),
                                       Vector3f(1, 0, 0)};
        const float strengths[] = {0.5f, 1.5f, -0.25f, 0.0f, 1.0f};
        double time = 1.0;
        for (int step = 0; step < 40; ++step)
        {
            if (step % 4 == 0)
                wind.SetDirectionAndStrength(directions[(step / 4) % 5], strengths[(step / 4) % 5]);
            wind.Advance(step % 9 != 8, time);
            if (tame)
                CheckFinite(wind);
            time += 0.1 * double(step % 3);
        }
    });
}
