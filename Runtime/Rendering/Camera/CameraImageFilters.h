#pragma once
// The image-filter chain of a camera: the "OnRenderImage" handlers of its game object run in
// list order, each from the texture the one before it wrote into a fresh temporary, the last
// into the destination. The opaque list runs in place on the camera's scene target after the
// opaque geometry; the final list runs after the camera's scene from its scene target to the
// texture it delivers to (with no filters that is a plain copy when the two differ).
//
//     RenderImageFilters(context, source, destination, filters.GetFinal());
//     camera.SetCurrentTargetTexture(RenderFinalImageFilters(camera));
//
// Intermediates are "ImageEffects Temp" textures of the temporary pool, each released as soon
// as the next filter has read it. A filter marked transformsToLDR makes the intermediates after
// it non-HDR.
//
// Threads: main thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/BuiltinLoop/ImageFilters.h"

namespace morix
{
class Camera;
class RenderTexture;
class ShaderPassContext;

// Runs the list from source to destination (null: the back buffer). A source equal to the
// destination with an empty list does nothing.
void RenderImageFilters(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination,
                        const dynamic_array<ImageFilter>& list);

// The camera's opaque filters on its scene target, in place; answers the texture the camera
// draws on into afterwards.
RenderTexture* RenderOpaqueImageFilters(Camera& camera);
// The camera's final filters from its scene target to the texture it delivers to; answers the
// stack's final target for the last camera of a stack, else its scene target.
RenderTexture* RenderFinalImageFilters(Camera& camera);
} // namespace morix
