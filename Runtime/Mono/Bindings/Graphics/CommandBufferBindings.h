#pragma once
// What the cameras' and the lights' command-buffer calls share with the command buffer's own
// bindings: the native buffer of a managed argument, and new managed objects for listed buffers.
// Main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class RenderingCommandBuffer;

// The native buffer of a managed CommandBuffer; null or released throws "NullReferenceException"
// ("GetRef"), which does not return.
RenderingCommandBuffer& ListedCommandBufferOrThrow(MonoObject* buffer);
// A new managed array with one new managed object per buffer (no constructor runs), each owning
// one more reference; an empty array for none.
MonoArray* NewManagedCommandBufferArray(const dynamic_array<RenderingCommandBuffer*>* buffers);
} // namespace morix
