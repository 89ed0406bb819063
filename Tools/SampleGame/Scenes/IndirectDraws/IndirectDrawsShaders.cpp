/*
 * Builds the shader of the indirect draws' quads: its own vertex stage spreads the instances, and
 * the flat-colour sample shader supplies the rest.
 */
#include "Tools/SampleGame/Scenes/IndirectDraws/IndirectDrawsShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/SampleGame/SampleShaderParts.h"

namespace morix
{
ShaderAssetDesc MakeIndirectRowShaderAsset()
{
    // The step is added after the world matrix, so the quad's scale does not stretch the spacing:
    // with a step of (2, 0, 0), instance 3 stands 6 units along x and instance 0 stays in place.
    static const char kVertex[] = "#ifdef VERTEX\n"
                                  "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                  "uniform mat4 morix_MatrixVP;\n"
                                  "uniform mat4 morix_ObjectToWorld;\n"
                                  "uniform vec4 _InstanceStep;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    vec4 world = morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);\n"
                                  "    world.xyz += _InstanceStep.xyz * float(gl_InstanceID);\n"
                                  "    gl_Position = morix_MatrixVP * world;\n"
                                  "}\n"
                                  "#endif\n";
    ShaderAssetDesc shader = MakeFlatColorSampleShaderAsset(kIndirectRowShaderName, kVertex, kSampleChannelPosition);
    AddSampleShaderProperty(shader, "_InstanceStep", kSerializedPropertyVector);
    // Changes the pass the helper has already made, so both faces of a quad are drawn.
    OnePassOf(shader).m_State.culling.val = kGfxCullOff;
    return shader;
}
} // namespace morix
