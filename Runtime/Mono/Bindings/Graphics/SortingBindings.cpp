// The internal calls of "MorixEngine.SortingLayer" (conversions between sorting-layer unique IDs,
// names and values, answered by the tag manager; none of them throws, a null string is the empty
// name) and of "MorixEngine.Rendering.SortingGroup" (a null or dead group throws
// NullReferenceException without a message). Main thread.

#include <cstdint>

#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"

namespace morix
{
namespace
{
// Answers script queries about sorting layers from the tag manager and forwards sorting-group
// properties to the native group behind a managed object. The layer calls fetch the tag manager
// anew and fall back to a fixed answer when there is none, whereas the group calls resolve their
// object through ThisGroup and throw before touching anything else. Text goes back to scripts
// through NewSortingString, which passes the length explicitly. Two macro lists pair the managed
// names with these functions, and the two Register functions at the end hand the resulting tables
// to the runtime.
MonoString* NewSortingString(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.size())); }

// Scripts see layer IDs as signed integers while the tag manager keeps them unsigned, so the cast
// carries the same 32 bits: -1 is looked up as 4294967295.
int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerValueFromID(static_cast<uint32_t>(id)) : 0;
}

bool SortingLayer_IsValid(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // ID 0 is valid by itself, even with no tag manager; the short circuit also keeps the null
    // pointer from being used.
    return id == 0 || (tags != nullptr && tags->IsSortingLayerIDValid(static_cast<uint32_t>(id)));
}

int32_t SortingLayer_GetLayerValueFromName(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    // The name is converted only when there is a manager to look it up.
    return tags != nullptr ? tags->GetSortingLayerValueFromName(ConvertManagedStringArgument(name)) : 0;
}

int32_t SortingLayer_NameToID(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    // An unsigned ID above 2147483647 comes out negative, for example 3000000000 as -1294967296;
    // handed back to the ID calls, it casts to the same unsigned value.
    return tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromName(ConvertManagedStringArgument(name))) : 0;
}

MonoString* SortingLayer_IDToName(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // Without a manager only ID 0 has a known name, in line with SortingLayer_IsValid, which
    // accepts 0 in that state too.
    if (tags == nullptr)
        return NewSortingString(String(id == 0 ? "Default" : "<unknown layer>"));
    return NewSortingString(tags->GetSortingLayerNameFromID(static_cast<uint32_t>(id)));
}

MonoArray* SortingLayer_GetSortingLayerIDsInternal()
{
    const TagManager* tags = GetTagManager();
    // The count sizes the array and bounds the loop, so both must come from this one read. With no
    // manager it is 0: the loop body never runs, tags is not dereferenced, and the script gets an
    // empty array.
    const int count = tags != nullptr ? tags->GetSortingLayerCount() : 0;
    MonoArray* ids = NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), sizeof(int32_t), static_cast<uint64_t>(count));
    // A failed allocation ends the loop at once, and the null array is returned as it is.
    for (int i = 0; ids != nullptr && i < count; ++i)
        *static_cast<int32_t*>(ManagedArrayElementAddress(ids, i, sizeof(int32_t))) =
            static_cast<int32_t>(tags->GetSortingLayerUniqueID(i));
    return ids;
}

SortingGroup& ThisGroup(MonoObject* self) { return NativeThisOrThrow<SortingGroup>(self); }

MonoString* SortingGroup_get_sortingLayerName(MonoObject* self) { return NewSortingString(ThisGroup(self).GetSortingLayerName()); }
void SortingGroup_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    // Resolving the group in its own statement guarantees that a null or dead group throws before
    // the name is converted, so no temporary string exists at the throw.
    SortingGroup& group = ThisGroup(self);
    group.SetSortingLayerName(ConvertManagedStringArgument(name));
}
int32_t SortingGroup_get_sortingLayerID(MonoObject* self) { return ThisGroup(self).GetSortingLayerID(); }
void SortingGroup_set_sortingLayerID(MonoObject* self, int32_t id) { ThisGroup(self).SetSortingLayerID(id); }
int32_t SortingGroup_get_sortingOrder(MonoObject* self) { return ThisGroup(self).GetSortingOrder(); }
void SortingGroup_set_sortingOrder(MonoObject* self, int32_t order) { ThisGroup(self).SetSortingOrder(order); }
// This value, the group order and the index below have getters but no setters in the table, so
// scripts can't write them through these calls.
int32_t SortingGroup_get_sortingGroupID(MonoObject* self) { return static_cast<int32_t>(ThisGroup(self).GetSortingGroupID()); }
int32_t SortingGroup_get_sortingGroupOrder(MonoObject* self) { return static_cast<int32_t>(ThisGroup(self).GetSortingGroupOrder()); }
int32_t SortingGroup_get_index(MonoObject* self) { return static_cast<int32_t>(ThisGroup(self).GetIndex()); }

// clang-format off
#define MORIX_SORTINGLAYER_CALLS(CALL) \
    CALL("SortingLayer", GetLayerValueFromID, SortingLayer_GetLayerValueFromID) \
    CALL("SortingLayer", IsValid, SortingLayer_IsValid) \
    CALL("SortingLayer", GetLayerValueFromName, SortingLayer_GetLayerValueFromName) \
    CALL("SortingLayer", NameToID, SortingLayer_NameToID) \
    CALL("SortingLayer", IDToName, SortingLayer_IDToName) \
    CALL("SortingLayer", GetSortingLayerIDsInternal, SortingLayer_GetSortingLayerIDsInternal)
// A row needs the managed class, the managed method and the native function in that order; a
// function missing here isn't registered by this table.
#define MORIX_SORTINGGROUP_CALLS(CALL) \
    CALL("Rendering.SortingGroup", get_sortingLayerName, SortingGroup_get_sortingLayerName) \
    CALL("Rendering.SortingGroup", set_sortingLayerName, SortingGroup_set_sortingLayerName) \
    CALL("Rendering.SortingGroup", get_sortingLayerID, SortingGroup_get_sortingLayerID) \
    CALL("Rendering.SortingGroup", set_sortingLayerID, SortingGroup_set_sortingLayerID) \
    CALL("Rendering.SortingGroup", get_sortingOrder, SortingGroup_get_sortingOrder) \
    CALL("Rendering.SortingGroup", set_sortingOrder, SortingGroup_set_sortingOrder) \
    CALL("Rendering.SortingGroup", get_sortingGroupID, SortingGroup_get_sortingGroupID) \
    CALL("Rendering.SortingGroup", get_sortingGroupOrder, SortingGroup_get_sortingGroupOrder) \
    CALL("Rendering.SortingGroup", get_index, SortingGroup_get_index)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kSortingLayer, MORIX_SORTINGLAYER_CALLS)
MORIX_DEFINE_BINDING_TABLES(kSortingGroup, MORIX_SORTINGGROUP_CALLS)
} // namespace

// The names and functions tables come from the same macro list, which keeps entry i of one matched
// with entry i of the other.
void RegisterSortingLayerBindings() { RegisterInternalCallTable(kSortingLayerNames, kSortingLayerFunctions); }
void RegisterSortingGroupBindings() { RegisterInternalCallTable(kSortingGroupNames, kSortingGroupFunctions); }
} // namespace morix
