/*
 * Connects the tilemap code to start-up by two separate routes: a static entry offers the class
 * list one function that registers the three classes, and RegisterTilemapModule adds the module's
 * hooks when called.
 */
#include "Modules/Tilemap/Registration/TilemapModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/Tilemap/Bindings/TilemapBindings.h"
#include "Modules/Tilemap/Physics/TilemapCollider2D.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
void InitializeTilemapModule() {}
void RegisterTilemapBindingsEntry() { RegisterTilemapBindings(); }
void CleanupTilemapModule() {}
} // namespace

void RegisterTilemapClasses()
{
    RegisterClass_Tilemap();
    RegisterClass_TilemapCollider2D();
    RegisterClass_TilemapRenderer();
}

void RegisterTilemapModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeTilemapModule, &RegisterTilemapBindingsEntry, &CleanupTilemapModule);
}
} // namespace morix

// Constructed during static initialisation, so the classes are listed without a call to
// RegisterTilemapModule.
static ::morix::ClassRegistrationEntry s_TilemapClassRegistrationEntry("Tilemap", &::morix::RegisterTilemapClasses, "Tilemap");
