#pragma once
// Facts about the player's data folder beside the local file system: where the managed
// runtime's native fallbacks and the game's native plug-ins lie. Any thread; nothing is kept:
// every answer asks the file system again.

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
} // namespace morix
