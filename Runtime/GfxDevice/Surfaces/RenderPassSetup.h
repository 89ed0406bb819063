#pragma once
// BuildRenderPassSetup: one render-target setup as a render pass of one sub-pass, for devices
// that render in explicit passes: the colour attachments first (in slot order), the depth
// attachment last. A single colour surface the device failed to create stands for no colour
// target, as does a depth surface that failed; a multisampled surface is stored resolved
// (store action 1) unless its store action is 3 or it is bound multisampled.
//
// Threads: any; a plain conversion.

#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
// Overwrites setup; its arrays take the label "DynamicArray" and exactly the sizes needed. A
// colour count outside 0..8 is clamped, with an error naming it.
void BuildRenderPassSetup(RenderPassSetup& setup, const RenderTargetsDesc& targets);
} // namespace morix
