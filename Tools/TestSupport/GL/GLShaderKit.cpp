/*
 * Assembles GLSL program texts by joining string pieces: a version line, a section under VERTEX
 * and a section under FRAGMENT. Many builders put the shared kVertexStage between the header and a
 * fragment section wrapped by Fragment(), while programs with other inputs write out their own
 * stages. The two stages meet only by name, so an "out" of the vertex section must match the "in"
 * of the fragment section. Nothing here calls GL or keeps state: a mistake in a text shows up when
 * a device compiles it.
 */
#include "Tools/TestSupport/GL/GLShaderKit.h"

#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
namespace
{
// GLSL accepts nothing but white space and comments before the version directive, so the program
// builders put this piece first. Only the family matters, not the number: core33 and core45 both
// get 150.
std::string Header(const GLTestLevelInfo& level) { return level.es ? "#version 300 es\n" : "#version 150\n"; }

// The matrices and the statements that take in_POSITION0 to the clip position.
#define MORIX_KIT_MATRICES                                                                                                                 \
    "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"                                                                                  \
    "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
// Each matrix is an array of four columns, and the sum of columns times components is the product
// matrix * p. With unit axes in [0] to [2] and (5, 0, 0, 1) in [3], the point (1, 2, 0, 1) becomes
// the world point (6, 2, 0, 1). The text must stand inside main(), after declarations of both
// matrices and in_POSITION0, and it takes the local names p and world.
#define MORIX_KIT_CLIP_POSITION                                                                                                            \
    "    vec4 p = in_POSITION0;\n"                                                                                                         \
    "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"                           \
    "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"                            \
    "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"                            \
    "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"

// The macros expand to string literals that the compiler joins with their neighbours into one
// constant. The position arithmetic is the same as in kVertexStage, but no normal is read, so a
// mesh with positions alone is enough.
const char* kPositionVertexStage = "#ifdef VERTEX\n" MORIX_KIT_MATRICES "in vec4 in_POSITION0;\n"
                                   "void main()\n{\n" MORIX_KIT_CLIP_POSITION "}\n#endif\n";

// Clip position from the object-to-world and view-projection matrices; the world position and
// normal for the lit programs. One text for every program, so that passes drawing the same mesh
// one after the other compute the same depths.
const char* kVertexStage = "#ifdef VERTEX\n"
                           "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
                           "uniform vec4 hlslcc_mtx4x4morix_WorldToObject[4];\n"
                           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                           "in vec4 in_POSITION0;\n"
                           "in vec3 in_NORMAL0;\n"
                           "out vec3 vs_WORLD0;\n"
                           "out vec3 vs_NORMAL0;\n"
                           "void main()\n{\n"
                           "    vec4 p = in_POSITION0;\n"
                           "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
                           "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"
                           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
                           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
                           "    vs_WORLD0 = world.xyz;\n"
                           "    vs_NORMAL0 = vec3(dot(in_NORMAL0, hlslcc_mtx4x4morix_WorldToObject[0].xyz),\n"
                           "                      dot(in_NORMAL0, hlslcc_mtx4x4morix_WorldToObject[1].xyz),\n"
                           "                      dot(in_NORMAL0, hlslcc_mtx4x4morix_WorldToObject[2].xyz));\n"
                           "}\n#endif\n";

// The light term described in the header.
const char* kLightTerm = "uniform vec4 _WorldSpaceLightPos0;\n"
                         "uniform vec4 _LightColor0;\n"
                         "uniform vec4 hlslcc_mtx4x4morix_WorldToLight[4];\n"
                         "vec3 LightTerm(vec3 p, vec3 n)\n{\n"
                         "    if (_WorldSpaceLightPos0.w == 0.0)\n"
                         "        return _LightColor0.rgb * max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
                         "    vec3 c = (hlslcc_mtx4x4morix_WorldToLight[0] * p.x + hlslcc_mtx4x4morix_WorldToLight[1] * p.y +\n"
                         "              hlslcc_mtx4x4morix_WorldToLight[2] * p.z + hlslcc_mtx4x4morix_WorldToLight[3]).xyz;\n"
                         "    float q = dot(c, c);\n"
                         "    float atten = max(1.0 - q, 0.0) / (1.0 + 25.0 * q);\n"
                         "    vec3 l = normalize(_WorldSpaceLightPos0.xyz - p);\n"
                         "    return _LightColor0.rgb * max(dot(n, l), 0.0) * atten;\n"
                         "}\n";

// The declarations land at global scope ahead of main(), which lets them hold functions such as
// LightTerm, and the body lands inside main(). _Color, SV_Target0 and the two vs_ inputs are
// already declared here, so neither argument may declare them again, and the vertex stage in front
// has to be one that writes vs_WORLD0 and vs_NORMAL0.
std::string Fragment(const std::string& declarations, const std::string& body)
{
    // GLSL ES gives fragment shaders no default precision for float, so the precision line must
    // come before the first float declaration; GLSL 1.50 accepts it too.
    return "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nin vec3 vs_WORLD0;\nin vec3 vs_NORMAL0;\n"
           "out vec4 SV_Target0;\n" +
           declarations + "void main()\n{\n" + body + "}\n#endif\n";
}
} // namespace

std::string KitVersionLine(const GLTestLevelInfo& level) { return Header(level); }

// The returned pointer is to a constant text that lives as long as the program, so the caller does
// not free it. It has no version line; a program built on it needs KitVersionLine in front.
const char* KitPositionVertexStage() { return kPositionVertexStage; }

const char* KitVertexStage() { return kVertexStage; }

std::string KitUnlitColorProgram(const GLTestLevelInfo& level)
{
    // KitUnlitColorInstanceRowProgram edits this finished text, so the vertex stage used here must
    // keep the line which that method searches for.
    return Header(level) + kVertexStage + Fragment("", "    SV_Target0 = _Color;\n");
}

// The mesh is laid out flat in lightmap space instead of at its world place. With an ST of (0.5,
// 0.5, 0.25, 0), the uv (1, 1) goes to (0.75, 0.5). Column 3 of the matrix is added whole, which
// treats the uv as a point with z 0 and w 1, and the product with 0.0 adds nothing for a finite z
// although in_POSITION0 is still read. In the fragment stage .x is tested before .y, so colour
// wins over emission when both are set.
std::string KitMetaProgram(const GLTestLevelInfo& level)
{
    return Header(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "uniform vec4 morix_LightmapST;\n"
           "uniform vec4 morix_DynamicLightmapST;\n"
           "uniform vec4 morix_MetaVertexControl;\n"
           "in vec4 in_POSITION0;\n"
           "in vec2 in_TEXCOORD1;\n"
           "void main()\n{\n"
           "    vec4 st = morix_MetaVertexControl.x > 0.0 ? morix_LightmapST : morix_DynamicLightmapST;\n"
           "    vec2 uv = in_TEXCOORD1 * st.xy + st.zw;\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * uv.x + hlslcc_mtx4x4morix_MatrixVP[1] * uv.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[3] + hlslcc_mtx4x4morix_MatrixVP[2] * (in_POSITION0.z * 0.0);\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\n"
           "uniform vec4 _Color;\n"
           "uniform vec4 _EmissionColor;\n"
           "uniform vec4 morix_MetaFragmentControl;\n"
           "uniform float morix_MaxOutputValue;\n"
           "out vec4 SV_Target0;\n"
           "void main()\n{\n"
           "    if (morix_MetaFragmentControl.x > 0.0)\n"
           "        SV_Target0 = vec4(min(_Color.rgb, vec3(morix_MaxOutputValue)), 1.0);\n"
           "    else if (morix_MetaFragmentControl.y > 0.0)\n"
           "        SV_Target0 = vec4(_EmissionColor.rgb, 1.0);\n"
           "    else\n"
           "        SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
           "}\n#endif\n";
}

// Takes the unlit program and replaces the one line that loads the vertex position. The shift
// happens before the object-to-world matrix, so the object's scale and rotation act on the row
// too: at a scale of 2 the instances stand 1.2 apart in the world.
std::string KitUnlitColorInstanceRowProgram(const GLTestLevelInfo& level)
{
    std::string program = KitUnlitColorProgram(level);
    // This must equal the line in kVertexStage character for character, spaces and newline
    // included.
    const std::string position = "    vec4 p = in_POSITION0;\n";
    const size_t at = program.find(position);
    // Instances 0, 1 and 2 get x offsets of -0.6, 0 and 0.6; the w offset is 0, so the position
    // stays a point. If the line is not found, the text is returned unchanged and the instances
    // are drawn on top of one another.
    if (at != std::string::npos)
        program.replace(at, position.size(), "    vec4 p = in_POSITION0 + vec4(0.6 * float(gl_InstanceID) - 0.6, 0.0, 0.0, 0.0);\n");
    return program;
}

std::string KitColorPlusGlobalProgram(const GLTestLevelInfo& level, const char* globalName)
{
    // The name goes into the text twice, as a uniform declaration and as an operand. It must be
    // non-null, a valid GLSL identifier, and not one the program already declares, such as _Color.
    const std::string name(globalName);
    return Header(level) + kVertexStage + Fragment("uniform vec4 " + name + ";\n", "    SV_Target0 = _Color + " + name + ";\n");
}

std::string KitVertexColorProgram(const GLTestLevelInfo& level)
{
    // The matrices and position statements come from the macros, so depths follow the same
    // arithmetic as the other kit programs. The colour is interpolated between the vertices; a
    // quad with one colour at its corners comes out uniform.
    return Header(level) + "#ifdef VERTEX\n" MORIX_KIT_MATRICES "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                           "void main()\n{\n" MORIX_KIT_CLIP_POSITION "    vs_COLOR0 = in_COLOR0;\n}\n#endif\n"
                           "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                           "void main()\n{\n    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
}

std::string KitSolidColorProgram(const GLTestLevelInfo& level, GLTestColor c)
{
    // Writes a channel as a float division for the shader to evaluate: 128 becomes "128.0 /
    // 255.0". The ".0" matters, because as integers 128 / 255 would be 0. Leaving the division to
    // the shader also avoids rounding the value to a few printed decimals.
    auto unit = [](uint8_t v) { return std::to_string(int(v)) + ".0 / 255.0"; };
    std::string text = Header(level);
    // No matrix is applied, so the mesh must already hold clip-space positions, and the program
    // needs no uniforms to be set.
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(" + unit(c.r) + ", " +
            unit(c.g) + ", " + unit(c.b) + ", " + unit(c.a) + ");\n}\n#endif\n";
    return text;
}

std::string KitForwardBaseProgram(const GLTestLevelInfo& level)
{
    // The 1.0 in n.w picks up the constant term stored in each harmonic's w. With morix_SHAr = (0,
    // 0.2, 0, 0.3), a normal pointing up gives 0.5 and one pointing down 0.1. The normal is
    // normalized per pixel because interpolation and the world-to-object matrix both change its
    // length. kLightTerm is turned into a std::string first, since two plain C strings cannot be
    // joined with +.
    return Header(level) + kVertexStage +
           Fragment(std::string(kLightTerm) + "uniform vec4 morix_SHAr;\nuniform vec4 morix_SHAg;\nuniform vec4 morix_SHAb;\n",
                    "    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);\n"
                    "    vec3 ambient = max(vec3(dot(morix_SHAr, n), dot(morix_SHAg, n), dot(morix_SHAb, n)), vec3(0.0));\n"
                    "    SV_Target0 = vec4(_Color.rgb * (ambient + LightTerm(vs_WORLD0, n.xyz)), 1.0);\n");
}

std::string KitPrepassBaseProgram(const GLTestLevelInfo& level)
{
    // Components from -1 to 1 are moved into 0 to 1 so that an unsigned target can hold them: the
    // normal (0, 0, 1) is written as (0.5, 0.5, 1).
    return Header(level) + kVertexStage + Fragment("", "    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);\n");
}

std::string KitPrepassFinalProgram(const GLTestLevelInfo& level, bool hdr)
{
    // A stored 1.0 decodes to no light and 0.25 to 2. The floor of 1 / 65536 keeps log2 away from
    // zero and so caps the decoded light at 16.
    const std::string decode = hdr ? "    vec3 light = stored;\n" : "    vec3 light = -log2(max(stored, vec3(1.0 / 65536.0)));\n";
    // The decode line is spliced in after "stored" is declared and before "light" is used, so this
    // order has to stay. Dividing gl_FragCoord by the screen size gives the centre of the pixel's
    // own texel when the light buffer has the size held in _ScreenParams.
    return Header(level) + kVertexStage +
           Fragment("uniform vec4 morix_SHAr;\nuniform vec4 morix_SHAg;\nuniform vec4 morix_SHAb;\nuniform vec4 _ScreenParams;\n"
                    "uniform sampler2D _LightBuffer;\n",
                    "    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);\n"
                    "    vec3 ambient = max(vec3(dot(morix_SHAr, n), dot(morix_SHAg, n), dot(morix_SHAb, n)), vec3(0.0));\n"
                    "    vec3 stored = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;\n" +
                        decode + "    SV_Target0 = vec4(_Color.rgb * (ambient + light), 1.0);\n");
}

std::string KitForwardAddProgram(const GLTestLevelInfo& level)
{
    // Ambient is left out because an additive pass can run once per light and would add it again
    // each time. With alpha 0, an additive blend leaves the target's alpha as it was.
    return Header(level) + kVertexStage +
           Fragment(kLightTerm, "    SV_Target0 = vec4(_Color.rgb * LightTerm(vs_WORLD0, normalize(vs_NORMAL0)), 0.0);\n");
}

std::string KitInstancedColorProgram(const GLTestLevelInfo& level)
{
    // The size macro has a fallback of 2 under #ifndef, so a definition placed ahead of it decides
    // the array length. Under std140 an element takes 80 bytes, 64 for the matrix and 16 for the
    // colour, and the buffer must be filled with that stride. A base of 3 and gl_InstanceID 1 read
    // element 4, which has to lie inside the array. The colour is the same at each vertex of an
    // instance, so interpolation does not alter it.
    return Header(level) + "#ifdef VERTEX\n"
                           "#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE\n#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\n"
                           "struct InstanceData\n{\n    mat4 morix_ObjectToWorldArray;\n    vec4 _Color;\n};\n"
                           "layout(std140) uniform MorixInstancing_PerDraw0\n{\n    InstanceData "
                           "morix_Instances[MORIX_RUNTIME_INSTANCING_ARRAY_SIZE];\n};\n"
                           "uniform float morix_BaseInstanceID;\n"
                           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                           "in vec4 in_POSITION0;\nout vec4 vs_COLOR0;\n"
                           "void main()\n{\n"
                           "    int instance = int(morix_BaseInstanceID) + gl_InstanceID;\n"
                           "    vec4 world = morix_Instances[instance].morix_ObjectToWorldArray * in_POSITION0;\n"
                           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
                           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
                           "    vs_COLOR0 = morix_Instances[instance]._Color;\n}\n#endif\n"
                           "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                           "void main()\n{\n    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
}
} // namespace morix::test

namespace morix::test
{
namespace
{
// Several colour outputs need their locations spelled out: GLSL 1.50 through the explicit
// location extension.
std::string MultipleTargetsHeader(const GLTestLevelInfo& level)
{
    // An #extension directive must precede the first real declaration, so it belongs to the
    // header. "require" makes compilation fail on a driver without the extension; GLSL ES 3.00 has
    // output locations built in.
    return level.es ? "#version 300 es\n" : "#version 150\n#extension GL_ARB_explicit_attrib_location : require\n";
}
} // namespace

std::string KitGBufferProgram(const GLTestLevelInfo& level, bool hdr)
{
    // Without HDR, no emission writes 1, the neutral value for a multiplying blend, and an
    // emission of 2 writes 0.25. The flag must match how the light buffer is blended and decoded
    // later, or the values mix two encodings.
    return MultipleTargetsHeader(level) + kVertexStage +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nuniform vec4 _SpecColor;\nuniform vec4 _EmissionColor;\n"
           "in vec3 vs_WORLD0;\nin vec3 vs_NORMAL0;\n"
           "layout(location = 0) out vec4 SV_Target0;\nlayout(location = 1) out vec4 SV_Target1;\n"
           "layout(location = 2) out vec4 SV_Target2;\nlayout(location = 3) out vec4 SV_Target3;\n"
           "void main()\n{\n    SV_Target0 = _Color;\n    SV_Target1 = _SpecColor;\n"
           "    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);\n    SV_Target3 = vec4(" +
           std::string(hdr ? "_EmissionColor.rgb" : "exp2(-_EmissionColor.rgb)") + ", 1.0);\n}\n#endif\n";
}

std::string KitDeferredFinalProgram(const GLTestLevelInfo& level)
{
    // Products in the light buffer turn back into sums here: emission 2 stored as 0.25, times a
    // light of 1 written as 0.5, gives 0.125, and -log2 of that is 3. The floor of 1.0e-6 avoids
    // log2 of zero and limits the result to about 19.9. The vertex stage uses the view-projection
    // matrix alone with w set to 1, so an object-to-world matrix has no effect.
    return Header(level) +
           "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\n"
           "out vec2 v_UV;\nvoid main()\n{\n    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
           "    v_UV = in_TEXCOORD0;\n}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _LightBuffer;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    vec4 light = texture(_LightBuffer, v_UV);\n"
           "    SV_Target0 = vec4(-log2(max(light.rgb, vec3(1.0e-6))), light.a);\n}\n#endif\n";
}

std::string KitDeferredDirectionalLightProgram(const GLTestLevelInfo& level)
{
    // texelFetch reads the exact texel without filtering, so the G-buffer has to line up pixel for
    // pixel with the target. The normal is unpacked with * 2 - 1 and normalized again to remove
    // storage rounding. _LightDir is negated to point towards the light and is not normalized, so
    // it must have unit length. An albedo of 0.5 under a term of 2 writes exp2(-1) = 0.5.
    return Header(level) + kPositionVertexStage +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _CameraGBufferTexture0;\nuniform sampler2D _CameraGBufferTexture2;\n"
           "uniform vec4 _LightDir;\nuniform vec4 _LightColor;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    ivec2 pixel = ivec2(gl_FragCoord.xy);\n"
           "    vec3 albedo = texelFetch(_CameraGBufferTexture0, pixel, 0).rgb;\n"
           "    vec3 n = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);\n"
           "    vec3 term = _LightColor.rgb * max(dot(n, -_LightDir.xyz), 0.0);\n"
           "    SV_Target0 = vec4(exp2(-albedo * term), 1.0);\n}\n#endif\n";
}

std::string KitDeferredReflectionProgram(const GLTestLevelInfo& level)
{
    // The lookup direction is a constant, so the result depends on neither the surface nor the
    // view, and the drawn mesh merely decides which pixels are covered.
    return Header(level) + kPositionVertexStage +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform samplerCube morix_SpecCube0;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = vec4(texture(morix_SpecCube0, vec3(0.0, 0.0, 1.0)).rgb, 0.5);\n}\n#endif\n";
}

std::string KitDeferredReflectionCompositeProgram(const GLTestLevelInfo& level)
{
    // A reflection of 0 writes 1 and leaves a multiplied buffer as it is; a reflection of 1 writes
    // 0.5, which decodes to one more unit of light. The texel is fetched by pixel, so the
    // reflections texture must line up with the target.
    return Header(level) +
           "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\n"
           "void main()\n{\n" MORIX_KIT_CLIP_POSITION "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _CameraReflectionsTexture;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    vec3 reflection = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0).rgb;\n"
           "    SV_Target0 = vec4(exp2(-reflection), 1.0);\n}\n#endif\n";
}
} // namespace morix::test
