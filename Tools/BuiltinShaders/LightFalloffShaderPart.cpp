/*
 * Holds the GLSL text of the range and spot falloff functions, for joining into the shader sources
 * that call them.
 */
#include "Tools/BuiltinShaders/LightFalloffShaderPart.h"

namespace morix
{
// The 1.0e-4 keeps smoothstep's edges apart: with both cosines 0.5 the fade runs from 0.5 to
// 0.5001.
const char kLightFalloffShaderPart[] = "highp float MorixRangeFalloff(highp float q)\n"
                                       "{\n"
                                       "    return max(1.0 - q, 0.0);\n"
                                       "}\n"
                                       "highp float MorixSpotEdge(highp float cosine, highp float cosOuter, highp float cosInner)\n"
                                       "{\n"
                                       "    return smoothstep(cosOuter, max(cosInner, cosOuter + 1.0e-4), cosine);\n"
                                       "}\n";
} // namespace morix
