#pragma once
// The hidden shader of the deferred shading path's reflections, "Hidden/Internal-DeferredReflections"
// (the graphics settings' deferred reflections entry):
// - Pass 0 draws one reflection (the default one, then each visible probe) over the G-buffer
//   pixels into the reflections texture, blended by the material's "_SrcBlend" and "_DstBlend"
//   (the path sets one/zero for the default reflection, source alpha/one minus source alpha for
//   the probes). It reconstructs the pixel's world point p from "_CameraDepthTexture" along the
//   ray through the drawn shape (a quad at the near plane, or the probe's box), reads the world
//   normal n from "_CameraGBufferTexture2" (n * 0.5 + 0.5) and the specular colour from
//   "_CameraGBufferTexture1", and reflects the view ray about n. With
//   "morix_SpecCube0_ProbePosition".w > 0 the ray is box-projected: it is followed from p to the
//   box ("morix_SpecCube0_BoxMin" to "morix_SpecCube0_BoxMax") and looked up from the probe's
//   position. The colour is the top mip of "morix_SpecCube0" along it times the decode value's x
//   ("morix_SpecCube0_HDR"), times the specular colour; alpha is the probe's weight at p, its
//   distance inside the box over the blend distance ("morix_SpecCube1_ProbePosition".w), held
//   to 0..1 (1 for the default reflection's unbounded box).
// - Pass 1 composites the reflections texture ("_CameraReflectionsTexture" at the pixel) into
//   the light buffer with the material's blend: as it is under "MORIX_HDR_ON" (one/one), else as
//   exp2(-reflection) for the LDR buffer's destination colour/zero blend.
//
// Threads: any (pure text and asset building).

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
extern const char kDeferredReflectionsShaderName[];

ShaderAssetDesc MakeDeferredReflectionsShaderAsset();
} // namespace morix
