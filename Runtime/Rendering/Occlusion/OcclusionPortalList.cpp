/*
 * Owns the single portal list and, on a reset, writes -1 into each listed node while leaving it
 * linked.
 */
#include "Runtime/Rendering/Occlusion/OcclusionPortalList.h"

namespace morix
{
namespace
{
OcclusionPortalList s_PortalList;
} // namespace

OcclusionPortalList& GetOcclusionPortalList() { return s_PortalList; }

void ResetOcclusionPortalIndices()
{
    for (OcclusionPortalListNode* walk = s_PortalList.First(); walk != s_PortalList.End(); walk = walk->next)
        walk->portalIndex = -1;
}
} // namespace morix
