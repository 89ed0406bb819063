#pragma once
// The caching root: one per-user folder ("morix3d" in the user's cache folder) that holds the
// default cache of every product side by side and "Temp", where downloads are assembled in
// folders of 32 random hex digits, each with a "__lock" its writer holds. Players sharing the
// root coordinate only through the caches' "__info" expiration times and those locks.
//
// Every function takes the root explicitly (the manager's, which tests may point elsewhere).
// Threads: any; nothing here is locked beyond the file locks.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class Cache;

// The root for an empty name, else the root joined with the name.
String GetCachingFolder(const String& root, const String& name);
// Empties the list, then appends one Cache (one reference each) per folder of the root but
// "Temp", by path; a folder whose stored expiration time has passed is deleted instead.
void ScanCacheFolders(const String& root, dynamic_array<Cache*>& caches, bool asynchronous);
// Deletes every expired cache folder of the root, of any product.
void SweepExpiredCacheFolders(const String& root);
// Releases every cache of the list and empties it.
void ReleaseCacheFolderList(dynamic_array<Cache*>& caches);
// A new empty folder "<root>/Temp/<32 hex digits>", or empty (logged).
String CreateCachingTempFolder(const String& root);
// Deletes the entries of "Temp" that no running writer holds locked.
void CleanCachingTempFolder(const String& root);

// Moves a file or folder; refuses an existing destination ("Unable to move cache file '%s' to
// '%s': destination exists") and reports a failed move with the file system's error code.
bool MoveCacheFile(const String& source, const String& destination);
// An existing destination folder is deleted first (false when that fails); the destination's
// parent folders are made when missing; then MoveCacheFile.
bool MoveCacheFileReplacingFolder(const String& source, const String& destination);
} // namespace morix
