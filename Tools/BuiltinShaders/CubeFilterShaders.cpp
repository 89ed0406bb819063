/*
 * Builds the shaders that blend, copy and blur cube maps one face at a time, as GLSL text or as
 * assets. The three kinds share a vertex stage and a fragment head with the mip lookup; a table
 * supplies the main function and the cube textures of each kind. Both public functions check the
 * kind before anything reads the table. The blur averages at most 36 taps and divides by the sum
 * of their weights, so a smaller radius does not darken the result; a radius below 0.5 leaves no
 * tap, and it then takes a single sample.
 */
#include "Tools/BuiltinShaders/CubeFilterShaders.h"

#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
constexpr GLSLPreludePrecision kCubePrecision{"highp", "highp"};

// Position and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kFaceQuadChannels = (1u << 0) | (1u << 3);

// The direction is passed on without normalising, because a cube lookup depends on the direction
// alone and the blur divides by the largest component itself. Interpolating raw corner directions
// also keeps the points on the flat face, evenly spaced.
const char kFaceVertexStage[] = "#ifdef VERTEX\n"
                                "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                                "uniform mat4 morix_ObjectToWorld;\n"
                                "uniform mat4 morix_MatrixVP;\n"
                                "MORIX_VARYING_OUT vec3 vs_TEXCOORD0;\n"
                                "void main()\n"
                                "{\n"
                                "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                "    vs_TEXCOORD0 = in_TEXCOORD0.xyz;\n"
                                "}\n"
                                "#endif\n";

// ES 2 reaches explicit mips only through the extension.
const char kFaceFragmentHead[] = "#ifdef FRAGMENT\n"
                                 "#if defined(GL_ES) && __VERSION__ < 300\n"
                                 "#extension GL_EXT_shader_texture_lod : enable\n"
                                 "#define CUBE_ES2\n"
                                 "#endif\n"
                                 "#ifdef GL_ES\n"
                                 "precision highp float;\n"
                                 "#endif\n"
                                 "MORIX_VARYING_IN vec3 vs_TEXCOORD0;\n"
                                 "MORIX_FRAGMENT_OUTPUT\n"
                                 "uniform float _Level;\n"
                                 "vec4 CubeAtLevel(samplerCube cube, vec3 direction)\n"
                                 "{\n"
                                 "#if !defined(CUBE_ES2)\n"
                                 "    return textureLod(cube, direction, _Level);\n"
                                 "#elif defined(GL_EXT_shader_texture_lod)\n"
                                 "    return textureCubeLodEXT(cube, direction, _Level);\n"
                                 "#else\n"
                                 "    return textureCube(cube, direction);\n"
                                 "#endif\n"
                                 "}\n";

// The closing #endif here, as in the other two main texts, ends the #ifdef FRAGMENT opened by the
// shared head, so neither part is complete alone. A _value of 0 gives _TexA, 1 gives _TexB.
const char kBlendMain[] = "uniform samplerCube _TexA;\n"
                          "uniform samplerCube _TexB;\n"
                          "uniform float _value;\n"
                          "void main() { SV_Target0 = mix(CubeAtLevel(_TexA, vs_TEXCOORD0), CubeAtLevel(_TexB, vs_TEXCOORD0), _value); }\n"
                          "#endif\n";

const char kCopyMain[] = "uniform samplerCube _MainTex;\n"
                         "void main() { SV_Target0 = CubeAtLevel(_MainTex, vs_TEXCOORD0); }\n"
                         "#endif\n";

// Loops of constant bounds (ES 2 allows no other); the radius trims the grid.
const char kBlurMain[] = "uniform samplerCube _MainTex;\n"
                         "uniform float _Texel;\n"
                         "uniform float _Scale;\n"
                         "uniform float _Radius;\n"
                         "void main()\n"
                         "{\n"
                         "    vec3 d = vs_TEXCOORD0;\n"
                         "    vec3 m = abs(d);\n"
                         "    vec3 u = vec3(1.0, 0.0, 0.0);\n"
                         "    vec3 v = vec3(0.0, 1.0, 0.0);\n"
                         "    if (m.x >= m.y && m.x >= m.z) u = vec3(0.0, 0.0, 1.0);\n"
                         "    else if (m.y >= m.z) v = vec3(0.0, 0.0, 1.0);\n"
                         "    vec3 centre = d / max(m.x, max(m.y, m.z));\n"
                         "    float spacing = _Texel * _Scale;\n"
                         "    float sigma = max(_Radius * 0.5, 0.0001);\n"
                         "    vec4 sum = vec4(0.0);\n"
                         "    float total = 0.0;\n"
                         "    for (int i = -3; i < 3; ++i)\n"
                         "    {\n"
                         "        float a = float(i) + 0.5;\n"
                         "        for (int j = -3; j < 3; ++j)\n"
                         "        {\n"
                         "            float b = float(j) + 0.5;\n"
                         "            if (abs(a) > _Radius || abs(b) > _Radius)\n"
                         "                continue;\n"
                         "            float w = exp(-(a * a + b * b) / (2.0 * sigma * sigma));\n"
                         "            sum += w * CubeAtLevel(_MainTex, centre + (a * u + b * v) * spacing);\n"
                         "            total += w;\n"
                         "        }\n"
                         "    }\n"
                         "    SV_Target0 = total > 0.0 ? sum / total : CubeAtLevel(_MainTex, d);\n"
                         "}\n"
                         "#endif\n";

// What sets one kind apart from the others; a new kind needs a row here at the index of its enum
// value.
struct CubeShaderRow
{
    // The kind's own uniforms and main function, appended after the shared head because it calls
    // CubeAtLevel and writes the output declared there.
    const char* main;
    // The names of the cube samplers that main declares; each becomes a material property of the
    // asset. The number uniforms, such as _Level and _Radius, are not listed and so get no
    // property or default.
    std::vector<const char*> textures;
};

// Accepts 0 up to one less than the count, the valid indices of the row table.
bool IsKind(CubeFilterMaterialKind kind) { return kind >= 0 && kind < kBuiltinCubeFilterShaderCount; }

// Does no range check, so callers must have passed the kind through IsKind first. The table is a
// function-local static: it is built on the first call, which the language makes safe across
// threads, and the returned reference stays valid afterwards.
const CubeShaderRow& RowOf(CubeFilterMaterialKind kind)
{
    // In the order of the material kinds.
    static const CubeShaderRow rows[kBuiltinCubeFilterShaderCount] = {
        {kBlendMain, {"_TexA", "_TexB"}},
        {kCopyMain, {"_MainTex"}},
        {kBlurMain, {"_MainTex"}},
    };
    return rows[kind];
}

// The order matters: the vertex stage is closed by its own #endif, then the head opens the
// fragment stage that the row's main ends. For the blur at radius 1, only taps at plus or minus
// 0.5 pass the test, so four taps of equal weight exp(-1) are averaged.
std::string ProgramBody(CubeFilterMaterialKind kind) { return std::string(kFaceVertexStage) + kFaceFragmentHead + RowOf(kind).main; }
} // namespace

std::string GetBuiltinCubeFilterProgramText(CubeFilterMaterialKind kind, GfxDeviceRenderer renderer)
{
    // The conditional evaluates ProgramBody only for a valid kind, so an unknown one never indexes
    // the table.
    return IsKind(kind) ? MakeGLSLProgramText(renderer, kCubePrecision, ProgramBody(kind)) : std::string();
}

ShaderAssetDesc MakeBuiltinCubeFilterShaderAsset(CubeFilterMaterialKind kind)
{
    ShaderAssetDesc shader;
    // An unknown kind yields a default-constructed asset, with no name or programs set here.
    if (!IsKind(kind))
        return shader;
    const char* name = GetCubeFilterShaderName(kind);
    shader = MakeOnePassShaderAsset(name, ProgramBody(kind), kFaceQuadChannels, kCubePrecision);
    for (const char* texture : RowOf(kind).textures)
    {
        SerializedProperty property = MakeTextureProperty(texture, texture, "white");
        // The dimension is set by hand because the helper is not told that the texture is a cube,
        // while the program samples it as a samplerCube. It must be set before the push, which
        // stores a copy.
        property.m_DefTexture.m_TexDim = kSerializedTextureDimensionCube;
        shader.parsedForm.m_PropInfo.m_Props.push_back(property);
    }
    return shader;
}
} // namespace morix
