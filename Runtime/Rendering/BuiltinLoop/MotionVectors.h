#pragma once
// Camera motion vectors: when a camera's depth-texture mode asks for depth and motion vectors,
// the loop draws, after the opaque objects and the sky, a camera-sized two-channel texture
// ("_CameraMotionVectorsTexture", built-in temporary slot 15, RGHalf) of each pixel's motion on
// the screen since the previous frame, in viewport units (this frame's position less last
// frame's, both as 0..1 over the view).
// 1. The camera's own motion covers every pixel: one full-screen quad with the built-in
//    motion-vector material (graphics settings' built-in shader 5), which reads the depth
//    texture, rebuilds the pixel's world point and projects it with last frame's
//    ("_PreviousVP") and this frame's non-jittered ("_NonJitteredVP") view-projection.
// 2. Then the opaque objects that move by themselves are drawn over it, each alone, with its
//    shader's MOTIONVECTORS pass or the built-in material's, which projects the vertex with the
//    previous and current model matrices. Objects that did not move (matrices equal within
//    1e-5), renderers that ask for camera motion only and, without their own pass, static
//    objects cost nothing beyond the quad.
// The object records are copied into a reference-counted MotionVectorObjectPass, sorted on a
// job and drawn in chunks of at least 128 records, each with its own copy of the global shader
// state. The camera stores this frame's view-projection for the next frame.
//
// Threads: RenderCameraMotionVectors and the chunk drawing on the main thread; the sort on a
// job worker; records and chunks are freed by their last holder on any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

namespace morix
{
class Material;
class Shader;
class ShaderPass;
class ShaderPassContext;
class SharedMaterialData;
struct BuiltinLoopCamera;
struct BuiltinLoopState;

// The renderer's "m_MotionVectors" mode (node flags byte 1, bits 2 and 3).
enum MotionVectorGenerationMode : uint32_t
{
    kMotionVectorCamera = 0,
    kMotionVectorObject = 1,
    kMotionVectorForceNoMotion = 2,
};

constexpr int32_t kMotionVectorMinimumPasses = 3;
// Passes of the built-in material: camera motion over the camera target's depth buffer (1), or
// into the texture's own depth buffer, which it fills from the depth texture (2).
constexpr int32_t kMotionVectorCameraPassSharedDepth = 1;
constexpr int32_t kMotionVectorCameraPassOwnDepth = 2;
constexpr int32_t kMotionVectorMinimumChunk = 128;
constexpr float kMotionVectorStaticTolerance = 1e-5f;

// The camera constants and, with the object fields filled, one object's draw record.
struct MotionVectorCameraData
{
    // The built-in motion-vector material, or the object's when its shader has its own pass.
    SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    int32_t passIndex = 0;
    // Of the pass's copy of the opaque list.
    int32_t itemIndex = 0;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousModel;
    Matrix4x4f nonJitteredViewProjection;
};
static_assert(sizeof(MotionVectorCameraData) == 224);

struct MotionVectorObjectPass
{
    MemoryLabel memoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> refCount{1};
    // Holds one reference.
    BuiltinLoopState* loopState = nullptr;
    dynamic_array<LoopDrawItem> items{kMemTempJobAlloc};
    dynamic_array<MotionVectorCameraData> records{kMemTempJobAlloc};
    // The built-in material's data (one reference), or null.
    SharedMaterialData* builtinMaterial = nullptr;
    JobGroupHandle sortJob;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
};

// A pass holding a reference on the loop state and a copy of its opaque list.
MotionVectorObjectPass* CreateMotionVectorObjectPass(BuiltinLoopState& state);
// Drops one reference; the last one drops the loop state's and the material's and frees it.
void ReleaseMotionVectorObjectPass(MotionVectorObjectPass* pass);

// Setting 5 enabled, naming a shader with a usable runtime, and RGHalf render textures.
bool SupportsMotionVectors();

// Whether an opaque item's node gets a draw record (rules in order): mode 0 never; with
// previous-frame vertex positions always; with its shader's own MOTIONVECTORS pass always;
// otherwise unless the two matrices agree within 1e-5 element by element and the mode is not
// forced no motion.
bool NeedsMotionVectorRecord(MotionVectorGenerationMode mode, bool hasLastPositions, bool shaderHasMotionPass, const Matrix4x4f& current,
                             const Matrix4x4f& previous);

// A record per opaque item of the pass's copy that needs one, in list order: the item's own
// material and MOTIONVECTORS pass when its shader has one, else the built-in material's data
// (pass.builtinMaterial) with the default pass.
void CollectMotionVectorRecords(MotionVectorObjectPass& pass, const MotionVectorCameraData& cameraData, Shader* builtinShader,
                                ShaderPass* defaultPass, int32_t defaultPassIndex);

// The order of two records' items: sorting order (unsigned), queue, the top byte of the sort
// key's bits, batch sub-key larger first, sort key larger first, secondary order larger first,
// item index.
bool CompareMotionVectorItems(const LoopDrawItem& a, uint16_t secondaryA, int32_t indexA, const LoopDrawItem& b, uint16_t secondaryB,
                              int32_t indexB);
bool CompareMotionVectorRecords(const MotionVectorObjectPass& pass, const MotionVectorCameraData& a, const MotionVectorCameraData& b);
void SortMotionVectorRecords(MotionVectorObjectPass& pass);

// max(128, records / workers + 1), workers counted as at least 1.
int32_t MotionVectorChunkSize(int32_t recordCount, int32_t workerCount);
struct MotionVectorChunkRange
{
    int32_t first = 0;
    int32_t end = 0;
};
// Consecutive ranges of that size covering the records; one empty range for none.
void SplitMotionVectorChunks(int32_t recordCount, int32_t workerCount, dynamic_array<MotionVectorChunkRange>& out);

// The previous view-projection the camera stored and this frame's, P' V with P' the camera's
// non-jittered projection as the device takes it.
void FillMotionVectorCameraData(const BuiltinLoopCamera& camera, MotionVectorCameraData& data);

// What one chunk draws: records [first, end) with its own copy of the shader state.
struct MotionVectorChunk
{
    MotionVectorChunk(const ShaderPassContext& source, BuiltinLoopState& state, int32_t first, int32_t end);
    ~MotionVectorChunk();
    MotionVectorChunk(const MotionVectorChunk&) = delete;
    MotionVectorChunk& operator=(const MotionVectorChunk&) = delete;

    ShaderPassContext* context = nullptr;
    int32_t first = 0;
    int32_t end = 0;
    // Holds one reference.
    BuiltinLoopState* loopState = nullptr;
    int32_t startQueue = kFirstTransparentRenderQueue;
};

// The chunks, each drawn by MotionVectorDrawJob after the sort; the number of chunks.
int32_t DrawMotionVectorObjectPass(MotionVectorObjectPass& pass, const ShaderPassContext& context);
void MotionVectorDrawJob(MotionVectorChunk& chunk, const MotionVectorObjectPass& pass);

// The pass of one camera render (nothing when the camera or the device does not ask for it).
// True when it drew and set "_CameraMotionVectorsTexture".
bool RenderCameraMotionVectors(BuiltinLoopState& state);

// The built-in motion-vector material, made once while setting 5 names a shader of at least
// three passes; null otherwise. ReleaseMotionVectorMaterial forgets it (engine clean-up).
Material* GetMotionVectorMaterial();
void ReleaseMotionVectorMaterial();
} // namespace morix
