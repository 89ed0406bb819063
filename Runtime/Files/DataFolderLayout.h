#pragma once
// Facts about the player's data folder beside the local file system: where the managed
// runtime's native fallbacks and the game's native plug-ins lie, and the preloading of those
// plug-ins. Any thread unless said otherwise; nothing is kept: every answer asks the file
// system again.

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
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
