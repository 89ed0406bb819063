/*
 * Hooks the module into start-up through callbacks for set-up, script bindings and clean-up, and a
 * static entry that announces the class.
 */
#include "Modules/SpriteMask/SpriteMaskModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/SpriteMask/SpriteMask.h"

namespace morix
{
namespace
{
void InitializeSpriteMaskModule() {}
void CleanupSpriteMaskModule() {}
} // namespace

void RegisterSpriteMaskModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeSpriteMaskModule, &RegisterSpriteMaskBindings, &CleanupSpriteMaskModule);
}
} // namespace morix

// A static object: its constructor runs without a call from this module.
static ::morix::ClassRegistrationEntry s_SpriteMaskClassRegistrationEntry("SpriteMask", &::morix::RegisterSpriteMaskType, "SpriteMask");
