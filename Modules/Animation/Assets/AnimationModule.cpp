#include "Modules/Animation/Assets/AnimationModule.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/Animation/Assets/AnimationModuleBindings.h"

namespace morix
{
namespace
{
void InitializeAnimationModule() {}
void CleanupAnimationModule() {}
} // namespace

void RegisterAnimationModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeAnimationModule, &RegisterAnimationModuleBindings,
                            &CleanupAnimationModule);
}
} // namespace morix
