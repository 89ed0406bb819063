#include "Tools/SampleGame/Scenes/CommandBuffer/CommandBufferShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/SampleGame/SampleShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
ShaderAssetDesc MakeCommandBufferCornerShaderAsset()
{
    // The rectangle and tint are no properties of the shader: the material has no values of its
    // own for them, so the command buffer's globals reach the pass.
    static const char kFragment[] =
        "#ifdef FRAGMENT\n"
        "#ifdef GL_ES\n"
        "precision highp float;\n"
        "#endif\n"
        "uniform sampler2D _MainTex;\n"
        "uniform vec4 _CornerRect;\n"
        "uniform vec4 _CornerTint;\n"
        "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
        "MORIX_FRAGMENT_OUTPUT\n"
        "void main()\n"
        "{\n"
        "    vec2 uv = vs_TEXCOORD0;\n"
        "    if (uv.x < _CornerRect.x || uv.x > _CornerRect.z || uv.y < _CornerRect.y || uv.y > _CornerRect.w)\n"
        "        discard;\n"
        "    SV_Target0 = MORIX_TEXTURE2D(_MainTex, uv) * _CornerTint;\n"
        "}\n"
        "#endif\n";
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kCommandBufferCornerShaderName, std::string(GetGLSLBlitVertexStage()) + kFragment,
                                                    kSampleChannelPosition | kSampleChannelTexCoord0, kSampleShaderPrecision);
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "_MainTex", "white"));
    return shader;
}
} // namespace morix
