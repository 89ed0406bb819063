#pragma once

// The falloff of point and spot lights as GLSL functions, one text for every shader that lights
// with them: the sample game's forward passes and both deferred paths' hidden lighting shaders
// include it, so that a light falls off the same whichever path draws it.
//   MorixRangeFalloff(q)                 = max(0, 1 - q), q = d² / r² (d the distance to the
//                                          light, r its range)
//   MorixSpotEdge(c, cosOuter, cosInner) = smoothstep(cosOuter, cosInner, c), c the cosine of the
//                                          angle between the spot's forward axis and the way
//                                          from the light to the point; cosOuter and cosInner
//                                          the cosines of half the full spot and inner angles
// smoothstep(e0, e1, x) = t² (3 - 2 t), t = clamp((x - e0) / (e1 - e0), 0, 1). An inner angle
// of 0 (cosInner 1) fades across the whole cone; an inner cosine not above the outer one is
// taken a hair above it (smoothstep of equal edges is undefined).

namespace morix
{
extern const char kLightFalloffShaderPart[];
} // namespace morix
