#pragma once
// The one object that knows every registered CustomRenderTexture and, once per frame
// (FrameUpdate, from the player loop), initialises and updates those that asked for it, each
// after the custom render textures it reads. It owns what the drawing shares: the blit
// material ("Hidden/BlitCopy") of initialisation from a texture, a depth state without writes
// that always passes, and the property IDs of the globals the update passes read.
//
// Textures register from their AwakeFromLoad and unregister from their clean-up, so no list
// holds a destroyed texture. Pending lists empty at the end of every frame update; the
// every-frame lists keep their order (sorted by dependencies when a texture joins them).
//
// The copy of an initialisation texture is the rendering layer's blit, reached through
// CustomRenderTextureBlitHooks; without it that initialisation logs an error and clears.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
class CustomRenderTexture;
class Material;
class RenderTexture;
class Texture;
struct DeviceDepthState;

// What custom render textures ask of the rendering layer, which sits above them (see
// Foundation/Callbacks/UpCallSlot.h): a draw of one material pass into the active target
// with no source texture (the material already holds what it reads).
struct CustomRenderTextureBlitHooks
{
    void (*BlitWithMaterialPass)(RenderTexture* destination, Material& material, int32_t pass, int32_t depthSlice) = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetCustomRenderTextureBlitHooks(const CustomRenderTextureBlitHooks* hooks);
const CustomRenderTextureBlitHooks* GetCustomRenderTextureBlitHooks();

class CustomRenderTextureManager
{
public:
    enum PropertyIndex : int32_t
    {
        kPropertyCenters = 0,
        kPropertySizesAndRotations,
        kPropertyPrimitiveIDs,
        kPropertyParameters,
        kPropertyInfo,
        kPropertySelfTexture2D,
        kPropertySelfTexture3D,
        kPropertySelfTextureCube,
        kPropertyCount,
    };

    CustomRenderTextureManager();
    ~CustomRenderTextureManager();
    CustomRenderTextureManager(const CustomRenderTextureManager&) = delete;
    CustomRenderTextureManager& operator=(const CustomRenderTextureManager&) = delete;

    // Made by the graphics assets' start-up (with its device callback) and destroyed by their
    // clean-up; Get is null outside.
    static void InitializeClass();
    static void CleanupClass();
    static CustomRenderTextureManager* Get();
    static void OnDeviceCallback();

    void Register(CustomRenderTexture& texture);
    void Unregister(CustomRenderTexture& texture);
    void Reschedule(CustomRenderTexture& texture);
    void RequestInitialization(CustomRenderTexture& texture);
    void RequestUpdate(CustomRenderTexture& texture, int32_t count);
    void PrepareMaterialArrays(CustomRenderTexture& texture);
    void CreateDeviceResources();
    // Once per frame unless forced (the frame number of the time manager tells).
    void FrameUpdate(bool force);
    // The same with the frame number and delta time given.
    void FrameUpdateAt(int32_t frame, float deltaTime, bool force);

    void InitializeTexture(CustomRenderTexture& texture);
    void InitializeTarget(CustomRenderTexture& texture, int32_t targetIndex);
    void UpdateTexture(CustomRenderTexture& texture);
    void UpdateTarget(CustomRenderTexture& texture, int32_t targetIndex);

    // Arranges the textures so that none stands before one it depends on (directly or through
    // others), keeping list order otherwise; a cycle is broken in list order.
    static void SortByDependencies(dynamic_array<CustomRenderTexture*>& textures);
    // Every existing custom render texture the texture reads, directly or through others.
    static void CollectAllDependencies(const CustomRenderTexture& texture, dynamic_array<InstanceID>& out);

    int32_t GetPropertyID(PropertyIndex index) const { return m_PropertyIDs[index]; }
    // Made from "Hidden/BlitCopy" when missing (first use, destroyed since, or the shader came
    // later); null while the shader cannot be found.
    Material* GetBlitMaterial();
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    bool AreDeviceResourcesCreated() const { return m_DeviceResourcesCreated; }

    const dynamic_array<CustomRenderTexture*>& GetAllTextures() const { return m_AllTextures; }
    const dynamic_array<CustomRenderTexture*>& GetPendingInitializations() const { return m_PendingInitializations; }
    const dynamic_array<CustomRenderTexture*>& GetEveryFrameInitializations() const { return m_EveryFrameInitializations; }
    const dynamic_array<CustomRenderTexture*>& GetEveryFrameUpdates() const { return m_EveryFrameUpdates; }
    const dynamic_array<CustomRenderTexture*>& GetPendingUpdates() const { return m_PendingUpdates; }
    const dynamic_array<CustomRenderTexture*>& GetPendingRefreshes() const { return m_PendingRefreshes; }

private:
    void InitializeList(const dynamic_array<CustomRenderTexture*>& textures);
    void UpdateList(dynamic_array<CustomRenderTexture*>& textures, bool sort);
    void SetTargetParameters(Material& material, const CustomRenderTexture& texture, int32_t targetIndex);

    dynamic_array<CustomRenderTexture*> m_AllTextures;
    dynamic_array<CustomRenderTexture*> m_PendingInitializations;
    dynamic_array<CustomRenderTexture*> m_EveryFrameInitializations;
    dynamic_array<CustomRenderTexture*> m_EveryFrameUpdates;
    dynamic_array<CustomRenderTexture*> m_PendingUpdates;
    dynamic_array<CustomRenderTexture*> m_PendingRefreshes;
    // By instance ID, so that a material destroyed with unused objects is made again.
    InstanceID m_BlitMaterial = 0;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_DeviceResourcesCreated = false;
    bool m_ResortEveryFrameUpdates = false;
    int32_t m_PropertyIDs[kPropertyCount];
    int32_t m_LastFrame = -1;
};
} // namespace morix
