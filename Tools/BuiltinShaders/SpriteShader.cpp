/*
 * Builds the assets of the default sprite shader and the sprite mask shader from GLSL texts held
 * here. Each builder takes a one-pass asset from MakeOnePassShaderAsset, then adds the material
 * properties, the queue tag and the pass states that differ between the two. The default shader
 * goes further: it packs its program again as a plain and an instanced variant and registers the
 * second one with the pass. The property names must match the uniforms in the GLSL, since that is
 * how a material's values find them.
 */
#include "Tools/BuiltinShaders/SpriteShader.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
// Shared by both shaders. The default one hands it to MakeOnePassShaderAsset and again to
// PackGLSLPrograms, so its repacked programs keep the precisions of the first ones.
constexpr GLSLPreludePrecision kSpritePrecision{"mediump", "highp"};

// Position, colour and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kSpriteChannels = (1u << 0) | (1u << 2) | (1u << 3);

// Under "INSTANCING_ON" the world matrix, the renderer colour and the flips are the instance's,
// from the "MorixInstancing_PerDraw0" block (declared with two elements: the device compiles the
// size each draw needs) at the draw's base instance plus the instance index.
const char kSpriteProgram[] = "#ifdef VERTEX\n"
                              "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                              "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                              "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                              "uniform mat4 morix_MatrixVP;\n"
                              "#ifdef INSTANCING_ON\n"
                              "#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE\n"
                              "#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 2\n"
                              "#endif\n"
                              "struct InstanceData\n"
                              "{\n"
                              "    mat4 morix_ObjectToWorldArray;\n"
                              "    vec4 morix_SpriteRendererColorArray;\n"
                              "    vec2 morix_SpriteFlipArray;\n"
                              "};\n"
                              "layout(std140) uniform MorixInstancing_PerDraw0\n"
                              "{\n"
                              "    InstanceData morix_Instances[MORIX_RUNTIME_INSTANCING_ARRAY_SIZE];\n"
                              "};\n"
                              "uniform float morix_BaseInstanceID;\n"
                              "#define MORIX_SPRITE_INSTANCE morix_Instances[int(morix_BaseInstanceID) + gl_InstanceID]\n"
                              "#define MORIX_SPRITE_OBJECT_TO_WORLD MORIX_SPRITE_INSTANCE.morix_ObjectToWorldArray\n"
                              "#define MORIX_SPRITE_COLOR MORIX_SPRITE_INSTANCE.morix_SpriteRendererColorArray\n"
                              "#define MORIX_SPRITE_FLIP MORIX_SPRITE_INSTANCE.morix_SpriteFlipArray\n"
                              "#else\n"
                              "uniform mat4 morix_ObjectToWorld;\n"
                              "uniform vec4 _Flip;\n"
                              "uniform vec4 _RendererColor;\n"
                              "#define MORIX_SPRITE_OBJECT_TO_WORLD morix_ObjectToWorld\n"
                              "#define MORIX_SPRITE_COLOR _RendererColor\n"
                              "#define MORIX_SPRITE_FLIP _Flip.xy\n"
                              "#endif\n"
                              "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                              "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                              "void main()\n"
                              "{\n"
                              "    vec4 position = vec4(in_POSITION0.xy * MORIX_SPRITE_FLIP, in_POSITION0.z, 1.0);\n"
                              "    gl_Position = morix_MatrixVP * (MORIX_SPRITE_OBJECT_TO_WORLD * position);\n"
                              "    vs_COLOR0 = in_COLOR0 * MORIX_SPRITE_COLOR;\n"
                              "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                              "}\n"
                              "#endif\n"
                              "#ifdef FRAGMENT\n"
                              "#ifdef GL_ES\n"
                              "precision mediump float;\n"
                              "#endif\n"
                              "uniform sampler2D _MainTex;\n"
                              "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
                              "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                              "MORIX_FRAGMENT_OUTPUT\n"
                              "void main() { SV_Target0 = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * vs_COLOR0; }\n"
                              "#endif\n";

// The vertex stage takes the positions as they are, with no flip and no colour, so the channel
// mask below leaves the colour out. The test is a strict less-than: with a cutoff of 0.2 a texel
// of alpha 0.1 is discarded and one of 0.3 is kept, while a cutoff of 0 keeps every texel. The
// discard is the program's real result, because the builder masks out the colour it writes.
const char kSpriteMaskProgram[] = "#ifdef VERTEX\n"
                                  "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                  "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                                  "uniform mat4 morix_ObjectToWorld;\n"
                                  "uniform mat4 morix_MatrixVP;\n"
                                  "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                  "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                                  "}\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "#ifdef GL_ES\n"
                                  "precision mediump float;\n"
                                  "#endif\n"
                                  "uniform sampler2D _MainTex;\n"
                                  "uniform float _Cutoff;\n"
                                  "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                  "MORIX_FRAGMENT_OUTPUT\n"
                                  "void main()\n"
                                  "{\n"
                                  "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
                                  "    if (texel.a < _Cutoff)\n"
                                  "        discard;\n"
                                  "    SV_Target0 = texel;\n"
                                  "}\n"
                                  "#endif\n";

// Position and the first texture coordinate.
constexpr uint32_t kSpriteMaskChannels = (1u << 0) | (1u << 3);

// The uniform's name serves as the description too. The four numbers are the defaults in x, y, z,
// w order.
SerializedProperty MakeVectorProperty(const char* name, float x, float y, float z, float w)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = name;
    property.m_Type = kSerializedPropertyVector;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    return property;
}
} // namespace

ShaderAssetDesc MakeSpriteMaskShaderAsset()
{
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kSpriteMaskShaderName, kSpriteMaskProgram, kSpriteMaskChannels, kSpritePrecision);
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Sprite Texture", "white"));
    // Must stay the name of the uniform the fragment stage compares against; 0.2 applies until a
    // material sets its own value.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeFloatProperty("_Cutoff", "Alpha cutoff", 0.2f));
    // In the sprites' queue, so that its two nodes fall between them by sorting key.
    shader.parsedForm.m_SubShaders[0].m_Tags.tags[ShaderTagToID("Queue")] = ShaderTagToID("Transparent");
    SerializedPass& pass = OnePassOf(shader);
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    // No bit set means no channel is written. The fragment stage still outputs its texel, but the
    // colour target stays as it was, and a fragment counts only by surviving the discard and the
    // depth test.
    pass.m_State.rtBlend[0].colMask.val = 0.0f;
    return shader;
}

ShaderAssetDesc MakeSpriteDefaultShaderAsset()
{
    // Sets up the parsed form and a single plain program; the blobs of that program are replaced
    // below once both variants are packed.
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kSpriteDefaultShaderName, kSpriteProgram, kSpriteChannels, kSpritePrecision);
    // Variant 1 is the instanced one.
    std::vector<GLSLProgramVariant> variants(2);
    // Both variants start from the same body and channels. The instanced one needs the channels as
    // well, since it still reads position, colour and texture coordinate per vertex and takes only
    // the matrix, colour and flip from the instance.
    for (GLSLProgramVariant& variant : variants)
    {
        variant.body = kSpriteProgram;
        variant.channels = kSpriteChannels;
    }
    // The define has to stand before the body, whose vertex stage tests it with #ifdef. With it
    // set, a draw whose base instance is 4 reads element 4 + 2 = 6 for its third instance.
    variants[1].body = std::string("#define INSTANCING_ON\n") + kSpriteProgram;
    // The keyword that selects this variant, spelled like the define so that the choice and the
    // compiled text agree.
    variants[1].keywords = {"INSTANCING_ON"};
    // This replaces the blobs as a whole, so the plain program has to be in the list again as
    // variant 0. The 1 passed to AddGLSLBlobVariant is the position in this vector; reordering the
    // variants means changing it too.
    shader.blobs = PackGLSLPrograms(variants, kSpritePrecision);
    AddGLSLBlobVariant(OnePassOf(shader), 1);
    OnePassOf(shader).m_HasInstancingVariant = true;
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Sprite Texture", "white"));
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeVectorProperty("_RendererColor", 1.0f, 1.0f, 1.0f, 1.0f));
    // Only x and y are read by the program, as factors of the position: 1 keeps an axis and -1
    // mirrors it. The two zeros have no effect.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeVectorProperty("_Flip", 1.0f, 1.0f, 0.0f, 0.0f));
    shader.parsedForm.m_SubShaders[0].m_Tags.tags[ShaderTagToID("Queue")] = ShaderTagToID("Transparent");
    SerializedPass& pass = OnePassOf(shader);
    // Equal depth passes, so sprites lying in one plane can draw over each other.
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    // The colour is weighted by the source alpha, so the texture is expected to be not
    // premultiplied. Alpha takes a source factor of one instead, to accumulate coverage: alpha 0.5
    // drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour's factors would give 0.5.
    pass.m_State.rtBlend[0].srcBlend.val = float(kShaderBlendSrcAlpha);
    pass.m_State.rtBlend[0].destBlend.val = float(kShaderBlendOneMinusSrcAlpha);
    pass.m_State.rtBlend[0].srcBlendAlpha.val = float(kShaderBlendOne);
    pass.m_State.rtBlend[0].destBlendAlpha.val = float(kShaderBlendOneMinusSrcAlpha);
    return shader;
}
} // namespace morix
