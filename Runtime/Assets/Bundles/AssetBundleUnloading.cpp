/*
 * Takes a loaded bundle apart in a fixed order: it leaves the registry, gives up its archive
 * reader, and then its files' objects, the bundle object, the serialized files, the archive mount
 * and the archive folder go one after the other. Later steps need what earlier ones leave alone,
 * so the paths and the folder name are worked out before anything is destroyed. Unloading
 * everything repeats this over a copied list of bundles. The remaining functions serve the folders
 * that archives and cache files live in.
 */
#include "Runtime/Assets/Bundles/AssetBundleUnloading.h"

#include <ctime>
#include <set>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Assets/AsyncUploadServices.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Bundles/AssetBundleNames.h"

namespace morix
{
namespace
{
// The mutex that serialises cache folder creation, made on first use.
Mutex& CacheFolderMutex()
{
    // A local static is initialised once even when several threads make the first call together.
    static Mutex s_Mutex;
    return s_Mutex;
}

// Components added to a loaded game object at run time go with it.
void DestroyRunTimeComponents(GameObject& gameObject)
{
    // Going from the last index down keeps the indices still to be visited valid when a component
    // is removed.
    for (int index = gameObject.GetComponentCount() - 1; index >= 0; --index)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(index);
        // Persistent components belong to a serialized file and are not run-time additions, so
        // they are left to the caller.
        if (component == nullptr || component->IsPersistent())
            continue;
        // The game object's entry and the component's pointer back are both cleared before the
        // delete, so neither side refers to the other while it is destroyed.
        gameObject.RemoveComponentPairWithoutMessages(component);
        component->SetGameObjectInternal(nullptr);
        Object::DeleteLocked(component);
    }
}
} // namespace

void AssetBundle::Unload(AssetBundle* bundle, bool unloadAllLoadedObjects, bool forgetInstanceIDs)
{
    if (bundle == nullptr)
        return;
    // This comes before the archive test, so a bundle without an archive leaves the registry as
    // well.
    if (AssetBundleManager* registry = GetAssetBundleRegistry())
        registry->UnregisterAssetBundle(*bundle);
    if (bundle->m_Archive == nullptr)
    {
        MORIX_LOG_ERROR("Resource file has already been unloaded.");
        return;
    }
    // These are copied because they are needed in the last step, when the bundle object no longer
    // exists.
    const String archiveFolder(bundle->m_ArchiveFolder);
    const bool archiveFolderIsCached = bundle->m_ArchiveFolderIsCached;
    // The bundle is an object of its first file: unloading that file's objects destroys it,
    // so from here on it is named by its ID only. The reader leaves it first (its destructor
    // would release the archive of a bundle that was never unloaded).
    const InstanceID bundleInstanceID = bundle->GetInstanceID();
    ArchiveReader* archive = bundle->TakeArchive();
    bundle = nullptr;
    // This refers to the reader's own directory, so it may be used only until the reader is
    // released below.
    const ArchiveDirectory& nodes = archive->GetDirectory();
    const String mountPath = nodes.empty() ? String(kAssetBundleArchiveRoot) : GetAssetBundleArchivePath(nodes[0].path);

    ObjectStore* store = GetObjectStorePtr();
    const AsyncUploadServices* uploads = GetAsyncUploadServices();
    dynamic_array<String> serializedFiles(kMemTempAlloc);
    for (const ArchiveNode& node : nodes)
    {
        const String path = JoinPaths(mountPath, node.path);
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
        {
            serializedFiles.push_back(path);
            // The loaded objects go before the store forgets the file's IDs, because they are
            // found by asking the store which IDs of that path are loaded.
            if (unloadAllLoadedObjects)
                UnloadObjectsOfSerializedFile(path);
            if (forgetInstanceIDs && store != nullptr)
                store->ForgetFileInstanceIDs(path);
        }
        // The upload service is told about each node, serialized or not.
        if (uploads != nullptr && uploads->closeFile != nullptr)
            uploads->closeFile(path.c_str());
    }

    // When loaded objects are kept, the loop has destroyed nothing, and this is what removes the
    // bundle object itself.
    DeleteObjectByInstanceID(bundleInstanceID, forgetInstanceIDs);

    // The serialized files are closed while their archive is still mounted. The reader is released
    // only after the unmount, which still needs it, and the folder behind it goes last.
    UnloadSerializedFiles(serializedFiles);
    GetArchiveRedirectFileSystem()->UnmountArchive(archive);
    archive->Release();
    ReleaseArchiveFolder(archiveFolder, archiveFolderIsCached);
}

void UnloadAllAssetBundles(bool unloadAllLoadedObjects)
{
    // Each unload takes its bundle out of the registry, so the loop runs over a copy of the list
    // and not over the registry itself.
    dynamic_array<LoadedAssetBundle> bundles(kMemTempAlloc);
    GetAllLoadedAssetBundles(bundles);
    for (const LoadedAssetBundle& entry : bundles)
        AssetBundle::Unload(entry.bundle, unloadAllLoadedObjects, true);
}

void GetAllLoadedAssetBundles(dynamic_array<LoadedAssetBundle>& output)
{
    if (AssetBundleManager* registry = GetAssetBundleRegistry())
        registry->GetLoadedAssetBundles(output);
    else
        output.clear();
}

void UnloadObjectsOfSerializedFile(const String& path)
{
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
        return;
    std::set<InstanceID> loaded;
    store->CollectLoadedInstanceIDsOfFile(path, loaded);
    // One hold covers both passes, so no other thread can change the object map between the
    // lookups and the deletes.
    LockObjectRegistry();
    for (InstanceID instanceID : loaded)
    {
        // The first pass strips run-time components while the game objects still exist; once the
        // second pass has deleted those, nothing would lead to the components any more.
        Object* object = FindInInstanceIDMap(instanceID, false);
        if (object != nullptr && object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            DestroyRunTimeComponents(static_cast<GameObject&>(*object));
    }
    // Objects are looked up again by ID, so no pointer is carried over from the first pass.
    for (InstanceID instanceID : loaded)
        Object::DeleteLocked(FindInInstanceIDMap(instanceID, false));
    UnlockObjectRegistry();
}

void ReleaseArchiveFolder(const String& folder, bool cached)
{
    if (folder.empty())
        return;
    // A download-cache folder stays with the cache, which stops counting it as in use.
    if (cached)
    {
        GetCachingManager().ReleaseCacheFolder(folder);
        return;
    }
    // The folder is deleted before the use of the in-memory file system is given up, as it lives
    // in there.
    DeletePathRecursive(folder);
    if (VirtualFileSystem* fileSystem = GetVirtualFileSystem())
        fileSystem->ReleaseMemoryFileSystem();
}

String EnsureCacheFolder(const String& path)
{
    MutexLock lock(CacheFolderMutex());
    // Tested under the lock, so a thread that waited while another made the same folder finds it
    // here and creates nothing.
    if (DirectoryExists(path))
        return path;
    // The folder is tested again after creation, so a path is returned only if a folder is really
    // there.
    if (CreateDirectoryRecursive(path) && DirectoryExists(path))
        return path;
    return String();
}

int64_t CurrentTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
} // namespace morix
