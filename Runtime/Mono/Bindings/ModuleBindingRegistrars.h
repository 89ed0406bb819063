#pragma once
// The engine modules' binding registrars that the scripting runtime serves, and the module
// registration functions that hand them to the module callback lists (bindings, initialise,
// clean-up; RegisterModuleCallbacks). The player's list of module registration functions
// calls each once, in the modules' fixed order, before RegisterAllBindings runs the
// registrars (BindingRegistration.h).
//
// Main thread, during start-up.

namespace morix
{
// The bundle patching module: "MorixEngine.AssetBundleUtility::PatchAssetBundles".
void RegisterAssetBundleUtilityBindings();
void RegisterAssetBundlePatchingModule();
} // namespace morix
