#pragma once
// Asset bundle patching: loaded bundles take the contents of new bundle files of the same
// internal names while the game runs, and every script reference to one of their objects
// reaches the patched object afterwards.
//
// PatchAssetBundles remembers which objects of the old bundles' files are in memory, with a
// strong handle on each one's script-side object; unloads the old bundles without forgetting
// their files' instance IDs; loads the patch bundles (same internal name, so the same archive
// paths and the same instance IDs); loads the remembered objects again; and, through the
// object store's produce hook (installed only for the loads), hands each new object the old
// one's script-side object. Objects that were not in memory stay unloaded.
//
// The hook refuses a hand-over (the new object keeps none, the old script-side object is
// released at the end) when the class changed or a behaviour's script is missing or names
// another class; each refusal is logged. A patch bundle with another internal name is
// unloaded again with its instance IDs forgotten; the old bundle stays unloaded.
//
// Threads: PatchAssetBundles on the main thread; the hook on whichever thread produces
// objects while it is installed (it answers null for objects outside the context).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

namespace morix
{
class AssetBundle;
class Object;
struct TypeRecord;

// One object stored in a file of an old bundle.
struct PatchedObjectEntry
{
    int32_t bundleIndex = 0;
    int64_t localIdentifier = 0;
    InstanceID instanceID = 0;
    // In memory when the patch began; the fields below are filled only then.
    bool wasLoaded = false;
    // Strong; empty when the object had no script-side object.
    ManagedObjectHandle scriptObject;
    const TypeRecord* previousClass = nullptr;
    // For script behaviours, the key of their script's full class name in scriptClassNames.
    uint32_t scriptClassNameHash = 0;
    // What the store produced for the instance ID from the patch bundle.
    Object* patchedObject = nullptr;
};

struct AssetBundlePatchContext
{
    explicit AssetBundlePatchContext(MemoryLabel label);
    // Releases the entries' script-side handles still held.
    ~AssetBundlePatchContext();
    AssetBundlePatchContext(const AssetBundlePatchContext&) = delete;
    AssetBundlePatchContext& operator=(const AssetBundlePatchContext&) = delete;

    // The first entry of an instance ID is the one mapped.
    IntHashMap<InstanceID, int32_t> entryIndexByInstanceID;
    // Bundle order, then file order, then the order the store lists the objects.
    dynamic_array<PatchedObjectEntry> entries;
    // XXH32 (seed 0x8F37154B) of a script's full class name -> the name; a later name under
    // a hash present replaces it.
    IntHashMap<uint32_t, String> scriptClassNames;
    // The internal (object) name of each old bundle, indexed like the bundles.
    dynamic_array<String> bundleNames;
    // Each old bundle's instance ID, so the unload never touches a bundle already gone.
    dynamic_array<InstanceID> bundleInstanceIDs;

    PatchedObjectEntry* FindEntry(InstanceID instanceID);
};

void BuildPatchContext(AssetBundlePatchContext& context, const dynamic_array<AssetBundle*>& bundles, MemoryLabel label);
// The object store's produce hook: the script-side object the new object takes over, or null.
void* OnPatchedObjectProduced(void* context, InstanceID instanceID, const TypeRecord* type, Object* object);
// Loads, by instance ID, every remembered object the reload did not bring back.
void LoadMissingPatchedObjects(AssetBundlePatchContext& context);
// Errors are logged. A null bundle is refused before anything is unloaded.
void PatchAssetBundles(const dynamic_array<AssetBundle*>& bundles, const dynamic_array<String>& patchPaths);
} // namespace morix
