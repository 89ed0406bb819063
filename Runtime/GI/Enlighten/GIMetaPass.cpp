/*
 * Draws the meta pass of a list of renderers and terrains into a temporary render target, reads it
 * back and delivers albedo or emission texels. The extract functions supply a zeroed image;
 * RenderMetaPassToImage sets up target and matrices, has the list drawn filled and again in
 * wireframe, and merges the two pictures on the CPU. The result is then dilated and halved, or
 * copied as it is. Shader inputs travel through the global pass context and the device's builtin
 * values, so they must be set before the pass that uses them is applied.
 */
#include "Runtime/GI/Enlighten/GIMetaPass.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GI/Enlighten/GIInputDilation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"

namespace morix
{
namespace
{
// Handed to the shaders as a property; nothing on the CPU side clamps to it.
constexpr float kMaxOutputValue = 0.97f;

struct MetaGlobals
{
    int32_t vertexControl = ShaderPropertyNameToID("morix_MetaVertexControl");
    int32_t fragmentControl = ShaderPropertyNameToID("morix_MetaFragmentControl");
    int32_t oneOverOutputBoost = ShaderPropertyNameToID("morix_OneOverOutputBoost");
    int32_t maxOutputValue = ShaderPropertyNameToID("morix_MaxOutputValue");
    int32_t useLinearSpace = ShaderPropertyNameToID("morix_UseLinearSpace");
    // The terrain template's texture that a chunk's scale and offset place.
    FastPropertyName mainTexture{"_MainTex"};
};

const MetaGlobals& Globals()
{
    // Built at the first call, so the names are turned into IDs when drawing starts rather than at
    // program load. The language runs this initialisation once, even with several threads.
    static const MetaGlobals s_Globals;
    return s_Globals;
}

// The material may be null: a slot that holds no material still gets its draw and is given the
// default when drawn.
struct MetaDraw
{
    Material* material;
    int32_t subMeshIndex;
};

// The material in use for a draw and its meta pass and sub-shader: its own meta pass, else the
// default's.
struct MetaMaterial
{
    Material* material = nullptr;
    int32_t pass = -1;
    int32_t subShader = 0;
};

// The render pipeline's default is tried first, then the standard one, and either counts only if
// it has a meta pass. With neither, the material stays null, which is what the caller tests.
MetaMaterial DefaultMetaMaterial()
{
    MetaMaterial chosen;
    Material* material = GetRenderPipelineDefaultMaterial(kDefaultMaterialStandard);
    if (material == nullptr || material->GetMetaPassIndex() < 0)
        material = GetStandardDefaultMaterial();
    if (material == nullptr || material->GetMetaPassIndex() < 0)
        return chosen;
    chosen.material = material;
    chosen.pass = material->GetMetaPassIndex();
    const Shader* shader = material->GetShaderOrError();
    chosen.subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    return chosen;
}

const char* NameOrNA(const Object* object)
{
    return object != nullptr ? object->GetName() : "N/A";
}

bool halfFloatsOf(const ImageBuffer& image) { return image.GetFormat() == kTexFormatRGBAHalf; }

// Whether a read-back texel holds something drawn: its alpha, first of an ARGB32 texel, last of
// an RGBA half-float one.
bool IsCovered(const uint8_t* texel, size_t texelBytes)
{
    if (texelBytes == 4)
        return texel[0] != 0;
    uint16_t alpha;
    memcpy(&alpha, texel + 6, 2);
    // The sign bit is masked off so that negative zero (0x8000) counts as empty, just as 0x0000
    // does.
    return (alpha & 0x7FFFu) != 0;
}

bool HasGraphicsDevice()
{
    if (!HasMainGfxDevice())
        return false;
    const GfxDevice* device = CurrentOrMainGfxDevice();
    // A device with the Null renderer counts as none.
    return device != nullptr && device->GetRenderer() != GfxDeviceRenderer::Null;
}

// The kind and the flags must agree: the image's format and texel size follow the emission flags,
// while the render target, the post-processing and the size of the plain copy follow the kind.
bool Extract(GIMetaPassKind kind, int32_t width, int32_t height, const dynamic_array<GIMetaObject>& objects, void* destination,
             int32_t downsampleCount, int32_t dilationCount, GIMetaFlags flags, bool postProcess, const GITexelImage* chartMap)
{
    if (width <= 0 || height <= 0 || destination == nullptr)
        return false;
    const bool halfFloats = (flags & (GIMetaRealtimeEmission | GIMetaBakedEmission)) != 0;
    const TextureFormat format = halfFloats ? kTexFormatRGBAHalf : kTexFormatARGB32;
    const int32_t texelBytes = halfFloats ? 8 : 4;
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    pixels.resize_initialized(size_t(width) * size_t(height) * size_t(texelBytes), 0);
    ImageBuffer image;
    // The image writes into the memory of pixels, so pixels must stay alive and unresized while it
    // is used; the plain copy below reads the result from there.
    image.InitView(width, height, width * texelBytes, format, pixels.data());
    // Albedo is asked for with the swizzle, because the dilation expects alpha in the last byte
    // and ARGB32 has it first. The half-float texels already have it last.
    if (!RenderMetaPassToImage(kind, objects, flags, image, kind == GIMetaPassKind::Albedo))
        return false;
    if (postProcess)
        return kind == GIMetaPassKind::Albedo ? DilateAndDownsampleAlbedo(image, downsampleCount, dilationCount, destination, chartMap)
                                              : DilateAndDownsampleEmission(image, downsampleCount, dilationCount, destination, chartMap);
    // Both counts are ignored on this path, so the destination must hold the full width x height
    // texels.
    memcpy(destination, pixels.data(), size_t(width) * size_t(height) * size_t(kind == GIMetaPassKind::Albedo ? 4 : 8));
    return true;
}
} // namespace

Object* FindLoadedObject(int32_t instanceID) { return FindLoadedObject(InstanceID(instanceID), false); }

MeshRenderer* FindMeshRenderer(int32_t instanceID)
{
    Object* object = FindLoadedObject(instanceID);
    // The type record must be MeshRenderer's own: an object of a derived class gives null, as does
    // an ID with no loaded object. FindLight tests in the same way.
    return object != nullptr && object->GetTypeRecord() == MeshRenderer::GetStaticTypeRecord() ? static_cast<MeshRenderer*>(object) : nullptr;
}

Object* FindTerrain(int32_t instanceID)
{
    // Terrains exist only with the terrain module, which registers the class.
    const TypeRecord* terrain = FindTypeByName("Terrain");
    Object* object = terrain != nullptr ? FindLoadedObject(instanceID) : nullptr;
    return object != nullptr && object->GetTypeRecord() == terrain ? object : nullptr;
}

Light* FindLight(int32_t instanceID)
{
    Object* object = FindLoadedObject(instanceID);
    return object != nullptr && object->GetTypeRecord() == Light::GetStaticTypeRecord() ? static_cast<Light*>(object) : nullptr;
}

// Turns A, R, G, B into R, G, B, A: 255, 10, 20, 30 becomes 10, 20, 30, 255. Alpha is set aside
// first because the shift overwrites its byte. Rows must be packed, and a size of zero or less
// touches nothing.
void SwizzleARGBToRGBA(uint8_t* texels, int32_t width, int32_t height)
{
    const size_t count = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* texel = texels + i * 4;
        const uint8_t alpha = texel[0];
        texel[0] = texel[1];
        texel[1] = texel[2];
        texel[2] = texel[3];
        texel[3] = alpha;
    }
}

// Draws into whatever target, matrices and fill mode the device has at the call; preparing them is
// the caller's part. It runs twice for one image, so whatever it changes on shared materials must
// be undone before it returns.
void RenderMetaPassObjects(GIMetaFlags flags, const dynamic_array<GIMetaObject>& objects, GIMetaPassKind kind)
{
    ShaderPassContext* global = GetGlobalShaderPassContext();
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (global == nullptr || device == nullptr)
        return;
    const MetaGlobals& names = Globals();
    // Looked up once a drawing needs it: making the default material may load its shader.
    bool fallbackLooked = false;
    MetaMaterial fallback;
    const auto defaultMaterial = [&]() -> const MetaMaterial& {
        // The flag records the lookup, not its success, so a default that could not be found is
        // not searched for again at every draw.
        if (!fallbackLooked)
            fallback = DefaultMetaMaterial();
        fallbackLooked = true;
        return fallback;
    };

    ShaderPropertyStore& properties = global->properties;
    properties.SetVector(names.vertexControl, (flags & GIMetaUseBakedUVs) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0),
                         kShaderPropertyFlagsNone);
    // The albedo kind switches albedo on even without its flag, while emission follows the flags
    // alone.
    const float albedo = (flags & GIMetaAlbedo) != 0 || kind == GIMetaPassKind::Albedo ? 1.0f : 0.0f;
    const float emission = (flags & (GIMetaRealtimeEmission | GIMetaBakedEmission)) != 0 ? 1.0f : 0.0f;
    properties.SetVector(names.fragmentControl, Vector4f(albedo, emission, 0, 0), kShaderPropertyFlagsNone);
    const LightmapSettings* settings = GetLightmapSettings();
    // The shader receives the reciprocal, so a boost of 2 is sent as 0.5. Without lightmap
    // settings the boost is 1, which changes nothing.
    const float boost = settings != nullptr ? settings->GetSharedData().GetGISettings().m_AlbedoBoost : 1.0f;
    properties.SetFloat(names.oneOverOutputBoost, kShaderPropertyFlagsNone, 1.0f / boost);
    properties.SetFloat(names.maxOutputValue, kShaderPropertyFlagsNone, kMaxOutputValue);
    properties.SetFloat(names.useLinearSpace, kShaderPropertyFlagsNone, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);

    dynamic_array<MetaDraw> draws(kMemTempAlloc);
    for (const GIMetaObject& entry : objects)
    {
        draws.clear();
        Mesh* mesh = nullptr;
        Mesh* streams = nullptr;
        const ShaderPropertyStore* block = nullptr;
        if (MeshRenderer* renderer = FindMeshRenderer(entry.instanceID))
        {
            for (int32_t slot = 0; slot < renderer->GetMaterialCount(); ++slot)
            {
                const InstanceID id = renderer->GetMaterialID(slot);
                Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
                Material* material =
                    object != nullptr && object->IsDerivedFrom(Material::GetStaticTypeRecord()) ? static_cast<Material*>(object) : nullptr;
                // Pushed even when the slot has no usable material, so that its sub-mesh is drawn
                // with the default and leaves no hole in the albedo.
                draws.push_back(MetaDraw{material, renderer->GetSubMeshForMaterial(slot)});
            }
            mesh = renderer->GetCachedMesh();
            streams = renderer->GetAdditionalVertexStreams();
            block = renderer->GetPropertyBlock();
        }
        // A terrain draws through the terrain module's template (its "_MainTex" placed at the
        // chunk) over its GI quad mesh; without the module there is no terrain to draw.
        Material* terrainTemplate = nullptr;
        // A renderer that gave draws is not looked up as a terrain. One without materials is, but
        // FindTerrain turns it away by its type.
        if (Object* terrain = draws.empty() ? FindTerrain(entry.instanceID) : nullptr)
        {
            const TerrainModuleInterface* module = GetTerrainInterface();
            terrainTemplate = module != nullptr && module->GetMaterialTemplate != nullptr ? module->GetMaterialTemplate(*terrain) : nullptr;
            if (terrainTemplate != nullptr)
            {
                // This changes the template itself, not a copy made for the chunk. Every way out
                // of this loop step must therefore put scale 1 and offset 0 back, or the next user
                // of the template would inherit this chunk's placement.
                terrainTemplate->SetTextureScaleOffset(names.mainTexture, Vector2f(entry.terrainTextureScale[0], entry.terrainTextureScale[1]),
                                                       Vector2f(entry.terrainTextureOffset[0], entry.terrainTextureOffset[1]));
                draws.push_back(MetaDraw{terrainTemplate, 0});
                mesh = module->GetGIQuadMesh != nullptr ? module->GetGIQuadMesh(*terrain) : nullptr;
                block = module->GetPropertyBlock != nullptr ? module->GetPropertyBlock(*terrain) : nullptr;
            }
        }
        if (draws.empty() || mesh == nullptr)
        {
            // A terrain without a quad mesh gets here with its template already placed.
            if (terrainTemplate != nullptr)
                terrainTemplate->SetTextureScaleOffset(names.mainTexture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
            continue;
        }
        const Vector4f scaleOffset(entry.lightmapScaleOffset[0], entry.lightmapScaleOffset[1], entry.lightmapScaleOffset[2],
                                   entry.lightmapScaleOffset[3]);
        BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
        // Both lightmap transforms get the same value, so the mesh lands in the same place
        // whichever of them the shader reads.
        builtins.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorLightmapST)) = scaleOffset;
        builtins.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorDynamicLightmapST)) = scaleOffset;
        const Object* owner = FindLoadedObject(entry.instanceID);
        for (const MetaDraw& draw : draws)
        {
            MetaMaterial use;
            // The choice is made per draw: one object can mix materials that have a meta pass with
            // others that fall back to the default.
            if (draw.material != nullptr && draw.material->GetMetaPassIndex() >= 0)
            {
                use.material = draw.material;
                use.pass = draw.material->GetMetaPassIndex();
                const Shader* shader = draw.material->GetShaderOrError();
                use.subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
            }
            else if (defaultMaterial().material != nullptr)
                use = defaultMaterial();
            else
            {
                LogPrintf("GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be affecting GI.\n",
                          NameOrNA(draw.material), NameOrNA(owner));
                continue;
            }
            // A material without the requested sort of emission is skipped and its texels stay
            // empty. With only GIMetaBakedEmission set, for example, a material that has just
            // realtime emission draws nothing. The test is on the material in use, so a default
            // that stands in is judged by its own emission.
            if (kind == GIMetaPassKind::Emission &&
                !(((flags & GIMetaRealtimeEmission) != 0 && use.material->HasRealtimeEmission()) ||
                  ((flags & GIMetaBakedEmission) != 0 && use.material->HasBakedEmission())))
                continue;
            const int32_t channels = use.material->SetPassOfSubShader(use.pass, *global, use.subShader, true);
            // -1 reports failure and must be caught before the cast below, which would turn it
            // into a value with all channel bits set. Only this draw is dropped; the object's
            // other sub-meshes go on.
            if (channels == -1)
            {
                MORIX_LOG_ERROR_OBJECT(owner != nullptr ? entry.instanceID : 0,
                                       "GI: Setting up material '%s' failed. Does your shader have compilation errors? Object '%s' will not be "
                                       "affecting GI.",
                                       use.material->GetName(), NameOrNA(owner));
                continue;
            }
            // Comes after the pass is set up and before its draw, and is repeated for each draw
            // because each sets up its pass anew.
            if (block != nullptr)
                device->SetShaderPropertiesShared(AsPropertyBlock(*block));
            DrawMeshSubsetWithStreams(uint32_t(channels), *mesh, draw.subMeshIndex, streams);
        }
        if (terrainTemplate != nullptr)
            terrainTemplate->SetTextureScaleOffset(names.mainTexture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
    // The two controls go back to zero so that later drawing does not see the choice made here.
    // The boost, maximum and colour space values keep what was set above.
    properties.SetVector(names.vertexControl, Vector4f(0, 0, 0, 0), kShaderPropertyFlagsNone);
    properties.SetVector(names.fragmentControl, Vector4f(0, 0, 0, 0), kShaderPropertyFlagsNone);
}

// The image must bring its own memory, in the format that belongs to the kind. A missing pool,
// device, pixel buffer or target returns false before any device state is changed, so those exits
// need no restoring.
bool RenderMetaPassToImage(GIMetaPassKind kind, const dynamic_array<GIMetaObject>& objects, GIMetaFlags flags, ImageBuffer& image, bool swizzle)
{
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (pool == nullptr || device == nullptr || image.GetData() == nullptr)
        return false;
    const bool albedo = kind == GIMetaPassKind::Albedo;
    // Emission gets a half-float target because its values may exceed 1, which an 8-bit target
    // would cut off.
    RenderTexture* target = pool->GetWithParameters(width, height, 0, albedo ? kRTFormatARGB32 : kRTFormatARGBHalf, kTempRequestNone,
                                                    albedo ? 2 : 1, 1, kRTMemorylessNone);
    if (target == nullptr)
        return false;
    // The caller may already be inside a frame; only a frame begun here is ended here.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const bool savedSRGBWrite = device->GetSRGBWrite();
    // On for albedo only; emission values are stored as the shader wrote them.
    device->SetSRGBWrite(albedo);
    RenderTexture::SetActive(target, 0, -1, 0);
    // Alpha zero is the mark of an uncovered texel, on which both the merge below and the later
    // dilation depend.
    device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    // The image counts its rows from the bottom, as the chart map and the solver's textures do:
    // on OpenGL the projection is not inverted; where the device's rows start at the top, the
    // target's activation inverted it so that the texture holds its rows bottom first, and it
    // stays so (turned off, the picture would be read back upside down).
    device->SetInvertProjectionMatrix(target->NeedsVerticalFlip());
    Matrix4x4f ortho;
    // Maps 0 to 1 in x and y onto the whole target. With view and world at identity, a vertex
    // placed at its lightmap coordinate meets its texel: 0.5 on a target 64 wide is the edge
    // between texels 31 and 32.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);

    GfxImageTarget readTarget;
    readTarget.pixels = image.GetData();
    readTarget.width = width;
    readTarget.height = height;
    readTarget.rowBytes = image.GetRowBytes();
    readTarget.format = static_cast<int32_t>(image.GetFormat());
    RenderMetaPassObjects(flags, objects, kind);
    // The filled picture must be read before the clear below wipes the target. A failure is only
    // remembered, so that every path from here runs through the same restoring code.
    bool read = device->ReadbackImage(readTarget, 0, 0, width, height, 0, 0);
    // A second time in wireframe: triangles thinner than a texel cover no texel centre, their
    // lines do. Drawn over the first image, the lines along a chart's edge would colour the
    // texels of the chart beside it (charts may touch): they only fill what stayed uncovered.
    const size_t texelBytes = halfFloatsOf(image) ? 8 : 4;
    dynamic_array<uint8_t> lines(kMemTempAlloc);
    // Sized by the image's row bytes, not by the packed width, because the same read target
    // describes it with only the pixel pointer changed.
    lines.resize_initialized(size_t(height) * size_t(image.GetRowBytes()), 0);
    device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    const bool savedWireframe = device->GetWireframe();
    device->SetWireframe(true);
    RenderMetaPassObjects(flags, objects, kind);
    // Wireframe goes back to its earlier setting as soon as the lines are drawn; the readback does
    // not need it.
    device->SetWireframe(savedWireframe);
    readTarget.pixels = lines.data();
    read = read && device->ReadbackImage(readTarget, 0, 0, width, height, 0, 0);
    if (read)
        for (int32_t y = 0; y < height; ++y)
        {
            uint8_t* row = image.GetRow(y);
            const uint8_t* lineRow = lines.data() + size_t(y) * size_t(image.GetRowBytes());
            // Texels are taken over whole, alpha included, so one filled from a line counts as
            // covered in the dilation. Where neither drawing left anything, the copied texel is
            // empty as well.
            for (int32_t x = 0; x < width; ++x)
                if (!IsCovered(row + size_t(x) * texelBytes, texelBytes))
                    memcpy(row + size_t(x) * texelBytes, lineRow + size_t(x) * texelBytes, texelBytes);
        }

    device->SetSRGBWrite(savedSRGBWrite);
    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    pool->Release(target);
    if (beganFrame)
        device->EndFrame();
    // Must follow the merge, which looks for alpha in the first byte. The swizzle walks the memory
    // as one run, so the rows must be packed, as those of the image Extract builds are.
    if (read && swizzle)
        SwizzleARGBToRGBA(image.GetData(), width, height);
    RenderTexture::SetActive(nullptr);
    return read;
}

bool ExtractAlbedo(int32_t width, int32_t height, const dynamic_array<GIMetaObject>& objects, void* destination, int32_t downsampleCount,
                   int32_t dilationCount, GIMetaFlags flags, bool postProcess, const GITexelImage* chartMap)
{
    // Tested before any memory is taken, so a run without graphics fails with a clear message.
    if (!HasGraphicsDevice())
    {
        MORIX_LOG_ERROR("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return Extract(GIMetaPassKind::Albedo, width, height, objects, destination, downsampleCount, dilationCount, flags, postProcess, chartMap);
}

bool ExtractEmission(int32_t width, int32_t height, const dynamic_array<GIMetaObject>& objects, void* destination, int32_t downsampleCount,
                     int32_t dilationCount, GIMetaFlags flags, bool postProcess, const GITexelImage* chartMap)
{
    // A pool, device or target that cannot be had comes back as false from the rendering step,
    // with the destination unwritten.
    return Extract(GIMetaPassKind::Emission, width, height, objects, destination, downsampleCount, dilationCount, flags, postProcess, chartMap);
}
} // namespace morix
