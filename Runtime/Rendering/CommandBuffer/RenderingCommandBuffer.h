#pragma once
// RenderingCommandBuffer: rendering commands a script records once and the engine runs later,
// possibly many times (at camera events, or on demand). Recording never touches the device and
// never holds an engine object: each command is a fixed-layout record appended to a byte
// stream, and every object a command names is kept as its instance ID in a side list that is
// resolved again at every run, so a buffer stays valid while objects come and go.
//
//     RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
//     buffer->AddGetTemporaryRT(nameId, 64, 64, 0, ...);
//     buffer->AddSetGlobalFloat(propertyId, 0.5f);
//     ExecuteCommandBuffer(*buffer, context, ...);   // CommandBufferExecution.h
//     buffer->Release();
//
// Stream layout: a 32-bit code at the next multiple of 4, then its payload at the next multiple
// of 4 (8 for payloads holding a pointer), of the fixed size kCommandPayloadSizes gives, plus a
// tail for the array commands.
//
// Threads: recording and execution on the main thread; the reference count is atomic.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/AlignedByteBuffer.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"

namespace morix
{
class ComputeBuffer;
class RenderTexture;
class ShaderPropertyStore;
struct GpuFenceRecord;

enum RenderingCommandType : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargets = 12,
    kRenderCommandSetRandomWriteTexture = 13,
    kRenderCommandSetRandomWriteBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandCopyTexture = 17,
    kRenderCommandBlit = 18,
    kRenderCommandClearRenderTarget = 19,
    kRenderCommandGetTemporaryRT = 20,
    kRenderCommandReleaseTemporaryRT = 21,
    kRenderCommandSetGlobalFloat = 22,
    kRenderCommandSetGlobalVector = 23,
    kRenderCommandSetGlobalMatrix = 24,
    kRenderCommandSetGlobalTexture = 25,
    kRenderCommandSetGlobalBuffer = 26,
    kRenderCommandSetGlobalFloatArray = 27,
    kRenderCommandSetGlobalVectorArray = 28,
    kRenderCommandSetGlobalMatrixArray = 29,
    kRenderCommandSetShaderKeyword = 30,
    kRenderCommandSetViewProjection = 31,
    kRenderCommandSetGlobalDepthBias = 32,
    kRenderCommandSetShadowSamplingMode = 33,
    kRenderCommandIssuePluginEvent = 34,
    kRenderCommandBeginSample = 35,
    kRenderCommandEndSample = 36,
    kRenderCommandCreateGPUFence = 37,
    kRenderCommandWaitOnGPUFence = 38,
    kRenderCommandGenerateMips = 39,
    kRenderCommandIssuePluginEventAndData = 40,
    kRenderCommandIssuePluginCustomBlit = 41,
    kRenderCommandIssuePluginCustomTextureUpdate = 42,
    kRenderCommandCount = 43,
};

// Fixed payload bytes per code, after rounding to the payload's alignment.
constexpr uint16_t kCommandPayloadSizes[kRenderCommandCount] = {
    12, 80, 88, 88, 16, 24, 12, 24, 16, 28,  24, 24, 124, 8, 16, 0,  16, 68, 48, 28, 60, 4,
    8,  20, 68, 16, 8,  8,  8,  8,  8,  132, 8,  16, 16,  8, 8,  16, 16, 4,  24, 48, 16,
};
// 8 for payloads that hold a pointer-sized field, else 4.
size_t GetCommandPayloadAlignment(int32_t code);
// Bytes per tail element of the array commands (6: 1, 27: 4, 28: 16, 29: 64); 0 for the rest.
size_t GetCommandTailElementSize(int32_t code);

// Kinds 1..19 name textures of the executing camera and loop; the bindings use 20 for a
// texture named by its object and -3 for a temporary named by its property (the value render
// passes resolve temporaries by; scripts' BuiltinRenderTextureType.PropertyName).
enum BuiltinTargetKind : int32_t
{
    kBuiltinTargetPropertyName = -3,
    kBuiltinTargetNone = 0,
    kBuiltinTargetCurrentActive = 1,
    kBuiltinTargetCameraTarget = 2,
    kBuiltinTargetDepth = 3,
    kBuiltinTargetDepthNormals = 4,
    kBuiltinTargetKindCount = 20,
    kBuiltinTargetBindableTexture = 20,
};

// How a script names a texture or target: kind, property name id (-1 none), instance ID (0 none).
struct RenderTargetIdentifier
{
    int32_t kind = kBuiltinTargetBindableTexture;
    int32_t nameId = -1;
    InstanceID instanceID = 0;
};

// One entry of the draw list: a renderer draw names only the renderer, a mesh draw only the mesh.
enum CommandBufferDrawItemFlags : uint32_t
{
    kCommandBufferDrawItemNone = 0,
    kCommandBufferDrawItemInstanced = 1,
};

struct CommandBufferDrawItem
{
    InstanceID rendererID = 0;
    InstanceID meshID = 0;
    uint32_t materialRef = 0;
    CommandBufferDrawItemFlags flags = kCommandBufferDrawItemNone;
};

constexpr int32_t kCommandBufferMaxColorTargets = 8;

// What a texture copy command copies (stored; other values copy nothing).
enum CommandBufferCopyMode : int32_t
{
    kCommandBufferCopyWhole = 1,
    kCommandBufferCopyElement = 2,
    kCommandBufferCopyElementMip = 3,
    kCommandBufferCopyRegion = 4,
};

// How a shadow map is sampled: compared against a depth, read raw, or not as a shadow map.
enum CommandBufferShadowSamplingMode : int32_t
{
    kCommandBufferShadowCompareDepths = 0,
    kCommandBufferShadowRawDepth = 1,
    kCommandBufferShadowNone = 2,
};

// The material reference of a command that names no material.
constexpr uint32_t kCommandBufferNoMaterial = 0xFFFFFFFFu;

struct TempRTPair
{
    int32_t nameId = 0;
    RenderTexture* texture = nullptr;
};

class RenderingCommandBuffer
{
public:
    static constexpr size_t kInitialCapacity = 256;
    static constexpr size_t kGrowthStep = 8192;

    // Reference count 1, empty stream, "Unnamed command buffer"; null (logged) when the
    // stream's storage cannot be had.
    static RenderingCommandBuffer* Create(MemoryLabel label);
    // A buffer of its own with this one's stream, name and reference lists.
    RenderingCommandBuffer* Copy() const;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the buffer when the last reference goes.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Empties the stream and the lists; capacity and name are kept.
    void Clear();

    const String& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    MemoryLabel GetLabel() const { return m_Label; }
    size_t GetSizeInBytes() const { return m_Stream.size(); }
    const AlignedByteBuffer& GetStream() const { return m_Stream; }
    // For tools and tests that write a raw stream; the interpreter checks every record, and
    // calls or uses no address the buffer did not record itself.
    AlignedByteBuffer& GetStreamForWriting() { return m_Stream; }

    // ---- Recording. Colours are recorded as given; missing objects surface at execution.
    void AddSetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
    // One to eight colours and a depth target; slots past the count are stored unused (kind 20,
    // no name, no object). A count outside 1 to 8 records nothing.
    void AddSetRenderTargets(const RenderTargetIdentifier* colors, int32_t count, const RenderTargetIdentifier& depth, int32_t mipLevel,
                             int32_t cubeFace, int32_t depthSlice);
    void AddSetViewport(const Rectf& rect);
    void AddBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, const Vector2f& scale,
                 const Vector2f& offset);
    // Through the material's pass (-1: every pass) with scale (1, 1) and offset (0, 0).
    void AddBlitWithMaterial(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, InstanceID material,
                             int32_t pass);
    // The mesh's sub-mesh through the material's pass (-1: every pass) at the world matrix; the
    // block, when given, is copied into a sheet of the buffer now.
    void AddDrawMesh(InstanceID mesh, const Matrix4x4f& matrix, InstanceID material, int32_t subMeshIndex, int32_t shaderPass,
                     const ShaderPropertyStore* block = nullptr);
    // The renderer's node (built at every run) through the material's pass.
    void AddDrawRenderer(InstanceID renderer, InstanceID material, int32_t subMeshIndex, int32_t shaderPass);
    // Vertices without a mesh; the argument buffer of the indirect form is named by its device id.
    void AddDrawProcedural(const Matrix4x4f& matrix, InstanceID material, int32_t shaderPass, GfxPrimitiveType topology,
                           int32_t vertexCount, int32_t instanceCount, const ShaderPropertyStore* block);
    void AddDrawProceduralIndirect(const Matrix4x4f& matrix, InstanceID material, int32_t shaderPass, GfxPrimitiveType topology,
                                   uint32_t argumentsBufferId, uint32_t argumentsOffset, const ShaderPropertyStore* block);
    // The count matrices (with the block's values) go into a sheet of their own now; a count
    // below 1 records nothing (the scripting layer refuses counts past the array).
    void AddDrawMeshInstanced(InstanceID mesh, int32_t subMeshIndex, InstanceID material, int32_t shaderPass, const Matrix4x4f* matrices,
                              int32_t count, const ShaderPropertyStore* block);
    void AddDrawMeshInstancedIndirect(InstanceID mesh, int32_t subMeshIndex, InstanceID material, int32_t shaderPass,
                                      uint32_t argumentsBufferId, uint32_t argumentsOffset, const ShaderPropertyStore* block);
    void AddClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBA& color, float depth);
    void AddGetTemporaryRT(int32_t nameId, int32_t width, int32_t height, int32_t depthBits, TextureFilterMode filterMode,
                           int32_t colorFormat, int32_t readWrite, int32_t antiAliasing, bool randomWrite,
                           RenderTextureMemoryless memorylessMode, bool dynamicScale);
    // A 2D array texture of the slices, never memoryless.
    void AddGetTemporaryRTArray(int32_t nameId, int32_t width, int32_t height, int32_t slices, int32_t depthBits,
                                TextureFilterMode filterMode, int32_t colorFormat, int32_t readWrite, int32_t antiAliasing,
                                bool randomWrite, bool dynamicScale);
    void AddGetTemporaryRTWithDescriptor(int32_t nameId, const RenderTextureDesc& desc, TextureFilterMode filterMode);
    void AddReleaseTemporaryRT(int32_t nameId);
    void AddSetGlobalFloat(int32_t nameId, float value);
    void AddSetGlobalVector(int32_t nameId, const Vector4f& value);
    void AddSetGlobalMatrix(int32_t nameId, const Matrix4x4f& value);
    void AddSetShaderKeyword(int32_t keywordIndex, bool enable);
    void AddSetGlobalDepthBias(float bias, float slopeBias);
    // A texture (by reference, kind -1 with an instance ID) or an identifier resolved at the run.
    void AddSetGlobalTexture(int32_t nameId, const RenderTargetIdentifier& texture);
    // count elements of 1, 4 or 16 floats; the shader store caps arrays at 1,023 elements.
    void AddSetGlobalFloatArray(int32_t nameId, const float* values, uint32_t count);
    void AddSetGlobalVectorArray(int32_t nameId, const Vector4f* values, uint32_t count);
    void AddSetGlobalMatrixArray(int32_t nameId, const Matrix4x4f* values, uint32_t count);
    // Either matrix may be left out (null): it is stored as identity and not set at the run.
    void AddSetViewProjection(const Matrix4x4f* view, const Matrix4x4f* projection);
    // Compute work, by the shader's instance ID. The parameter's bytes are copied as given.
    void AddSetComputeParam(InstanceID shader, int32_t nameId, const void* bytes, uint32_t byteCount);
    // The identifier is kept whole; an instance ID names the texture first.
    void AddSetComputeTextureParam(InstanceID shader, int32_t kernel, int32_t nameId, const RenderTargetIdentifier& texture);
    // Buffers by their device handle (0 for none).
    void AddSetComputeBufferParam(InstanceID shader, int32_t kernel, int32_t nameId, uint32_t bufferHandle);
    void AddDispatchCompute(InstanceID shader, int32_t kernel, uint32_t x, uint32_t y, uint32_t z);
    void AddDispatchComputeIndirect(InstanceID shader, int32_t kernel, uint32_t argumentsHandle, uint32_t argumentsOffset);
    // By address (either may be null): the run finds each in the live buffers first.
    void AddCopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);
    // The slot's texture by its identifier's instance ID alone.
    void AddSetRandomWriteTexture(int32_t index, const RenderTargetIdentifier& texture);
    // The buffer by address, looked up among the live ones at the run.
    void AddSetRandomWriteBuffer(int32_t index, ComputeBuffer* buffer, bool keepCounter);
    void AddClearRandomWriteTargets();
    // Modes 1 (whole textures), 2 (one element), 3 (one element's mip) and 4 (a region).
    void AddCopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                        int32_t width, int32_t height, const RenderTargetIdentifier& destination, int32_t destinationElement,
                        int32_t destinationMip, int32_t destinationX, int32_t destinationY, CommandBufferCopyMode mode);
    void AddSetGlobalBuffer(int32_t nameId, uint32_t bufferHandle);
    void AddGenerateMips(InstanceID renderTexture);
    // Native plug-in callbacks, called on the rendering thread at the run; the buffer lists the
    // callbacks it recorded, and the run calls no other address.
    void AddIssuePluginEvent(void* callback, int32_t eventId);
    void AddIssuePluginEventAndData(void* callback, int32_t eventId, void* data);
    // Both identifiers kept whole, resolved at every run.
    void AddIssuePluginCustomBlit(void* callback, uint32_t command, const RenderTargetIdentifier& source,
                                  const RenderTargetIdentifier& destination, uint32_t commandParam, uint32_t commandFlags);
    void AddIssuePluginCustomTextureUpdate(void* callback, uint32_t textureId, uint32_t userData);
    bool IsRecordedPluginCallback(const void* callback) const;
    // Only a shadow-map render texture takes the mode; the run puts mode 0 back at its end.
    void AddSetShadowSamplingMode(const RenderTargetIdentifier& shadowmap, CommandBufferShadowSamplingMode mode);
    // The fence arrives with the reference the command keeps; the buffer drops it when cleared
    // or destroyed.
    void AddCreateGPUFence(GpuFenceRecord* fence, int32_t stage);
    // Takes a reference of its own on the fence.
    void AddWaitOnGPUFence(GpuFenceRecord* fence, int32_t stage);

    // The pair of the first temporary under the name in the list in force, or null. Outside a
    // run there is none, and the lookup logs.
    TempRTPair* FindTempRTPair(int32_t nameId);

    // ---- Execution's view (CommandBufferExecution).
    const dynamic_array<InstanceID>& GetTextureRefs() const { return m_TextureRefs; }
    const dynamic_array<InstanceID>& GetTargetRefs() const { return m_TargetRefs; }
    const dynamic_array<InstanceID>& GetMaterialRefs() const { return m_MaterialRefs; }
    const dynamic_array<CommandBufferDrawItem>& GetDrawItems() const { return m_DrawItems; }
    // The sheet of a record (null for -1 or an index past the list).
    ShaderPropertyStore* GetPropertySheet(int32_t index) const;
    size_t GetPropertySheetCount() const { return m_PropertySheets.size(); }
    size_t GetRetainedFenceCount() const { return m_Fences.size(); }
    GpuFenceRecord* GetRetainedFence(size_t index) const { return m_Fences[index]; }
    dynamic_array<TempRTPair>& GetOwnTempRTs() { return m_OwnTempRTs; }
    dynamic_array<TempRTPair>* GetActiveTempRTs() { return m_ActiveTempRTs; }
    void SetActiveTempRTs(dynamic_array<TempRTPair>* list) { m_ActiveTempRTs = list; }
    // Returns what the run left in the buffer's own list to the pool; ends the run's window.
    void ReleaseTemporaries();

    // Use Create and Release; public for the allocator only.
    explicit RenderingCommandBuffer(MemoryLabel label);
    ~RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

private:
    // Space for the command's code and its fixed payload (plus tail bytes); null when the
    // stream cannot grow. The payload is zeroed.
    uint8_t* AppendCommand(RenderingCommandType code, size_t tailBytes = 0);
    uint32_t AddTextureRef(InstanceID instanceID);
    uint32_t AddTargetRef(InstanceID instanceID);
    uint32_t AddMaterialRef(InstanceID instanceID);
    uint32_t AddDrawItem(InstanceID renderer, InstanceID mesh, uint32_t materialRef, CommandBufferDrawItemFlags flags);
    // A new sheet holding a copy of the block (-1, nothing made, without one).
    int32_t AddPropertySheet(const ShaderPropertyStore* block);
    int32_t AddPropertySheet(ShaderPropertyStore* sheet);
    // The two procedural draws' record: the vertex and instance counts, or the argument buffer
    // and offset, after the topology.
    void AppendProcedural(RenderingCommandType code, const Matrix4x4f& matrix, InstanceID material, int32_t shaderPass,
                          GfxPrimitiveType topology, uint32_t countsOrBuffer, uint32_t instancesOrOffset, const ShaderPropertyStore* block);
    void AppendGetTemporaryRT(int32_t nameId, const RenderTextureDesc& desc, TextureFilterMode filterMode, bool fromParameters);
    void AppendGlobalArray(RenderingCommandType code, int32_t nameId, const void* values, uint32_t count, size_t elementBytes);
    void AppendFence(RenderingCommandType code, GpuFenceRecord* fence, int32_t stage);
    // Drops the references the buffer holds on its sheets and fences.
    void ReleaseSharedResources();
    void AppendBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, uint32_t materialRef, int32_t pass,
                    const Vector2f& scale, const Vector2f& offset);

    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    AlignedByteBuffer m_Stream;
    dynamic_array<TempRTPair> m_OwnTempRTs;
    dynamic_array<TempRTPair>* m_ActiveTempRTs = nullptr;
    dynamic_array<InstanceID> m_TextureRefs;
    dynamic_array<InstanceID> m_TargetRefs;
    dynamic_array<InstanceID> m_MaterialRefs;
    dynamic_array<CommandBufferDrawItem> m_DrawItems;
    // Each holds one reference; copies of the buffer share them.
    dynamic_array<ShaderPropertyStore*> m_PropertySheets;
    dynamic_array<GpuFenceRecord*> m_Fences;
    dynamic_array<void*> m_PluginCallbacks;
    String m_Name;
};
} // namespace morix
