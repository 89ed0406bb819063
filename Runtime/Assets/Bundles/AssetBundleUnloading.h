#pragma once
// Unloading asset bundles (AssetBundle::Unload does one) and the file moves the download
// cache uses to put cache files into place.
//
// Unloading the objects of a serialized file destroys every object of it that is in memory,
// and with each game object the components added to it at run time, without script callbacks
// or hierarchy handling, under one hold of the object registry's lock.
//
// Threads: the unloads on the main thread; the cache moves on any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Caching/CachingRoot.h"

namespace morix
{
struct LoadedAssetBundle;

// Unloads every registered bundle (streamed-scene bundles are not in the list) in name
// order, forgetting their instance IDs.
void UnloadAllAssetBundles(bool unloadAllLoadedObjects);
void GetAllLoadedAssetBundles(dynamic_array<LoadedAssetBundle>& output);
void UnloadObjectsOfSerializedFile(const String& path);

// Releases the folder a conversion wrote a bundle's archive into: an in-memory folder is
// deleted and the in-memory file system's use released; a download-cache folder stays with
// the cache, which stops counting it as in use. Nothing for an empty folder.
void ReleaseArchiveFolder(const String& folder, bool cached);

// The path when it is a folder, else the path after making it and its missing parents, else
// an empty text. Folder creation is serialised process-wide.
String EnsureCacheFolder(const String& path);
// Seconds since the Unix epoch, for cache time stamps.
int64_t CurrentTimeSeconds();
} // namespace morix
