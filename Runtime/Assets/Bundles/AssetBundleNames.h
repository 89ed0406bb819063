#pragma once
// The names of the files inside a bundle archive and the two compatibility checks a bundle
// load runs.
//
// An archive's files are read under "archive:/" followed by its mount directory: for a first
// file whose internal name begins with "BuildPlayer-", "CustomAssetBundle" or "CAB" (exact,
// case-sensitive, tested on the whole name) that name's last component without extension
// and a '/', else nothing. A file's path is the mount path joined with its internal name.
//
// The checks: a serialized file written without type trees must carry, for every type, the
// hash the build records for that class (for script components, for that script); a file with
// type trees always passes. A bundle object must say it was built for this runtime.
//
// Threads: any thread; the checks read the build settings, which are read-only by then.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
constexpr const char* kAssetBundleArchiveRoot = "archive:/";
// Also the prefix of the scene files of streamed-scene bundles.
constexpr const char* kAssetBundleScenePrefix = "BuildPlayer-";

String GetAssetBundleArchiveDirectory(const String& internalName);
String GetAssetBundleArchivePath(const String& internalName);
bool IsAssetBundleInternalFileName(const String& name);

// The type check of the serialized file loaded under the path; false with the message
// (formatted with the bundle name for messages) at the first type whose hash differs.
// Logs nothing.
bool CheckSerializedFileCompatibility(const String& path, const String& bundleName, String& error);

// Unloads each serialized file from the object store, with its per-file data, in order.
void UnloadSerializedFiles(const dynamic_array<String>& paths);
} // namespace morix
