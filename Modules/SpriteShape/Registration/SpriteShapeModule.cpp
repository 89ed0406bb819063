/*
 * Connects the sprite-shape internal call to engine start-up by handing the callback lists its
 * registration function between an empty initialiser and an empty clean-up.
 */
#include "Modules/SpriteShape/Registration/SpriteShapeModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/SpriteShape/Bindings/SpriteShapeBindings.h"

namespace morix
{
namespace
{
void InitializeSpriteShapeModule() {}
void CleanupSpriteShapeModule() {}
} // namespace

void RegisterSpriteShapeModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeSpriteShapeModule, &RegisterSpriteShapeBindings,
                            &CleanupSpriteShapeModule);
}
} // namespace morix
