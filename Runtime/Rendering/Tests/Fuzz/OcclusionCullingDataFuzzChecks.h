#pragma once
// What must hold after the baked occlusion data's or the occlusion culling settings' read of
// hostile bytes: the written form reads back to the same bytes and is stable, and data the
// runtime accepted answers within its own counts. The targets publish the occlusion interface
// themselves (the data's read loads through it). A failure aborts, so libFuzzer records the
// input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckOcclusion(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Occlusion culling data fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline void PublishOcclusionInterface()
{
    static OcclusionCullingInterface record;
    FillOcclusionCullingInterface(record);
    SetOcclusionCullingInterface(&record);
}

template<class T>
T* ProduceOcclusionObject()
{
    return static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

template<class T>
void CheckWrittenFormIsStable(T& object)
{
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(object);
    T* copy = ProduceOcclusionObject<T>();
    CheckOcclusion(test::ReadObjectBytes(written, *copy) == written.size(), "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy);
    CheckOcclusion(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}

inline void CheckReadOcclusionData(OcclusionCullingData& data)
{
    if (const OcclusionBakedData* runtime = data.GetRuntimeData())
    {
        const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
        const int32_t count = occlusion->GetStaticObjectCount(runtime);
        CheckOcclusion(count >= 0, "a non-negative object count");
        CheckOcclusion(occlusion->GetStaticObjectUserValue(runtime, count) == -1, "no user value past the objects");
    }
    CheckOcclusion(data.GetStaticRendererCount() >= 0, "a non-negative renderer count");
    CheckWrittenFormIsStable(data);
}

inline void CheckReadOcclusionSettings(OcclusionCullingSettings& settings) { CheckWrittenFormIsStable(settings); }
} // namespace morix::fuzz
