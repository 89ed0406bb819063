/*
 * Hooks the native input buffer into the player loop. Four small callbacks sit at frame table
 * positions and a fifth in the before-render hook; between them they deliver buffered events and
 * tell the managed side which stage of the frame has been reached. Initialisation and clean-up go
 * through one setter, so the fields that are filled are exactly the fields that are cleared.
 */
#include "Player/InputModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Bindings/Input/NativeInputSystemBindings.h"
#include "Runtime/UserInput/NativeInputBuffer.h"
#include "Player/PlayerLoop.h"

namespace morix
{
namespace
{
enum NativeInputUpdateKind : int32_t
{
    kNativeInputUpdateAfterFixedStep = 0,
    kNativeInputUpdateFixedStep = 1,
    kNativeInputUpdateBeforeFixedSteps = 2,
    kNativeInputUpdateDynamic = 3,
    kNativeInputUpdateBeforeRenderBegin = 4,
    kNativeInputUpdateBeforeRenderEnd = 5,
};

void UpdateBeforeSteps() { NotifyNativeInputUpdate(kNativeInputUpdateBeforeFixedSteps); }

// Delivery comes first, so the fixed-step notification finds the step's events already sent.
void FixedStep()
{
    SendNativeInputEvents();
    NotifyNativeInputUpdate(kNativeInputUpdateFixedStep);
}

void AfterFixedStep() { NotifyNativeInputUpdate(kNativeInputUpdateAfterFixedStep); }

void UpdateAfterSteps()
{
    SendNativeInputEvents();
    NotifyNativeInputUpdate(kNativeInputUpdateDynamic);
}

// The two notifications bracket the delivery, so the receiver can tell these late events from
// those sent ahead of the dynamic update.
void BeforeRender()
{
    NotifyNativeInputUpdate(kNativeInputUpdateBeforeRenderBegin);
    SendNativeInputEvents();
    NotifyNativeInputUpdate(kNativeInputUpdateBeforeRenderEnd);
}

// A further callback needs a parameter here, which makes both callers below supply it.
void SetFrameFields(PlayerLoopCallback beforeSteps, PlayerLoopCallback fixedStep, PlayerLoopCallback afterFixedStep,
                    PlayerLoopCallback afterSteps, PlayerLoopCallback beforeRender)
{
    PlayerLoopTable& table = GetPlayerLoopTable();
    table.positions[kPlayerLoopNativeInputUpdateBeforeSteps] = beforeSteps;
    table.positions[kPlayerLoopNativeInputFixedStep] = fixedStep;
    table.positions[kPlayerLoopNativeInputAfterFixedStep] = afterFixedStep;
    table.positions[kPlayerLoopNativeInputUpdateAfterSteps] = afterSteps;
    table.NativeInputBeforeRenderHook = beforeRender;
}

void InputModuleInitialize() { SetFrameFields(&UpdateBeforeSteps, &FixedStep, &AfterFixedStep, &UpdateAfterSteps, &BeforeRender); }

void InputModuleCleanup()
{
    // Nulls go in first, so no later frame position calls SendNativeInputEvents once the producers
    // are stopped.
    SetFrameFields(nullptr, nullptr, nullptr, nullptr, nullptr);
    // No delivery comes after this: producers waiting for room must not wait for ever.
    StopNativeInputProducers();
}
} // namespace

void RegisterInputModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InputModuleInitialize, &RegisterNativeInputSystemBindings, &InputModuleCleanup);
}
} // namespace morix
