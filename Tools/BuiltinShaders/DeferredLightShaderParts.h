#pragma once

// The GLSL both deferred paths light their pixels with, one light at a time: the light shape's
// vertex stage and the fragment stage's common parts. A path's fragment stage is the head, its
// own surface samplers, the point part, its own surface reads (leaving the normal in n), the
// attenuation and its own output of the light's term.

#include <string>

namespace morix
{
// A quad (viewport coordinates 0..1) straight to clip space just past the near plane, a volume
// mesh through the model and view-projection matrices; the world point and clip position go on.
extern const char kDeferredLightVertexStage[];
// Precision and the camera's depth texture.
extern const char kDeferredLightFragmentHead[];
// The light's uniforms, its shadow map's, the varyings, the shared falloff functions
// (LightFalloffShaderPart.h) and the main's opening: the pixel's
// texture coordinate in uv and its world point in p, from the depth along the ray.
extern const std::string kDeferredLightFragmentPoint;
// The light's direction l and attenuation atten at p: falloff, spot cone and the shadow of the
// screen-space, depth or cube map. A spot light's outer cone comes from "morix_WorldToLight", its
// inner angle (degrees, full) from "_SpotInnerAngle", a global the game may set (0 unset).
extern const char kDeferredLightAttenuation[];
} // namespace morix
