#pragma once
// The navigation module's internal calls (AIBindings.inc), registered once from the module's
// binding callback by six registrars in the table's order. Main thread.

#include <cstddef>

namespace morix
{
enum AIBindingRegistrar : int
{
    kAIRegistrarNavMeshPath = 0,
    kAIRegistrarNavMeshAgent,
    kAIRegistrarNavMesh,
    kAIRegistrarNavMeshBuilder,
    kAIRegistrarOffMeshLink,
    kAIRegistrarNavMeshObstacle,
    kAIRegistrarCount
};

struct AIModuleCall
{
    AIBindingRegistrar registrar;
    const char* name;     // "MorixEngine.AI." class "::" method
    const void* function; // null: not built yet, never registered
};

// Every row of the table, in order.
const AIModuleCall* GetAIModuleCalls(size_t& count);
// The registrar's name ("RegisterAINavMeshPathBindings" ...) and the number of calls it has once
// its rows are laid out.
const char* GetAIRegistrarName(AIBindingRegistrar registrar);
size_t GetAIRegistrarCallCount(AIBindingRegistrar registrar);

void RegisterAINavMeshPathBindings();
void RegisterAINavMeshAgentBindings();
void RegisterAINavMeshBindings();
void RegisterAINavMeshBuilderBindings();
void RegisterAIOffMeshLinkBindings();
void RegisterAINavMeshObstacleBindings();
// The six in order.
void RegisterAIModuleBindings();
} // namespace morix
