#include "Tools/SampleGame/SampleGameShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
namespace
{
// One OpenGL family: the device that runs it (whose blob platform the program is stored
// under), the program type its device creates, and the text put before the program's own,
// which is shared by every stage. The program texts are written once over the macros the
// prelude defines.
struct GLSLFamily
{
    GfxDeviceRenderer renderer;
    uint32_t gpuProgramType;
    const char* prelude;
};

constexpr GLSLFamily kGLSLFamilies[] = {
    {GfxDeviceRenderer::OpenGLCore, 6,
     "#version 150\n"
     "#define MORIX_ATTRIBUTE in\n"
     "#define MORIX_VARYING_OUT out\n"
     "#define MORIX_VARYING_IN in\n"
     "#define MORIX_FRAGMENT_OUTPUT out vec4 SV_Target0;\n"
     "#define MORIX_TEXTURE2D texture\n"},
    {GfxDeviceRenderer::OpenGLES3x, 4,
     "#version 300 es\n"
     "#define MORIX_ATTRIBUTE in\n"
     "#define MORIX_VARYING_OUT out\n"
     "#define MORIX_VARYING_IN in\n"
     "#define MORIX_FRAGMENT_OUTPUT layout(location = 0) out mediump vec4 SV_Target0;\n"
     "#define MORIX_TEXTURE2D texture\n"},
    // The device puts "#version 100" in front.
    {GfxDeviceRenderer::OpenGLES20, 5,
     "#define MORIX_ATTRIBUTE attribute\n"
     "#define MORIX_VARYING_OUT varying\n"
     "#define MORIX_VARYING_IN varying\n"
     "#define MORIX_FRAGMENT_OUTPUT\n"
     "#define SV_Target0 gl_FragData[0]\n"
     "#define MORIX_TEXTURE2D texture2D\n"},
};

// Vertex channels (position 0, normal 1, colour 2, first texture coordinates 3) as a mask.
constexpr uint32_t kChannelPosition = 1u << 0;
constexpr uint32_t kChannelNormal = 1u << 1;
constexpr uint32_t kChannelColor = 1u << 2;
constexpr uint32_t kChannelTexCoord0 = 1u << 3;

constexpr const char kFragmentPrecision[] = "#ifdef GL_ES\nprecision mediump float;\n#endif\n";

const std::string kErrorProgram = std::string("#ifdef VERTEX\n"
                                              "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                              "uniform mat4 morix_ObjectToWorld;\n"
                                              "uniform mat4 morix_MatrixVP;\n"
                                              "void main()\n"
                                              "{\n"
                                              "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
                                              "}\n"
                                              "#endif\n"
                                              "#ifdef FRAGMENT\n") +
                                  kFragmentPrecision +
                                  "MORIX_FRAGMENT_OUTPUT\n"
                                  "void main()\n"
                                  "{\n"
                                  "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n"
                                  "}\n"
                                  "#endif\n";

const std::string kClearProgram = std::string("#ifdef VERTEX\n"
                                              "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                              "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                                              "uniform mat4 morix_ObjectToWorld;\n"
                                              "uniform mat4 morix_MatrixVP;\n"
                                              "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                                              "void main()\n"
                                              "{\n"
                                              "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
                                              "    vs_COLOR0 = in_COLOR0;\n"
                                              "}\n"
                                              "#endif\n"
                                              "#ifdef FRAGMENT\n") +
                                  kFragmentPrecision +
                                  "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
                                  "MORIX_FRAGMENT_OUTPUT\n"
                                  "void main()\n"
                                  "{\n"
                                  "    SV_Target0 = vs_COLOR0;\n"
                                  "}\n"
                                  "#endif\n";

// The vertex stage of the two lit shaders: the normal goes to world space by the inverse world
// matrix from the right (its transpose); the first uv takes "_MainTex"'s scale and offset. Ends
// where the fragment stage begins.
const std::string kLitVertexStage = std::string(
    "#ifdef VERTEX\n"
    "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
    "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
    "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
    "uniform mat4 morix_ObjectToWorld;\n"
    "uniform mat4 morix_WorldToObject;\n"
    "uniform mat4 morix_MatrixVP;\n"
    "uniform vec4 _MainTex_ST;\n"
    "MORIX_VARYING_OUT vec3 vs_NORMAL0;\n"
    "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
    "    vs_NORMAL0 = (vec4(in_NORMAL0, 0.0) * morix_WorldToObject).xyz;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n");

const std::string kDiffuseProgram = kLitVertexStage +
                                    kFragmentPrecision +
                                    "uniform vec4 _Color;\n"
                                    "uniform sampler2D _MainTex;\n"
                                    "uniform vec4 _WorldSpaceLightPos0;\n"
                                    "uniform vec4 _LightColor0;\n"
                                    "uniform vec4 glstate_lightmodel_ambient;\n"
                                    "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _Color;\n"
                                    "    float lambert = max(dot(normalize(vs_NORMAL0), normalize(_WorldSpaceLightPos0.xyz)), 0.0);\n"
                                    "    vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb;\n"
                                    "    SV_Target0 = vec4(albedo.rgb * light, albedo.a);\n"
                                    "}\n"
                                    "#endif\n";

// The lit, textured shader of the drawn scene: the texture times "_Color", lit by the main
// directional light and by the ambient light of the scene's probe, read from its spherical
// harmonics constants (the linear terms with the constant, then the quadratic terms).
const std::string kLitTexturedProgram = kLitVertexStage +
                                        kFragmentPrecision +
                                        "uniform vec4 _Color;\n"
                                        "uniform sampler2D _MainTex;\n"
                                        "uniform vec4 _WorldSpaceLightPos0;\n"
                                        "uniform vec4 _LightColor0;\n"
                                        "uniform vec4 morix_SHAr;\n"
                                        "uniform vec4 morix_SHAg;\n"
                                        "uniform vec4 morix_SHAb;\n"
                                        "uniform vec4 morix_SHBr;\n"
                                        "uniform vec4 morix_SHBg;\n"
                                        "uniform vec4 morix_SHBb;\n"
                                        "uniform vec4 morix_SHC;\n"
                                        "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                        "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                        "MORIX_FRAGMENT_OUTPUT\n"
                                        "void main()\n"
                                        "{\n"
                                        "    vec3 n = normalize(vs_NORMAL0);\n"
                                        "    vec4 n1 = vec4(n, 1.0);\n"
                                        "    vec4 n2 = n.xyzz * n.yzzx;\n"
                                        "    vec3 ambient = vec3(dot(morix_SHAr, n1), dot(morix_SHAg, n1), dot(morix_SHAb, n1));\n"
                                        "    ambient += vec3(dot(morix_SHBr, n2), dot(morix_SHBg, n2), dot(morix_SHBb, n2));\n"
                                        "    ambient += morix_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
                                        "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _Color;\n"
                                        "    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
                                        "    vec3 light = max(ambient, vec3(0.0)) + _LightColor0.rgb * lambert;\n"
                                        "    SV_Target0 = vec4(albedo.rgb * light, albedo.a);\n"
                                        "}\n"
                                        "#endif\n";

const std::string& ProgramOf(SampleShader shader)
{
    switch (shader)
    {
        case SampleShader::kError:
            return kErrorProgram;
        case SampleShader::kClear:
            return kClearProgram;
        case SampleShader::kLitTextured:
            return kLitTexturedProgram;
        case SampleShader::kDiffuse:
            break;
    }
    return kDiffuseProgram;
}

// The program in every family, each in a blob of its platform holding it as entry 0.
PackedShaderBlobs PackProgram(SampleShader shader, uint32_t channels)
{
    std::vector<ShaderBlobPlatform> platforms;
    for (const GLSLFamily& family : kGLSLFamilies)
    {
        ShaderBlobEntryDesc entry;
        entry.gpuProgramType = family.gpuProgramType;
        const std::string text = GetSampleShaderProgramText(shader, family.renderer);
        entry.code.assign(text.begin(), text.end());
        entry.sourceMap = channels;
        // The loose parameters' buffer, empty: the device reads the program's uniforms itself.
        entry.constantBuffers.emplace_back();
        // The fragment stage's entry carries no text of its own: the device makes an inert
        // program of it.
        ShaderBlobEntryDesc fragment;
        fragment.gpuProgramType = family.gpuProgramType;
        fragment.constantBuffers.emplace_back();
        platforms.push_back(ShaderBlobPlatform{GetShaderBlobPlatformForDevice(family.renderer),
                                               BuildShaderBlob({EncodeShaderBlobEntry(entry), EncodeShaderBlobEntry(fragment)})});
    }
    return PackShaderBlobs(platforms);
}

// On OpenGL the vertex program's text holds every stage; a pass still needs a fragment stage
// to be usable, which names the empty entry.
void UseBlobProgram(SerializedPass& pass)
{
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    SerializedSubProgram& vertex = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
    vertex.m_BlobIndex = 0;
    vertex.m_GpuProgramType = 0;
    SerializedSubProgram& fragment = pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back();
    fragment.m_BlobIndex = 1;
    fragment.m_GpuProgramType = 0;
}

SerializedSubShader& AddSubShader(SerializedShader& form, const char* renderType)
{
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[ShaderTagToID("RenderType")] = ShaderTagToID(renderType);
    return subShader;
}

ShaderAssetDesc MakeAsset(const char* name)
{
    ShaderAssetDesc shader;
    shader.name = name;
    shader.parsedForm.m_Name = name;
    shader.baked = true;
    return shader;
}
} // namespace

std::string GetSampleShaderProgramText(SampleShader shader, GfxDeviceRenderer renderer)
{
    for (const GLSLFamily& family : kGLSLFamilies)
        if (family.renderer == renderer)
            return family.prelude + ProgramOf(shader);
    return std::string();
}

ShaderAssetDesc MakeErrorShaderAsset()
{
    ShaderAssetDesc shader = MakeAsset("Hidden/InternalErrorShader");
    SerializedPass& pass = AddSubShader(shader.parsedForm, "Opaque").m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = kGfxCullOff;
    UseBlobProgram(pass);
    shader.blobs = PackProgram(SampleShader::kError, kChannelPosition);
    return shader;
}

ShaderAssetDesc MakeClearShaderAsset()
{
    constexpr int32_t kClearColorBit = 1;
    constexpr int32_t kClearDepthBit = 2;
    constexpr int32_t kClearStencilBit = 4;
    constexpr float kStencilReplace = 2.0f;
    ShaderAssetDesc shader = MakeAsset("Hidden/InternalClear");
    SerializedSubShader& subShader = AddSubShader(shader.parsedForm, "Opaque");
    for (int32_t flags = 0; flags < 8; ++flags)
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        SerializedShaderState& state = pass.m_State;
        state.culling.val = kGfxCullOff;
        state.zTest.val = kGfxCompareAlways;
        state.zWrite.val = (flags & kClearDepthBit) != 0 ? 1.0f : 0.0f;
        state.rtBlend[0].colMask.val = (flags & kClearColorBit) != 0 ? float(kShaderColorWriteAll) : 0.0f;
        if ((flags & kClearStencilBit) != 0)
        {
            state.stencilRef.val = 0.0f;
            state.stencilReadMask.val = 255.0f;
            state.stencilWriteMask.val = 255.0f;
            for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            {
                op->comp.val = kGfxCompareAlways;
                op->pass.val = kStencilReplace;
                op->fail.val = kStencilReplace;
                op->zFail.val = kStencilReplace;
            }
        }
        UseBlobProgram(pass);
    }
    shader.blobs = PackProgram(SampleShader::kClear, kChannelPosition | kChannelColor);
    return shader;
}

namespace
{
// A shader of one opaque sub-shader with "_Color" and "_MainTex" and one forward-base pass
// running the program.
ShaderAssetDesc MakeTexturedForwardShaderAsset(const char* name, SampleShader program, int32_t lod, const char* passName)
{
    ShaderAssetDesc shader = MakeAsset(name);
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Main Color";
    color.m_Type = kSerializedPropertyColor;
    color.m_DefValue[0] = color.m_DefValue[1] = color.m_DefValue[2] = color.m_DefValue[3] = 1.0f;
    shader.parsedForm.m_PropInfo.m_Props.push_back(color);
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Description = "Base (RGB)";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = kSerializedTextureDimension2D;
    shader.parsedForm.m_PropInfo.m_Props.push_back(texture);
    SerializedSubShader& subShader = AddSubShader(shader.parsedForm, "Opaque");
    subShader.m_LOD = lod;
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Name = passName;
    pass.m_State.m_Name = passName;
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = kGfxCullBack;
    pass.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ForwardBase");
    UseBlobProgram(pass);
    shader.blobs = PackProgram(program, kChannelPosition | kChannelNormal | kChannelTexCoord0);
    return shader;
}
} // namespace

ShaderAssetDesc MakeDiffuseShaderAsset() { return MakeTexturedForwardShaderAsset(kDiffuseShaderName, SampleShader::kDiffuse, 200, "FORWARD"); }

ShaderAssetDesc MakeLitTexturedShaderAsset()
{
    return MakeTexturedForwardShaderAsset(kLitTexturedShaderName, SampleShader::kLitTextured, 100, "FORWARD");
}
} // namespace morix
