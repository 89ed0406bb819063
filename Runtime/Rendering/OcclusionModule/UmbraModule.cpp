/*
 * Creates the occlusion culling interface record at the first initialisation, fills it with the
 * runtime's operations and publishes it; clean-up withdraws the record and frees it. The same
 * callback registration carries a bindings step that does nothing.
 */
#include "Runtime/Rendering/OcclusionModule/UmbraModule.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"

namespace morix
{
namespace
{
OcclusionCullingInterface* s_Interface = nullptr;

void InitializeUmbraModule()
{
    // Initialising again without a clean-up in between publishes the same record instead of
    // allocating another.
    if (s_Interface == nullptr)
    {
        s_Interface = MORIX_NEW(OcclusionCullingInterface, kMemCulling);
        FillOcclusionCullingInterface(*s_Interface);
    }
    SetOcclusionCullingInterface(s_Interface);
}

void CleanupUmbraModule()
{
    // Withdrawn before the delete, so the published pointer does not outlast the record.
    SetOcclusionCullingInterface(nullptr);
    if (s_Interface != nullptr)
        MORIX_DELETE(s_Interface, kMemCulling);
    s_Interface = nullptr;
}

void RegisterUmbraBindings() {}
} // namespace

// The per-scene settings are the module's class; the data, portals and areas are core classes.
MORIX_REGISTER_MODULE_CLASS(Umbra, OcclusionCullingSettings);

void RegisterUmbraModule() { RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeUmbraModule, &RegisterUmbraBindings, &CleanupUmbraModule); }
} // namespace morix
