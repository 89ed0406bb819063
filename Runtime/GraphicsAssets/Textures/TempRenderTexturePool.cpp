/*
 * Hands out render textures by descriptor and takes them back for reuse. Get brings the request
 * into its final form, searches the free list and makes a new texture only when nothing there
 * matches; either way the texture enters the used set. Release moves it to the tail of the free
 * list, stamped with the frame counter that CollectUnused advances. Both lists hold instance IDs
 * with the requested descriptor, so a texture destroyed elsewhere leaves an entry that no longer
 * resolves. Emptied nodes wait in a spare chain until the next release or the destructor.
 */
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTextureNodePools.h"

namespace morix
{
namespace
{
TempRenderTexturePool* s_TempRenderTexturePool = nullptr;
// Bits 2, 4, 6, 8 and 10. The created-from-script flag is outside the mask, so script and engine
// requests can share a free texture; Get sets that flag anew on reuse.
constexpr uint32_t kTempMatchFlagMask = 0x554;
constexpr HideFlags kTempTextureHideFlags = static_cast<HideFlags>(61);

RenderTexture* PooledTexture(InstanceID instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<RenderTexture*>(object);
}

void DestroyPooledTexture(InstanceID instanceID, bool registryLocked)
{
    // An ID that no longer resolves means that the texture is already gone, which is no error
    // here. registryLocked picks the delete for a caller that already holds the registry lock.
    Object* object = FindInInstanceIDMap(instanceID, false);
    if (object == nullptr)
        return;
    if (registryLocked)
        Object::DeleteLocked(object);
    else
        Object::Delete(object);
}
// The ten compared fields without the flags, which creation adjusts to the device.
bool SameTextureFields(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    return a.width == b.width && a.height == b.height && a.volumeDepth == b.volumeDepth && a.depthFormat == b.depthFormat &&
           a.colorFormat == b.colorFormat && a.dimension == b.dimension && a.vrUsage == b.vrUsage && a.antiAliasing == b.antiAliasing &&
           a.memorylessMode == b.memorylessMode && a.bindTextureMS == b.bindTextureMS;
}
} // namespace

bool TempRenderTextureDescMatches(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    return SameTextureFields(a, b) && (a.flags & kTempMatchFlagMask) == (b.flags & kTempMatchFlagMask);
}

TempRenderTexturePool::TempRenderTexturePool(MemoryLabel label)
    : m_Label(label)
    , m_Used(label)
{
    // Read once: whether the list pool exists at this moment decides, for the life of this object,
    // if nodes are blocks or heap objects. CreateInstance therefore has to run after the list
    // pool's start-up callback for blocks to be used.
    m_NodeBlocks = GetTempTextureListPool();
    static_assert(sizeof(FreeEntry) <= kTempTextureListBlockSize, "a free-list node fits the list pool's blocks");
}

TempRenderTexturePool::~TempRenderTexturePool()
{
    // Nodes of a block pool that was already cleaned up went with its bubbles: their links
    // are freed memory, not walked.
    if (m_NodeBlocks != nullptr && m_NodeBlocks != GetTempTextureListPool())
        return;
    // Only the nodes are freed. Textures still listed are not destroyed here; that takes
    // DestroyAll or DestroyAllLocked beforehand.
    for (FreeEntry* list : {m_FreeHead, m_Spare})
    {
        for (FreeEntry* entry = list; entry != nullptr;)
        {
            FreeEntry* next = entry->next;
            FreeNode(entry);
            entry = next;
        }
    }
}

void TempRenderTexturePool::FreeNode(FreeEntry* entry)
{
    if (m_NodeBlocks == nullptr)
    {
        MORIX_DELETE(entry, m_Label);
        return;
    }
    // Nodes of a block pool that was already cleaned up went with its bubbles.
    if (m_NodeBlocks != GetTempTextureListPool())
        return;
    entry->~FreeEntry();
    m_NodeBlocks->Free(entry);
}

void TempRenderTexturePool::CreateInstance()
{
    if (s_TempRenderTexturePool == nullptr)
        s_TempRenderTexturePool = MORIX_NEW(TempRenderTexturePool, kMemRenderer, kMemRenderer);
}

void TempRenderTexturePool::Destroy()
{
    if (s_TempRenderTexturePool == nullptr)
        return;
    MORIX_DELETE(s_TempRenderTexturePool, kMemRenderer);
    s_TempRenderTexturePool = nullptr;
}

TempRenderTexturePool* TempRenderTexturePool::Instance() { return s_TempRenderTexturePool; }

int32_t TempRenderTexturePool::GetFreeCount() const
{
    int32_t count = 0;
    for (const FreeEntry* entry = m_FreeHead; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

TempRenderTexturePool::FreeEntry* TempRenderTexturePool::TakeNode()
{
    if (m_Spare == nullptr)
    {
        if (m_NodeBlocks == nullptr)
            return MORIX_NEW(FreeEntry, m_Label);
        // A list pool cleaned up since construction counts as having no blocks left. Release
        // answers the null by destroying the texture.
        void* block = m_NodeBlocks != GetTempTextureListPool() ? nullptr : m_NodeBlocks->AllocateBlock();
        return block != nullptr ? ::new (block) FreeEntry() : nullptr;
    }
    FreeEntry* node = m_Spare;
    m_Spare = node->next;
    *node = FreeEntry{};
    return node;
}

// An entry without a neighbour on one side is at that end of the list, so the head or tail moves
// instead of a link. Must run before Recycle, which reuses the next pointer for the spare chain.
void TempRenderTexturePool::Unlink(FreeEntry* entry)
{
    (entry->previous != nullptr ? entry->previous->next : m_FreeHead) = entry->next;
    (entry->next != nullptr ? entry->next->previous : m_FreeTail) = entry->previous;
    entry->previous = entry->next = nullptr;
}

void TempRenderTexturePool::Recycle(FreeEntry* entry)
{
    entry->next = m_Spare;
    m_Spare = entry;
}

void TempRenderTexturePool::AddUsed(InstanceID instanceID, const RenderTextureDesc& desc)
{
    // Finds the first entry whose ID is not below the new one. Inserting there keeps the order
    // that this search and the one in Release depend on; an ID already present only has its
    // descriptor replaced, so it occurs once at most.
    UsedEntry* where = std::lower_bound(m_Used.begin(), m_Used.end(), instanceID,
                                        [](const UsedEntry& entry, InstanceID id) { return entry.instanceID < id; });
    if (where != m_Used.end() && where->instanceID == instanceID)
    {
        where->desc = desc;
        return;
    }
    m_Used.insert(where, UsedEntry{instanceID, desc});
}

RenderTexture* TempRenderTexturePool::Get(RenderTextureDesc desc)
{
    // 1, 2.
    desc.colorFormat = ResolveRenderTextureFormat(desc.colorFormat);
    const int32_t hdrFormat = ResolveRenderTextureFormat(kRTFormatDefaultHDR);
    // The sRGB flag takes part in the match, so it is settled before the search: two requests that
    // differ only in a flag dropped here can share one texture.
    if (GetActiveColorSpace() != kColorSpaceLinear || desc.colorFormat == hdrFormat)
        desc.SetFlag(kRTFlagSRGB, false);
    const bool cube = desc.dimension == kTexDimCube;
    // 3.
    if (desc.width < 1 || desc.height < 1)
    {
        // A cube never takes its size from the camera.
        if (cube)
            return nullptr;
        const RenderTextureCameraHooks* cameras = GetRenderTextureCameraHooks();
        int32_t cameraWidth = 0;
        int32_t cameraHeight = 0;
        if (cameras == nullptr || cameras->GetCurrentCameraTargetPixelSize == nullptr ||
            !cameras->GetCurrentCameraTargetPixelSize(cameraWidth, cameraHeight))
            return nullptr;
        // 64-bit magnitudes: -INT_MIN has none in 32 bits.
        desc.width = desc.width < 0 ? static_cast<int32_t>(int64_t(cameraWidth) / -int64_t(desc.width)) : cameraWidth;
        // A negative size is a divisor and 0 means the full size: with a camera of 1920 x 1080, -2
        // x -2 becomes 960 x 540 and 0 x 0 becomes 1920 x 1080. The division can end at 0, as 1080
        // / 2000 does, hence the lower limit of 1 below.
        desc.height = desc.height < 0 ? static_cast<int32_t>(int64_t(cameraHeight) / -int64_t(desc.height)) : cameraHeight;
        desc.width = desc.width < 1 ? 1 : desc.width;
        desc.height = desc.height < 1 ? 1 : desc.height;
    }
    // 4.
    desc.height = desc.height < 1 ? 1 : desc.height;
    // A cube of 256 x 256 passes; 256 x 128 and 100 x 100 are answered with null.
    if (cube && (!IsPowerOfTwo(static_cast<uint32_t>(desc.width)) || desc.width != desc.height))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;

    const bool fromScript = desc.HasFlag(kRTFlagCreatedFromScript);
    // 5, 6. A script may have changed a texture's descriptor while it was free and not yet
    // created (a created one refuses changes), so such a texture's own fields must match too.
    for (FreeEntry* entry = m_FreeHead; entry != nullptr; entry = entry->next)
    {
        // The walk starts at the head, so among several matches the one that has been free longest
        // is handed out.
        if (!TempRenderTextureDescMatches(entry->desc, desc))
            continue;
        // An entry whose texture is gone is passed over, not removed; it stays in the list until
        // CollectUnused finds it too old or everything is destroyed.
        RenderTexture* texture = PooledTexture(entry->instanceID);
        if (texture == nullptr || (!texture->IsCreated() && !SameTextureFields(texture->GetDesc(), desc)))
            continue;
        // Copied to the used set while the node still belongs to this texture; after Recycle the
        // node is free for the next release.
        AddUsed(entry->instanceID, entry->desc);
        Unlink(entry);
        Recycle(entry);
        TextureSettings& settings = texture->GetSettingsForWrite();
        // The previous user may have changed the sampling settings. They return to a fixed state,
        // so what a caller gets does not depend on who held the texture before.
        settings.Reset();
        settings.aniso = 0;
        settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
        texture->ApplySettings();
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents();
        texture->SetTexelHeightSign(true);
        // The same arguments as on the path for a new texture, so both paths configure the
        // surfaces alike.
        texture->ConfigureSurfaces(0xE, 0, 1, 0, 1.0f);
        return texture;
    }

    // 7.
    ++m_CreatedCount;
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kTempTextureHideFlags);
    char name[64];
    // Cannot be cut short: the text takes 13 characters and three 32-bit numbers at most 11 each,
    // 46 in all for a buffer of 64.
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_CreatedCount, desc.width, desc.height);
    texture->SetName(name);
    texture->SetRenderTextureDesc(desc);
    if (!GraphicsCapabilitiesInstance().hasDynamicResolution)
        texture->SetUseDynamicScale(false);
    texture->AwakeFromLoad(kAwakeModeDefault);
    // A texture for a script is handed out without being created on the device. It may come back
    // in that state, which is why the search above also compares the texture's own fields.
    if (!fromScript)
        texture->Create();
    // The requested descriptor is kept, not the texture's own, whose flags may have been adjusted
    // to the device. The next equal request has to match what was asked for.
    AddUsed(texture->GetInstanceID(), desc);
    texture->ConfigureSurfaces(0xE, 0, 1, 0, 1.0f);
    return texture;
}

RenderTexture* TempRenderTexturePool::GetWithParameters(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                                        TempRenderTextureRequestFlags requestFlags, int32_t readWrite, int32_t antiAliasing,
                                                        RenderTextureMemoryless memorylessMode)
{
    return GetWithParametersAndDepth(width, height, depthFormat, colorFormat, requestFlags, readWrite, antiAliasing, memorylessMode, 1);
}

RenderTexture* TempRenderTexturePool::GetWithParametersAndDepth(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                                                TempRenderTextureRequestFlags requestFlags, int32_t readWrite,
                                                                int32_t antiAliasing, RenderTextureMemoryless memorylessMode,
                                                                int32_t volumeDepth)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.bindTextureMS = 0;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    // Cube wins when both kind flags are set.
    desc.dimension = (requestFlags & kTempRequestCube) != 0 ? kTexDimCube : (requestFlags & kTempRequest2DArray) != 0 ? kTexDim2DArray : kTexDim2D;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.memorylessMode = memorylessMode;
    desc.flags = kRTFlagGenerateMips | kRTFlagVerticalFlipAllowed;
    desc.SetFlag(kRTFlagCreatedFromScript, (requestFlags & kTempRequestFromScript) != 0);
    desc.SetFlag(kRTFlagDepthSurfaceOption, (requestFlags & kTempRequestDepthSurfaceOption) != 0);
    desc.SetFlag(kRTFlagRandomWrite, (requestFlags & kTempRequestRandomWrite) != 0);
    desc.SetFlag(kRTFlagDynamicScale, (requestFlags & kTempRequestDynamicScale) != 0);
    // Only a wish at this point: Get clears the flag again outside a linear project or for the
    // default HDR format.
    desc.SetFlag(kRTFlagSRGB, readWrite != 1);
    return Get(desc);
}

void TempRenderTexturePool::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const InstanceID instanceID = texture->GetInstanceID();
    UsedEntry* where = std::lower_bound(m_Used.begin(), m_Used.end(), instanceID,
                                        [](const UsedEntry& entry, InstanceID id) { return entry.instanceID < id; });
    // Reached for a texture that did not come from Get and for one released a second time. It is
    // reported and otherwise left untouched, so it cannot enter the free list twice.
    if (where == m_Used.end() || where->instanceID != instanceID)
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Attempting to release RenderTexture that were not gotten as a temp buffer");
        return;
    }
    // Taken before either list changes, so that a missing node leaves only the used entry to
    // remove.
    FreeEntry* entry = TakeNode();
    if (entry == nullptr)
    {
        // No node to keep it by: the texture goes instead of waiting for reuse.
        m_Used.erase(where);
        DestroyPooledTexture(instanceID, false);
        return;
    }
    entry->frame = m_FrameCounter;
    entry->instanceID = instanceID;
    entry->desc = where->desc;
    // Appending at the tail keeps the list in order of release, oldest at the head.
    entry->previous = m_FreeTail;
    (m_FreeTail != nullptr ? m_FreeTail->next : m_FreeHead) = entry;
    m_FreeTail = entry;
    // Erased only after the descriptor was copied, because the iterator points into the array.
    m_Used.erase(where);
    texture->SetSurfacesInUse(false);
}

void TempRenderTexturePool::CollectUnused(int32_t maximumIdleFrames)
{
    ++m_FrameCounter;
    for (FreeEntry* entry = m_FreeHead; entry != nullptr;)
    {
        FreeEntry* next = entry->next;
        // Worked out in 64 bits so that the difference cannot overflow. With a limit of 15, a
        // texture released at frame 10 survives frame 25 (age 15) and is destroyed at frame 26. A
        // negative age, from a stamp ahead of the counter, also counts as expired.
        const int64_t age = int64_t(m_FrameCounter) - int64_t(entry->frame);
        if (age > maximumIdleFrames || age < 0)
        {
            const InstanceID instanceID = entry->instanceID;
            Unlink(entry);
            Recycle(entry);
            DestroyPooledTexture(instanceID, false);
        }
        entry = next;
    }
}

void TempRenderTexturePool::DestroyEverything(bool registryLocked)
{
    // Copied first: destroying a texture may come back into the pool.
    dynamic_array<InstanceID> doomed(kMemTempAlloc);
    for (const UsedEntry& used : m_Used)
        doomed.push_back(used.instanceID);
    m_Used.clear();
    for (FreeEntry* entry = m_FreeHead; entry != nullptr;)
    {
        // Read before Recycle, which points the node's next link into the spare chain.
        FreeEntry* next = entry->next;
        doomed.push_back(entry->instanceID);
        Recycle(entry);
        entry = next;
    }
    m_FreeHead = m_FreeTail = nullptr;
    // Both lists are already empty here, so a call that comes back into the pool finds no entry
    // for a texture about to be destroyed.
    for (InstanceID instanceID : doomed)
        DestroyPooledTexture(instanceID, registryLocked);
}

void TempRenderTexturePool::DestroyAll() { DestroyEverything(false); }
void TempRenderTexturePool::DestroyAllLocked() { DestroyEverything(true); }
} // namespace morix
