#pragma once
// The global list of awake occlusion portals of active game objects. Each node carries its
// portal's index in the loaded baked data (-1 when it is not part of it), so the renderable
// scene can reset every index when it drops its occlusion state without knowing the portal
// component, which sits above it.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/IntrusiveList.h"

namespace morix
{
class OcclusionPortal;

struct OcclusionPortalListNode : IntrusiveListLinks<OcclusionPortalListNode>
{
    OcclusionPortal* portal = nullptr;
    int32_t portalIndex = -1;
};
using OcclusionPortalList = IntrusiveList<OcclusionPortalListNode>;

OcclusionPortalList& GetOcclusionPortalList();
// Every listed portal leaves the baked data.
void ResetOcclusionPortalIndices();
} // namespace morix
