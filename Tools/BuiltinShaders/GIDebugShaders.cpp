/*
 * Builds one-pass shader assets for three debug views: a flat colour, a lightmap shown on a mesh,
 * and a mesh laid out by its lightmap coordinates. The kind first selects a name, and a null name
 * ends the build with an empty asset. Otherwise it selects the GLSL text, the vertex channels that
 * text reads and the properties its uniforms need; these three have to be kept in step. Two of the
 * kinds share the lightmap coordinate function, and two share the flat colour fragment stage.
 */
#include "Tools/BuiltinShaders/GIDebugShaders.h"

#include <string>

#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
constexpr GLSLPreludePrecision kGIDebugPrecision{"highp", "highp"};

constexpr uint32_t kGIDebugPositionChannel = 1u << 0;
// The second texture coordinate is bit 4, next to bit 3, which the blit and GUI shaders use for
// the first one. Together with the position the mask is 1 + 16 = 17.
constexpr uint32_t kGIDebugTexCoord1Channel = 1u << 4;

// Works behind any vertex stage because it takes no varyings. ES has no default float precision in
// the fragment stage, which is why the precision statement is there.
const char kGIDebugColorFragment[] = "#ifdef FRAGMENT\n"
                              "#ifdef GL_ES\n"
                              "precision highp float;\n"
                              "#endif\n"
                              "MORIX_FRAGMENT_OUTPUT\n"
                              "uniform vec4 _Color;\n"
                              "void main()\n"
                              "{\n"
                              "    SV_Target0 = _Color;\n"
                              "}\n"
                              "#endif\n";

// Holds the vertex stage alone; the builder appends the colour fragment stage to complete the
// program.
const char kGIDebugColorProgram[] = "#ifdef VERTEX\n"
                             "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                             "uniform mat4 morix_ObjectToWorld;\n"
                             "uniform mat4 morix_MatrixVP;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                             "}\n"
                             "#endif\n";

// The second texture coordinate through the lightmap scale-offset "_StaticUV1" picks.
const char kGIDebugLightmapUV[] = "MORIX_ATTRIBUTE vec4 in_TEXCOORD1;\n"
                           "uniform float _StaticUV1;\n"
                           "uniform vec4 morix_LightmapST;\n"
                           "uniform vec4 morix_DynamicLightmapST;\n"
                           "vec2 LightmapUV()\n"
                           "{\n"
                           "    vec4 st = _StaticUV1 > 0.5 ? morix_LightmapST : morix_DynamicLightmapST;\n"
                           "    return in_TEXCOORD1.xy * st.xy + st.zw;\n"
                           "}\n";

std::string TextureUVProgram()
{
    // The coordinate function goes inside the VERTEX block because it declares a vertex attribute,
    // and before main because GLSL needs a function declared ahead of its call.
    return std::string("#ifdef VERTEX\n"
                       "MORIX_ATTRIBUTE vec4 in_POSITION0;\n") +
           kGIDebugLightmapUV +
           "uniform mat4 morix_ObjectToWorld;\n"
           "uniform mat4 morix_MatrixVP;\n"
           "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
           "void main()\n"
           "{\n"
           "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
           "    vs_TEXCOORD0 = LightmapUV();\n"
           "}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "#ifdef GL_ES\n"
           "precision highp float;\n"
           "#endif\n"
           "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
           "MORIX_FRAGMENT_OUTPUT\n"
           "uniform sampler2D _MainTex;\n"
           "uniform vec4 _Decode_HDR;\n"
           "uniform float _ConvertToLinearSpace;\n"
           "void main()\n"
           "{\n"
           "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
           "    vec3 color = texel.rgb;\n"
           "    if (_Decode_HDR.x >= 0.0)\n"
           "        color *= _Decode_HDR.x * pow(_Decode_HDR.w * (texel.a - 1.0) + 1.0, _Decode_HDR.y);\n"
           "    if (_ConvertToLinearSpace > 0.5)\n"
           "    {\n"
           "        vec3 low = color / 12.92;\n"
           "        vec3 high = pow((max(color, vec3(0.0)) + 0.055) / 1.055, vec3(2.4));\n"
           "        color = vec3(color.r <= 0.04045 ? low.r : high.r, color.g <= 0.04045 ? low.g : high.g,\n"
           "                     color.b <= 0.04045 ? low.b : high.b);\n"
           "    }\n"
           "    SV_Target0 = vec4(color, 1.0);\n"
           "}\n"
           "#endif\n";
}

// The transformed lightmap coordinate takes the place of the vertex position, so neither the
// position attribute nor the object matrix is read. With a scale-offset of (0.25, 0.25, 0.5, 0)
// the coordinate (0.5, 0.5) is drawn at (0.625, 0.125, 0). The view-projection matrix therefore
// has to be set up for that small flat range and not for the scene.
std::string UV1sAsPositionsProgram()
{
    return std::string("#ifdef VERTEX\n") + kGIDebugLightmapUV +
           "uniform mat4 morix_MatrixVP;\n"
           "void main()\n"
           "{\n"
           "    gl_Position = morix_MatrixVP * vec4(LightmapUV(), 0.0, 1.0);\n"
           "}\n"
           "#endif\n" +
           kGIDebugColorFragment;
}

// Fills the four default slots in x, y, z, w order. Colours and plain vectors are stored alike and
// differ only in the type passed in.
SerializedProperty MakeGIDebugVectorProperty(const char* name, const char* description, SerializedPropertyType type, float x, float y, float z, float w)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = type;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    return property;
}
} // namespace

// The names are the only validity check for kinds: the count value and anything else outside the
// cases give null, which MakeGIDebugShaderAsset depends on. A new kind needs a case here before it
// can be built.
const char* GetGIDebugShaderName(GIDebugShaderKind kind)
{
    switch (kind)
    {
        case kGIDebugShaderColor: return "Unlit/Color";
        case kGIDebugShaderTextureUV: return "Hidden/GIDebug/TextureUV";
        case kGIDebugShaderUV1sAsPositions: return "Hidden/GIDebug/UV1sAsPositions";
        default: return nullptr;
    }
}

ShaderAssetDesc MakeGIDebugShaderAsset(GIDebugShaderKind kind)
{
    const char* name = GetGIDebugShaderName(kind);
    ShaderAssetDesc shader;
    // An unknown kind returns the asset as default-constructed, with no name set here, no pass and
    // no programs added.
    if (name == nullptr)
        return shader;
    // Handled apart from the others because it is the only kind that samples a texture, and it has
    // no _Color.
    if (kind == kGIDebugShaderTextureUV)
    {
        shader = MakeOnePassShaderAsset(name, TextureUVProgram(), kGIDebugPositionChannel | kGIDebugTexCoord1Channel, kGIDebugPrecision);
        auto& properties = shader.parsedForm.m_PropInfo.m_Props;
        properties.push_back(MakeTextureProperty("_MainTex", "Texture", "white"));
        properties.push_back(MakeFloatProperty("_StaticUV1", "Baked lightmap coordinates", 0.0f));
        // The negative x switches decoding off until the caller supplies real values, since the
        // fragment stage tests x >= 0. An x of 0 would pass that test and turn the picture black.
        properties.push_back(MakeGIDebugVectorProperty("_Decode_HDR", "Decoding", kSerializedPropertyVector, -1.0f, 0.0f, 0.0f, 1.0f));
        properties.push_back(MakeFloatProperty("_ConvertToLinearSpace", "Convert to linear", 0.0f));
        return shader;
    }
    // Only the colour and layout kinds get this far, so one flag is enough to tell them apart.
    const bool layout = kind == kGIDebugShaderUV1sAsPositions;
    // The channel mask follows the same flag as the text: the layout program reads texture
    // coordinate 1 and no position, and the colour program the reverse.
    shader = MakeOnePassShaderAsset(name, layout ? UV1sAsPositionsProgram() : std::string(kGIDebugColorProgram) + kGIDebugColorFragment,
                                    layout ? kGIDebugTexCoord1Channel : kGIDebugPositionChannel, kGIDebugPrecision);
    auto& properties = shader.parsedForm.m_PropInfo.m_Props;
    properties.push_back(MakeGIDebugVectorProperty("_Color", "Color", kSerializedPropertyColor, 1.0f, 1.0f, 1.0f, 1.0f));
    // Only the layout text has this uniform. Its default of 0 selects the dynamic lightmap's
    // scale-offset, because the shader takes the static one above 0.5.
    if (layout)
        properties.push_back(MakeFloatProperty("_StaticUV1", "Baked lightmap coordinates", 0.0f));
    return shader;
}
} // namespace morix
