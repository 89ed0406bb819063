#pragma once
// What must hold after a LOD group read hostile bytes: its record fills and selections stay
// within the eight slots for any count and any values, the consistency check keeps at most
// eight LODs, and its written form reads back to the same bytes. A failure aborts, so
// libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckLODGroup(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "LOD group fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline LODGroup* ProduceLODGroup()
{
    return static_cast<LODGroup*>(
        ProduceObject(LODGroup::GetStaticTypeRecord(), LODGroup::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadLODGroup(LODGroup& group)
{
    // A registry of its own: the group is in no game object, so it links nothing.
    LODGroupRegistry registry(kMemTempAlloc);
    registry.Init(kMemTempAlloc);
    const uint32_t index = registry.AddLODGroup(group, group.GetLocalReferencePoint(), false, group.GetSize());
    CheckLODGroup(index == 1, "the group takes the first record");
    CheckLODGroup(registry.GetRecord(index).lodCount <= 8, "the record keeps at most eight LODs");
    uint8_t masks[2] = {0, 0};
    float fades[2] = {0.0f, 0.0f};
    LodCameraParameters parameters;
    for (int frame = 0; frame < 3; ++frame)
    {
        parameters.cameraPosition = Vector3f(0.0f, 0.0f, -static_cast<float>(frame * 3));
        parameters.isOrthographic = frame == 2 ? 1 : 0;
        registry.ComputeLODs(parameters, masks, fades, 0.1f);
        for (uint8_t rendererMask = 1; rendererMask != 0; rendererMask = static_cast<uint8_t>(rendererMask << 1))
            (void)CalculateLODFade(rendererMask, masks[1], fades[1]);
    }
    registry.RemoveLODGroup(index);
    registry.Destroy();

    group.CheckConsistency();
    CheckLODGroup(group.GetLODCount() <= 8, "the consistency check keeps eight LODs");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(group, kTransferOptionNoComponentLinks);
    LODGroup* copy = ProduceLODGroup();
    CheckLODGroup(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(),
                  "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckLODGroup(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz
