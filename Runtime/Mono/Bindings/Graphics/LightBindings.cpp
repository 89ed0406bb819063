// The internal calls of "MorixEngine.Light" that attach command buffers to the light's events.
// A null or dead light throws "NullReferenceException" without a message; a null or released
// buffer throws "GetRef" before the light is looked at, and an event outside 0 to 5 is refused
// after the buffer. Every change makes the light's render data its own first, so data already
// handed to culling and shadow code keeps the lists it had. Main thread.

#include <cstdint>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/CommandBufferBindings.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace
{
Light& Self(MonoObject* self) { return NativeThisOrThrow<Light>(self); }

void CheckLightEvent(int32_t event)
{
    if (event < 0 || event >= kLightEventCount)
        ThrowArgumentException("Invalid light event %d: light events are 0 to %d", event, kLightEventCount - 1);
}

MonoArray* Light_GetCommandBuffers(MonoObject* self, int32_t event)
{
    CheckLightEvent(event);
    return NewManagedCommandBufferArray(&Self(self).GetLightData().commandBuffers[event]);
}

int32_t Light_get_commandBufferCount(MonoObject* self) { return Self(self).GetLightData().GetTotalCommandBufferCount(); }

void Light_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer, int32_t shadowPassMask)
{
    RenderingCommandBuffer& native = ListedCommandBufferOrThrow(buffer);
    CheckLightEvent(event);
    Self(self).AddCommandBuffer(event, &native, shadowPassMask);
}

void Light_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    RenderingCommandBuffer& native = ListedCommandBufferOrThrow(buffer);
    CheckLightEvent(event);
    Self(self).GetWritableLightData().RemoveCommandBuffer(event, &native);
}

void Light_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    CheckLightEvent(event);
    Self(self).GetWritableLightData().RemoveCommandBuffers(event);
}

void Light_RemoveAllCommandBuffers(MonoObject* self) { Self(self).GetWritableLightData().RemoveAllCommandBuffers(); }

// In the order of the light's registration table.
// clang-format off
#define MORIX_LIGHT_CALLS(CALL) \
    CALL("Light", GetCommandBuffers, Light_GetCommandBuffers) \
    CALL("Light", get_commandBufferCount, Light_get_commandBufferCount) \
    CALL("Light", AddCommandBuffer, Light_AddCommandBuffer) \
    CALL("Light", RemoveCommandBuffer, Light_RemoveCommandBuffer) \
    CALL("Light", RemoveCommandBuffers, Light_RemoveCommandBuffers) \
    CALL("Light", RemoveAllCommandBuffers, Light_RemoveAllCommandBuffers)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLight, MORIX_LIGHT_CALLS)
} // namespace

void RegisterLightBindings() { RegisterInternalCallTable(kLightNames, kLightFunctions); }
} // namespace morix
