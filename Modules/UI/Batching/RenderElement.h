#pragma once
// The records of a canvas's batching: one RenderElement per drawable sub-mesh (made by the
// prepare job from the instructions), the sort keys, the batches (one per run of elements of one
// material, or one per nested canvas), the sub-batches (one draw call each, with its shader
// properties) and one draw record per sorted element for the geometry job.
//
// Packed rects: A = (minX, minY, -maxX, -maxY), B = (maxX, maxY, -minX, -minY); P overlaps Q
// strictly exactly when every component of P.A is less than Q.B's.
//
// Threads: built and read inside one canvas's job chain; nothing else touches them meanwhile.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

namespace morix
{
class ShaderPropertyStore;
class VertexDeclaration;
struct CanvasBatchData;

struct RenderElement
{
    static constexpr bool kTriviallyRelocatable = true;

    int32_t materialID = 0;
    int32_t textureID = 0;
    int32_t alphaTextureID = 0;
    Vector4f textureData = Vector4f(0, 0, 0, 0);
    MeshSharedData* meshData = nullptr;
    SubMesh subMesh;
    int32_t index = 0;
    Matrix4x4f transform = Matrix4x4f::Identity();
    Vector4f packedA = Vector4f(0, 0, 0, 0);
    Vector4f packedB = Vector4f(0, 0, 0, 0);
    Vector3f boundsMin = Vector3f(0, 0, 0);
    Vector3f boundsMax = Vector3f(0, 0, 0);
    ColorRGBA color = ColorRGBA(1, 1, 1, 1);
    float inheritedAlpha = 1.0f;
    // x, y, width, height in canvas space.
    Vector4f clipRect = Vector4f(0, 0, 0, 0);
    bool alpha8 = false;
    bool rectClipping = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool valid = true;
};

struct ElementSortKey
{
    int32_t index = 0;
    int32_t depth = 0;
    int32_t materialID = 0;
    uint32_t textureID = 0;
};

enum CanvasDrawBatchKind : uint8_t
{
    kCanvasDrawBatchGeometry = 0,
    // No sub-batches: the place where the next nested canvas is drawn.
    kCanvasDrawBatchNestedCanvas = 1,
};

struct CanvasDrawBatch
{
    CanvasDrawBatchKind kind = kCanvasDrawBatchGeometry;
    int32_t materialID = 0;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

// One draw call: its properties (one reference held, "Shader" label) and its range of the
// canvas's buffers.
struct CanvasSubBatch
{
    static constexpr bool kTriviallyRelocatable = true;

    ShaderPropertyStore* properties = nullptr;
    int32_t topology = 0;
    int32_t firstByte = 0;
    int32_t indexCount = 0;
    int32_t baseVertex = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t instanceCount = 0;
};

struct BatchDrawRecord
{
    // The element's mesh data reference passes here; the geometry job drops it.
    MeshSharedData* meshData = nullptr;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstByte = 0;
    int32_t indexCount = 0;
    Matrix4x4f transform = Matrix4x4f::Identity();
    ColorRGBA color = ColorRGBA(1, 1, 1, 1);
    int32_t subBatchBaseVertex = 0;
    bool valid = false;
};

// What the batch building writes for one canvas. The sub-batch array only grows: records beyond
// the used count keep their property stores for later frames.
struct CanvasBatchOutput
{
    CanvasBatchOutput();
    ~CanvasBatchOutput();
    CanvasBatchOutput(const CanvasBatchOutput&) = delete;
    CanvasBatchOutput& operator=(const CanvasBatchOutput&) = delete;

    dynamic_array<CanvasDrawBatch> batches;
    dynamic_array<CanvasSubBatch> subBatches;
    int32_t usedSubBatches = 0;
    Vector3f boundsMin;
    Vector3f boundsMax;
    // The canvas's job chain: its build job (the batches are ready after it) and its last job
    // (the instructions' and meshes' readers are all done after it).
    JobGroupHandle buildJob;
    JobGroupHandle geometryJob;
    // The vertex and index buffers (shared with the frame's batch renderers), their format, and
    // the device's geometry job fence (0: none pending).
    CanvasBatchData* geometryBuffers = nullptr;
    VertexDeclaration* vertexDeclaration = nullptr;
    uint32_t vertexStride = 0;
    uint32_t geometryFence = 0;

    // Batches, used count and bounds back to empty; the sub-batch records are kept.
    void Reset();
    // Ends the job chain, releases every property store and the buffers, and frees the arrays.
    void Release();
};
} // namespace morix
