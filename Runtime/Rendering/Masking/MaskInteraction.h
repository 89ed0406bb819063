#pragma once
// How a renderer meets the sprite masks: the stencil state of each mask interaction. Masks write
// their stencil bits; a renderer visible inside masks draws where the stencil value is at least 1
// (reference 1, less-or-equal), one visible outside where it is 0 (reference 1, greater), and one
// without interaction ignores the stencil.
//
// Main thread or the device's thread: the states are the calling thread's device's.

#include <cstdint>

namespace morix
{
class GfxDevice;
struct DeviceStencilState;
struct GfxStencilState;

enum MaskInteractionValue : int32_t
{
    kMaskInteractionNone = 0,
    kMaskInteractionVisibleInside = 1,
    kMaskInteractionVisibleOutside = 2,
};

// The description of the value's state; false for any other value.
bool DescribeMaskInteractionStencilState(int32_t maskInteraction, GfxStencilState& out);
// The device's state for the value; null for any other value.
const DeviceStencilState* CreateMaskInteractionStencilState(GfxDevice& device, int32_t maskInteraction);
// The state made current with stencil reference 1.
void SetMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state);
} // namespace morix
