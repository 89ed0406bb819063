#include "Tools/SampleGame/Scenes/CustomTexture/CustomTextureShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/SampleGame/SampleShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
// The pass of the custom render texture's updates: zone copy gl_VertexID / 6 as two triangles
// of its centre and size (normalized space, no rotation), filled with the colour of the zone
// it came from ("_ZoneColor0" to "_ZoneColor3" by its primitive id, the float array's bit
// pattern). Desktop GLSL 1.50 takes floatBitsToInt from its extension. ES 2.0 has no vertex
// ids: the pass does not compile there.
ShaderAssetDesc MakeCustomTextureZonesShaderAsset()
{
    static const char kProgram[] =
        "#ifndef GL_ES\n"
        "#extension GL_ARB_shader_bit_encoding : enable\n"
        "#endif\n"
        "#ifdef VERTEX\n"
        "uniform vec4 CustomRenderTextureCenters[16];\n"
        "uniform vec4 CustomRenderTextureSizesAndRotations[16];\n"
        "uniform float CustomRenderTexturePrimitiveIDs[16];\n"
        "flat MORIX_VARYING_OUT int zoneId;\n"
        "void main()\n"
        "{\n"
        "    int zone = gl_VertexID / 6;\n"
        "    vec2 corners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, -0.5), vec2(0.5, 0.5), "
        "vec2(-0.5, 0.5));\n"
        "    vec2 p = CustomRenderTextureCenters[zone].xy + corners[gl_VertexID % 6] * CustomRenderTextureSizesAndRotations[zone].xy;\n"
        "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "    zoneId = floatBitsToInt(CustomRenderTexturePrimitiveIDs[zone]);\n"
        "}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#ifdef GL_ES\n"
        "precision highp float;\n"
        "#endif\n"
        "uniform vec4 _ZoneColor0;\n"
        "uniform vec4 _ZoneColor1;\n"
        "uniform vec4 _ZoneColor2;\n"
        "uniform vec4 _ZoneColor3;\n"
        "flat MORIX_VARYING_IN highp int zoneId;\n"
        "MORIX_FRAGMENT_OUTPUT\n"
        "void main()\n"
        "{\n"
        "    SV_Target0 = zoneId == 0 ? _ZoneColor0 : zoneId == 1 ? _ZoneColor1 : zoneId == 2 ? _ZoneColor2 : _ZoneColor3;\n"
        "}\n"
        "#endif\n";
    ShaderAssetDesc shader = MakeSampleShaderAsset(kCustomTextureZonesShaderName);
    for (const char* name : {"_ZoneColor0", "_ZoneColor1", "_ZoneColor2", "_ZoneColor3"})
    {
        SerializedProperty color;
        color.m_Name = name;
        color.m_Description = name;
        color.m_Type = kSerializedPropertyColor;
        color.m_DefValue[0] = color.m_DefValue[1] = color.m_DefValue[2] = color.m_DefValue[3] = 1.0f;
        shader.parsedForm.m_PropInfo.m_Props.push_back(color);
    }
    AddUntestedSamplePasses(shader, 1);
    shader.blobs = PackGLSLPrograms({GLSLProgramVariant{kProgram, {}, 0}}, kSampleShaderPrecision);
    return shader;
}
} // namespace morix
