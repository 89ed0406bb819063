/*
 * Generates the overlay shaders from a table with one row per kind. OverlayProgramBody turns a
 * row's flags into GLSL, adding the texture transform, the alpha-only texel or the GUI clip where
 * asked. MakeOverlayShaderAsset wraps that text in the common one-pass asset, then sets the
 * properties, depth test and blending from the same row. GetOverlayShaderProgramText uses the same
 * body, so a change to a row or to the generator reaches both.
 */
#include "Tools/BuiltinShaders/OverlayShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
constexpr GLSLPreludePrecision kOverlayPrecision{"mediump", "highp"};

// Position, colour and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kOverlayChannels = (1u << 0) | (1u << 2) | (1u << 3);

// What sets one overlay shader apart from the others; the rest of the program and pass is common.
struct OverlayRow
{
    const char* name;
    // Serves as the sampler's name in the GLSL, as the stem of its "_ST" uniform and as the
    // material property, so the three cannot drift apart.
    const char* texture;
    const char* textureDescription;
    // Scale and offset of texture coordinate 0 from the texture's "_ST".
    bool scaleOffset;
    // Multiplies all four channels, alpha included.
    float colorScale;
    // Blend factors are kept as floats, the form the pass state stores; each serves colour and
    // alpha alike.
    float srcBlend;
    float destBlend;
    // Drawn over the scene's depth (halos) rather than over everything.
    bool depthTested;
    // The texel's alpha alone scales the colour (a one-channel falloff).
    bool alphaTexel;
    // Clipped by the GUI clip texture, as the GUI's own shaders are.
    bool guiClip;
};

// Indexed directly by OverlayShaderKind, so the rows must keep the enum's order.
constexpr OverlayRow kOverlayRows[kOverlayShaderCount] = {
    {"Hidden/Internal-GUITexture", "_MainTex", "Texture", true, 2.0f, float(kShaderBlendSrcAlpha), float(kShaderBlendOneMinusSrcAlpha), false,
     false, false},
    {"Hidden/Internal-GUIRoundedRect", "_MainTex", "Texture", true, 1.0f, float(kShaderBlendSrcAlpha), float(kShaderBlendOneMinusSrcAlpha),
     false, false, true},
    {"Hidden/Internal-Flare", "_FlareTexture", "Flare texture", false, 1.0f, float(kShaderBlendOne), float(kShaderBlendOne), false, false,
     false},
    {"Hidden/Internal-Halo", "_HaloFalloff", "Halo falloff", false, 1.0f, float(kShaderBlendOne), float(kShaderBlendOne), true, true, false},
};

// The enum's fixed int32_t type can hold any integer, so a kind is checked here before it indexes
// the table.
bool IsKind(OverlayShaderKind kind) { return kind >= 0 && kind < kOverlayShaderCount; }

// Assembles both stages in order: the optional uniforms and varyings have to be declared before
// main opens, and the lines that use them follow inside it.
std::string OverlayProgramBody(const OverlayRow& row)
{
    const std::string texture(row.texture);
    std::string body = "#ifdef VERTEX\n"
                       "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                       "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                       "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                       "uniform mat4 morix_ObjectToWorld;\n"
                       "uniform mat4 morix_MatrixVP;\n";
    if (row.scaleOffset)
        body += "uniform vec4 " + texture + "_ST;\n";
    if (row.guiClip)
        body += "uniform mat4 morix_GUIClipTextureMatrix;\n"
                "MORIX_VARYING_OUT vec2 vs_TEXCOORD1;\n";
    body += "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
            "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
            "void main()\n"
            "{\n"
            "    vec4 world = morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);\n"
            "    gl_Position = morix_MatrixVP * world;\n"
            "    vs_COLOR0 = in_COLOR0;\n";
    // The clip position comes from the world position, after the object matrix but before the view
    // projection, so it stays in GUI units.
    if (row.guiClip)
        body += "    vs_TEXCOORD1 = (morix_GUIClipTextureMatrix * vec4(world.xy, 0.0, 1.0)).xy;\n";
    // Scale first, then offset: coordinate 0.5 with scale 2 and offset 0.25 samples at 1.25.
    body += row.scaleOffset ? "    vs_TEXCOORD0 = in_TEXCOORD0.xy * " + texture + "_ST.xy + " + texture + "_ST.zw;\n"
                            : std::string("    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n");
    body += "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "#ifdef GL_ES\n"
            "precision mediump float;\n"
            "#endif\n"
            "uniform sampler2D " +
            texture +
            ";\n"
            "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
            "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
            "MORIX_FRAGMENT_OUTPUT\n";
    // std::to_string writes 2.0f as "2.000000"; the decimal point matters, since GLSL ES does not
    // turn an integer literal into a float. With ".a" the texel is a single number that scales the
    // whole vertex colour: texel alpha 0.5 and colour (1, 0.6, 0.2, 1) give (0.5, 0.3, 0.1, 0.5).
    const std::string color = "MORIX_TEXTURE2D(" + texture + ", vs_TEXCOORD0)" + (row.alphaTexel ? ".a" : "") + " * vs_COLOR0 * " +
                              std::to_string(row.colorScale);
    // Without the clip, main is a single assignment and the program ends here.
    if (!row.guiClip)
        return body + "void main() { SV_Target0 = " + color + "; }\n#endif\n";
    // The clip coordinate keeps full precision (an empty clip rect scales by 1e30), and one
    // outside the texture or not a number counts as the transparent border.
    return body + "uniform sampler2D _GUIClipTexture;\n"
                  "MORIX_VARYING_IN highp vec2 vs_TEXCOORD1;\n"
                  "void main()\n"
                  "{\n"
                  "    vec4 color = " +
           color +
           ";\n"
           "    bool inside = vs_TEXCOORD1.x >= 0.0 && vs_TEXCOORD1.x <= 1.0 && vs_TEXCOORD1.y >= 0.0 && vs_TEXCOORD1.y <= 1.0;\n"
           "    color.a *= inside ? MORIX_TEXTURE2D(_GUIClipTexture, vs_TEXCOORD1).a : 0.0;\n"
           "    SV_Target0 = color;\n"
           "}\n#endif\n";
}

// Declares the property with the vector type; its name doubles as its description.
void AddFloatArrayProperty(SerializedShader& form, const char* name)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = name;
    property.m_Type = kSerializedPropertyVector;
    form.m_PropInfo.m_Props.push_back(property);
}
} // namespace

const char* GetOverlayShaderName(OverlayShaderKind kind) { return IsKind(kind) ? kOverlayRows[kind].name : nullptr; }

std::string GetOverlayShaderProgramText(OverlayShaderKind kind, GfxDeviceRenderer renderer)
{
    return IsKind(kind) ? MakeGLSLProgramText(renderer, kOverlayPrecision, OverlayProgramBody(kOverlayRows[kind])) : std::string();
}

// Outside the four kinds the result is a default-constructed asset, returned before the table is
// read.
ShaderAssetDesc MakeOverlayShaderAsset(OverlayShaderKind kind)
{
    ShaderAssetDesc shader;
    if (!IsKind(kind))
        return shader;
    const OverlayRow& row = kOverlayRows[kind];
    shader = MakeOnePassShaderAsset(row.name, OverlayProgramBody(row), kOverlayChannels, kOverlayPrecision);
    // The halo falloff is a global texture: declared, the material's default white would hide it.
    if (!row.alphaTexel)
    {
        shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty(row.texture, row.textureDescription, "white"));
    }
    // Only the rounded rectangle declares these three, after its texture property.
    if (kind == kOverlayShaderGUIRoundedRect)
        for (const char* name : {"_Rect", "_CornerRadiuses", "_BorderWidths"})
            AddFloatArrayProperty(shader.parsedForm, name);
    // The asset arrives with the depth test at "always" and without the row's blending, so both
    // are set here.
    SerializedPass& pass = OnePassOf(shader);
    pass.m_State.zTest.val = row.depthTested ? kGfxCompareLessEqual : kGfxCompareAlways;
    // Entry 0 is the first render target. With the GUI factors, a source alpha of 0.25 keeps 0.75
    // of the target; with one and one, the flare and the halo add their full colour, so black
    // leaves the target unchanged.
    pass.m_State.rtBlend[0].srcBlend.val = row.srcBlend;
    pass.m_State.rtBlend[0].destBlend.val = row.destBlend;
    pass.m_State.rtBlend[0].srcBlendAlpha.val = row.srcBlend;
    pass.m_State.rtBlend[0].destBlendAlpha.val = row.destBlend;
    return shader;
}
} // namespace morix
