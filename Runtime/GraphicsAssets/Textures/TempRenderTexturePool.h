#pragma once
// TempRenderTexturePool: render textures that live for a few frames. Released textures wait in
// a free list (oldest first) and are handed out again to a request with the same descriptor,
// so a steady frame makes no texture, surface or name, and allocates nothing: list nodes are
// kept for reuse and the used set keeps its capacity. Free textures idle for more than the
// collection's frame count are destroyed. The pool also carries the active VR usage that
// cameras set while they render and that render-target activation reads.
//
//     RenderTexture* scratch = pool.GetWithParameters(-2, -2, 0, 0, kTempRequestNone, 0, 1, kRTMemorylessNone);  // half the camera
//     ...draw into it...
//     pool.Release(scratch);                       // free again; destroyed after 15 idle frames
//
// Textures are held by instance ID and looked up on each use; an entry whose texture was
// destroyed elsewhere is skipped and dropped.
//
// Threads: main thread only; no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"

namespace morix
{
class FixedBlockPool;
class RenderTexture;

// Request flags of the parameter forms.
enum TempRenderTextureRequestFlags : uint32_t
{
    kTempRequestNone = 0,
    kTempRequestCube = 0x1,
    kTempRequestFromScript = 0x2,
    kTempRequestDepthSurfaceOption = 0x4,
    kTempRequestRandomWrite = 0x10,
    kTempRequest2DArray = 0x20,
    kTempRequestDynamicScale = 0x40,
};
MORIX_ENUM_FLAGS(TempRenderTextureRequestFlags);

class TempRenderTexturePool
{
public:
    explicit TempRenderTexturePool(MemoryLabel label);
    ~TempRenderTexturePool();
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // The process-wide pool, made during start-up and freed at shutdown.
    static void CreateInstance();
    static void Destroy();
    static TempRenderTexturePool* Instance();

    RenderTexture* Get(RenderTextureDesc desc);
    // Read-write mode 1 asks for linear; the others for sRGB (taken only in a linear project).
    RenderTexture* GetWithParameters(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                     TempRenderTextureRequestFlags requestFlags, int32_t readWrite, int32_t antiAliasing,
                                     RenderTextureMemoryless memorylessMode);
    RenderTexture* GetWithParametersAndDepth(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                             TempRenderTextureRequestFlags requestFlags, int32_t readWrite, int32_t antiAliasing,
                                             RenderTextureMemoryless memorylessMode, int32_t volumeDepth);
    void Release(RenderTexture* texture);
    void CollectUnused(int32_t maximumIdleFrames);
    void DestroyAll();
    // DestroyAll for a caller that holds the object registry lock.
    void DestroyAllLocked();

    int32_t GetActiveVRUsage() const { return m_ActiveVRUsage; }
    void SetActiveVRUsage(int32_t usage) { m_ActiveVRUsage = usage; }
    int32_t GetCreatedCount() const { return m_CreatedCount; }
    int32_t GetFrameCounter() const { return m_FrameCounter; }
    int32_t GetFreeCount() const;
    int32_t GetUsedCount() const { return static_cast<int32_t>(m_Used.size()); }

private:
    struct FreeEntry
    {
        FreeEntry* previous = nullptr;
        FreeEntry* next = nullptr;
        int32_t frame = 0;
        InstanceID instanceID = 0;
        RenderTextureDesc desc;
    };
    struct UsedEntry
    {
        InstanceID instanceID = 0;
        RenderTextureDesc desc;
    };

    // From the list block pool when one existed at construction, else from the heap; null
    // when the block pool has none left.
    FreeEntry* TakeNode();
    void FreeNode(FreeEntry* entry);
    void Unlink(FreeEntry* entry);
    void Recycle(FreeEntry* entry);
    void AddUsed(InstanceID instanceID, const RenderTextureDesc& desc);
    void DestroyEverything(bool registryLocked);

    MemoryLabel m_Label;
    FreeEntry* m_FreeHead = nullptr;
    FreeEntry* m_FreeTail = nullptr;
    // Nodes kept for the next release.
    FreeEntry* m_Spare = nullptr;
    FixedBlockPool* m_NodeBlocks = nullptr;
    // Ordered by instance ID.
    dynamic_array<UsedEntry> m_Used;
    int32_t m_ActiveVRUsage = 0;
    int32_t m_CreatedCount = 0;
    int32_t m_FrameCounter = 0;
};

// Whether two descriptors name interchangeable textures: the ten fields and the flags under
// the mask 0x554 (sRGB, random write, depth-surface option, no resolve surface, dynamic scale).
bool TempRenderTextureDescMatches(const RenderTextureDesc& a, const RenderTextureDesc& b);
} // namespace morix
