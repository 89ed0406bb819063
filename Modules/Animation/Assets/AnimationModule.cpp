#include "Modules/Animation/Assets/AnimationModule.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/Animation/Assets/AnimationModuleBindings.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Human/AvatarConstant.h"

namespace morix
{
namespace
{
// Old controller and avatar data name fields as they once were.
void InitializeAnimationModule()
{
    RegisterControllerConstantRenames();
    RegisterAvatarConstantRenames();
}
void CleanupAnimationModule() {}
} // namespace

void RegisterAnimationModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeAnimationModule, &RegisterAnimationModuleBindings,
                            &CleanupAnimationModule);
}
} // namespace morix
