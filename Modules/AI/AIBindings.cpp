/*
 * Connects script calls on the navigation builder to native code and registers the module's
 * internal calls. The list variants unpack a script list into a pointer and a count, then pass
 * them on to the immediate or the asynchronous update. A table generated from an included list
 * pairs each script method name with its function, and registration walks that table.
 */
#include "Modules/AI/AIBindings.h"

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Modules/AI/Bindings/AIBindingsNavMeshAgent.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/RuntimeNavMeshBuilder.h"

namespace morix
{
namespace
{
// A script's List<NavMeshBuildSource>: the first element of its item array and its count, the
// count bounded by what the array holds. Not a list (or null): no sources.
const NavMeshBuildSource* ListSources(MonoObject* list, size_t& count)
{
    // Set first, so that each early return leaves no sources along with the null pointer.
    count = 0;
    ManagedListLayout layout;
    if (list == nullptr || !GetManagedListLayout(list, layout))
    {
        // A null list is accepted silently as empty; only an object of another kind is reported.
        if (list != nullptr)
            MORIX_LOG_ERROR("The build sources are not a list of NavMeshBuildSource");
        return nullptr;
    }
    MonoArray* items = GetManagedListItems(list, layout);
    const int32_t listed = GetManagedListCount(list, layout);
    if (items == nullptr || listed <= 0)
        return nullptr;
    count = static_cast<size_t>(listed);
    // Points into the script's own array without copying, so NavMeshBuildSource must match the
    // managed struct's layout and size.
    return static_cast<const NavMeshBuildSource*>(ManagedArrayElementAddress(items, 0, sizeof(NavMeshBuildSource)));
}

bool NavMeshBuilder_UpdateNavMeshDataList(MonoObject* data, const NavMeshBuildSettings* settings, MonoObject* sources, const AABB* bounds)
{
    size_t count = 0;
    const NavMeshBuildSource* records = ListSources(sources, count);
    // An empty or unusable list still reaches the update, with a count of 0.
    return UpdateNavMeshData(NativeOfManaged<NavMeshData>(data), *settings, records, count, *bounds);
}

MonoObject* NavMeshBuilder_UpdateNavMeshDataAsyncList(MonoObject* data, const NavMeshBuildSettings* settings, MonoObject* sources,
                                                      const AABB* bounds)
{
    size_t count = 0;
    const NavMeshBuildSource* records = ListSources(sources, count);
    RuntimeNavMeshBuilder* builder = GetRuntimeNavMeshBuilder();
    // The asynchronous update runs through the module's builder, so without one the script gets
    // null instead of an operation.
    if (builder == nullptr)
    {
        MORIX_LOG_ERROR("Navigation data cannot be built without the navigation module's builder");
        return nullptr;
    }
    // The script object holds the call's reference from here on; its destroy releases it.
    return CreateScriptAsyncOperation(
        UpdateNavMeshDataAsync(NativeOfManaged<NavMeshData>(data), *settings, records, count, *bounds, builder));
}

void NavMeshBuilder_Cancel(MonoObject* data)
{
    // With no builder there are no builds to cancel, so nothing is done or logged.
    if (RuntimeNavMeshBuilder* builder = GetRuntimeNavMeshBuilder())
        builder->CancelBuilds(NativeOfManaged<NavMeshData>(data));
}

// Adjacent literals join into the full name: class NavMeshBuilder and method Cancel give
// "MorixEngine.AI.NavMeshBuilder::Cancel". The trailing comma lets the included list be plain rows
// of macro calls.
#define MORIX_AI_CALL(registrar, klass, method, function)                                                                                  \
    {#registrar, "MorixEngine.AI." #klass "::" #method, reinterpret_cast<const void*>(&function)},
// Keeps the call's name in the table with a null function, which registration skips.
#define MORIX_AI_CALL_NOT_BUILT(registrar, klass, method) {#registrar, "MorixEngine.AI." #klass "::" #method, nullptr},
const AIModuleCall kCalls[] = {
#include "Modules/AI/AIBindings.inc"
};
#undef MORIX_AI_CALL_NOT_BUILT
#undef MORIX_AI_CALL
constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);
} // namespace

const AIModuleCall* GetAIModuleCalls(size_t& count)
{
    // Counts the entries with a null function too, so callers must test for it before using one.
    count = kCallCount;
    return kCalls;
}

void RegisterAIModuleBindings()
{
    for (size_t i = 0; i < kCallCount; ++i)
        if (kCalls[i].function != nullptr)
            RegisterInternalCall(kCalls[i].name, kCalls[i].function);
    // The agent's calls are registered by a function of their own, after the table's.
    RegisterAINavMeshAgentBindings();
}
} // namespace morix
