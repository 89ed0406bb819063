#pragma once
// Native plug-ins of the game, found by name for the managed runtime's imports. A name
// resolves once to the file to load: a file of that name in the "x86_64" folder of the
// runtime's own folder ("Mono" or "MonoBleedingEdge" by runtime version), else what the
// plug-in search of the data folder's "Plugins" folder finds (DataFolderLayout.h), else the
// name itself. The answer is cached per name; a found library is opened and registered with
// its entry points (NativePluginRegistry.h), and one that fails to open is reported as the
// warning "Plugins: Couldn't open %s, error: %s".
//
// Any thread that runs managed code: the cache has a lock, released before a library is
// opened. Cached paths stay until the end of the run, so the texts handed out stay valid.

namespace morix
{
// The path to load for the name; the library handle goes to the out value when given and the
// library was opened (null otherwise).
const char* FindAndLoadPlugin(const char* name, void** library);
// The same for the runtime's plug-in callback, which asks for no handle.
const char* FindNativePlugin(const char* name);
} // namespace morix
