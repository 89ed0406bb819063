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

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Buffers/ConstantBufferSetGLES.h"
#include "Runtime/GfxBackends/opengles/Compute/ComputeGLES.h"
#include "Runtime/GfxBackends/opengles/Device/DisplayPresenterArray.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GfxBackends/opengles/Skinning/TransformFeedbackSkinning.h"
#include "Runtime/GfxBackends/opengles/Targets/ContextSetGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCreationParams.h"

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

// The operations of the table this device defines itself; the others answer as on every back
// end (GfxThreadableDevice). Grouped by the file that holds them.
// ---- State, frame and context (GfxDeviceGLES.cpp).
#define MORIX_GLES_DEFINES_InvalidateState 1
#define MORIX_GLES_DEFINES_BeforePluginEvent 1
#define MORIX_GLES_DEFINES_AfterPluginEvent 1
#define MORIX_GLES_DEFINES_GetFeatureLevel 1
#define MORIX_GLES_DEFINES_Clear 1
#define MORIX_GLES_DEFINES_SetInvertProjectionMatrix 1
// Desktop levels only: ES has no polygon modes, so there the flag stays off.
#define MORIX_GLES_DEFINES_SetWireframe 1
#define MORIX_GLES_DEFINES_GetWireframe 1
#define MORIX_GLES_DEFINES_BeginFrame 1
#define MORIX_GLES_DEFINES_EndFrame 1
#define MORIX_GLES_DEFINES_PresentFrame 1
#define MORIX_GLES_DEFINES_Flush 1
#define MORIX_GLES_DEFINES_FinishRendering 1
#define MORIX_GLES_DEFINES_IsValidState 1
#define MORIX_GLES_DEFINES_SetActiveContext 1
// The context goes with the device between threads: current on the taking thread, released
// on the one giving the device up.
#define MORIX_GLES_DEFINES_AcquireThreadOwnership 1
#define MORIX_GLES_DEFINES_ReleaseThreadOwnership 1
#define MORIX_GLES_DEFINES_IsThreaded 1
#define MORIX_GLES_DEFINES_SetActiveDisplay 1
// ---- The window layer's steps: framebuffer 0 for drawing and reading, the blit of a
// surface onto the window's back buffer (linear filtering when the sizes differ), and the
// buffer pool's frame after a swap of one of the device's windows.
#define MORIX_GLES_DEFINES_BindDefaultFramebuffer 1
#define MORIX_GLES_DEFINES_BlitSurfaceToWindow 1
#define MORIX_GLES_DEFINES_AfterPresent 1
#define MORIX_GLES_DEFINES_GetDefaultRTFormat 1
#define MORIX_GLES_DEFINES_GetDefaultHDRRTFormat 1
#define MORIX_GLES_DEFINES_CaptureScreenshot 1
// ---- Render states, viewport and render targets (GfxDeviceGLES.cpp).
#define MORIX_GLES_DEFINES_CreateBlendState 1
#define MORIX_GLES_DEFINES_CreateDepthState 1
#define MORIX_GLES_DEFINES_CreateStencilState 1
#define MORIX_GLES_DEFINES_CreateRasterState 1
#define MORIX_GLES_DEFINES_SetBlendState 1
#define MORIX_GLES_DEFINES_SetRasterState 1
#define MORIX_GLES_DEFINES_SetDepthState 1
#define MORIX_GLES_DEFINES_SetStencilState 1
#define MORIX_GLES_DEFINES_SetSRGBWrite 1
#define MORIX_GLES_DEFINES_GetSRGBWrite 1
#define MORIX_GLES_DEFINES_SetInvertCulling 1
#define MORIX_GLES_DEFINES_SetForcedCullMode 1
#define MORIX_GLES_DEFINES_SetOddNegativeScale 1
#define MORIX_GLES_DEFINES_SetViewport 1
#define MORIX_GLES_DEFINES_GetViewport 1
#define MORIX_GLES_DEFINES_SetScissorRect 1
#define MORIX_GLES_DEFINES_DisableScissor 1
#define MORIX_GLES_DEFINES_IsScissorEnabled 1
#define MORIX_GLES_DEFINES_GetScissorRect 1
#define MORIX_GLES_DEFINES_SetRenderTargetsImpl 1
#define MORIX_GLES_DEFINES_GetActiveRenderColorSurface 1
#define MORIX_GLES_DEFINES_GetActiveRenderDepthSurface 1
#define MORIX_GLES_DEFINES_GetActiveRenderTargetCount 1
#define MORIX_GLES_DEFINES_DiscardContents 1
#define MORIX_GLES_DEFINES_SetBackBufferColorDepthSurfaces 1
// ---- Render surfaces (GfxDeviceGLES.cpp): texture storage for surfaces with a texture id, renderbuffers for the
// rest (SurfaceStorage).
#define MORIX_GLES_DEFINES_GetRenderSurfaceRecordSize 1
#define MORIX_GLES_DEFINES_CreateColorSurfacePlatform 1
#define MORIX_GLES_DEFINES_CreateDepthSurfacePlatform 1
#define MORIX_GLES_DEFINES_DestroyRenderSurfacePlatform 1
#define MORIX_GLES_DEFINES_AliasRenderSurfacePlatform 1
// ---- Textures (GfxDeviceGLESTextures.cpp): records in the texture id map, made by the first
// operation that names an id; uploads fall back to a format the device samples.
#define MORIX_GLES_DEFINES_SetTextures 1
#define MORIX_GLES_DEFINES_SetTextureParams 1
#define MORIX_GLES_DEFINES_UploadTexture2D 1
#define MORIX_GLES_DEFINES_UploadTextureSubData2D 1
#define MORIX_GLES_DEFINES_UploadTextureCube 1
#define MORIX_GLES_DEFINES_UploadTexture3D 1
#define MORIX_GLES_DEFINES_UploadTexture2DArray 1
#define MORIX_GLES_DEFINES_UploadTextureCubeArray 1
#define MORIX_GLES_DEFINES_DeleteTexture 1
#define MORIX_GLES_DEFINES_RegisterNativeTexture 1
#define MORIX_GLES_DEFINES_UnregisterNativeTexture 1
#define MORIX_GLES_DEFINES_CopyTexture 1
#define MORIX_GLES_DEFINES_CopyTextureElement 1
#define MORIX_GLES_DEFINES_CopyTextureRegion 1
#define MORIX_GLES_DEFINES_CreateSparseTexture 1
#define MORIX_GLES_DEFINES_UploadSparseTextureTile 1
#define MORIX_GLES_DEFINES_SetTextureName 1
#define MORIX_GLES_DEFINES_SetRenderSurfaceName 1
#define MORIX_GLES_DEFINES_IssuePluginCustomTextureUpdate 1
#define MORIX_GLES_DEFINES_GetNativeTexturePointer 1
// ---- Resolves, copies from the target and read-back (GfxDeviceGLESTextures.cpp).
#define MORIX_GLES_DEFINES_ResolveColorSurface 1
#define MORIX_GLES_DEFINES_ResolveDepthIntoTexture 1
#define MORIX_GLES_DEFINES_ReadbackImage 1
#define MORIX_GLES_DEFINES_GrabIntoRenderSurface 1
// ---- Buffers (GfxDeviceGLESBuffers.cpp).
#define MORIX_GLES_DEFINES_CreateBuffer 1
#define MORIX_GLES_DEFINES_UpdateBuffer 1
#define MORIX_GLES_DEFINES_BeginBufferWrite 1
#define MORIX_GLES_DEFINES_EndBufferWrite 1
#define MORIX_GLES_DEFINES_DeleteBuffer 1
#define MORIX_GLES_DEFINES_GetNativeBufferPointer 1
#define MORIX_GLES_DEFINES_CreateDynamicGeometryBuffer 1
#define MORIX_GLES_DEFINES_SetBufferName 1
#define MORIX_GLES_DEFINES_UpdateConstantBuffer 1
// SetConstantBufferBindings in the table's form: new ids, then previous ids, then the
// instancing array size.
#define MORIX_GLES_DEFINES_SetConstantBuffers 1
// ---- Compute (GfxDeviceGLESCompute.cpp, ComputeGLES). Compute-buffer data, counters and
// random-write targets name buffers by their GfxBuffer; kernels bind them by id.
#define MORIX_GLES_DEFINES_SetComputeBufferData 1
#define MORIX_GLES_DEFINES_GetComputeBufferData 1
#define MORIX_GLES_DEFINES_SetComputeBufferCounterValue 1
#define MORIX_GLES_DEFINES_CopyComputeBufferCount 1
#define MORIX_GLES_DEFINES_SetRandomWriteTargetTexture 1
#define MORIX_GLES_DEFINES_SetRandomWriteTargetBuffer 1
#define MORIX_GLES_DEFINES_ClearRandomWriteTargets 1
#define MORIX_GLES_DEFINES_HasRandomWriteTargets 1
// The code is GLSL compute text.
#define MORIX_GLES_DEFINES_CreateComputeProgram 1
#define MORIX_GLES_DEFINES_DestroyComputeProgram 1
#define MORIX_GLES_DEFINES_ApplyComputeProgramResources 1
#define MORIX_GLES_DEFINES_CreateComputeConstantBuffers 1
#define MORIX_GLES_DEFINES_DestroyComputeConstantBuffers 1
#define MORIX_GLES_DEFINES_SetComputeUniform 1
#define MORIX_GLES_DEFINES_UpdateComputeConstantBuffers 1
#define MORIX_GLES_DEFINES_UpdateComputeResources 1
#define MORIX_GLES_DEFINES_PrepareComputeProgram 1
#define MORIX_GLES_DEFINES_DispatchComputeProgram 1
#define MORIX_GLES_DEFINES_DispatchComputeProgramIndirect 1
// ---- Programs and draws (GfxDeviceGLESDraws.cpp).
// A pass's per-draw properties (Shared reaches it through the base): the values the active
// program reads from them are written into the device's scratch stream and applied in part
// (the others keep theirs); nothing without properties or without an active program.
#define MORIX_GLES_DEFINES_SetShaderPropertiesCopied 1
// The types 2 to 8 that the base's program-type rules leave to this device become
// GpuProgramGLSL.
#define MORIX_GLES_DEFINES_CreateBackendGpuProgram 1
#define MORIX_GLES_DEFINES_DestroyGpuProgram 1
#define MORIX_GLES_DEFINES_SetGpuProgramName 1
#define MORIX_GLES_DEFINES_SetWorldMatrix 1
#define MORIX_GLES_DEFINES_GetVertexDeclaration 1
#define MORIX_GLES_DEFINES_FlushVertexDeclarationCache 1
#define MORIX_GLES_DEFINES_BeforeDrawCall 1
#define MORIX_GLES_DEFINES_DrawBuffers 1
#define MORIX_GLES_DEFINES_DrawBuffersWithTopology 1
#define MORIX_GLES_DEFINES_DrawNullGeometry 1
#define MORIX_GLES_DEFINES_DrawIndexedNullGeometry 1
#define MORIX_GLES_DEFINES_DrawNullGeometryIndirect 1
#define MORIX_GLES_DEFINES_DrawIndexedNullGeometryIndirect 1
// Indirect draws of vertex streams: the arguments come from a GPU buffer.
#define MORIX_GLES_DEFINES_DrawBuffersIndirect 1
// ---- GPU skinning through transform feedback (TransformFeedbackSkinning), only where the
// capabilities announce it: the skinning data is a BonePoseBuffer.
#define MORIX_GLES_DEFINES_CreateGpuSkinningData 1
#define MORIX_GLES_DEFINES_DeleteGpuSkinningData 1
// Waits for the job of the poses, uploads them and gives the record back.
#define MORIX_GLES_DEFINES_UpdateSkinBonePoses 1
#define MORIX_GLES_DEFINES_SkinOnGpu 1
// The linked program serves the vertex and fragment stages (1 and 2).
#define MORIX_GLES_DEFINES_IsShaderActive 1

class GfxDeviceGLES : public GfxThreadableDevice, public FramebufferDeviceServices, public SkinningAttributeBinder, public StereoDeviceCallbacks
{
public:
    explicit GfxDeviceGLES(GfxDeviceRenderer kind);
    ~GfxDeviceGLES() override;

#define MORIX_GFX_OVERRIDE_LISTED(Name) MORIX_GLES_DEFINES_##Name
#include "Runtime/GfxDevice/Base/GfxDeviceOverrides.inc"
#undef MORIX_GFX_OVERRIDE_LISTED

    // Creates the master context and everything on it; false, with nothing made, without one.
    virtual bool Init(GLContextLevel level);

    // ---- Textures (GfxDeviceGLESTextures.cpp).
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
    // What the texture blitter draws through: this device, its GL and the current context's
    // framebuffers.
    GLBlitDevice GetBlitDevice() { return GLBlitDevice{this, &m_Api, GetFramebufferManager()}; }
    DisplayPresenterArray& GetPresenters() { return m_Presenters; }
    GLContextLevel GetLevel() const { return m_Level; }

    // ---- FramebufferDeviceServices.
    void ProcessMipQueue() override;
    void QueueMipGeneration(SurfaceGLES* surface) override;
    void RemoveFromMipQueue(SurfaceGLES* surface) override;
    void ClearWithWriteStates(bool color, bool depth, bool stencil, const ColorRGBA& value, int stencilValue, float depthValue) override;
    bool GetScreenSize(int& width, int& height) override;
    GLBlitDevice GetResolveDevice() override { return GetBlitDevice(); }
    SurfaceGLES* CreateTemporaryColorSurface(int width, int height, int graphicsFormat) override;
    void DestroyTemporarySurface(SurfaceGLES* surface) override;

    // ---- Buffers (GfxDeviceGLESBuffers.cpp).
    // For each i below count whose new id differs from the previous one, the previous entry's
    // binding moves to the new entry; the instancing array size goes to every later draw.
    void SetConstantBufferBindings(const uint64_t* previousIds, const uint64_t* newIds, size_t count, int instancingArraySize);
    ConstantBufferSetGLES& GetConstantBuffers() { return m_ConstantBuffers; }

    // ---- Compute (GfxDeviceGLESCompute.cpp).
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
    // False (the draw skipped) without an active program. programStateCurrent: the active
    // program, its variant, uniforms, per-draw matrices and constant buffers are known to be
    // in GL as the last complete draw left them, so only the target and later steps run.
    bool BeforeDraw(bool programStateCurrent = false);
    GpuProgramGLSL* GetActiveProgram() const { return m_ActiveProgram; }
    // The declaration's channels in the mask go to attributes 0, 1, ... in channel order, each
    // from its stream; the attributes past them are disabled.
    void BindVertexAttributes(uint32_t channelMask, const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                              const int* strides, int streamCount, uint32_t baseVertex) final;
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
    // The cached vertex array object of the layout and streams bound (base vertex 0); false when
    // the attributes must go on the default array.
    bool BindVertexArrayFor(uint32_t channelMask, const VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const int* strides,
                            int streamCount);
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
GfxDevice* CreateGfxDeviceGLES(const GfxDeviceCreationParams& params);
} // namespace morix
