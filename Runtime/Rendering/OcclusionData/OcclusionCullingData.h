#pragma once
// OcclusionCullingData (class 363): the baked occlusion bytes of one bake, which may cover
// several scenes, in the occlusion runtime's loaded form, and the table saying which slice of
// the bake's renderer and portal numbering belongs to which scene.
//
// The object owns one reference on its runtime data from a successful read until the next
// read or its destruction; the renderable scene and running culls hold references of their
// own (RetainOcclusionData), so the data outlives the object while jobs still read it. Bytes
// the runtime refuses leave no runtime data (the runtime warns), and the scene then culls
// without occlusion.
//
// Threads: main thread; the read may run on the loading thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
struct OcclusionBakedData;

// One scene's slice of a bake.
struct OcclusionScene
{
    static constexpr const char* kTypeName = "OcclusionScene";
    static constexpr size_t kMinimumStoredBytes = 32;

    int32_t indexRenderers = 0;
    int32_t sizeRenderers = 0;
    int32_t indexPortals = 0;
    int32_t sizePortals = 0;
    GUID scene;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class OcclusionCullingData : public NamedObject
{
public:
    explicit OcclusionCullingData(MemoryLabel label);
    ~OcclusionCullingData() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Releases the runtime data (the renderable scene first drops it when it is current).
    void CleanupBeforeDestroy() override;

    // Null when there is none or the bytes were refused.
    const OcclusionBakedData* GetRuntimeData() const { return m_RuntimeData; }
    // Loads bytes as the read of "m_PVSData" does; an empty range leaves no data.
    void SetBakedBytes(const uint8_t* bytes, int32_t count);
    // The first entry whose scene GUID equals guid (all four words), or null.
    const OcclusionScene* FindOcclusionScene(const GUID& guid) const;
    // The sum of "sizeRenderers" over the entries (negative sizes count 0).
    int32_t GetStaticRendererCount() const;
    dynamic_array<OcclusionScene>& GetScenes() { return m_Scenes; }
    const dynamic_array<OcclusionScene>& GetScenes() const { return m_Scenes; }

private:
    void ReleaseRuntimeData();

    OcclusionBakedData* m_RuntimeData = nullptr;
    dynamic_array<OcclusionScene> m_Scenes;
};

void RegisterClass_OcclusionCullingData();
} // namespace morix
