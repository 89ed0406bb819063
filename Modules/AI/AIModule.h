#pragma once
// The navigation module "AI": its classes (AIClasses.inc, in their registration order, each
// record naming the module, registered by the class pass) and its three module callbacks. The navigation manager is made by
// the navigation settings' class initialisation, not here, and fills its two frame positions
// itself.

namespace morix
{
struct ModuleCallbackLists;

// The built classes of AIClasses.inc in its order (the class registration pass calls it).
void RegisterAIClasses();
void RegisterAIModule();
// The module's three callbacks (initialise, bindings, clean-up) into the lists; each addition
// follows the lists' rule (a full list logs and refuses it).
void RegisterAIModuleCallbacks(ModuleCallbackLists& lists);
// The module's internal calls, when the scripting domain registers its bindings.
void RegisterAIBindings();
} // namespace morix
