#pragma once
// What must hold after a reflection probe read hostile bytes: the consistency check leaves every
// clamped setting inside its bounds (NaN included), the bounds and texture queries answer
// without fault, and its written form reads back to the same bytes. A failure aborts, so
// libFuzzer records the input.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckReflectionProbe(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "ReflectionProbe fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline ReflectionProbe* ProduceReflectionProbe()
{
    return static_cast<ReflectionProbe*>(
        ProduceObject(&ReflectionProbe::s_TypeRecord, &ReflectionProbe::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadReflectionProbe(ReflectionProbe& probe)
{
    probe.CheckConsistency();
    CheckReflectionProbe(probe.GetResolution() >= 2, "the resolution is at least 2");
    CheckReflectionProbe(probe.GetNearClip() >= 0.01f, "the near clip is at least 0.01 (nor NaN)");
    CheckReflectionProbe(probe.GetShadowDistance() >= 0.0f, "the shadow distance is not negative (nor NaN)");
    CheckReflectionProbe(probe.GetFarClip() >= probe.GetNearClip(), "the far clip lies past the near clip");
    CheckReflectionProbe(probe.GetIntensityMultiplier() >= 0.0f && probe.GetBlendDistance() >= 0.0f,
                         "intensity and blend distance are not negative (nor NaN)");
    CheckReflectionProbe(probe.GetImportance() >= 0 && probe.GetUpdateFrequency() >= 0, "importance and frequency are not negative");
    (void)probe.GetBounds();
    (void)probe.GetTexture();

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(probe, kTransferOptionNoComponentLinks);
    ReflectionProbe* copy = ProduceReflectionProbe();
    CheckReflectionProbe(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(),
                         "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckReflectionProbe(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()),
                         "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz
