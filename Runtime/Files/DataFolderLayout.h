#pragma once
// The player's data folder and what lies in it. A game ships as the executable beside its
// data folder; the first GetDataFolder (FileUtilities.h) looks for it once and keeps the
// answer (also an empty one, when none is found) until ClearDataFolderCache, which the
// start-up registry's clean-up calls at shutdown. LocalFileSystem::SetDataFolder sets the
// kept answer directly. The candidates, in order, beside the executable Game.x86_64:
//
//   Game_Data     the application path without its extension, followed by "_Data"
//   DataSource    in the application's folder
//   Data          in the application's folder
//
// and a folder counts only when it holds "globalgamemanagers" or "data.morix3d".
//
// The other answers here ask the file system again each time; the plug-ins of the data folder
// are preloaded from here too. Any thread; the first
// search happens on the main thread during start-up.

#include "Foundation/Strings/String.h"

namespace morix
{
// True when the folder holds the file "globalgamemanagers" or "data.morix3d".
bool IsDataFolder(const String& folder);
// The first candidate above that IsDataFolder accepts, for an executable at that path; empty
// when none is.
String FindDataFolder(const String& applicationPath);
// The folder a game ships its data in, the first candidate above (the application path
// without its extension, followed by "_Data"), whether it exists or not; empty for an empty
// path. The player names it when it finds no data folder.
String ExpectedDataFolder(const String& applicationPath);
// Forgets the kept data folder: the next GetDataFolder searches again.
void ClearDataFolderCache();

// The "x86_64" folder inside the data folder's "Mono" folder when that folder exists, else
// the "Mono" folder itself, for either runtime version.
String GetMonoFolder();

// The data folder's "Plugins" folder.
String GetPluginsFolder();
// The first existing file for a plug-in name (foo, or with a folder part, sub/foo): in
// Plugins/x86_64 when that folder exists, then in Plugins, each first as "lib<name>.so", then
// as "<name>.so", the folder part kept (Plugins/x86_64/sub/libfoo.so ...). The name itself
// when no file exists, for the system loader to search.
String FindPluginPath(const char* name);

// Loads every shared object under the plug-in folder (recursively: names ending in ".so", or
// longer than three characters and holding ".so." anywhere; no directories, nothing ending in
// ".meta" in any case), in byte order, in passes until a pass loads nothing more, so that
// plug-ins that need one another load in any order. Each load prints "Preloaded '%s'\n" with the
// file name; what never loads is listed after the last pass under "Unable to preload the
// following plugins:\n", one "\t%s\n" per file name. Loaded libraries stay for the run. True when
// one loaded. Main thread, once at start-up after the managed runtime is up.
bool PreloadPlugins();
// The same over another folder.
bool PreloadPluginsInFolder(const String& folder);
} // namespace morix
