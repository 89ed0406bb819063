/*
 * Turns the internal name of a bundle's first file into the folder its archive is mounted under,
 * and works on the mounted serialized files by path. The prefix test decides whether a name gets a
 * directory of its own, and the archive path puts the root in front of that directory. The
 * compatibility check and the unloading both go through the object store and do nothing when there
 * is none, the check then reporting success.
 */
#include "Runtime/Assets/Bundles/AssetBundleNames.h"

#include <cstring>

#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"

namespace morix
{
namespace
{
constexpr const char* kInternalNamePrefixes[] = {kAssetBundleScenePrefix, "CustomAssetBundle", "CAB"};

bool BeginsWith(const String& text, const char* prefix)
{
    // The length is compared first, so the memory compare never reads past the end of a shorter
    // text.
    const size_t length = std::strlen(prefix);
    return text.length() >= length && std::memcmp(text.c_str(), prefix, length) == 0;
}
} // namespace

bool IsAssetBundleInternalFileName(const String& name)
{
    for (const char* prefix : kInternalNamePrefixes)
        if (BeginsWith(name, prefix))
            return true;
    return false;
}

String GetAssetBundleArchiveDirectory(const String& internalName)
{
    // An empty directory makes GetAssetBundleArchivePath return the bare root.
    if (!IsAssetBundleInternalFileName(internalName))
        return String();
    // For example "CAB-12ab.resource" becomes "CAB-12ab" and then "CAB-12ab/", which gives the
    // path "archive:/CAB-12ab/".
    String directory = PathWithoutExtension(LastPathComponent(internalName));
    directory.push_back('/');
    return directory;
}

String GetAssetBundleArchivePath(const String& internalName)
{
    String path(kAssetBundleArchiveRoot);
    path += GetAssetBundleArchiveDirectory(internalName);
    return path;
}

bool CheckSerializedFileCompatibility(const String& path, const String& bundleName, String& error)
{
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
        return true;
    // The store stays locked for as long as the file pointer and its type list are in use, so each
    // way out below has to unlock it.
    store->Lock();
    AssetFile* file = store->GetFileForPath(path);
    // A path the store has no file for passes too, like a file with type trees.
    if (file == nullptr || file->HasTypeTrees())
    {
        store->Unlock();
        return true;
    }
    const BuildSettings* buildSettings = GetBuildSettingsIfPresent();
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    bool compatible = true;
    for (const SerializedType& type : file->GetTypes())
    {
        // Without the null test, a stored type with no runtime type would equal a missing script
        // component type and count as a script.
        const bool isScript = scriptComponentType != nullptr && type.GetType() == scriptComponentType;
        // Without build settings this keeps its default value, and a type passes only if its
        // stored hash equals that.
        Hash128 expected;
        if (buildSettings != nullptr)
            expected = isScript ? buildSettings->GetScriptHash(type.GetScriptID()) : buildSettings->GetRuntimeClassHash(type.GetType());
        if (expected == type.GetTypeHash())
            continue;
        // The error text is written only here, so on success the caller's string is left as it
        // was. Both messages take the bundle name as their one argument.
        error = FormatString(isScript ? "The AssetBundle '%s' could not be loaded because it references scripts that are not compatible "
                                        "with the currently loaded ones. Rebuild the AssetBundle to fix this error."
                                      : "The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible "
                                        "version. Rebuild the AssetBundle to fix this error.",
                             bundleName.c_str());
        compatible = false;
        break;
    }
    store->Unlock();
    return compatible;
}

void UnloadSerializedFiles(const dynamic_array<String>& paths)
{
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
        return;
    for (const String& path : paths)
        store->UnloadFile(path, true);
}
} // namespace morix
