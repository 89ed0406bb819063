#pragma once
// The script side of culling groups' events: the record the scripting layer installs for the
// culling-group update (CullingGroupManager.h) calls this. Main thread.

#include <cstdint>

namespace morix
{
class CullingGroup;
struct CullingGroupEvent;

// Calls the managed "SendEvents" with the group's script object; a group without one gets
// nothing.
void SendCullingGroupEventsToScript(CullingGroup& group, const CullingGroupEvent* events, int32_t count);
} // namespace morix
