#pragma once
// What must hold after a projector, flare, lens flare or GUI texture read hostile bytes: the
// object's own checks pass (a clamped projector keeps its planes apart when they are numbers),
// and its written form reads back whole to the same bytes. A failure aborts, so libFuzzer
// records the input.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckStored(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Stored component fuzz check failed: %s\n", what);
        std::abort();
    }
}

template<class T>
T* ProduceStored()
{
    auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    object->Reset();
    return object;
}

template<class T>
void CheckStableWrittenForm(T& object)
{
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(object, kTransferOptionNoComponentLinks);
    T* copy = ProduceStored<T>();
    CheckStored(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(), "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckStored(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}

// What each stored class must hold after its read, for its binary and tolerant targets both.
inline void CheckFlare(Flare& flare)
{
    flare.CheckConsistency();
    CheckStableWrittenForm(flare);
}

inline void CheckGUITexture(GUITexture& element)
{
    element.CheckConsistency();
    CheckStableWrittenForm(element);
}

inline void CheckLensFlare(LensFlare& source)
{
    source.CheckConsistency();
    CheckStored(source.GetFlareHandle() == -1, "a lens flare outside a scene holds no registry slot");
    CheckStableWrittenForm(source);
}

inline void CheckOcclusionArea(OcclusionArea& area)
{
    area.CheckConsistency();
    CheckStableWrittenForm(area);
}

inline void CheckProjector(Projector& projector)
{
    projector.CheckConsistency();
    const float nearPlane = projector.GetNearClipPlane();
    const float farPlane = projector.GetFarClipPlane();
    if (!projector.GetOrthographic() && std::isfinite(nearPlane) && std::isfinite(farPlane))
        CheckStored(nearPlane >= 0.01f && farPlane >= nearPlane + 0.01f * 0.999f, "perspective planes kept apart");
    CheckStableWrittenForm(projector);
}
} // namespace morix::fuzz
