#include "Modules/AI/AIModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Building/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"
#include "Modules/AI/Settings/NavMeshSettings.h"

namespace morix
{
namespace
{
// The manager follows the settings class; the run-time builder is the module's own.
void OnModuleInitialize() { CreateRuntimeNavMeshBuilder(); }
void OnModuleCleanup() { DestroyRuntimeNavMeshBuilder(); }
} // namespace

// The scripting classes' calls; the one managed method native code calls (the pre-update of
// "NavMesh") is looked up by the manager.
void RegisterAIBindings() { RegisterAIModuleBindings(); }

void RegisterAIClasses()
{
#define MORIX_AI_CLASS(name, classID) RegisterClass_##name();
#define MORIX_AI_CLASS_NOT_BUILT(name, classID)
#include "Modules/AI/AIClasses.inc"
#undef MORIX_AI_CLASS_NOT_BUILT
#undef MORIX_AI_CLASS
}

void RegisterAIModule() { RegisterAIModuleCallbacks(GetModuleCallbackLists()); }

void RegisterAIModuleCallbacks(ModuleCallbackLists& lists)
{
    RegisterModuleCallbacks(lists, &OnModuleInitialize, &RegisterAIBindings, &OnModuleCleanup);
}
} // namespace morix

// One entry for the whole list, named after its first built class, so that the classes register
// in the list's order rather than by name (the class pass registers them before type indices are
// given, ahead of the modules' registration functions).
static ::morix::ClassRegistrationEntry s_AIClassRegistrationEntry("NavMeshProjectSettings", &::morix::RegisterAIClasses, "AI");
