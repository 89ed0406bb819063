#include "Modules/Grid/Registration/GridModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/Grid/Bindings/GridBindings.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/GridLayout.h"

namespace morix
{
namespace
{
void InitializeGridModule() {}
void CleanupGridModule() {}
} // namespace

void RegisterGridClasses()
{
    RegisterClass_Grid();
    RegisterClass_GridLayout();
}

void RegisterGridModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeGridModule, &RegisterGridBindings, &CleanupGridModule);
}
} // namespace morix

// One entry for the module's list (named after its base class), so that its classes register in
// the module's order.
static ::morix::ClassRegistrationEntry s_GridClassRegistrationEntry("GridLayout", &::morix::RegisterGridClasses, "Grid");
