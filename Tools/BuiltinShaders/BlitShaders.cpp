/*
 * Builds the GLSL source and the shader assets of the built-in blits from shared text pieces. A
 * body is the vertex stage, the fragment head, a piece defining BlitTexel and a piece whose main
 * calls it; the last one also closes the #ifdef FRAGMENT that the head opened, so the order is
 * fixed. kBlitRows selects the pieces for a kind, and the text and asset functions use the same
 * body. The copy of colour with depth stands outside the table, with one piece in place of the
 * last two.
 */
#include "Tools/BuiltinShaders/BlitShaders.h"

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
// Shared by the program texts and the assets, so both are made with the same precision.
constexpr GLSLPreludePrecision kBlitPrecision{"highp", "highp"};

// Position and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kBlitQuadChannels = (1u << 0) | (1u << 3);

// ES 2 (no arrays, no depth output) is told apart from the families that have both.
const char kBlitFragmentHead[] = "#ifdef FRAGMENT\n"
                                 "#if defined(GL_ES) && __VERSION__ < 300\n"
                                 "#define BLIT_ES2\n"
                                 "#endif\n"
                                 "#ifdef GL_ES\n"
                                 "precision highp float;\n"
                                 "#endif\n"
                                 "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                 "MORIX_FRAGMENT_OUTPUT\n";

// The texel the pixel copies, by what the kind reads.
const char kRead2D[] = "uniform sampler2D _MainTex;\n"
                       "vec4 BlitTexel() { return MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0); }\n";
// The slice is the third coordinate and is not normalized: 2.0 reads the third layer. The sampler
// needs an explicit highp because GLSL ES gives sampler2DArray no default precision. In the ES 2
// branch the slice index is declared but has no effect.
const char kReadArray[] = "uniform float _ArraySliceIndex;\n"
                          "#ifdef BLIT_ES2\n"
                          "uniform sampler2D _MainTex;\n"
                          "vec4 BlitTexel() { return texture2D(_MainTex, vs_TEXCOORD0); }\n"
                          "#else\n"
                          "uniform highp sampler2DArray _MainTex;\n"
                          "vec4 BlitTexel() { return texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex)); }\n"
                          "#endif\n";
// The direction of a point (u, v) of a face, u and v from 0 to 1 across it.
const char kReadCubeFace[] = "uniform float _faceIndex;\n"
                             "uniform samplerCube _MainTex;\n"
                             "vec4 BlitTexel()\n"
                             "{\n"
                             "    vec2 p = vs_TEXCOORD0 * 2.0 - 1.0;\n"
                             "    vec3 d;\n"
                             "    if (_faceIndex < 0.5) d = vec3(1.0, -p.y, -p.x);\n"
                             "    else if (_faceIndex < 1.5) d = vec3(-1.0, -p.y, p.x);\n"
                             "    else if (_faceIndex < 2.5) d = vec3(p.x, 1.0, p.y);\n"
                             "    else if (_faceIndex < 3.5) d = vec3(p.x, -1.0, -p.y);\n"
                             "    else if (_faceIndex < 4.5) d = vec3(p.x, -p.y, 1.0);\n"
                             "    else d = vec3(-p.x, -p.y, -1.0);\n"
                             "#ifdef BLIT_ES2\n"
                             "    return textureCube(_MainTex, d);\n"
                             "#else\n"
                             "    return texture(_MainTex, d);\n"
                             "#endif\n"
                             "}\n";

// The closing #endif pairs with the #ifdef FRAGMENT at the start of kBlitFragmentHead.
const char kWriteColor[] = "void main() { SV_Target0 = BlitTexel(); }\n#endif\n";
// Takes the depth from the red channel and also writes it to the four colour channels, so the ES 2
// form, which skips gl_FragDepth, still outputs the value.
const char kWriteDepth[] = "void main()\n"
                           "{\n"
                           "    float depth = BlitTexel().r;\n"
                           "#ifndef BLIT_ES2\n"
                           "    gl_FragDepth = depth;\n"
                           "#endif\n"
                           "    SV_Target0 = vec4(depth);\n"
                           "}\n"
                           "#endif\n";

// The copy of a colour texture with its depth: the "_MainTex" texel as the colour and the first
// channel of the "_dname" texel at the same point as the pixel's depth (ES 2: the colour alone).
const char kReadColorAndDepth[] = "uniform sampler2D _MainTex;\n"
                                  "uniform highp sampler2D _dname;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    SV_Target0 = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
                                  "#ifndef BLIT_ES2\n"
                                  "    gl_FragDepth = texture(_dname, vs_TEXCOORD0).r;\n"
                                  "#endif\n"
                                  "}\n"
                                  "#endif\n";

// Chooses both the reading piece and the dimension of the texture property. A new value needs a
// case in BlitProgramBody and in DimensionOf, since both fall back to 2D.
enum class BlitRead
{
    k2D,
    kArray,
    // The face number arrives as a float, so the shader compares it with halves: 1.0 lies between
    // 0.5 and 1.5 and selects -X. The order is +X, -X, +Y, -Y, +Z, -Z. The centre of face 0, (0.5,
    // 0.5), gives p = (0, 0) and the direction (1, 0, 0).
    kCubeFace,
};

// One blit kind, whose enum value is its index in kBlitRows; reordering the rows would give kinds
// the wrong shader.
struct BlitRow
{
    const char* name;
    BlitRead read;
    // Selects kWriteDepth over kWriteColor and turns on the pass's depth write; the two have to
    // agree.
    bool writesDepth;
};

// In the order of the blit kinds.
constexpr BlitRow kBlitRows[kBuiltinBlitShaderCount] = {
    {"Hidden/BlitCopy", BlitRead::k2D, false},
    {"Hidden/VR/BlitTexArraySlice", BlitRead::kArray, false},
    {"Hidden/BlitCopyDepth", BlitRead::k2D, true},
    {"Hidden/ConvertTexture", BlitRead::kCubeFace, false},
    {"Hidden/BlitToDepth", BlitRead::k2D, true},
    {"Hidden/BlitToDepth_MSAA", BlitRead::k2D, true},
    {"Hidden/VR/BlitTexArraySliceToDepth", BlitRead::kArray, true},
    {"Hidden/VR/BlitTexArraySliceToDepth_MSAA", BlitRead::kArray, true},
};

// Guards the indexing of kBlitRows: valid kinds run from 0 to kBuiltinBlitShaderCount - 1.
bool IsKind(BlitMaterialKind kind) { return kind >= 0 && kind < kBuiltinBlitShaderCount; }

// The reading piece must precede the writing one, because GLSL needs BlitTexel defined before main
// calls it. The row "Hidden/VR/BlitTexArraySliceToDepth", for example, gives kReadArray followed
// by kWriteDepth.
std::string BlitProgramBody(const BlitRow& row)
{
    const char* read = row.read == BlitRead::kArray ? kReadArray : row.read == BlitRead::kCubeFace ? kReadCubeFace : kRead2D;
    return std::string(GetGLSLBlitVertexStage()) + kBlitFragmentHead + read + (row.writesDepth ? kWriteDepth : kWriteColor);
}

// Keeps the property's dimension in step with the sampler type that the reading piece declares.
SerializedTextureDimension DimensionOf(BlitRead read)
{
    switch (read)
    {
        case BlitRead::kArray: return kSerializedTextureDimension2DArray;
        case BlitRead::kCubeFace: return kSerializedTextureDimensionCube;
        default: return kSerializedTextureDimension2D;
    }
}
// No writing piece is added: kReadColorAndDepth brings its own main and its own closing #endif.
std::string ColorAndDepthProgramBody()
{
    return std::string(GetGLSLBlitVertexStage()) + kBlitFragmentHead + kReadColorAndDepth;
}

} // namespace

// A kind out of range gives null here, an empty string from the program text and a
// default-constructed description from the asset function.
const char* GetBuiltinBlitShaderName(BlitMaterialKind kind) { return IsKind(kind) ? kBlitRows[kind].name : nullptr; }

// Yields the text for one renderer, whereas the asset function passes on the body without naming a
// renderer.
std::string GetBuiltinBlitProgramText(BlitMaterialKind kind, GfxDeviceRenderer renderer)
{
    return IsKind(kind) ? MakeGLSLProgramText(renderer, kBlitPrecision, BlitProgramBody(kBlitRows[kind])) : std::string();
}

ShaderAssetDesc MakeBuiltinBlitShaderAsset(BlitMaterialKind kind)
{
    ShaderAssetDesc shader;
    if (!IsKind(kind))
        return shader;
    const BlitRow& row = kBlitRows[kind];
    // Replaces the whole description, so the pass state and the properties can only be set after
    // it.
    shader = MakeOnePassShaderAsset(row.name, BlitProgramBody(row), kBlitQuadChannels, kBlitPrecision);
    // With depth writes off in the pass, OpenGL would discard the value the shader puts in
    // gl_FragDepth. The state value is a float, with 1 for on and 0 for off.
    OnePassOf(shader).m_State.zWrite.val = row.writesDepth ? 1.0f : 0.0f;
    SerializedProperty source = MakeTextureProperty("_MainTex", "Source", "white");
    // Set before push_back, which stores a copy; a later change to source would not reach the
    // asset.
    source.m_DefTexture.m_TexDim = DimensionOf(row.read);
    shader.parsedForm.m_PropInfo.m_Props.push_back(source);
    return shader;
}
const char* GetBlitCopyWithDepthShaderName() { return "Hidden/BlitCopyWithDepth"; }

// Takes no kind and has no failing case of its own, as there is just one such program.
std::string GetBlitCopyWithDepthProgramText(GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kBlitPrecision, ColorAndDepthProgramBody());
}

ShaderAssetDesc MakeBlitCopyWithDepthShaderAsset()
{
    ShaderAssetDesc shader =
        MakeOnePassShaderAsset(GetBlitCopyWithDepthShaderName(), ColorAndDepthProgramBody(), kBlitQuadChannels, kBlitPrecision);
    // Set unconditionally, since this shader writes depth as well as colour.
    OnePassOf(shader).m_State.zWrite.val = 1.0f;
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Source", "white"));
    // Property names must match the uniforms in kReadColorAndDepth, here "_dname" for the depth
    // source, or the texture set on the material would not reach its sampler.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_dname", "Depth", "white"));
    return shader;
}
} // namespace morix
