#pragma once
// Billboard drawing. A billboard node has no mesh: its corners are written every frame into the
// device's dynamic geometry buffer, one copy per billboard, each vertex carrying the
// billboard's world position, its corner and its renderer's scales, turn and wind, and the
// billboard shader expands them toward the camera (BillboardCameraState.h). A node drawn alone
// fills one chunk on the calling thread; a batch groups the nodes by their geometry, at most
// 65535 / V billboards of one geometry per draw so that every index fits in 16 bits, and fills
// each batch's chunk in geometry jobs of about 512 billboards.
//
// The per-draw properties come from the geometry: "morix_BillboardInfo" (image count, images
// per radian), "morix_BillboardSize" (width, height, bottom) and the image rectangles
// "morix_BillboardImageTexCoords".
//
// Threads: the drawing runs on the thread that drives the device; FillBillboardGeometry on job
// workers, reading only its job's instances and geometry.

#include <atomic>
#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
struct BillboardData;
struct DynamicGeometryJobRecord;
class ShaderPropertyStore;
class RenderNodeQueue;
class VertexLayout;

// 36 bytes: position, texcoord 0 (the corner), texcoord 1 (width scale, height scale, rotation, wind).
struct BillboardVertex
{
    Vector3f position;
    Vector2f corner;
    float widthScale;
    float heightScale;
    float rotation;
    float windValue;
};
static_assert(sizeof(BillboardVertex) == 36, "a billboard vertex is 36 bytes");

struct BillboardInstance
{
    // Not a reference: the batch's job holds one for the geometry all its instances share.
    const BillboardData* data = nullptr;
    Vector3f position{0.0f, 0.0f, 0.0f};
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    float windValue = 0.0f;
};

// The instances of one batch call, shared by its jobs; freed with the last reference.
struct BillboardInstanceArray
{
    std::atomic<int32_t> referenceCount{1};
    uint32_t count = 0;
    BillboardInstance* instances = nullptr;
};
BillboardInstanceArray* CreateBillboardInstanceArray(uint32_t count);
void ReleaseBillboardInstanceArray(BillboardInstanceArray* array);

struct BillboardGeometryJob
{
    // The batch's geometry; the job's batch holds the reference.
    const BillboardData* data = nullptr;
    const BillboardInstanceArray* instances = nullptr;
    uint32_t begin = 0;
    uint32_t end = 0;
    // The first vertex of the job's slice within the batch's chunk.
    uint32_t baseVertex = 0;
};

// Writes the job's instances into the record's memory: each instance's indices plus its base
// vertex, and its V vertices. Nothing when the record has no vertex or no index space.
void FillBillboardGeometry(const BillboardGeometryJob& job, const DynamicGeometryJobRecord& output);

class BillboardBatcher
{
public:
    static constexpr uint32_t kInstancesPerJob = 512;

    BillboardBatcher();

    void DrawSingle(const RenderNode& node, uint32_t channelMask);
    void DrawBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, uint32_t channelMask);

    // For scripts drawing billboards themselves: the store cleared (keeping its memory), then the
    // per-draw properties of data and the billboard vectors of a camera (its world-to-camera
    // matrix and position) as ordinary vectors.
    void MakeMaterialProperties(ShaderPropertyStore& store, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition,
                                const BillboardData& data) const;
    // The per-draw properties of data, added to store.
    void AddPerDrawProperties(ShaderPropertyStore& store, const BillboardData& data) const;

    // The billboard layout; null without the vertex format manager.
    static VertexLayout* GetVertexLayout();

private:
    int32_t m_InfoName;
    int32_t m_SizeName;
    int32_t m_ImageTexCoordsName;
    int32_t m_TangentName;
    int32_t m_NormalName;
    int32_t m_CameraParamsName;
};

// From the start-up entry to its clean-up; null outside.
BillboardBatcher* GetBillboardBatcher();

// The draw callbacks billboard render nodes carry.
void DrawBillboardNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void DrawBillboardNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                            uint32_t channelMask);
} // namespace morix
