#include "Tools/SampleGame/Scenes/Billboards/BillboardsShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/SampleGame/SampleShaderParts.h"

namespace morix
{
// Billboards: each corner (texture coordinates 0) scaled by the asset's width and height
// ("morix_BillboardSize") and the renderer's scales (texture coordinates 1), along the
// camera's billboard tangent and the vertical above the bottom; opaque "_Color", both sides.
ShaderAssetDesc MakeBillboardShaderAsset()
{
    static const char kVertex[] = "#ifdef VERTEX\n"
                                  "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                  "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
                                  "MORIX_ATTRIBUTE vec4 in_TEXCOORD1;\n"
                                  "uniform mat4 morix_MatrixVP;\n"
                                  "uniform vec4 morix_BillboardTangent;\n"
                                  "uniform vec4 morix_BillboardSize;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    float across = in_TEXCOORD0.x * morix_BillboardSize.x * in_TEXCOORD1.x;\n"
                                  "    float up = (in_TEXCOORD0.y * morix_BillboardSize.y + morix_BillboardSize.z) * in_TEXCOORD1.y;\n"
                                  "    vec3 world = in_POSITION0.xyz + morix_BillboardTangent.xyz * across + vec3(0.0, up, 0.0);\n"
                                  "    gl_Position = morix_MatrixVP * vec4(world, 1.0);\n"
                                  "}\n"
                                  "#endif\n";
    return MakeFlatColorSampleShaderAsset(kBillboardShaderName, kVertex,
                                          kSampleChannelPosition | kSampleChannelTexCoord0 | kSampleChannelTexCoord1);
}
} // namespace morix
