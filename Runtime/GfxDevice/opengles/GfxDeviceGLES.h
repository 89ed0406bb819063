#pragma once
// GfxDeviceGLES: the OpenGL device of kinds 8 (ES 2), 11 (ES 3) and 17 (core), created through
// the device layer's creator table. Init makes (or finds) the window layer's master context,
// loads the GLApi and the capabilities, makes the context set current and forces a known GL
// state; the destructor tears down in the reverse order, the GLApi and the base device last.
//
// Render states, viewport and scissor, render-target switching, clears, the back-buffer
// read-back, buffers, textures, GLSL programs, draws and compute (ComputeGLES, which also
// keeps the memory barriers every draw consults) are this device's own.
//
// Threads: one thread at a time drives it, the one whose GL context is current (the main
// thread for a direct device). It publishes the current GLApi and state record for routines
// not handed the device, so one OpenGL device lives at a time.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferSetGLES.h"
#include "Runtime/GfxDevice/opengles/ContextSetGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/DisplayPresenterArray.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLSL.h"

namespace morix
{
class GLContext;
class DataBufferGLES;
class VertexDeclarationCacheGLES;
struct BufferGLES;

// The operations the stereo code drives the device through while it renders both eyes.
class StereoDeviceCallbacks
{
public:
    virtual void SetViewportNoCache(const RectInt& rect) = 0;
    virtual void SetScissorFlag() = 0;
    virtual void SetScissorNoCache(const RectInt& rect) = 0;
    virtual void FlushConstantBuffers() = 0;
    virtual void StereoReservedA() {}
    virtual void StereoReservedB() {}
    virtual void StereoReservedC() {}
    virtual void StereoReservedD() {}
    virtual void DrawSubMeshes() = 0;

protected:
    ~StereoDeviceCallbacks() = default;
};

// The requested level of a device kind: ES 2.0 for kind 8, ES 3.1 with the extension pack for
// kind 11, core 4.5 for kind 17, none for others.
GLContextLevel GetRequestedLevelForKind(GfxDeviceRenderer kind);
// " <OpenGL ES 3.0>" ...; the "(no extensions)" names when clamped.
const char* GetRendererNameForLevel(GLContextLevel level, bool clamped);
// ES 2.0 gives 8, the other ES levels 11, the core levels 17; no level keeps the kind given.
GfxDeviceRenderer GetRendererKindForLevel(GLContextLevel level, GfxDeviceRenderer otherwise);

class GfxDeviceGLES : public NullGfxDevice, public FramebufferDeviceServices, public StereoDeviceCallbacks
{
public:
    explicit GfxDeviceGLES(GfxDeviceRenderer kind);
    ~GfxDeviceGLES() override;

    // Creates the master context and everything on it; false, with nothing made, without one.
    virtual bool Init(GLContextLevel level);

    // ---- State, frame and context.
    void InvalidateState() override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    int GetFeatureLevel() override;
    void Clear(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    // Desktop levels only: ES has no polygon modes, so there the flag stays off.
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() override { return m_Wireframe; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(int blitArgument) override;
    void Flush() override;
    void FinishRendering() override;
    bool IsValidState() override;
    void SetActiveContext(GLContext* context) override;
    // The context goes with the device between threads: current on the taking thread, released
    // on the one giving the device up.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool IsThreaded() override { return false; }
    void SetActiveDisplay(int displayIndex) override;

    // ---- The window layer's steps: framebuffer 0 for drawing and reading, the blit of a
    // surface onto the window's back buffer (linear filtering when the sizes differ), and the
    // buffer pool's frame after a swap of one of the device's windows.
    void BindDefaultFramebuffer() override;
    void BlitSurfaceToWindow(RenderSurfaceHandle source, int width, int height, int windowWidth, int windowHeight) override;
    void AfterPresent() override;
    int GetDefaultRTFormat() override;
    int GetDefaultHDRRTFormat() override;
    bool CaptureScreenshot(const RectInt& rect, uint8_t* rgba32) override;

    // ---- Render states, viewport and render targets.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int reference) override;
    void SetSRGBWrite(bool enabled) override;
    bool GetSRGBWrite() override;
    void SetInvertCulling(bool invert) override;
    void SetForcedCullMode(GfxCullMode cullMode) override;
    void SetOddNegativeScale(bool flip) override { SetWindingFlip(flip); }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_Scissor; }
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void DiscardContents(RenderSurfaceHandle surface) override;
    void SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;

    // ---- Render surfaces: texture storage for surfaces with a texture id, renderbuffers for the
    // rest (SurfaceStorage).
    size_t GetRenderSurfaceRecordSize() override { return sizeof(SurfaceGLES); }
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, uint32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID texture) override;

    // ---- Textures (GfxDeviceGLESTextures.cpp): records in the texture id map, made by the first
    // operation that names an id; uploads fall back to a format the device samples.
    void SetTextures(ShaderStage stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override;
    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region) override;
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture3D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                            int destinationMip) override;
    void CopyTextureRegion(const GfxTextureCopyRegion& region) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int size, int stride) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void IssuePluginCustomTextureUpdate(PluginTextureUpdateFunction function, TextureID texture, uint32_t userData) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // The upload of any dimension (2 to 6): width, height and depth as the target takes them.
    void UploadTextureForDimension(TextureID texture, const GfxTextureUpload& upload, TextureDimension dimension);
    void GenerateMips(TextureID texture);
    // Both records with GL names and the same block size; else the error and false.
    static bool CheckCopyTextureFormats(const TextureGLES* source, const TextureGLES* destination);
    // Device shutdown: frees the texture records this device made and, with its GL context
    // current, deletes the GL textures it created; every other entry of the shared id map stays.
    void ReleaseOwnTextures(bool deleteGLTextures);
    // Before an upload replaces texels a shader may still be writing.
    void IssueTextureUpdateBarrier(const TextureGLES& texture);

    // ---- Resolves, copies from the target and read-back (GfxDeviceGLESTextures.cpp).
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    bool ReadbackImage(GfxImageTarget& image, int left, int bottom, int width, int height, int destinationX, int destinationY) override;
    void GrabIntoRenderSurface(RenderSurfaceHandle surface, const RectInt& rect) override;

    // ---- The device's own operations.
    void OnContextActivated(GLContext* context);
    void SetWindingFlip(bool flip);
    void ActivateMasterContext();
    bool IsContextCurrent() const;
    bool HasMasterContext() const;
    void AfterContextSwitch();
    void DiscardActiveDepth();
    void RecreateResources();
    bool OpenDisplayOutput(int index);
    bool ActivateDisplay(int index);
    void SetStereoDrawBuffer(bool rightEye);
    GLContextLevel GetContextLevel() const;
    // Binds the back buffer for reading and reads RGBA8 rows into the buffer (width * height * 4
    // bytes); false for a non-positive or overflowing size.
    bool ReadBackBufferPixels(int x, int y, int width, int height, uint8_t* buffer);

    GLApi& GetGLApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_State; }
    ContextSetGLES* GetContextSet() { return m_Contexts; }
    FramebufferManagerGLES* GetFramebufferManager() const { return m_Contexts != nullptr ? m_Contexts->CurrentFramebufferManager() : nullptr; }
    DisplayPresenterArray& GetPresenters() { return m_Presenters; }
    GLContextLevel GetLevel() const { return m_Level; }

    // ---- FramebufferDeviceServices.
    void ProcessMipQueue() override;
    void QueueMipGeneration(SurfaceGLES* surface) override;
    void RemoveFromMipQueue(SurfaceGLES* surface) override;
    void ClearWithWriteStates(bool color, bool depth, bool stencil, const ColorRGBA& value, int stencilValue, float depthValue) override;
    bool GetScreenSize(int& width, int& height) override;
    GfxDeviceGLES* GetResolveDevice() override { return this; }
    SurfaceGLES* CreateTemporaryColorSurface(int width, int height, int graphicsFormat) override;
    void DestroyTemporarySurface(SurfaceGLES* surface) override;

    // ---- Buffers (GfxDeviceGLESBuffers.cpp).
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    intptr_t GetNativeBufferPointer(GfxBuffer* buffer) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void UpdateConstantBuffer(uint64_t bufferId, const void* data, size_t size) override;
    // For each i below count whose new id differs from the previous one, the previous entry's
    // binding moves to the new entry; the instancing array size goes to every later draw.
    void SetConstantBufferBindings(const uint64_t* previousIds, const uint64_t* newIds, size_t count, int instancingArraySize);
    // The table's form of the above: new ids, then previous ids, then the instancing array size.
    void SetConstantBuffers(size_t count, const uint64_t* bufferIds, const uint64_t* previousIds, uint32_t instancingArraySize) override
    {
        SetConstantBufferBindings(previousIds, bufferIds, count, static_cast<int>(instancingArraySize));
    }
    ConstantBufferSetGLES& GetConstantBuffers() { return m_ConstantBuffers; }

    // ---- Compute (GfxDeviceGLESCompute.cpp, ComputeGLES). Compute-buffer data, counters and
    // random-write targets name buffers by their GfxBuffer; kernels bind them by id.
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override;
    // The code is GLSL compute text.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ApplyComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>& constantBuffers,
                                      dynamic_array<ComputeShaderParam>& looseParams, bool resourcesResolved) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outputs) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t size, const void* data) override;
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(const ComputeResources& resources) override;
    bool PrepareComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, GfxBuffer* arguments, uint32_t offset) override;
    ComputeGLES& GetCompute() { return m_Compute; }

    // ---- Programs and draws (GfxDeviceGLESDraws.cpp).
    // The per-stage programs (index 1, the vertex slot, holds the linked GLSL program), their
    // layouts and value streams of valueSizes bytes; the program applies itself in full.
    void SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const parameters[6], const uint8_t* const values[6],
                    const uint32_t valueSizes[6]);
    // A pass's programs as shader pass application (or the worker's replay) hands them over:
    // SetShaders with the bindings' layouts and value streams. Render thread.
    void SetShadersThreadable(const GpuProgramBindings& bindings, const ShaderPropertyBlock* properties) override;
    // Values of the active program outside a pass change (partial application).
    void ApplyShaderValues(const uint8_t* values, size_t size);
    // A pass's per-draw properties (Shared reaches it through the base): the values the active
    // program reads from them are written into the device's scratch stream and applied in part
    // (the others keep theirs); nothing without properties or without an active program.
    void SetShaderPropertiesCopied(const ShaderPropertyBlock& properties) override;
    // The program-type rules of the base (not the null device's stand-in programs); the types
    // 2 to 8 that they leave to this device become GpuProgramGLSL.
    GpuProgram* CreateGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo) override;
    GpuProgram* CreateBackendGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize,
                                        GpuProgramCreateInfo& createInfo) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override;
    void FlushVertexDeclarationCache() override;
    void BeforeDrawCall() override { BeforeDraw(); }
    // False (the draw skipped) without an active program. programStateCurrent: the active
    // program, its variant, uniforms, per-draw matrices and constant buffers are known to be
    // in GL as the last complete draw left them, so only the target and later steps run.
    bool BeforeDraw(bool programStateCurrent = false);
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount) override;
    void DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                 int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 int instanceCount) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t offset) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset) override;
    // Indirect draws of vertex streams: the arguments come from a GPU buffer.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                             VertexDeclaration* declaration, uint32_t channelMask, GfxPrimitiveType topology, GfxBuffer* arguments,
                             uint32_t offset) override;
    GpuProgramGLSL* GetActiveProgram() const { return m_ActiveProgram; }
    // The declaration's channels in the mask go to attributes 0, 1, ... in channel order, each
    // from its stream; the attributes past them are disabled.
    void BindVertexAttributes(uint32_t channelMask, const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const int* strides,
                              int streamCount, uint32_t baseVertex);

    // ---- GPU skinning through transform feedback (TransformFeedbackSkinning), only where the
    // capabilities announce it: the skinning data is a BonePoseBuffer.
    GpuSkinningData* CreateGpuSkinningData() override;
    void DeleteGpuSkinningData(GpuSkinningData* skinning) override;
    // Waits for the job of the poses, uploads them and gives the record back.
    void UpdateSkinBonePoses(GpuSkinningData* skinning, const SkinBonePoses* poses) override;
    void SkinOnGpu(const SkinOnGpuRecord& skin) override;
    // The linked program serves the vertex and fragment stages (1 and 2).
    bool IsShaderActive(ShaderStage stage) override
    {
        return m_ActiveProgram != nullptr && (static_cast<int32_t>(stage) == 1 || static_cast<int32_t>(stage) == 2);
    }

    // ---- Immediate mode: the base's builder draws through this device's dynamic geometry.
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override { GfxDevice::ImmediateTexCoord(unit, x, y, z); }
    void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask) override { GfxDevice::ImmediateBegin(type, channelMask); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
    uint64_t GetProgramApplyCounter() const { return m_ProgramApplyCounter; }

    // ---- StereoDeviceCallbacks.
    void SetViewportNoCache(const RectInt& rect) override;
    void SetScissorFlag() override;
    void SetScissorNoCache(const RectInt& rect) override;
    void FlushConstantBuffers() override { m_ConstantBuffers.Flush(m_Api); }
    void DrawSubMeshes() override {}

private:
    struct BuiltinMatrixBinding
    {
        bool used = false;
        bool vectorized = false;
    };
    // What the last complete DrawBuffers bound and uploaded, with the change counts of
    // everything it read (the GLApi's draw state, the program's uniforms, the constant buffers)
    // at its end. A draw that finds all of it unchanged binds nothing again: no attribute, program
    // or uniform step can have anything to send.
    struct DrawInputs
    {
        static constexpr int kMaxStreams = 4;
        const VertexDeclaration* declaration = nullptr;
        const GpuProgramGLSL* program = nullptr;
        const GpuProgramParameters* parameters = nullptr;
        GLuint variantProgram = 0;
        int32_t instancingArraySize = 0;
        uint32_t uniformChanges = 0;
        uint32_t constantBufferChanges = 0;
        uint32_t apiGeneration = 0;
        // -1: nothing remembered.
        int streamCount = -1;
        GLuint streamNames[kMaxStreams] = {};
        int strides[kMaxStreams] = {};
        // The pool frame in which the last draw marked its buffers as used, and its index buffer.
        uint32_t markedFrame = ~0u;
        const DataBufferGLES* markedIndices = nullptr;
    };
    bool DrawInputsUnchanged(const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount) const;
    void RememberDrawInputs(const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount);
    void DrawRanges(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
                    const DrawBuffersRange* ranges, int rangeCount, const VertexDeclaration* declaration, uint32_t channelMask,
                    int instanceCount);
    void UploadBuiltinMatrix(int slot, const Matrix4x4f& matrix);
    // Steps 3 to 6 of the work before a draw; false without an active program.
    bool ApplyProgramStateForDraw();
    bool CheckTopology(GfxPrimitiveType topology);
    void MarkStreamsUsed(GfxBuffer* const* vertexBuffers, int streamCount);
    // The barriers a draw's vertex streams and indices need when a kernel wrote them.
    void RequireDrawInputs(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int streamCount);
    // The constant buffers, declarations and the buffer pool go, with the context current.
    void ReleaseProgramsAndBuffers();

    void SendFrontFace();

    GLApi m_Api;
    DeviceStateGLES m_State;
    ComputeGLES m_Compute{m_Api, m_State, *this};
    ContextSetGLES* m_Contexts = nullptr;
    DisplayPresenterArray m_Presenters;
    dynamic_array<SurfaceGLES*> m_MipQueue;
    bool m_HasMaster = false;
    GLContextLevel m_Level = kGLContextLevelNone;
    bool m_ScissorEnabled = false;
    RectInt m_Viewport{0, 0, 0, 0};
    RectInt m_Scissor{0, 0, 0, 0};
    bool m_WindingFlip = false;
    bool m_SRGBWriteRequested = false;
    bool m_SRGBWriteApplied = false;
    // Sent again after a reset of GL's state, which turns polygon modes back to fill.
    bool m_Wireframe = false;
    SurfaceGLES* m_BackBufferColor = nullptr;
    SurfaceGLES* m_BackBufferDepth = nullptr;

    // Buffers, programs and draws.
    ConstantBufferSetGLES m_ConstantBuffers;
    GLSLProgramContext m_ProgramContext;
    VertexDeclarationCacheGLES* m_Declarations = nullptr;
    GpuProgramGLSL* m_ActiveProgram = nullptr;
    const GpuProgramParameters* m_ActiveParameters = nullptr;
    // The upload stamp of the programs' uniform caches. 64 bits: a 32-bit count wraps after
    // 2^32 applications (about two hours at 10,000 a frame and 60 frames a second), and a
    // variant whose last upload came before the wrap would then skip its changed uniforms.
    uint64_t m_ProgramApplyCounter = 1;
    // The value stream of per-draw properties, kept between draws so that it is not allocated
    // for each.
    dynamic_array<uint8_t> m_ValueScratch{kMemGfxDevice};
    bool m_WorldMatrixChanged = true;
    bool m_BuiltinsNeedUpload = true;
    int32_t m_InstancingArraySize = 0;
    BuiltinMatrixBinding m_BuiltinBindings[6];
    DrawInputs m_LastDrawInputs;
    bool m_LoggedQuads = false;
    bool m_LoggedGeometryTopology = false;
    bool m_LoggedNoProgram = false;
};

// The factory entry of kinds 8, 11 and 17: null when Init fails.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer kind);
} // namespace morix
