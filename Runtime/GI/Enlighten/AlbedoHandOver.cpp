/*
 * Draws a GI system's surfaces into its albedo and emissive textures and turns those into the
 * solver library's material buffers. One function lists the system's renderers with the rectangles
 * they cover; the other has that list drawn into a scratch block, copies the results into the
 * system's own textures and builds the buffers from them. Albedo goes before emission, and a
 * failed step ends the work with the earlier results left in place.
 */
#include "Runtime/GI/Enlighten/AlbedoHandOver.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "PlatformLayers/Enlighten/EnlightenMaterials.h"

namespace morix
{
void BuildSystemMetaObjects(const Hash128& guid, const EnlightenSceneMapping& mapping, dynamic_array<GIMetaObject>& objects)
{
    const int32_t index = mapping.FindSystemIndex(guid);
    if (index < 0 || size_t(index) >= mapping.GetSystems().size())
        return;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(index)];
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    for (uint32_t i = 0; i < system.rendererSize; ++i)
    {
        const size_t at = size_t(system.rendererIndex) + i;
        // The system's records are consecutive, so once one is past the end the rest are too.
        if (at >= renderers.size())
            break;
        const EnlightenRendererInformation& entry = renderers[at];
        Vector4f st = ComputeDynamicLightmapST(FindMeshRenderer(entry.renderer), entry);
        GIMetaObject object;
        object.instanceID = entry.renderer;
        // A terrain chunk's system: the rectangle composes with the terrain's chunk grid
        // ("m_ChunkDynamicUVST", which only the terrain module knows), and the chunk's place in
        // the terrain's texture space comes from the mapping.
        Vector4f chunk;
        const TerrainModuleInterface* terrainModule = GetTerrainInterface();
        // All of these conditions must hold; otherwise the plain rectangle and the object's
        // default terrain scale and offset stay.
        if (Object* terrain = FindTerrain(entry.renderer);
            terrain != nullptr && terrainModule != nullptr && terrainModule->GetChunkDynamicUVST != nullptr &&
            mapping.GetTerrainChunkScaleOffset(entry.renderer, guid, chunk))
        {
            const Vector4f uvst = terrainModule->GetChunkDynamicUVST(*terrain);
            // Applies the terrain's rectangle first and the system's second: scales multiply, and
            // the inner offset is scaled by the outer. With st scale 0.5 and offset 0.25, and uvst
            // scale 0.5 and offset 0.5, the result is scale 0.25 and offset 0.25 + 0.5 * 0.5 =
            // 0.5.
            st = Vector4f(st.x * uvst.x, st.y * uvst.y, st.z + st.x * uvst.z, st.w + st.y * uvst.w);
            object.terrainTextureScale[0] = chunk.x;
            object.terrainTextureScale[1] = chunk.y;
            object.terrainTextureOffset[0] = chunk.z;
            object.terrainTextureOffset[1] = chunk.w;
        }
        object.lightmapScaleOffset[0] = st.x;
        object.lightmapScaleOffset[1] = st.y;
        object.lightmapScaleOffset[2] = st.z;
        object.lightmapScaleOffset[3] = st.w;
        objects.push_back(object);
    }
}

bool ExtractAndApplySystemAlbedo(RadiosityData* data, const Hash128& systemGuid, const EnlightenSceneMapping& mapping, bool withEmission)
{
    if (data == nullptr)
        return false;
    uint8_t* albedoTexture = data->GetAlbedoTextureData();
    uint8_t* emissiveTexture = data->GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissive = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    int32_t width = 0, height = 0;
    // Everything is checked before the first write, so a system lacking a part keeps its old
    // textures and buffers.
    if (albedoTexture == nullptr || emissiveTexture == nullptr || albedo == nullptr || emissive == nullptr || workspace == nullptr ||
        data->materialData == nullptr || !data->GetAlbedoTextureSize(width, height) || width <= 0 || height <= 0)
        return false;
    const size_t texels = size_t(width) * size_t(height);
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    BuildSystemMetaObjects(systemGuid, mapping, objects);

    // Sized for emission at 8 bytes a texel; albedo uses the first half at 4 bytes. A 16 by 16
    // system takes 2048 bytes, of which albedo fills 1024.
    uint8_t* extracted = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, texels * 8, 16));
    if (extracted == nullptr)
        return false;
    bool ok = ExtractAlbedo(2 * width, 2 * height, objects, extracted, 1, 1, GIMetaAlbedo, true, data->texelImage);
    if (ok)
        memcpy(albedoTexture, extracted, texels * 4);
    if (ok && withEmission)
    {
        // Overwrites the same scratch block, so the albedo must have been copied out by now. If
        // this fails, the new albedo texture stays but neither buffer is rebuilt.
        ok = ExtractEmission(2 * width, 2 * height, objects, extracted, 1, 1, GIMetaRealtimeEmission, true, data->texelImage);
        if (ok)
            memcpy(emissiveTexture, extracted, texels * 8);
    }
    else if (ok)
        memset(emissiveTexture, 0, texels * 8);
    // Freed before the result is tested, so success and failure share one release.
    MORIX_FREE(kMemTempAlloc, extracted);
    if (!ok)
        return false;
    // The buffers are built from the system's own textures, as the scratch block is gone. The last
    // value in each description is the row length in bytes, 4 or 8 per texel.
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(workspace, data->materialData, {albedoTexture, width, height, width * 4}, 1, albedo))
        return false;
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->materialData, {emissiveTexture, width, height, width * 8}, 1, emissive);
}
} // namespace morix
