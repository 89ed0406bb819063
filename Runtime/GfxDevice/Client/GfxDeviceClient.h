#pragma once
// GfxDeviceClient: the device render code talks to in threading modes 1 to 3. It stands in
// front of a back-end device (OpenGL, Vulkan or null) and hands out records of its own for
// every object callers keep (state objects, render surfaces, buffers, vertex declarations,
// skinning data, compute handles); each record holds the back end's object behind it.
//
// In mode 1 (m_Serialize clear) every call is forwarded at once on the calling thread with
// each client record replaced by its back-end object, and the back end's answer returned.
// Getters of state the client mirrors (viewport, scissor, wireframe, sRGB write, active
// targets, random-write targets) answer from the client without asking the back end. The
// recording path of modes 2 and 3 goes through the command stream of Threaded/.
//
// The overrides are those rows of GfxDeviceOperations.inc whose client column says Override.
// GfxDeviceClientForwarding declares all of them from the table and forwards each uniformly;
// GfxDeviceClient overrides again, by hand, only the operations with a client-side effect.
// A row added to the table is therefore forwarded without further work, and a row whose
// answer or arguments are client records and which nobody wrote by hand fails to compile
// (GfxDeviceClientForwarding.cpp checks it).
//
// Threads: one thread drives a client at a time (the main thread for the primary client).
// The vertex-declaration cache is shared by every client of the process (any thread).

#include <cstddef>
#include <cstdint>
#include <map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

namespace morix
{
class GfxDeviceWorker;
class CrossThreadStream;
class ClientDisplayList;

namespace gfx_client
{
template<class Member>
struct OperationResult;
template<class Result, class... Parameters>
struct OperationResult<Result (GfxDevice::*)(Parameters...)>
{
    using Type = Result;
};
} // namespace gfx_client

// One per recording depth: [0] the main stream, [1] a display list being recorded.
struct ClientRecordingState
{
    CrossThreadStream* m_Stream = nullptr;
    bool m_CannotKeep = false;
    // A shader value was recorded that no later call could refresh: a list that refreshes
    // values cannot be kept, one replayed as recorded can.
    bool m_ValuesUnrefreshable = false;
    bool m_ShadersSet = false;
    bool m_StageActive[6] = {};
    int32_t m_StencilRefBits = 0;
    // Where the recorded shader values that may change between calls of a display list lie.
    ValuePatchList m_Patches;
    // The lists called while recording, one reference each, handed to the list made of it.
    dynamic_array<GfxDisplayList*> m_CalledLists{kMemDynamicArray};
};

// The uniform forwarding of every overridden operation; GfxDeviceClient derives from it.
class GfxDeviceClientForwarding : public GfxDevice
{
public:
    using GfxDevice::GfxDevice;

#define MORIX_GFX_CLIENT_DECLARE_Override(Name, Return, Params) Return Name Params override;
#define MORIX_GFX_CLIENT_DECLARE_Keep(Name, Return, Params)
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_GFX_CLIENT_DECLARE_##Client(Name, Return, Params)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_GFX_CLIENT_DECLARE_Keep
#undef MORIX_GFX_CLIENT_DECLARE_Override

    GfxDevice* GetRealDevice() const { return m_RealDevice; }

protected:
    // The back end's object behind each kind of client record (null stays null). Inline: every
    // forwarded draw translates several.
    static RenderSurfaceHandle BackendSurface(RenderSurfaceHandle surface)
    {
        return surface != nullptr ? LoadSurfaceBackend(*static_cast<ClientRenderSurface*>(surface)) : nullptr;
    }
    static GfxBuffer* BackendBuffer(GfxBuffer* buffer) { return buffer != nullptr ? static_cast<ClientBuffer*>(buffer)->backend : nullptr; }
    // The back end's buffers of a draw's streams, into out (room for kMaxClientDrawStreams);
    // false (logged with the operation's name) for a count outside 0 to that.
    static bool BackendStreams(const char* operation, GfxBuffer* const* vertexBuffers, int count, GfxBuffer** out);
    static const DeviceBlendState* BackendState(const DeviceBlendState* state)
    {
        return state != nullptr ? static_cast<const ClientBlendState*>(state)->backend : nullptr;
    }
    static const DeviceDepthState* BackendState(const DeviceDepthState* state)
    {
        return state != nullptr ? static_cast<const ClientDepthState*>(state)->backend : nullptr;
    }
    static const DeviceStencilState* BackendState(const DeviceStencilState* state)
    {
        return state != nullptr ? static_cast<const ClientStencilState*>(state)->backend : nullptr;
    }
    static const DeviceRasterState* BackendState(const DeviceRasterState* state)
    {
        return state != nullptr ? static_cast<const ClientRasterState*>(state)->backend : nullptr;
    }
    static GpuSkinningData* BackendSkinning(GpuSkinningData* skinning)
    {
        return skinning != nullptr ? AsClientSkinningData(skinning)->backend : nullptr;
    }
    static ComputeProgramHandle BackendProgram(ComputeProgramHandle program)
    {
        return program.object != 0 ? AsClientComputeProgram(program)->backend : ComputeProgramHandle{};
    }
    // The back end's declaration, made from the key on first use.
    VertexDeclaration* BackendDeclaration(VertexDeclaration* declaration)
    {
        ClientVertexDeclaration* client = reinterpret_cast<ClientVertexDeclaration*>(declaration);
        return client == nullptr ? nullptr : (client->backend != nullptr ? client->backend : MakeBackendDeclaration(*client));
    }
    VertexDeclaration* MakeBackendDeclaration(ClientVertexDeclaration& declaration);

    // Calls the back end's operation with every argument translated by its declared type;
    // without a back end nothing is called and the answer is neutral.
    template<class Result, class... Parameters, class... Arguments>
    Result Forward(Result (GfxDevice::*operation)(Parameters...), Arguments&&... arguments);
    template<class Parameter, class Argument>
    decltype(auto) Translate(Argument&& argument);
    // Records the operation's plain command when the client's flag for it says so (and commits
    // where the command must be seen soon), otherwise forwards it. Operations without a plain
    // command always forward.
    template<auto Operation, class... Arguments>
    typename gfx_client::OperationResult<decltype(Operation)>::Type Dispatch(Arguments&&... arguments);
    // Publishes what was recorded and wakes the render thread.
    void CommitCommands();

    GfxDevice* m_RealDevice = nullptr;
    CrossThreadStream* m_CommandStream = nullptr;
    // The state of the stream recorded into now: [0] the main stream, [1] a display list.
    ClientRecordingState* m_CurrentRecordingState = nullptr;
    bool m_Serialize = false;
    bool m_RecordCommands = false;
};

class GfxDeviceClient final : public GfxDeviceClientForwarding
{
public:
    // flags bit 0: a secondary client (of a graphics job). streamSize: the ring's size when a
    // render thread reads this client.
    GfxDeviceClient(MemoryLabel label, GfxDeviceClientFlags flags, size_t streamSize);
    ~GfxDeviceClient() override;

    // Connects the client to its back end (null: none, as pool clients of jobs without one).
    void AttachBackend(GfxDevice* device);
    // A secondary client: replayed by the worker's render thread, on the worker's back end. The
    // worker stays its primary's.
    void AttachJobWorker(GfxDeviceWorker* worker);
    // A secondary client: its chained job stream rewound, the blocks back to their pool.
    void ResetJobStream();
    // Before a pooled client is destroyed: its clean-up recorded into the given stream (the
    // main client's) instead of its own job stream.
    void ShutdownIntoStream(CrossThreadStream& stream);
    // The job-system function of one graphics job scheduled by ExecuteGraphicsJobs.
    static void GraphicsJobBody(void* jobRecord);
    void MirrorDefaultVertexBuffers();

    bool IsSerializing() const { return m_Serialize; }
    bool IsRecordingCommands() const { return m_RecordCommands; }
    bool IsSecondaryClient() const { return m_SecondaryClient; }

    // ---- Answered by the client or with a client-side effect (the rest forward as generated).
    void InvalidateState() override;
    void BeforePluginEvent() override {}
    void AfterPluginEvent() override {}
    void SetMaxBufferedFrames(int frames) override;
    void SetInvertProjectionMatrix(bool invert) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetStencilRefBits(int bits) override;
    void SetSRGBWrite(bool enabled) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertCulling(bool invert) override;
    void SetForcedCullMode(GfxCullMode cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorState == 1; }
    RectInt GetScissorRect() override { return m_ScissorRect; }
    void SetShadersMainThread(const GpuProgramBindings& programs, const ShaderPropertyBlock* properties) override;
    bool IsShaderActive(ShaderStage stage) override;
    void AllocateConstantBufferData(void** outputs, const size_t* sizes, size_t count) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override;
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount) override;
    void DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                 int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 int instanceCount) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                             VertexDeclaration* declaration, uint32_t channelMask, GfxPrimitiveType topology, GfxBuffer* arguments,
                             uint32_t offset) override;
    void ScheduleGeometryJobs(GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count) override;
    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                     DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk) override;
    void EndGeometryJob(uint32_t fence) override;
    void EndAllGeometryJobs() override;
    void BeginDynamicBatching(const DynamicBatchSetup& setup) override;
    void SkinOnGpu(const SkinOnGpuRecord& skin) override;
    GpuSkinningData* CreateGpuSkinningData() override;
    void DeleteGpuSkinningData(GpuSkinningData* skinning) override;
    void DiscardContents(RenderSurfaceHandle surface) override;
    void MarkActiveSurfacesRestored() override {}
    void MarkSurfaceRestored(RenderSurfaceHandle) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    int GetActiveRenderSurfaceWidth() override;
    int GetActiveRenderSurfaceHeight() override;
    bool IsActiveRenderTargetBackBuffer() override;
    void SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    size_t GetRenderSurfaceRecordSize() override { return sizeof(ClientRenderSurface); }
    RenderSurfaceHandle AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceHandle surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override;
    void CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID texture) override;
    void DeleteTexture(TextureID texture) override;
    bool IsThreaded() override;
    void FlushVertexDeclarationCache() override;
    void BeginFrame() override;
    void EndFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    uint32_t InsertCpuFence() override;
    uint32_t GetNextCpuFence() override;
    void WaitOnCpuFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outList, const ShaderPropertyStore* parameters) override;
    // Ends the recording as EndRecording does, but the list keeps every value as it was
    // recorded: its calls refresh nothing from stores or built-in values, so a whole frame
    // recorded once replays that frame exactly (the values its passes and lights set at each
    // point of it, not the last ones). Calls of other lists inside it carry their values too.
    bool EndRecordingAsRecorded(GfxDisplayList** outList);
    void BeforeDrawCall() override {}
    void SetActiveContext(GLContext* context) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveDrawStats() override;
    void RestoreDrawStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void* GetNativeDevicePointer() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    intptr_t GetNativeBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeRenderSurfacePointer(RenderSurfaceHandle surface) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outputs) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    bool PrepareComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, GfxBuffer* arguments, uint32_t offset) override;
    void SetSinglePassStereo(SinglePassStereoMode mode) override;
    uint64_t GetDeviceStateStamp() override { return static_cast<uint64_t>(static_cast<uint32_t>(m_DeviceStateStamp)); }
    void SetActiveDisplay(int displayIndex) override;
    void CopyContextDataFrom(GfxDevice& other) override;
    bool ManagesJobSync() override;
    void ExecuteGraphicsJobs(int count, GraphicsJobFunction function, GraphicsJobContext* const* contexts, void* userData,
                             JobGroupHandle fence) override;
    SurfaceView* CreateSurfaceView() override;
    void SetSurfaceView(SurfaceView*& view, RenderSurfaceHandle surface, int selector) override;
    void DestroySurfaceView(SurfaceView*& view) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& pass) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // ---- Recorded by hand in modes 2 and 3 (their commands are not the operation's arguments).
    void SetTextures(ShaderStage stage, int count, const GfxTextureBinding* textures) override;
    void SetSamplers(ShaderStage stage, int count, const GfxSamplerBinding* samplers) override;
    void SetShaderPropertiesCopied(const ShaderPropertyBlock& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertyBlock& properties) override;
    GpuProgram* CreateGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(uint64_t bufferId, const void* data, size_t size) override;
    void SetConstantBuffers(size_t count, const uint64_t* bufferIds, const uint64_t* bindings, uint32_t stageMask) override;
    void UploadConstantBufferData(JobGroupHandle& fence, size_t count, void** blocks, const uint64_t* bufferIds, const size_t* sizes) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region) override;
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture3D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int size, int stride) override;
    void PresentFrame(int blitArgument) override;
    void PresentFrameWithParam(int blitArgument) override;
    void FinishRendering() override;
    bool CaptureScreenshot(const RectInt& rect, uint8_t* rgba32) override;
    bool ReadbackImage(GfxImageTarget& image, int left, int bottom, int width, int height, int destinationX, int destinationY) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t size, const void* data) override;
    void IssuePluginEventAndData(PluginEventAndDataFunction callback, int eventId, size_t dataSize, void* data) override;
    void IssuePluginCustomBlit(PluginEventAndDataFunction callback, const PluginCustomBlitParams* params) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void ApplyComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>& constantBuffers,
                                      dynamic_array<ComputeShaderParam>& looseParams, bool resourcesResolved) override;
    void UpdateComputeResources(const ComputeResources& resources) override;
    void InsertGpuFence(GpuFenceRecord* fence) override;
    void WaitOnGpuFence(GpuFenceRecord* fence) override;

    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    // A display list this client recorded, called with the store its patches read: recorded
    // into the current stream while this client records, else replayed here at once.
    void CallDisplayList(ClientDisplayList& list, const ShaderPropertyStore* properties);
    int32_t GetRecordingDepth() const { return m_RecordingDepth; }
    bool FinishRecording(GfxDisplayList** outList, const ShaderPropertyStore* parameters, bool asRecorded);
    // Counts the display-list recordings begun (never 0 while one is open).
    uint32_t GetRecordingNumber() const { return m_RecordingNumber; }
    // A recorded call acts on objects of the moment only (a transient geometry chunk of this
    // frame): the display list being recorded runs once and is not kept.
    void MarkRecordingCannotKeep() { m_CurrentRecordingState->m_CannotKeep = true; }
    // Tests: the last fence number given out.
    void SetCpuFenceCounterForTesting(int32_t counter) { m_CpuFenceCounter = counter; }
    // The stream recorded calls go to now (the main stream, or a display list's).
    CrossThreadStream* GetCommandStream() const { return m_CommandStream; }
    // Starts the render thread on the attached back end (modes 2 and 3, primary clients).
    void StartRenderThread();

    // The most compute constant buffers one forwarded call may name.
    static constexpr int kMaxForwardedConstantBuffers = 16;

private:
    template<class Key, class Object>
    using StateMap = std::map<Key, Object, std::less<Key>, LabelledAllocator<std::pair<const Key, Object>, kMemGfxDevice>>;
    // Descriptors compared as their words (zero-padded to a whole word), the last word first.
    struct BlendKey
    {
        uint32_t words[(sizeof(GfxBlendState) + 3) / 4];
        bool operator<(const BlendKey& other) const;
    };
    struct DepthKey
    {
        uint16_t word;
        bool operator<(const DepthKey& other) const { return word < other.word; }
    };
    struct StencilKey
    {
        uint32_t words[(sizeof(GfxStencilState) + 3) / 4];
        bool operator<(const StencilKey& other) const;
    };
    struct RasterKey
    {
        uint64_t words[(sizeof(GfxRasterState) + 7) / 8];
        bool operator<(const RasterKey& other) const;
    };

    void UpdateBackBufferRecords();
    // A secondary client handed out for a job (main thread): takes from its primary what the
    // render thread may change on the back end meanwhile (the back buffer's surfaces, the
    // buffered frames), which the main thread cannot read from the back end itself.
    void FollowPrimary(const GfxDeviceClient& primary);
    ClientRenderSurface* NewClientSurface(bool color);
    int ScaledActiveDimension(bool width);
    void DestroyDefaultVertexBufferRecords();
    void ConstructStreams(size_t streamSize);
    // The stream a recorded call goes to; null when the call is forwarded.
    CrossThreadStream* RecordingStream() const { return m_RecordCommands ? m_CommandStream : nullptr; }
    // A call that waits for the render thread's done signal can be recorded: a render thread
    // reads this client's main stream. Otherwise it logs the refusal and answers false.
    bool CanWaitForRenderThread(const char* operation);
    // The calling thread may take the back end from the render thread: not a job's client,
    // which would have to take it without waiting for the hand-over.
    bool MayTakeBackend() const;
    // Takes the back end for a direct call; a job's client logs the refusal and answers false.
    bool BorrowBackend(const char* operation);
    // Publishes and waits for the done signal of the command just recorded.
    void CommitAndWaitForDone();
    // The worker that replays display lists on this thread: the render thread's when there is
    // one (it replays nothing on the calling thread then), else the replayer made on first use.
    GfxDeviceWorker* DisplayListReplayer();
    void DestroyDisplayListReplayer();
    // SetShadersMainThread inside a display list: the values with the patches a call refreshes.
    void RecordShadersWithPatches(const GpuProgramBindings& programs);
    void RecordTextureUpload(GfxCommandId id, TextureID texture, const GfxTextureUpload& upload, const RectInt* region);
    // The settings the commands after a job's (or a job's own) must start from: the
    // invert-projection flag sent whether or not it changed, then culling, forced cull mode,
    // depth bias and sRGB write.
    void ResendJobSettings();

    GfxDeviceWorker* m_Worker = nullptr;
    bool m_SecondaryClient = false;
    int32_t m_RecordingDepth = 0;
    uint32_t m_RecordingNumber = 0;
    ClientRecordingState m_RecordingStates[2];
    // Replays display lists on the calling thread when no render thread reads this client
    // (mode 1); made on first use.
    GfxDeviceWorker* m_ReplayWorker = nullptr;
    StateMap<BlendKey, ClientBlendState> m_BlendStateMap;
    StateMap<DepthKey, ClientDepthState> m_DepthStateMap;
    StateMap<StencilKey, ClientStencilState> m_StencilStateMap;
    StateMap<RasterKey, ClientRasterState> m_RasterStateMap;
    RectInt m_Viewport{};
    RectInt m_ScissorRect{};
    int32_t m_ScissorState = -1;
    ClientRenderSurface* m_ActiveColorSurfaces[kMaxColorRenderTargets] = {};
    ClientRenderSurface* m_ActiveDepthSurface = nullptr;
    int32_t m_ActiveColorSurfaceCount = 1;
    bool m_RandomWriteTargetsBound = false;
    int32_t m_ThreadOwnershipDepth = 0;
    int32_t m_CpuFenceCounter = 0;
    int32_t m_DeviceStateStamp = 0;
    int32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_DefaultVertexBuffersMirrored = false;
    ClientRenderSurface* m_BackBufferColorRecord = nullptr;
    ClientRenderSurface* m_BackBufferDepthRecord = nullptr;
};

// The vertex declarations of every client, shared: made on request with no back-end
// declaration, which the first forwarded or replayed draw makes from the key. The first client
// makes the cache, the last one destroyed destroys it.
ClientVertexDeclaration* GetClientVertexDeclaration(const VertexDeclarationKey& key);
void JoinClientVertexDeclarationCache();
// Merges the pending declarations, then drops one user; the last one destroys the cache.
void LeaveClientVertexDeclarationCache();
void FlushClientVertexDeclarationCache();
// The clients using the cache (0 when none exists).
int GetClientVertexDeclarationCacheUsers();

// The main thread's time blocked on a full command ring, in microseconds, since the last
// recorded BeginFrameStats. The ring's writer calls the hook with true before it blocks and
// with false after it wakes.
void StallTimerMain(bool begin);
int64_t GetMainThreadStallMicroseconds();

// The back-end buffer of a client's buffer record, for geometry jobs the client forwards.
GfxBuffer* ResolveClientGeometryJobBuffer(GfxBuffer* record);

// A forwarding client's dynamic geometry buffer: every chunk comes from the back end's own.
DynamicGeometryBuffer* CreateForwardingDynamicGeometryBuffer(GfxDevice* client, GfxDevice* backend);
} // namespace morix
