/*
 * Turns a mask interaction value into a stencil description, has the device create a state from it
 * and sets that state with reference 1.
 */
#include "Runtime/Rendering/Masking/MaskInteraction.h"

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"

namespace morix
{
bool DescribeMaskInteractionStencilState(int32_t maskInteraction, GfxStencilState& out)
{
    // Written before the value is checked, so a false return still overwrites the caller's
    // description.
    out = GfxStencilState{};
    out.readMask = 255;
    out.writeMask = 255;
    switch (maskInteraction)
    {
        case kMaskInteractionNone:
            out.enabled = 0;
            out.front.compare = out.back.compare = kGfxCompareAlways;
            return true;
        case kMaskInteractionVisibleInside:
        case kMaskInteractionVisibleOutside:
            out.enabled = 1;
            // The renderer tests the stencil but must not alter what the masks wrote, or later
            // renderers would test against changed values.
            out.writeMask = 0;
            out.front.compare = out.back.compare = maskInteraction == kMaskInteractionVisibleInside ? kGfxCompareLessEqual : kGfxCompareGreater;
            return true;
        default: return false;
    }
}

const DeviceStencilState* CreateMaskInteractionStencilState(GfxDevice& device, int32_t maskInteraction)
{
    GfxStencilState state;
    // An unknown value never reaches the device.
    if (!DescribeMaskInteractionStencilState(maskInteraction, state))
        return nullptr;
    return device.CreateStencilState(state);
}

void SetMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state) { device.SetStencilState(state, 1); }
} // namespace morix
