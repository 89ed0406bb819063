/*
 * Expands the table AIBindings.inc into rows of registrar, full method name and native function,
 * and hands them to the scripting runtime group by group. The table is expanded twice: kCalls
 * holds the rows used at run time, kRowRegistrars only their registrar column for the checks at
 * compile time. Each public registrar passes its enumerator to RegisterGroup, which picks its rows
 * out of kCalls, and RegisterAIModuleBindings runs the six in enumerator order. A row out of order
 * or a group of the wrong size stops the build.
 */
#include "Modules/AI/Bindings/AIBindings.h"

#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"

namespace morix
{
namespace
{
// The name is joined from adjacent string literals, so klass and method must be literals:
// "NavMesh" and "Raycast" give "MorixEngine.AI.NavMesh::Raycast".
#define MORIX_AI_CALL(registrar, klass, method, function)                                                                                  \
    {kAIRegistrar##registrar, "MorixEngine.AI." klass "::" method, reinterpret_cast<const void*>(&function)},
#define MORIX_AI_CALL_NOT_BUILT(registrar, klass, method) {kAIRegistrar##registrar, "MorixEngine.AI." klass "::" method, nullptr},
const AIModuleCall kCalls[] = {
#include "Modules/AI/Bindings/AIBindings.inc"
};
#undef MORIX_AI_CALL_NOT_BUILT
#undef MORIX_AI_CALL
constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);

// The rows' registrars alone, for the checks at compile time.
#define MORIX_AI_CALL(registrar, klass, method, function) kAIRegistrar##registrar,
#define MORIX_AI_CALL_NOT_BUILT(registrar, klass, method) kAIRegistrar##registrar,
// A second expansion is needed because the reinterpret_casts in kCalls cannot stand in a constant
// expression, so static_assert could not read that array.
constexpr AIBindingRegistrar kRowRegistrars[] = {
#include "Modules/AI/Bindings/AIBindings.inc"
};
#undef MORIX_AI_CALL_NOT_BUILT
#undef MORIX_AI_CALL
static_assert(sizeof(kRowRegistrars) / sizeof(kRowRegistrars[0]) == kCallCount, "one registrar per row");

struct RegistrarInfo
{
    const char* name;
    size_t calls;
};
constexpr RegistrarInfo kRegistrars[kAIRegistrarCount] = {
    {"RegisterAINavMeshPathBindings", 6},    {"RegisterAINavMeshAgentBindings", 75}, {"RegisterAINavMeshBindings", 45},
    {"RegisterAINavMeshBuilderBindings", 8}, {"RegisterAIOffMeshLinkBindings", 19},  {"RegisterAINavMeshObstacleBindings", 21},
};

constexpr size_t RowsOf(AIBindingRegistrar registrar)
{
    size_t rows = 0;
    for (AIBindingRegistrar row : kRowRegistrars)
        rows += row == registrar ? 1 : 0;
    return rows;
}

// Each group lies in one piece, the groups in registrar order.
constexpr bool GroupsInOrder()
{
    // Comparing neighbours is enough: registrars 0, 0, 1 pass, while 0, 1, 0 fail at the third
    // row.
    for (size_t i = 1; i < kCallCount; ++i)
        if (kRowRegistrars[i] < kRowRegistrars[i - 1])
            return false;
    return true;
}
static_assert(GroupsInOrder(), "the rows are grouped by registrar in registration order");

// A group holds its full count once laid out; the groups of components still to come are empty.
constexpr bool CountsHold()
{
    size_t total = 0;
    for (int r = 0; r < kAIRegistrarCount; ++r)
    {
        const size_t rows = RowsOf(AIBindingRegistrar(r));
        if (rows != 0 && rows != kRegistrars[r].calls)
            return false;
        // Sums the declared counts, not the rows found, so 6 + 75 + 45 + 8 + 19 + 21 = 174 holds
        // even while a group is empty.
        total += kRegistrars[r].calls;
    }
    return total == 174;
}
static_assert(CountsHold(), "every registrar's group holds its number of calls");
// Stricter than CountsHold, which lets an empty group pass.
static_assert(RowsOf(kAIRegistrarNavMeshPath) == 6 && RowsOf(kAIRegistrarNavMeshAgent) == 75 && RowsOf(kAIRegistrarNavMesh) == 45 &&
                  RowsOf(kAIRegistrarNavMeshBuilder) == 8 && RowsOf(kAIRegistrarOffMeshLink) == 19 &&
                  RowsOf(kAIRegistrarNavMeshObstacle) == 21,
              "every group is laid out");

void RegisterGroup(AIBindingRegistrar registrar)
{
    // Scans the whole table and skips rows without a function; within a group the table's order is
    // kept.
    for (const AIModuleCall& call : kCalls)
        if (call.registrar == registrar && call.function != nullptr)
            RegisterInternalCall(call.name, call.function);
}
} // namespace

const AIModuleCall* GetAIModuleCalls(size_t& count)
{
    count = kCallCount;
    return kCalls;
}

const char* GetAIRegistrarName(AIBindingRegistrar registrar)
{
    // The range is checked before indexing; kAIRegistrarCount itself gives the empty string, not
    // null.
    return registrar >= 0 && registrar < kAIRegistrarCount ? kRegistrars[registrar].name : "";
}

size_t GetAIRegistrarCallCount(AIBindingRegistrar registrar)
{
    return registrar >= 0 && registrar < kAIRegistrarCount ? kRegistrars[registrar].calls : 0;
}

void RegisterAINavMeshPathBindings() { RegisterGroup(kAIRegistrarNavMeshPath); }
void RegisterAINavMeshAgentBindings() { RegisterGroup(kAIRegistrarNavMeshAgent); }
void RegisterAINavMeshBindings() { RegisterGroup(kAIRegistrarNavMesh); }
void RegisterAINavMeshBuilderBindings() { RegisterGroup(kAIRegistrarNavMeshBuilder); }
void RegisterAIOffMeshLinkBindings() { RegisterGroup(kAIRegistrarOffMeshLink); }
void RegisterAINavMeshObstacleBindings() { RegisterGroup(kAIRegistrarNavMeshObstacle); }

void RegisterAIModuleBindings()
{
    RegisterAINavMeshPathBindings();
    RegisterAINavMeshAgentBindings();
    RegisterAINavMeshBindings();
    RegisterAINavMeshBuilderBindings();
    RegisterAIOffMeshLinkBindings();
    RegisterAINavMeshObstacleBindings();
}
} // namespace morix
