#pragma once
// The scripting runtime layer's start-up (see Foundation/Startup/LayerUsers.h): the
// loading layer, the settings, rendering and the playables below it, the runtime's own start-up
// entries, the plug-in finder handed to the build settings' plug-in preloads
// (NativePluginLoader), the layer's hooks (MonoModule.h) and the attribute queries service
// (ManagedAttributeManager.h). The runtime itself starts
// later in the player's start-up (StartScriptingRuntime, once the data folder and the boot
// configuration are known) and ends with CleanupScriptingRuntime; the layer's clean-up ends
// it too when it is still up.
//
// Main thread only.

namespace morix
{
void InitializeMonoLayer(int argc, const char* const* argv);
void CleanupMonoLayer();
} // namespace morix
