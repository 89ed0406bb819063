/*
 * Draws the GI debug view with the device's immediate mode and with mesh subsets. Each drawing
 * first calls a setup function, which fills a material's properties and activates its pass; the
 * vertex channels it returns go into the draw call, and -1 means the drawing is skipped.
 * DrawGIDebugTexture is the longest path: it works out the rectangles, saves the viewport and
 * matrices, draws border and image, lets the UV layout be drawn on top and then restores what it
 * saved. The materials are shared state that lives on between calls.
 */
#include "Runtime/GI/Debug/GIDebugDrawing.h"

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"

namespace morix
{
namespace
{
// Taken off the width and the height before the scale is applied. The image starts at pixel 5, so
// at scale 1 about 5 pixels stay free on the far side as well.
constexpr int32_t kGIDebugMargin = 10;

// One debug material, made from its shader on first use and kept; null while the shader is
// missing. Made anew only when the shader of that name is another object than the one it was
// made from (or the material is gone), as after the shader was unloaded and loaded again.
struct GIDebugMaterial
{
    const char* shaderName;
    // IDs are kept instead of pointers, so a material or shader destroyed elsewhere shows up as a
    // failed lookup or a different ID, not as a dangling pointer.
    InstanceID materialID = 0;
    InstanceID shaderID = 0;

    // Looks the shader up by name on each call before it considers the held material, so a
    // material made earlier is not handed out while its shader is missing.
    Material* Get()
    {
        ScriptMapper* mapper = ScriptMapperInstance();
        Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(shaderName)) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Object* held = materialID != 0 ? FindInInstanceIDMap(materialID, false) : nullptr;
        if (held != nullptr && shaderID == shader->GetInstanceID())
            return static_cast<Material*>(held);
        // A material still held at this point belongs to a shader that has been replaced. It has
        // to go before its ID is overwritten below, as nothing here could find it afterwards.
        if (held != nullptr)
            Object::Delete(held);
        Material* material = Material::CreateWithShader(shader, static_cast<HideFlags>(kHideFlagsHiddenAndNotSaved));
        // A failed creation stores 0, so the next call tries again.
        materialID = material != nullptr ? material->GetInstanceID() : 0;
        shaderID = shader->GetInstanceID();
        return material;
    }
};

// Property values stay in these materials from one drawing to the next, which is why the setup
// functions write the properties they rely on each time.
GIDebugMaterial s_GIDebugColorMaterial{"Unlit/Color"};
GIDebugMaterial s_GIDebugTextureMaterial{"Hidden/GIDebug/TextureUV"};
GIDebugMaterial s_GIDebugLayoutMaterial{"Hidden/GIDebug/UV1sAsPositions"};

struct GIDebugPropertyNames
{
    FastPropertyName color{"_Color"};
    FastPropertyName mainTexture{"_MainTex"};
    FastPropertyName staticUV1{"_StaticUV1"};
    FastPropertyName decodeHDR{"_Decode_HDR"};
    FastPropertyName convertToLinear{"_ConvertToLinearSpace"};
};

// The names are constructed on the first call and then shared by all setup functions.
const GIDebugPropertyNames& GIDebugNames()
{
    static const GIDebugPropertyNames s_Names;
    return s_Names;
}

// Called last by each setup function, when the properties and built-in values are in place.
// Without a global pass context it gives -1, which callers already treat as nothing to draw.
int32_t ActivateGIDebugPass(Material& material)
{
    ShaderPassContext* global = GetGlobalShaderPassContext();
    return global != nullptr ? material.SetPassOfSubShader(0, *global, 0, true) : -1;
}

Vector4f GIDebugLightmapDecodeValues()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightmapDecodeValues() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

// A unit quad over the rectangle, texture coordinates on every unit.
void DrawGIDebugQuad(GfxDevice& device, const RectInt& rect, int32_t channels)
{
    // The viewport alone places the quad: under the 0 to 1 projection of DrawGIDebugTexture the
    // unit quad fills exactly this rectangle. It is not put back here, so later drawing lands in
    // the same rectangle.
    device.SetViewport(rect);
    device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// Found by name, so no terrain class has to be known here. If the type is not registered the
// result is null and the terrain layout is skipped.
const TypeRecord* LayoutTerrainType() { return FindTypeByName("Terrain"); }
} // namespace

int32_t SetupGIDebugColorMaterial(const ColorRGBA& color)
{
    Material* material = s_GIDebugColorMaterial.Get();
    if (material == nullptr)
        return -1;
    material->SetColor(GIDebugNames().color, color);
    return ActivateGIDebugPass(*material);
}

// Turns the kind of texture into three shader inputs: the UV choice, the decode values and the
// conversion to linear space. A kind that sets none of them keeps the defaults above the switch.
int32_t SetupGIDebugTextureMaterial(Texture* texture, GITextureType kind, const Vector4f& scaleOffset, const Vector4f& lightmapDecode)
{
    Material* material = s_GIDebugTextureMaterial.Get();
    if (material == nullptr)
        return -1;
    const Vector4f noDecode(-1.0f, 0.0f, 0.0f, 1.0f);
    const float gammaSpace = GetActiveColorSpace() == kColorSpaceGamma ? 1.0f : 0.0f;
    float staticUV1 = 0.0f;
    Vector4f decode = noDecode;
    float convert = 0.0f;
    switch (kind)
    {
        case GITextureType::Irradiance:
            // Irradiance goes through undecoded when the device supports RGB9E5 textures;
            // otherwise the decode vector is (5, 0, 0, 1).
            decode = GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] ? noDecode : Vector4f(5.0f, 0.0f, 0.0f, 1.0f);
            // 1 in gamma colour space and 0 in any other, the same as for emission.
            convert = gammaSpace;
            break;
        case GITextureType::Emissive: convert = gammaSpace; break;
        case GITextureType::Baked:
            staticUV1 = 1.0f;
            // The only kind that uses the caller's lightmap decode values.
            decode = lightmapDecode;
            break;
        case GITextureType::BakedDirectionality:
        case GITextureType::BakedAlbedo:
        case GITextureType::BakedEmissive:
        case GITextureType::BakedCharting:
        case GITextureType::BakedTexelValidity: staticUV1 = 1.0f; break;
        default:
            // Kind 8 is a baked kind too.
            staticUV1 = static_cast<int32_t>(kind) == 8 ? 1.0f : 0.0f;
            break;
    }
    material->SetTexture(GIDebugNames().mainTexture, texture);
    material->SetFloat(GIDebugNames().staticUV1, staticUV1);
    material->SetVector(GIDebugNames().decodeHDR, decode);
    material->SetFloat(GIDebugNames().convertToLinear, convert);
    // Has to come before the pass is activated, like the material properties.
    SetLightmapScaleOffsetBuiltins(scaleOffset);
    return ActivateGIDebugPass(*material);
}

int32_t SetupGIDebugUVLayoutMaterial(const ColorRGBA& color, const Vector4f& scaleOffset, int32_t uvSet)
{
    Material* material = s_GIDebugLayoutMaterial.Get();
    if (material == nullptr)
        return -1;
    material->SetColor(GIDebugNames().color, color);
    // Set 0 turns the flag on. Set 1, for which DrawTerrainUVLayout prefers the dynamic scale and
    // offset, turns it off, as does any other value.
    material->SetFloat(GIDebugNames().staticUV1, uvSet == 0 ? 1.0f : 0.0f);
    SetLightmapScaleOffsetBuiltins(scaleOffset);
    return ActivateGIDebugPass(*material);
}

// Both built-ins get the same value, so a shader finds it whichever of the two it reads.
void SetLightmapScaleOffsetBuiltins(const Vector4f& scaleOffset)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    builtins.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorLightmapST)) = scaleOffset;
    builtins.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorDynamicLightmapST)) = scaleOffset;
}

// Sends vertices only. The caller must have activated a pass and set the world matrix, as
// DrawGIDebugBounds does.
void DrawWireBox(const AABB& box)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    // An extent of 2 becomes 2.02, which keeps the lines just off faces that lie exactly on the
    // box.
    const Vector3f grown = box.m_Extent * 1.01f;
    const Vector3f lo = box.m_Center - grown;
    const Vector3f hi = box.m_Center + grown;
    // Corner i + 4 lies straight above corner i; the last four edges depend on this order.
    const Vector3f corners[8] = {
        {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, // lower face
        {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, // upper face
    };
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    device->ImmediateBegin(kPrimitiveLines, 1u);
    // Lines share no vertices: 12 edges with 2 ends each send 24.
    for (const auto& edge : edges)
        for (int end : edge)
            device->ImmediateVertex(corners[end].x, corners[end].y, corners[end].z);
    device->ImmediateEnd();
}

void DrawGIDebugBounds(const AABB& box)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    // The corners are already in world space, so a world matrix left by earlier drawing would move
    // them.
    device->SetWorldMatrix(Matrix4x4f::identity);
    if (SetupGIDebugColorMaterial(kGIDebugWireColor) != -1)
        DrawWireBox(box);
    // Done even when the material was missing, as the matrix has been changed by then.
    device->SetWorldMatrix(savedWorld);
}

// Draws into the viewport and matrices that are set on entry. DrawGIDebugTexture calls it with
// those of the image still in place, which is what puts the layout over the texture.
void DrawRendererUVLayout(int32_t uvSet, MeshRenderer* renderer)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    const LightmapSettings* settings = GetLightmapSettings();
    if (device == nullptr || renderer == nullptr || settings == nullptr)
        return;
    // Without a record the renderer has no place in a realtime system: no layout to show.
    const EnlightenRendererInformation* record = settings->GetEnlightenSceneMapping().FindRendererInformation(renderer->GetInstanceID());
    Mesh* mesh = renderer->GetCachedMesh();
    if (record == nullptr || mesh == nullptr)
        return;
    // The record gives the part of the dynamic lightmap that belongs to this renderer.
    const Vector4f scaleOffset = ComputeDynamicLightmapST(renderer, *record);
    const int32_t channels = SetupGIDebugUVLayoutMaterial(kGIDebugWireColor, scaleOffset, uvSet);
    if (channels == -1)
        return;
    // Wireframe may already have been on, so the old mode is kept and put back instead of being
    // switched off.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    // Each material slot's sub-mesh, as the renderer draws it (a static batch's slots included).
    const int32_t subMeshes = int32_t(mesh->GetSubMeshCount());
    // A slot whose sub-mesh index is negative or beyond the mesh is passed over.
    for (int32_t slot = 0; slot < renderer->GetMaterialCount(); ++slot)
        if (const int32_t subMesh = renderer->GetSubMeshForMaterial(slot); subMesh >= 0 && subMesh < subMeshes)
            DrawMeshSubsetWithStreams(uint32_t(channels), *mesh, subMesh, renderer->GetAdditionalVertexStreams());
    device->SetWireframe(wireframe);
}

// Reaches the terrain only through the module's function table. The quad mesh function is
// required, while the scale and offset function may be null.
void DrawTerrainUVLayout(int32_t uvSet, Object* terrain)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    const TerrainModuleInterface* module = GetTerrainInterface();
    if (device == nullptr || terrain == nullptr || module == nullptr || module->GetGIQuadMesh == nullptr)
        return;
    // Scale 1 in x and y, offset 0 in z and w: the whole texture, kept when nothing better is
    // found.
    Vector4f scaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
    if (module->GetLightmapScaleOffset != nullptr)
        scaleOffset = module->GetLightmapScaleOffset(*terrain, uvSet == 1);
    // For set 1 a record in the scene mapping takes precedence over the module's answer.
    if (uvSet == 1)
        if (const LightmapSettings* settings = GetLightmapSettings())
            if (const EnlightenRendererInformation* record = settings->GetEnlightenSceneMapping().FindRendererInformation(terrain->GetInstanceID()))
                scaleOffset = ComputeDynamicLightmapST(*record, nullptr);
    Mesh* mesh = module->GetGIQuadMesh(*terrain);
    if (mesh == nullptr)
        return;
    const int32_t channels = SetupGIDebugUVLayoutMaterial(kGIDebugWireColor, scaleOffset, uvSet);
    if (channels == -1)
        return;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    DrawMeshSubsetWithStreams(uint32_t(channels), *mesh, 0, nullptr);
    device->SetWireframe(wireframe);
}

// With scale above 0 the texture keeps its aspect and takes the larger size that fits both ways;
// otherwise the screen size plays no part. The rectangles are written only when the result is
// true.
bool GetGIDebugTextureRects(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight, float scale,
                            RectInt& border, RectInt& image)
{
    if (textureWidth <= 0 || textureHeight <= 0)
        return false;
    int32_t width = textureWidth;
    int32_t height = textureHeight;
    if (scale > 0.0f)
    {
        const float aspect = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
        // A 200 x 100 texture on an 810 x 610 screen at scale 0.5 has aspect 0.5. By height it
        // could be 300 high; by width it gets 400 across and so 200 high. The smaller, 200, wins,
        // and the width follows as 200 / 0.5 = 400.
        const int32_t byHeight = static_cast<int32_t>((static_cast<float>(screenHeight - kGIDebugMargin) + 0.5f) * scale);
        const int32_t fittedWidth = static_cast<int32_t>((static_cast<float>(screenWidth - kGIDebugMargin) + 0.5f) * scale);
        const int32_t byWidth = static_cast<int32_t>(static_cast<float>(fittedWidth) * aspect);
        height = byHeight < byWidth ? byHeight : byWidth;
        width = static_cast<int32_t>(static_cast<float>(height) / aspect);
    }
    // A screen smaller than the margin leaves nothing to draw into.
    if (width <= 0 || height <= 0)
        return false;
    // One pixel larger than the image on each side. The border is drawn first as a full quad, and
    // the image then covers all but a one-pixel frame.
    border = RectInt(4, 4, width + 2, height + 2);
    image = RectInt(5, 5, width, height);
    return true;
}

// The order of drawing is the order of layers: border, image, layout. State is saved only after
// the early returns, so from there on the function has to run to its end.
void DrawGIDebugTexture(Texture* texture, int32_t uvSet, Object* selected, GITextureType kind, float scale)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    const ScreenManager* screen = ScreenManagerInstance();
    // Without a screen manager the size is 0 x 0. A fitted texture is then dropped by
    // GetGIDebugTextureRects, while one at its own size is still drawn.
    const int32_t screenWidth = screen != nullptr ? screen->GetWidth() : 0;
    const int32_t screenHeight = screen != nullptr ? screen->GetHeight() : 0;
    RectInt borderRect, imageRect;
    if (!GetGIDebugTextureRects(texture->GetDataWidth(), texture->GetDataHeight(), screenWidth, screenHeight, scale, borderRect, imageRect))
        return;
    const RectInt savedViewport = device->GetViewport();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();

    Matrix4x4f projection;
    // Maps 0 to 1 in x and y onto the viewport, so the quads and the UV layouts need no pixel
    // coordinates.
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);

    const int32_t borderChannels = SetupGIDebugColorMaterial(scale > 0.0f ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f) : kGIDebugOwnSizeBorderColor);
    if (borderChannels != -1)
        DrawGIDebugQuad(*device, borderRect, borderChannels);
    // Scale 1 and offset 0 show the whole texture.
    const int32_t textureChannels = SetupGIDebugTextureMaterial(texture, kind, Vector4f(1.0f, 1.0f, 0.0f, 0.0f), GIDebugLightmapDecodeValues());
    if (textureChannels != -1)
        DrawGIDebugQuad(*device, imageRect, textureChannels);
    // Relies on the projection and matrices set above and on the viewport of the quad drawn last.
    // A texture at its own size gets no layout.
    if (scale > 0.0f && selected != nullptr)
    {
        const TypeRecord* terrain = LayoutTerrainType();
        // The type test is what makes the static_cast valid; an object that is neither renderer
        // nor terrain adds nothing.
        if (selected->IsDerivedFrom(MeshRenderer::GetStaticTypeRecord()))
            DrawRendererUVLayout(uvSet, static_cast<MeshRenderer*>(selected));
        else if (terrain != nullptr && selected->IsDerivedFrom(terrain))
            DrawTerrainUVLayout(uvSet, selected);
    }

    // The layout functions put wireframe back themselves; the viewport and the three matrices are
    // put back here.
    device->SetViewport(savedViewport);
    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
} // namespace morix
