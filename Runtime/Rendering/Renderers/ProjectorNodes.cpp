/*
 * Holds one replaceable pointer to a hooks record and forwards the projector queries through it. A
 * missing record or null member gives a count of 0 or a refused node, so callers need no check of
 * their own.
 */
#include "Runtime/Rendering/Renderers/ProjectorNodes.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ProjectorNodeHooks*> s_ProjectorNodeHooks;
} // namespace

void SetProjectorNodeHooks(const ProjectorNodeHooks* hooks) { s_ProjectorNodeHooks.Set(hooks); }
const ProjectorNodeHooks* GetProjectorNodeHooks() { return s_ProjectorNodeHooks.Get(); }

int32_t GetProjectorNodeSourceCount()
{
    const ProjectorNodeHooks* hooks = s_ProjectorNodeHooks.Get();
    return hooks != nullptr && hooks->getCount != nullptr ? hooks->getCount() : 0;
}

bool AddProjectorRenderNode(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor)
{
    // Read once, so the null tests and the call use the same record.
    const ProjectorNodeHooks* hooks = s_ProjectorNodeHooks.Get();
    return hooks != nullptr && hooks->addRenderNode != nullptr && hooks->addRenderNode(projector, nodeIndex, queue, cursor);
}
} // namespace morix
