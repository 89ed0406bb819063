#pragma once
// What the navigation module's binding files share: the native path of a managed path, the
// filters of the query calls and objects looked up by instance ID. Main thread.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
class NavMeshPath;
struct TypeRecord;

// The native path of a managed "NavMeshPath"; a null path or one without its native path throws
// "NullReferenceException" with the message "(null)", which does not return.
NavMeshPath& NativePathOf(MonoObject* managedPath);

// Costs 1.0, the mask and the agent type.
inline PathFilter MakeQueryFilter(int32_t areaMask, int32_t agentTypeID)
{
    PathFilter filter; // every cost 1.0
    filter.includeMask = uint32_t(areaMask);
    filter.agentTypeID = agentTypeID;
    return filter;
}

// The managed object of the object with the instance ID (loaded when needed) when it is of the
// class or derived from it; null for 0, no object or another class.
MonoObject* ManagedObjectOfClass(int32_t instanceID, const TypeRecord* type);
} // namespace morix
