/*
 * Replaces loaded asset bundles with patched ones while scripts keep the objects they already
 * hold. PatchAssetBundles first has BuildPatchContext record the objects of the old bundles and
 * take strong handles on the script objects of those in memory. It then unloads the old bundles,
 * loads the patches and reloads the recorded objects under their old instance IDs. During the
 * reload the store calls OnPatchedObjectProduced, which checks each recorded object's class and
 * gives back the script object to reuse. The context carries all state between these steps.
 */
#include "Runtime/Mono/Bundles/AssetBundlePatching.h"

#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Bundles/AssetBundleNames.h"
#include "Runtime/Assets/RefreshAssetsAfterPatching.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Scripts/MonoScript.h"

namespace morix
{
namespace
{
constexpr const char* kClassChangedMessage = "Object at local file identifier %lld in asset bundle with internal name '%s' was of type "
                                             "'%s', but in the patch asset bundle is of type '%s'";

bool IsBehaviourClass(const TypeRecord* type) { return type != nullptr && type->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()); }

const char* ClassNameOf(const TypeRecord* type) { return type != nullptr ? type->className : "<none>"; }

// The pointer belongs to the context and is good only as long as its names are. A negative bundle
// index becomes a huge size_t, fails the bound and gives an empty name.
const char* BundleNameOf(const AssetBundlePatchContext& context, const PatchedObjectEntry& entry)
{
    const size_t index = static_cast<size_t>(entry.bundleIndex);
    return index < context.bundleNames.size() ? context.bundleNames[index].c_str() : "";
}

String ExpectedScriptClassName(const AssetBundlePatchContext& context, const PatchedObjectEntry& entry)
{
    const auto found = context.scriptClassNames.find(entry.scriptClassNameHash);
    // A hash that was never stored gives an empty name, so callers need no separate test for a
    // missing entry.
    return found != context.scriptClassNames.end() ? String(found->value()) : String(kMemTempAlloc);
}

// The patched behaviour's script: the script in memory under the ID, else what the patch
// produced for that ID (the store reads a behaviour's script before the behaviour).
const MonoScript* FindPatchedScript(AssetBundlePatchContext& context, InstanceID scriptID)
{
    const TypeRecord* scriptType = MonoScript::GetStaticTypeRecord();
    Object* loaded = scriptID != 0 ? FindInInstanceIDMap(scriptID, true) : nullptr;
    if (loaded != nullptr && loaded->IsDerivedFrom(scriptType))
        return static_cast<const MonoScript*>(loaded);
    const PatchedObjectEntry* scriptEntry = context.FindEntry(scriptID);
    Object* patched = scriptEntry != nullptr ? scriptEntry->patchedObject : nullptr;
    // The type must match exactly before the cast, while the script in memory above may also be of
    // a derived type. Null here makes the caller refuse the behaviour.
    if (patched == nullptr || patched->GetTypeRecord() != scriptType)
        return nullptr;
    return static_cast<const MonoScript*>(patched);
}

void RememberObject(AssetBundlePatchContext& context, PatchedObjectEntry& entry, Object& object)
{
    entry.wasLoaded = true;
    entry.previousClass = object.GetTypeRecord();
    // The strong handle keeps the script object from being collected once the unload destroys its
    // native object. An object without a script object gets no handle, and the hook then has
    // nothing to hand over for it.
    if (void* scriptObject = ManagedObjectHandle::GetScriptObject(object.GetScriptObjectHandle()))
        ManagedObjectHandle::AcquireStrong(entry.scriptObject, scriptObject);
    if (!IsBehaviourClass(entry.previousClass))
        return;
    String name = static_cast<const MonoBehaviour&>(object).GetScriptFullClassName();
    // The hash must be taken before the move below empties the name. Entries keep only the hash,
    // so a hundred behaviours of one script class share a single stored name.
    const uint32_t hash = HashStringKey(name.c_str(), name.length());
    context.scriptClassNames[hash] = std::move(name);
    entry.scriptClassNameHash = hash;
}
} // namespace

AssetBundlePatchContext::AssetBundlePatchContext(MemoryLabel label)
    : entryIndexByInstanceID(label)
    , entries(label)
    , scriptClassNames(label)
    , bundleNames(label)
    , bundleInstanceIDs(label)
{
}

AssetBundlePatchContext::~AssetBundlePatchContext()
{
    // The entries hold plain handles that are released here and nowhere else in the patching, so
    // the script objects stay alive until the context is deleted.
    for (PatchedObjectEntry& entry : entries)
        ManagedObjectHandle::Release(entry.scriptObject);
}

PatchedObjectEntry* AssetBundlePatchContext::FindEntry(InstanceID instanceID)
{
    const auto found = entryIndexByInstanceID.find(instanceID);
    if (found == entryIndexByInstanceID.end())
        return nullptr;
    // The map holds indexes and not pointers, because entries may move in memory while the array
    // grows. The pointer returned here has the same limit: it must not be kept across a push_back.
    const size_t index = static_cast<size_t>(found->value());
    return index < entries.size() ? &entries[index] : nullptr;
}

void BuildPatchContext(AssetBundlePatchContext& context, const dynamic_array<AssetBundle*>& bundles, MemoryLabel label)
{
    ObjectStore* store = GetObjectStorePtr();
    dynamic_array<int64_t> identifiers(label);
    for (size_t bundleIndex = 0; bundleIndex < bundles.size(); ++bundleIndex)
    {
        const AssetBundle* bundle = bundles[bundleIndex];
        // Name and ID are added even for a bundle that is skipped below. This keeps bundleNames[i]
        // in step with bundles[i], which the name check in PatchAssetBundles and BundleNameOf rely
        // on.
        context.bundleNames.push_back(String(bundle != nullptr ? bundle->GetName() : "", MemoryLabelId(label)));
        context.bundleInstanceIDs.push_back(bundle != nullptr ? bundle->GetInstanceID() : 0);
        const ArchiveReader* archive = bundle != nullptr ? bundle->GetArchive() : nullptr;
        if (archive == nullptr || store == nullptr)
            continue;
        const ArchiveDirectory& nodes = archive->GetDirectory();
        const String archivePath = GetAssetBundleArchivePath(nodes.empty() ? String() : nodes[0].path);
        for (const ArchiveNode& node : nodes)
        {
            // Only serialized files contain objects; the other nodes of an archive have no
            // identifiers to list.
            if ((node.flags & kArchiveNodeSerializedFile) == 0)
                continue;
            const String path = JoinPaths(archivePath, node.path);
            identifiers.clear();
            store->ListObjectsOfFile(path, identifiers);
            for (int64_t identifier : identifiers)
            {
                PatchedObjectEntry entry;
                entry.bundleIndex = static_cast<int32_t>(bundleIndex);
                entry.localIdentifier = identifier;
                entry.instanceID = store->InstanceIDForFileObject(path, identifier);
                // An object that is not in memory still gets an entry, but without wasLoaded it is
                // neither checked by the hook nor reloaded.
                if (Object* object = entry.instanceID != 0 ? FindInInstanceIDMap(entry.instanceID, true) : nullptr)
                    RememberObject(context, entry, *object);
                context.entries.push_back(entry);
                // The entry is already in the array, so its index is the size less one: the first
                // entry makes the size 1 and is stored as index 0.
                context.entryIndexByInstanceID.insert(entry.instanceID, static_cast<int32_t>(context.entries.size() - 1));
            }
        }
    }
}

void* OnPatchedObjectProduced(void* userData, InstanceID instanceID, const TypeRecord* type, Object* object)
{
    AssetBundlePatchContext& context = *static_cast<AssetBundlePatchContext*>(userData);
    PatchedObjectEntry* entry = context.FindEntry(instanceID);
    // Null tells the store that there is no script object to reuse. That is the answer for objects
    // outside the old bundles, for those that were not in memory, and when no object was produced.
    if (entry == nullptr || !entry->wasLoaded || object == nullptr)
        return nullptr;
    const long long identifier = static_cast<long long>(entry->localIdentifier);
    // Type records are compared by address, so a derived class counts as changed too. A script
    // object made for one native class must not be attached to another, so the mismatch is logged
    // and nothing is handed over.
    if (type != entry->previousClass)
    {
        MORIX_LOG_ERROR(kClassChangedMessage, identifier, BundleNameOf(context, *entry), ClassNameOf(entry->previousClass),
                        ClassNameOf(type));
        return nullptr;
    }
    const bool isBehaviour = IsBehaviourClass(type);
    // Behaviours of different scripts share the same native type, so the test above cannot tell
    // them apart. The full script class name decides instead: a recorded "Game.Door" that now
    // comes as "Game.Gate" is refused.
    if (isBehaviour)
    {
        const MonoBehaviour& behaviour = static_cast<const MonoBehaviour&>(*object);
        const String expected = ExpectedScriptClassName(context, *entry);
        const MonoScript* script = FindPatchedScript(context, behaviour.GetScriptInstanceID());
        if (script == nullptr)
        {
            MORIX_LOG_ERROR("Could not find MonoScript for MonoBehavior or ScriptableObject at local file identifier %lld in asset bundle "
                            "with internal name '%s'. Expected MonoScript of type '%s'",
                            identifier, BundleNameOf(context, *entry), expected.c_str());
            return nullptr;
        }
        const String actual = script->GetScriptFullClassName();
        if (actual != expected)
        {
            MORIX_LOG_ERROR(kClassChangedMessage, identifier, BundleNameOf(context, *entry), expected.c_str(), actual.c_str());
            return nullptr;
        }
    }
    // Set only after the checks have passed. FindPatchedScript reads it for scripts, so a script
    // has to be produced before the behaviours that use it.
    entry->patchedObject = object;
    void* scriptObject = ManagedObjectHandle::GetScriptObject(entry->scriptObject);
    // The script-side object was let go of when its old object was destroyed; the store only
    // caches it on the new object, so it is pointed at the new object here. A behaviour's
    // binding to its script does both itself.
    if (scriptObject != nullptr && !isBehaviour)
        SetManagedObjectNativePointer(static_cast<MonoObject*>(scriptObject), object);
    return scriptObject;
}

void LoadMissingPatchedObjects(AssetBundlePatchContext& context)
{
    // Picks up what the batch load left out, one object at a time. Objects already back in memory
    // are skipped, so calling it after a complete batch loads nothing.
    for (const PatchedObjectEntry& entry : context.entries)
        if (entry.wasLoaded && entry.instanceID != 0 && FindInInstanceIDMap(entry.instanceID, true) == nullptr)
            LoadObjectByInstanceID(entry.instanceID);
}

void PatchAssetBundles(const dynamic_array<AssetBundle*>& bundles, const dynamic_array<String>& patchPaths)
{
    // The two arrays are paired by index all the way through, so a difference in length is refused
    // before anything is touched.
    if (bundles.size() != patchPaths.size())
    {
        MORIX_LOG_ERROR("Incorrect number of patch bundles. %d asset bundles were provided, but %d patch bundles were",
                        static_cast<int>(bundles.size()), static_cast<int>(patchPaths.size()));
        return;
    }
    // A null entry (a null array element, or a bundle already destroyed) names no files to
    // patch; it is refused while nothing has been unloaded yet.
    for (size_t i = 0; i < bundles.size(); ++i)
    {
        if (bundles[i] == nullptr)
        {
            MORIX_LOG_ERROR("Asset bundle at index %d is null; no asset bundle was patched", static_cast<int>(i));
            return;
        }
    }
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
        return;

    AssetBundlePatchContext* context = MORIX_NEW(AssetBundlePatchContext, kMemTempAlloc, kMemTempAlloc);
    BuildPatchContext(*context, bundles, kMemTempAlloc);

    // By instance ID: a bundle listed twice is unloaded once.
    for (InstanceID bundleID : context->bundleInstanceIDs)
    {
        // The pointers in bundles are not used from here on, as the first unload of a bundle
        // leaves a second listing dangling. Looking up the ID finds nothing the second time and
        // skips it.
        Object* object = FindInInstanceIDMap(bundleID, true);
        if (object != nullptr && object->IsDerivedFrom(AssetBundle::GetStaticTypeRecord()))
            AssetBundle::Unload(static_cast<AssetBundle*>(object), true, false);
    }

    // Installed after the unload and before the first patch is loaded, so that objects produced
    // while the patches load are checked as well.
    store->SetProduceHook(&OnPatchedObjectProduced, context);
    for (size_t i = 0; i < patchPaths.size(); ++i)
    {
        AssetBundleLoadFromFileOperation* load = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc, kMemTempAlloc);
        load->SetPath(patchPaths[i]);
        load->LoadSync();
        // The ID is read before Release, after which the operation must not be used. It is also
        // all that is needed later, as the bundle is looked up by it.
        const InstanceID patchID = load->GetAssetBundleInstanceID();
        load->Release();
        Object* object = patchID != 0 ? FindInInstanceIDMap(patchID, true) : nullptr;
        if (object == nullptr && patchID != 0)
            object = LoadObjectByInstanceID(patchID);
        // A patch that gave no bundle is passed over, and the remaining patches are still loaded.
        if (object == nullptr || !object->IsDerivedFrom(AssetBundle::GetStaticTypeRecord()))
            continue;
        AssetBundle* patch = static_cast<AssetBundle*>(object);
        const String& oldName = context->bundleNames[i];
        // A patch must carry the internal name of the bundle at the same index. One with another
        // name is logged and unloaded again, while the loop goes on.
        if (String(patch->GetName()) != oldName)
        {
            MORIX_LOG_ERROR("Bundle at index %d has internal name '%s', but patch bundle has internal name '%s'", static_cast<int>(i),
                            oldName.c_str(), patch->GetName());
            AssetBundle::Unload(patch, true, true);
        }
    }

    dynamic_array<InstanceID> reload(kMemTempAlloc);
    // Only objects that were in memory before are brought back; the rest of the patched content is
    // left to load on demand.
    for (const PatchedObjectEntry& entry : context->entries)
        if (entry.wasLoaded)
            reload.push_back(entry.instanceID);
    SortObjectsForLoading(reload, false);
    if (!reload.empty())
    {
        // LoadObjects and IntegrateAllPending belong together: the second finishes what the first
        // has queued, so that the search for missing objects below sees the final state.
        store->LoadObjects(reload.data(), reload.size(), nullptr, false);
        store->IntegrateAllPending();
    }
    LoadMissingPatchedObjects(*context);
    // The store holds a raw pointer to the context, so the hook has to be removed before the
    // context is deleted. It must also stay until the missing objects are loaded, as they need the
    // same checks.
    store->SetProduceHook(nullptr, nullptr);

    RefreshAssetsAfterPatching();
    // Deleting the context releases the strong handles. A script object that no patched object
    // took over then lives on only if scripts still refer to it.
    MORIX_DELETE(context, kMemTempAlloc);
}
} // namespace morix
