#include "Modules/Animation/Assets/AnimationModule.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/Animation/Assets/AnimationModuleBindings.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"

namespace morix
{
namespace
{
// Old controller data names the layer fields as they once were.
void InitializeAnimationModule() { RegisterControllerConstantRenames(); }
void CleanupAnimationModule() {}
} // namespace

void RegisterAnimationModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeAnimationModule, &RegisterAnimationModuleBindings,
                            &CleanupAnimationModule);
}
} // namespace morix
