#pragma once
// The internal calls of the scripts' NavMeshAgent ("MorixEngine.AI.NavMeshAgent::<method>"), one
// table in AIBindingsNavMeshAgent.cpp: rows with a null function wait for the managed records
// they take (NavMeshPath, NavMeshHit) and register nothing. Main thread, from the module's
// binding callback.

#include <cstddef>

namespace morix
{
struct NavMeshAgentCall
{
    const char* name;     // "MorixEngine.AI.NavMeshAgent::" method
    const void* function; // null: not built yet, never registered
};

const NavMeshAgentCall* GetAINavMeshAgentCalls(size_t& count);
void RegisterAINavMeshAgentBindings();
} // namespace morix
