/*
 * Adds the module to the shared callback lists. The bindings hook does the work; the start and
 * shutdown hooks are empty functions that fill the other two places.
 */
#include "Modules/ImageConversion/ImageConversionModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/ImageConversion/ImageConversionBindings.h"

namespace morix
{
namespace
{
void InitializeImageConversionModule() {}
void CleanupImageConversionModule() {}
} // namespace

void RegisterImageConversionModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeImageConversionModule, &RegisterImageConversionBindings,
                            &CleanupImageConversionModule);
}
} // namespace morix
