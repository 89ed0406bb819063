#pragma once
// BlendShapeWeightBinding: how the animation module drives a skinned renderer's blend-shape
// weights. Curves named "blendShape." + a channel name bind to the channel of that name on the
// renderer's mesh (by the CRC-32 of the name); the bound value is the renderer's weight of the
// channel, and the serialized path of a bound weight is "m_BlendShapeWeights.Array.data[i]".
// The binder keeps no state: the channel index lives in the bound property's value slot.
//
// Threads: registered and released on the main thread by the skinned renderer's class; the
// animation module calls it where it reads and writes animated values (the main thread).

#include <cstdint>

#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix
{
// Makes the binder and registers it for SkinnedMeshRenderer under kind 20 when the animation
// module is there; nothing without it or when it is registered already.
void RegisterBlendShapeWeightBinding();
// Withdraws the binder from the animation module (when the module offers that), then frees it;
// nothing when none is registered.
void UnregisterBlendShapeWeightBinding();
// The registered binder, null when none.
PropertyBinder* GetBlendShapeWeightBinding();
// The element index of a serialized weight path: "m_BlendShapeWeights.Array.data[", decimal
// digits of a value that fits a 32-bit signed integer, "]" and nothing after it. False for any
// other text (a sign, a missing bracket, trailing characters, an overflowing number).
bool ParseBlendShapeWeightPath(const String& path, uint32_t& index);
} // namespace morix
