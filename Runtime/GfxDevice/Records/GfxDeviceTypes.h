#pragma once
// The types the device operations take. Records that other parts of the device layer fill in
// (render targets, passes, programs, compute, skinning, uploads) are declared here and defined
// by their owners; the device layer itself only passes them through.
//
// Pure declarations: any thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

// The window a back end's swap chain presents to (SDL's, wrapped by the window layer).
struct SDL_Window;

namespace morix
{
class GLContext;
class GfxDevice;
class DynamicGeometryBuffer;
class VertexDeclaration;
struct VertexDeclarationKey;

// The stages of a pass's programs, in the numbering of the stored shaders.
enum ShaderStage : int32_t
{
    kShaderStageNone = 0,
    kShaderStageVertex = 1,
    kShaderStageFragment = 2,
    kShaderStageGeometry = 3,
    kShaderStageHull = 4,
    kShaderStageDomain = 5,
    kShaderStageCount = 6,
};
enum GraphicsFormat : int32_t;

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// The flags a render surface is made with and keeps (RenderSurfaceBase::flags). Render textures
// build them; 0x40 is also what a device sets when it could not back the surface.
enum RenderSurfaceFlags : uint32_t
{
    kSurfaceFlagsNone = 0,
    kSurfaceHasMips = 0x2,
    kSurfaceSRGB = 0x4,
    kSurfaceShadowMap = 0x8,
    kSurfaceRandomWrite = 0x10,
    kSurfaceDepthOption = 0x20,
    kSurfaceCreateFailed = 0x40,
    kSurfaceGenerateMips = 0x80,
    kSurfaceDynamicallyScaled = 0x100,
    kSurfaceVRUsage = 0x200,
    kSurfaceVRAllocated = 0x400,
    // On a depth surface: there is no depth buffer, so it never follows dynamic resolution.
    kSurfaceNoDepthBuffer = 0x1000,
    kSurfaceMemoryless = 0x2000,
    kSurfaceBindMultisampled = 0x4000,
    kSurfaceFlippedLikeBackBuffer = 0x8000,
};
MORIX_ENUM_FLAGS(RenderSurfaceFlags);

// Load and store action codes of surfaces, render-target setups and pass attachments; other
// codes pass through to the back end unchanged.
enum RenderLoadAction : int32_t
{
    kLoadActionKeep = 0,
    kLoadActionClear = 1,
    kLoadActionDontCare = 2,
};
enum RenderStoreAction : int32_t
{
    kStoreActionKeep = 0,
    kStoreActionDontCare = 3,
};

// Draw topologies; 2 is what a draw without an index buffer uses.
enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// The eye of a stereo operation. Both (2) stands for the two eyes at once; the device's stereo
// record answers it with the left eye's state.
enum StereoscopicEye : int32_t
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1,
    kStereoscopicEyeCount = 2,
    kStereoscopicEyeBoth = 2,
    // As cameras and the XR device ask for an eye's matrices: the centre eye (the camera's own,
    // mono matrices).
    kStereoscopicEyeCentre = 2,
};

// The matrices the stereo record keeps per eye.
enum StereoMatrixKind : int32_t
{
    kStereoMatrixView = 0,
    kStereoMatrixProjection = 1,
    kStereoMatrixViewProjection = 2,
    kStereoMatrixNonJitteredProjection = 3,
    kStereoMatrixKindCount = 4,
};

// How both eyes are drawn in one pass: not at all, side by side in one target (clears honour
// the eye mask), instanced, or by the multiview extension.
enum SinglePassStereoMode : int32_t
{
    kSinglePassStereoNone = 0,
    kSinglePassStereoSideBySide = 1,
    kSinglePassStereoInstancing = 2,
    kSinglePassStereoMultiview = 3,
};

// The device's default-value vertex streams (GfxDevice::GetDefaultVertexBuffer): four 32-bit
// words of colour-like values (16 bytes a vertex), or a normal and a tangent in floats (28).
enum DefaultVertexBufferKind : int32_t
{
    kDefaultVertexBufferBytes = 0,
    kDefaultVertexBufferFloats = 1,
    kDefaultVertexBufferKindCount = 2,
};

// The queue a device's further commands go to, for a back end with more than the one graphics
// queue (the asynchronous compute queues a command buffer may be sent to); every device of this
// build has only that one and ignores the mode.
enum GfxCommandQueueMode : uint32_t
{
    kGfxCommandQueueGraphics = 0,
    kGfxCommandQueueComputeDefault = 1,
    kGfxCommandQueueComputeBackground = 2,
    kGfxCommandQueueComputeUrgent = 3,
};


// The program type of a sub-program, as shader data stores it: 0 and 26 on are unrecognised;
// 2 to 8 are GLSL programs (the OpenGL device makes those it lists as supported), 25 SPIR-V;
// 1 and 9 to 24 are known types that no back end of this player makes.
enum GpuProgramType : int32_t
{
    kGpuProgramTypeUnknown = 0,
    kGpuProgramTypeFirstGLSL = 2,
    kGpuProgramTypeLastGLSL = 8,
    kGpuProgramTypeFirstUnmade = 9,
    kGpuProgramTypeSPIRV = 25,
    kGpuProgramTypeFirstUnrecognised = 26,
};

// A device's render surface; callers hold it as a handle and pass it back.
struct RenderSurfaceBase;
using RenderSurfaceHandle = RenderSurfaceBase*;
using TextureID = uint32_t;

// Device buffers: the description every buffer record keeps a copy of (size, then the kind: 1
// vertex, 2 index, and four further fields), and the record with its links in the device's
// buffer list.
struct GfxBufferDesc
{
    uint64_t size = 0;
    int32_t target = 0;
    int32_t usage = 0;
    int32_t stride = 0;
    int32_t flags = 0;
    int32_t reserved = 0;
};
struct GfxBuffer
{
    GfxBuffer* previous = nullptr;
    GfxBuffer* next = nullptr;
    bool linked = false;
    GfxBufferDesc desc;
};

struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// The sampler modes a texture's settings store and the device samples with.
enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

// A texture's sampling parameters as the device takes them (the command stream carries it as
// 40 bytes): the texture's dimension, filter mode (0 point, 1 bilinear, 2 trilinear), the three
// wrap modes (0 repeat, 1 clamp, 2 mirror, 3 mirror once), the anisotropy level and mip bias, and
// two values the caller passes through unchanged.
struct GfxTextureParams
{
    int32_t dimension = kTexDim2D;
    int32_t filterMode = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    bool hasMipMaps = false;
    // Named and zeroed, so that the record's bytes, which the command stream carries as they
    // are, hold no undefined padding.
    uint8_t reserved[3] = {};
    int32_t value1 = 0;
    int32_t value2 = 0;
};
static_assert(sizeof(GfxTextureParams) == 40, "the command stream's record is 40 bytes");

// A sparse texture's tile size; 1 x 1 where the device has no tiles, 0 x 0 when it refused.
struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

// A compute program of the device; 0 is none.
struct ComputeProgramHandle
{
    uintptr_t object = 0;
};
struct ConstantBufferHandle
{
    uintptr_t object = 0;
};

// A texture as SetTextures binds it: 16 bytes, as value blobs carry it.
struct GfxTextureBinding
{
    int32_t bindIndex = 0;
    int32_t samplerIndex = -1;
    uint32_t multisampled = 0;
    uint32_t textureId = 0;
};
static_assert(sizeof(GfxTextureBinding) == 16, "value blobs carry 16-byte texture bindings");
// A sampler as SetSamplers binds it: 8 bytes, as value blobs carry it.
struct GfxSamplerBinding
{
    int32_t bindPoint = 0;
    uint32_t samplerState = 0;
};
static_assert(sizeof(GfxSamplerBinding) == 8, "value blobs carry 8-byte sampler entries");

// Records owned by later parts of the device layer and its users.
struct GfxTextureUpload;
struct GfxTextureCopyRegion;
struct GfxImageTarget;
struct GfxDisplayList;
class ShaderPropertyBlock;
class ShaderPropertyStore;
class GpuProgram;
class SubProgram;
struct GpuProgramCreateInfo;
struct GpuProgramBindings;
struct GeometryJobData;
struct DynamicGeometryJobData;
struct DynamicGeometryChunkHandle;
struct PluginCustomBlitParams;
struct JobGroupHandle;
struct DynamicBatchSetup;
struct DynamicBatchMeshRecord;
// The upload record of a mesh is its shared geometry block (Geometry/MeshSharedData.h).
struct MeshSharedData;
using MeshGpuUploadData = MeshSharedData;
struct TextureUploadData;
struct GfxSharedObject;
struct GpuSkinningData;
struct SkinBonePoses;
struct SkinOnGpuRecord;
struct ScalableBufferFrame;
struct ComputeResources;
struct ComputeShaderKernel;
struct ComputeShaderCB;
struct ComputeShaderParam;
struct GraphicsJobContext;
struct SurfaceView;
struct GpuFenceRecord;
struct RenderTargetsDesc;
struct RenderPassSetup;
struct BuiltinShaderParamValues;

// Geometry jobs (GeometryJobTasks.h): a range's fill function gets its output record; dynamic
// jobs get the job data and a record index, a combine step and a finish step.
using GeometryJobFunction = void (*)(void* output);
using DynamicGeometryJobFillFunction = void (*)(void* jobData, uint32_t index);
using DynamicGeometryJobCombineFunction = void (*)(void* jobData);
using DynamicGeometryJobFinishFunction = void (*)(void* jobData, const JobGroupHandle& fence);
using GraphicsJobFunction = void (*)(GraphicsJobContext* context, void* userData);
using PluginEventFunction = void (*)(int eventId);
using PluginEventAndDataFunction = void (*)(int eventId, void* data);
using PluginTextureUpdateFunction = void (*)(int eventId, void* data);

// What a texture-update plug-in callback receives as its data: the device fills the texture's
// size, format and bytes per pixel and clears `texData` before the begin event; the plug-in may
// point `texData` at width x height pixels, which the device uploads to mip 0 before the end event.
enum PluginTextureUpdateEvent
{
    kPluginTextureUpdateBegin = 7,
    kPluginTextureUpdateEnd = 8,
};
struct PluginTextureUpdateParams
{
    void* texData = nullptr;
    uint32_t userData = 0;
    uint32_t textureID = 0;
    int32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
};
static_assert(sizeof(PluginTextureUpdateParams) == 32, "a texture update record is 32 bytes");
} // namespace morix
