/*
 * Builds the terrain shaders: for each family a first pass and an additive pass that blend four
 * layers by a control map, and for the specular family a base shader that lights one pre-blended
 * colour map. The programs are put together from shared text, a common vertex stage followed by a
 * fragment stage, with defines in front that choose the lighting and the normal maps. The family
 * table supplies the shader names and the define, and the first pass stores the names of the other
 * two shaders as dependencies. The text getters use the same body builders as the assets, so both
 * give the same program for the same choice.
 */
#include "Tools/BuiltinShaders/TerrainShaders.h"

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
// Used for the packed programs and for the texts the getters return, which keeps the two alike.
constexpr GLSLPreludePrecision kTerrainPrecision{"mediump", "highp"};

// Position, normal and the first texture coordinate.
constexpr uint32_t kTerrainChannels = (1u << 0) | (1u << 1) | (1u << 3);

// Serves both as the variant's keyword and as the define put before its text. The fragment stage
// spells the same word in its own #ifdef, so renaming it here alone would compile both variants
// without normal maps.
constexpr const char kNormalMapKeyword[] = "_TERRAIN_NORMAL_MAP";

// One row per family: the names of its three shaders and the text that selects its lighting. The
// strings are literals or constants, so the pointers stay valid for the whole run.
struct FamilyNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
    // The family's define in the shared program text.
    const char* define;
};

// The rows are indexed by the numeric value of TerrainShaderFamily, so their order must follow the
// enum. The empty define of the middle row leaves the fragment stage in its #else branch, which is
// plain Lambert lighting. Two families name "Diffuse" as their base map shader; the third names
// the one built at the end of this source.
constexpr FamilyNames kFamilies[] = {
    {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse", "#define TERRAIN_STANDARD\n"},
    {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse", ""},
    {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass", kTerrainSpecularBaseShaderName,
     "#define TERRAIN_SPECULAR\n"},
};

// A value outside 0 to 2, such as a cast from bad data, gets row 1, the diffuse family, instead of
// reading past the table. AddSplatProperties agrees with that: such a value matches neither of its
// family tests, so only the common properties are added.
const FamilyNames& NamesOf(TerrainShaderFamily family)
{
    const int32_t index = static_cast<int32_t>(family);
    return kFamilies[index >= 0 && index < 3 ? index : 1];
}

// The vertex stage of every terrain program: the world point and normal, the control map's
// coordinate and the four layers' tiled coordinates, two a vector.
const char kTerrainVertexStage[] =
    "#ifdef VERTEX\n"
    "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
    "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
    "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
    "uniform mat4 morix_ObjectToWorld;\n"
    "uniform mat4 morix_WorldToObject;\n"
    "uniform mat4 morix_MatrixVP;\n"
    "uniform vec4 _Control_ST;\n"
    "uniform vec4 _Splat0_ST;\n"
    "uniform vec4 _Splat1_ST;\n"
    "uniform vec4 _Splat2_ST;\n"
    "uniform vec4 _Splat3_ST;\n"
    "MORIX_VARYING_OUT vec3 vs_NORMAL0;\n"
    "MORIX_VARYING_OUT vec3 vs_TANGENT0;\n"
    "MORIX_VARYING_OUT highp vec3 vs_WORLD0;\n"
    "MORIX_VARYING_OUT highp vec2 vs_TEXCOORD0;\n"
    "MORIX_VARYING_OUT highp vec4 vs_TEXCOORD1;\n"
    "MORIX_VARYING_OUT highp vec4 vs_TEXCOORD2;\n"
    "void main()\n"
    "{\n"
    "    vec4 world = morix_ObjectToWorld * in_POSITION0;\n"
    "    gl_Position = morix_MatrixVP * world;\n"
    "    vs_NORMAL0 = (vec4(in_NORMAL0, 0.0) * morix_WorldToObject).xyz;\n"
    "    vs_TANGENT0 = (morix_ObjectToWorld * vec4(1.0, 0.0, 0.0, 0.0)).xyz;\n"
    "    vs_WORLD0 = world.xyz;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0 * _Control_ST.xy + _Control_ST.zw;\n"
    "    vs_TEXCOORD1 = vec4(in_TEXCOORD0 * _Splat0_ST.xy + _Splat0_ST.zw, in_TEXCOORD0 * _Splat1_ST.xy + _Splat1_ST.zw);\n"
    "    vs_TEXCOORD2 = vec4(in_TEXCOORD0 * _Splat2_ST.xy + _Splat2_ST.zw, in_TEXCOORD0 * _Splat3_ST.xy + _Splat3_ST.zw);\n"
    "}\n"
    "#endif\n";

// The splat fragment stage; the family's define picks its lighting.
const char kSplatFragmentStage[] =
    "#ifdef FRAGMENT\n"
    "#ifdef GL_ES\n"
    "precision highp float;\n"
    "#endif\n"
    "uniform sampler2D _Control;\n"
    "uniform sampler2D _Splat0;\n"
    "uniform sampler2D _Splat1;\n"
    "uniform sampler2D _Splat2;\n"
    "uniform sampler2D _Splat3;\n"
    "#ifdef _TERRAIN_NORMAL_MAP\n"
    "uniform sampler2D _Normal0;\n"
    "uniform sampler2D _Normal1;\n"
    "uniform sampler2D _Normal2;\n"
    "uniform sampler2D _Normal3;\n"
    "vec3 TerrainNormal(vec4 texel)\n"
    "{\n"
    "    return texel.z < 0.25 ? vec3(0.0, 0.0, 1.0) : texel.xyz * 2.0 - 1.0;\n"
    "}\n"
    "#endif\n"
    "#ifdef TERRAIN_SPECULAR\n"
    "uniform vec4 _SpecColor;\n"
    "uniform float _Shininess;\n"
    "#endif\n"
    "#ifdef TERRAIN_STANDARD\n"
    "uniform float _Metallic0;\n"
    "uniform float _Metallic1;\n"
    "uniform float _Metallic2;\n"
    "uniform float _Metallic3;\n"
    "uniform float _Smoothness0;\n"
    "uniform float _Smoothness1;\n"
    "uniform float _Smoothness2;\n"
    "uniform float _Smoothness3;\n"
    "#endif\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 glstate_lightmodel_ambient;\n"
    "uniform highp vec4 _WorldSpaceCameraPos;\n"
    "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
    "MORIX_VARYING_IN vec3 vs_TANGENT0;\n"
    "MORIX_VARYING_IN highp vec3 vs_WORLD0;\n"
    "MORIX_VARYING_IN highp vec2 vs_TEXCOORD0;\n"
    "MORIX_VARYING_IN highp vec4 vs_TEXCOORD1;\n"
    "MORIX_VARYING_IN highp vec4 vs_TEXCOORD2;\n"
    "MORIX_FRAGMENT_OUTPUT\n"
    "void main()\n"
    "{\n"
    "    vec4 control = MORIX_TEXTURE2D(_Control, vs_TEXCOORD0);\n"
    "    float weight = dot(control, vec4(1.0));\n"
    "    vec4 t0 = MORIX_TEXTURE2D(_Splat0, vs_TEXCOORD1.xy);\n"
    "    vec4 t1 = MORIX_TEXTURE2D(_Splat1, vs_TEXCOORD1.zw);\n"
    "    vec4 t2 = MORIX_TEXTURE2D(_Splat2, vs_TEXCOORD2.xy);\n"
    "    vec4 t3 = MORIX_TEXTURE2D(_Splat3, vs_TEXCOORD2.zw);\n"
    "    vec4 albedo = control.r * t0 + control.g * t1 + control.b * t2 + control.a * t3;\n"
    "    vec3 n = normalize(vs_NORMAL0);\n"
    "#ifdef _TERRAIN_NORMAL_MAP\n"
    "    vec3 local = control.r * TerrainNormal(MORIX_TEXTURE2D(_Normal0, vs_TEXCOORD1.xy)) +\n"
    "                 control.g * TerrainNormal(MORIX_TEXTURE2D(_Normal1, vs_TEXCOORD1.zw)) +\n"
    "                 control.b * TerrainNormal(MORIX_TEXTURE2D(_Normal2, vs_TEXCOORD2.xy)) +\n"
    "                 control.a * TerrainNormal(MORIX_TEXTURE2D(_Normal3, vs_TEXCOORD2.zw));\n"
    "    if (dot(local, local) > 1e-8)\n"
    "    {\n"
    "        vec3 t = normalize(vs_TANGENT0 - n * dot(n, vs_TANGENT0));\n"
    "        n = normalize(t * local.x + cross(t, n) * local.y + n * local.z);\n"
    "    }\n"
    "#endif\n"
    "    vec3 l = normalize(_WorldSpaceLightPos0.xyz);\n"
    "    float lambert = max(dot(n, l), 0.0);\n"
    "    vec3 ambient = glstate_lightmodel_ambient.rgb * 2.0;\n"
    "    vec3 h = normalize(l + normalize(_WorldSpaceCameraPos.xyz - vs_WORLD0));\n"
    "    float nh = max(dot(n, h), 0.0);\n"
    "#if defined(TERRAIN_STANDARD)\n"
    "    float metallic = dot(control, vec4(_Metallic0, _Metallic1, _Metallic2, _Metallic3));\n"
    "    float smoothness = dot(control, vec4(_Smoothness0 * t0.a, _Smoothness1 * t1.a, _Smoothness2 * t2.a, _Smoothness3 * t3.a));\n"
    "    float power = exp2(10.0 * clamp(smoothness, 0.0, 1.0) + 1.0);\n"
    "    vec3 diffuse = albedo.rgb * (1.0 - clamp(metallic, 0.0, 1.0));\n"
    "    vec3 specular = mix(vec3(0.04) * weight, albedo.rgb, clamp(metallic, 0.0, 1.0)) * pow(nh, power) * (power + 2.0) / 8.0;\n"
    "    vec3 colour = diffuse * (ambient + _LightColor0.rgb * lambert) + specular * _LightColor0.rgb * lambert;\n"
    "#elif defined(TERRAIN_SPECULAR)\n"
    "    vec3 specular = _SpecColor.rgb * pow(nh, max(_Shininess, 0.001) * 128.0) * albedo.a;\n"
    "    vec3 colour = albedo.rgb * (ambient + _LightColor0.rgb * lambert) + specular * _LightColor0.rgb * "
    "(lambert > 0.0 ? 1.0 : 0.0);\n"
    "#else\n"
    "    vec3 colour = albedo.rgb * (ambient + _LightColor0.rgb * lambert);\n"
    "#endif\n"
    "    SV_Target0 = vec4(colour, weight);\n"
    "}\n"
    "#endif\n";

// The far terrain of the Specular family: the pre-blended colour map, its alpha the gloss.
const char kSpecularBaseFragmentStage[] = "#ifdef FRAGMENT\n"
                                          "#ifdef GL_ES\n"
                                          "precision highp float;\n"
                                          "#endif\n"
                                          "uniform sampler2D _MainTex;\n"
                                          "uniform vec4 _SpecColor;\n"
                                          "uniform float _Shininess;\n"
                                          "uniform vec4 _WorldSpaceLightPos0;\n"
                                          "uniform vec4 _LightColor0;\n"
                                          "uniform vec4 glstate_lightmodel_ambient;\n"
                                          "uniform highp vec4 _WorldSpaceCameraPos;\n"
                                          "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                          "MORIX_VARYING_IN vec3 vs_TANGENT0;\n"
                                          "MORIX_VARYING_IN highp vec3 vs_WORLD0;\n"
                                          "MORIX_VARYING_IN highp vec2 vs_TEXCOORD0;\n"
                                          "MORIX_VARYING_IN highp vec4 vs_TEXCOORD1;\n"
                                          "MORIX_VARYING_IN highp vec4 vs_TEXCOORD2;\n"
                                          "MORIX_FRAGMENT_OUTPUT\n"
                                          "void main()\n"
                                          "{\n"
                                          "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
                                          "    vec3 n = normalize(vs_NORMAL0);\n"
                                          "    vec3 l = normalize(_WorldSpaceLightPos0.xyz);\n"
                                          "    float lambert = max(dot(n, l), 0.0);\n"
                                          "    vec3 h = normalize(l + normalize(_WorldSpaceCameraPos.xyz - vs_WORLD0));\n"
                                          "    float nh = max(dot(n, h), 0.0);\n"
                                          "    vec3 specular = _SpecColor.rgb * pow(nh, max(_Shininess, 0.001) * 128.0) * albedo.a;\n"
                                          "    vec3 ambient = glstate_lightmodel_ambient.rgb * 2.0;\n"
                                          "    vec3 colour = albedo.rgb * (ambient + _LightColor0.rgb * lambert) + "
                                          "specular * _LightColor0.rgb * (lambert > 0.0 ? 1.0 : 0.0);\n"
                                          "    SV_Target0 = vec4(colour, 1.0);\n"
                                          "}\n"
                                          "#endif\n";

// The colour counterpart of the float and texture helpers; the defaults are stored in r, g, b, a
// order, and the type is what marks the four numbers as a colour.
SerializedProperty MakeColorProperty(const char* name, const char* description, float r, float g, float b, float a)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = kSerializedPropertyColor;
    property.m_DefValue[0] = r;
    property.m_DefValue[1] = g;
    property.m_DefValue[2] = b;
    property.m_DefValue[3] = a;
    return property;
}

// Appends, so the properties are declared in the order of the calls.
void AddProperty(ShaderAssetDesc& shader, SerializedProperty property) { shader.parsedForm.m_PropInfo.m_Props.push_back(property); }

// What a pass of the family declares: the control map, the base map (so that a pass material
// knows it), the four layers' textures and normal maps, and the family's surface values.
void AddSplatProperties(ShaderAssetDesc& shader, TerrainShaderFamily family)
{
    AddProperty(shader, MakeTextureProperty("_Control", "Control (RGBA)", "red"));
    AddProperty(shader, MakeTextureProperty("_MainTex", "Base map (RGB)", "white"));
    // These four tables are indexed by layer and must match the sampler and uniform names in the
    // splat fragment stage. A layer's number is also its control channel: 0 is red, 1 green, 2
    // blue and 3 alpha.
    static const char* const kSplats[] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
    static const char* const kNormals[] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
    static const char* const kMetallics[] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
    static const char* const kSmoothnesses[] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
    for (int32_t layer = 0; layer < 4; ++layer)
    {
        AddProperty(shader, MakeTextureProperty(kSplats[layer], "Layer (RGB)", "white"));
        AddProperty(shader, MakeTextureProperty(kNormals[layer], "Normal", "bump"));
        // Only the standard lighting declares these uniforms. The smoothness is multiplied by the
        // layer texture's alpha, so the default of 1 passes that alpha through, and a metallic of
        // 0 keeps the full diffuse colour with a weak 0.04 reflection.
        if (family == TerrainShaderFamily::kStandard)
        {
            AddProperty(shader, MakeFloatProperty(kMetallics[layer], "Metallic", 0.0f));
            AddProperty(shader, MakeFloatProperty(kSmoothnesses[layer], "Smoothness", 1.0f));
        }
    }
    if (family == TerrainShaderFamily::kSpecular)
    {
        AddProperty(shader, MakeColorProperty("_SpecColor", "Specular Color", 0.5f, 0.5f, 0.5f, 1.0f));
        // The program multiplies this by 128 to get the highlight's exponent, so the default gives
        // 0.078125 * 128 = 10. It also holds the value at 0.001 or more, since pow(0, 0) is
        // undefined in GLSL.
        AddProperty(shader, MakeFloatProperty("_Shininess", "Shininess", 0.078125f));
    }
}

// The defines go before both stages because the fragment stage tests them. With normal maps, a
// texel whose z is below 0.25 counts as flat, and (0.5, 0.5, 1) decodes to (0, 0, 1). The blended
// normal is used only if it has some length: where all four control weights are 0 it is a zero
// vector, and normalizing that would spoil the lighting, so the vertex normal stays.
std::string SplatProgramBody(TerrainShaderFamily family, bool normalMaps)
{
    std::string body = normalMaps ? std::string("#define ") + kNormalMapKeyword + "\n" : std::string();
    // In the standard lighting the exponent is exp2(10 * smoothness + 1): 2 for smoothness 0, 64
    // for 0.5 and 2048 for 1. The specular lighting instead cuts its highlight to zero where the
    // surface faces away from the light, as its exponent term alone could still shine there.
    return body + NamesOf(family).define + kTerrainVertexStage + kSplatFragmentStage;
}

// Reuses the splat vertex stage, so this fragment stage has to declare the same varyings, though
// it reads only some of them. The colour map is sampled at the control map's coordinate, because
// that is what vs_TEXCOORD0 carries.
std::string SpecularBaseProgramBody() { return std::string(kTerrainVertexStage) + kSpecularBaseFragmentStage; }

// The family's program without and with the normal maps, chosen by the keyword.
PackedShaderBlobs PackSplatPrograms(TerrainShaderFamily family)
{
    // The position in this vector is the variant's number: 0 without and 1 with normal maps.
    // MakeSplatShaderAsset registers number 1 with the pass and relies on this order.
    std::vector<GLSLProgramVariant> variants(2);
    variants[0].body = SplatProgramBody(family, false);
    variants[0].channels = kTerrainChannels;
    variants[1].body = SplatProgramBody(family, true);
    variants[1].keywords = {kNormalMapKeyword};
    variants[1].channels = kTerrainChannels;
    return PackGLSLPrograms(variants, kTerrainPrecision);
}

// Shared by the first and the additive pass, which have the same programs and properties. The flag
// changes only the queue, the depth write and the blending.
ShaderAssetDesc MakeSplatShaderAsset(const char* name, TerrainShaderFamily family, bool addPass)
{
    ShaderAssetDesc shader = MakeOnePassShaderAsset(name, SplatProgramBody(family, false), kTerrainChannels, kTerrainPrecision);
    // Replaces the single plain program that came with the asset by the pair of variants.
    // AddGLSLBlobVariant below refers to the second of them, so the two steps belong together.
    shader.blobs = PackSplatPrograms(family);
    AddSplatProperties(shader, family);
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders[0];
    subShader.m_LOD = 200;
    // Lower queues draw first, so the additive pass comes one step after the first pass. It
    // depends on that order, as it adds to the colour and tests against the depth the first pass
    // has left behind.
    subShader.m_Tags.tags[ShaderTagToID("Queue")] = ShaderTagToID(addPass ? "Geometry-99" : "Geometry-100");
    subShader.m_Tags.tags[ShaderTagToID("RenderType")] = ShaderTagToID("Opaque");
    SerializedPass& pass = OnePassOf(shader);
    AddGLSLBlobVariant(pass, 1);
    pass.m_Name = "FORWARD";
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ForwardBase");
    // Equality has to pass. The additive pass draws the same mesh through the same vertex stage
    // and lands on the depth already stored, so a strict less-than would reject it.
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.culling.val = kGfxCullBack;
    // The first pass has stored the surface's depth already, so the additive pass leaves it alone.
    pass.m_State.zWrite.val = addPass ? 0.0f : 1.0f;
    // 255 opens all eight stencil bits for reading and writing.
    pass.m_State.stencilReadMask.val = 255.0f;
    pass.m_State.stencilWriteMask.val = 255.0f;
    if (addPass)
    {
        // The layer colours are already multiplied by their control weights, so the passes are
        // summed without a further factor. If the first pass holds weights adding up to 0.75 and
        // the additive pass 0.25, the diffuse parts add up to the full colour, and the alpha,
        // which carries the weight, reaches 1.
        pass.m_State.rtBlend[0].srcBlend.val = float(kShaderBlendOne);
        pass.m_State.rtBlend[0].destBlend.val = float(kShaderBlendOne);
        pass.m_State.rtBlend[0].srcBlendAlpha.val = float(kShaderBlendOne);
        pass.m_State.rtBlend[0].destBlendAlpha.val = float(kShaderBlendOne);
    }
    return shader;
}

// The first string is the role under which the dependency is looked up, the second the name of the
// shader that fills it.
SerializedShaderDependency MakeDependency(const char* from, const char* to)
{
    SerializedShaderDependency dependency;
    dependency.from = from;
    dependency.to = to;
    return dependency;
}
} // namespace

// Returns the program for one device without building an asset. A family value outside the table
// yields the diffuse text, through NamesOf.
std::string GetTerrainSplatProgramText(TerrainShaderFamily family, bool normalMaps, GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kTerrainPrecision, SplatProgramBody(family, normalMaps));
}

std::string GetTerrainSpecularBaseProgramText(GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kTerrainPrecision, SpecularBaseProgramBody());
}

// These three return pointers into the static family table, so callers must not free them, and an
// unknown family gives the diffuse names.
const char* GetTerrainFirstPassShaderName(TerrainShaderFamily family) { return NamesOf(family).firstPass; }
const char* GetTerrainAddPassShaderName(TerrainShaderFamily family) { return NamesOf(family).addPass; }
const char* GetTerrainBaseMapShaderName(TerrainShaderFamily family) { return NamesOf(family).baseMap; }

// Adds to the splat asset the links by which the other two shaders are found from this one. The
// stored names must equal those the other builders give their assets; taking both from the same
// table row ensures this for the additive pass.
ShaderAssetDesc MakeTerrainFirstPassShaderAsset(TerrainShaderFamily family)
{
    const FamilyNames& names = NamesOf(family);
    ShaderAssetDesc shader = MakeSplatShaderAsset(names.firstPass, family, false);
    shader.parsedForm.m_Dependencies.push_back(MakeDependency("AddPassShader", names.addPass));
    shader.parsedForm.m_Dependencies.push_back(MakeDependency("BaseMapShader", names.baseMap));
    // The shader to use instead when no sub-shader here can run on the device.
    shader.parsedForm.m_FallbackName = "Diffuse";
    return shader;
}

// Carries no dependencies or fallback of its own, as those are set on the first pass only.
ShaderAssetDesc MakeTerrainAddPassShaderAsset(TerrainShaderFamily family)
{
    return MakeSplatShaderAsset(NamesOf(family).addPass, family, true);
}

// Builds the shader that the specular row of the family table names as its base map. It has no
// keyword variants, so the blobs from MakeOnePassShaderAsset are kept as they are.
ShaderAssetDesc MakeTerrainSpecularBaseShaderAsset()
{
    ShaderAssetDesc shader =
        MakeOnePassShaderAsset(kTerrainSpecularBaseShaderName, SpecularBaseProgramBody(), kTerrainChannels, kTerrainPrecision);
    AddProperty(shader, MakeTextureProperty("_MainTex", "Base (RGB) Gloss (A)", "white"));
    AddProperty(shader, MakeTextureProperty("_SpecularTex", "Specular (RGB)", "black"));
    // The same defaults as in AddSplatProperties. Both programs use the same highlight formula, so
    // changing one set alone would make near and far terrain shine differently by default.
    AddProperty(shader, MakeColorProperty("_SpecColor", "Specular Color", 0.5f, 0.5f, 0.5f, 1.0f));
    AddProperty(shader, MakeFloatProperty("_Shininess", "Shininess", 0.078125f));
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders[0];
    subShader.m_LOD = 200;
    subShader.m_Tags.tags[ShaderTagToID("RenderType")] = ShaderTagToID("Opaque");
    SerializedPass& pass = OnePassOf(shader);
    pass.m_Name = "FORWARD";
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ForwardBase");
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.culling.val = kGfxCullBack;
    // Depth is written and no blend factors are set here: this shader draws the terrain in one
    // pass from the blended map and outputs an alpha of 1.
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.stencilReadMask.val = 255.0f;
    pass.m_State.stencilWriteMask.val = 255.0f;
    return shader;
}
} // namespace morix
