#pragma once
// NullGfxDevice: the device of kind 4 ("Null"). It lets the player run without a GPU (the
// "nographics" option forces it; a build may list it): every call is accepted and nothing is
// drawn, while what callers read back stays consistent (render targets, culling, frames,
// buffers, programs), so render code runs its normal paths. Tests derive their stand-in
// devices from it and override what they watch.
//
// CreateNullGfxDevice fills the graphics capabilities with the null device's values and logs
// them ("NullGfxDevice:\n", "    Version:  %s\n", "    Renderer: %s\n", "    Vendor:   %s\n").
//
// Threads: as any device; behind a threaded client its operations run on the render thread.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"

namespace morix
{
class alignas(32) NullGfxDevice : public GfxThreadableDevice
{
public:
    explicit NullGfxDevice(GfxDeviceRenderer kind = GfxDeviceRenderer::Null, MemoryLabel label = kMemGfxDevice);
    ~NullGfxDevice() override;

    void Clear(GfxClearFlags, const ColorRGBA&, float, uint32_t) override {}
    void SetInvertProjectionMatrix(bool) override {}
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState&) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState&) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetInvertCulling(bool invert) override { StoreInvertCulling(invert); }
    void SetForcedCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() override { return false; }
    void SetOddNegativeScale(bool) override {}
    void SetViewport(const RectInt&) override {}
    RectInt GetViewport() override { return RectInt(0, 0, 1, 1); }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() override { return false; }
    RectInt GetScissorRect() override { return RectInt(0, 0, 1, 1); }
    void SetTextures(ShaderStage, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, const GfxTextureParams&) override {}
    void SetShaderPropertiesCopied(const ShaderPropertyBlock&) override {}
    GpuProgram* CreateGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo) override;
    // Binds nothing, and without the threadable device's error.
    void SetShadersMainThread(const GpuProgramBindings&, const ShaderPropertyBlock*) override {}
    bool IsShaderActive(ShaderStage) override { return false; }
    // Deletes the variant (its destructor releases what it holds).
    void DestroySubProgram(SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override;
    void UpdateBuffer(GfxBuffer*, const void*, size_t) override {}
    // No memory to write into: callers must accept null.
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey&) override { return nullptr; }
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    size_t GetRenderSurfaceRecordSize() override { return sizeof(RenderSurfaceBase); }
    bool CreateColorSurfacePlatform(RenderSurfaceHandle, uint32_t) override { return true; }
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle, uint32_t) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle) override {}
    void UploadTexture2D(TextureID, const GfxTextureUpload&) override {}
    void UploadTextureSubData2D(TextureID, const GfxTextureUpload&, const RectInt&) override {}
    void UploadTextureCube(TextureID, const GfxTextureUpload&) override {}
    void UploadTexture3D(TextureID, const GfxTextureUpload&) override {}
    void DeleteTexture(TextureID) override {}
    void UploadTexture2DArray(TextureID, const GfxTextureUpload&) override {}
    void UploadTextureCubeArray(TextureID, const GfxTextureUpload&) override {}
    bool IsThreaded() override { return false; }
    void BeginFrame() override { SetInsideFrame(true); }
    void EndFrame() override { SetInsideFrame(false); }
    void PresentFrame(int) override {}
    void FinishRendering() override {}
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int, float, float, float) override {}
    void ImmediateBegin(GfxPrimitiveType, uint32_t) override {}
    void ImmediateEnd() override {}
    // Succeed without writing anything.
    bool CaptureScreenshot(const RectInt&, uint8_t*) override { return true; }
    bool ReadbackImage(GfxImageTarget&, int, int, int, int, int, int) override { return true; }
    void GrabIntoRenderSurface(RenderSurfaceHandle, const RectInt&) override {}
    void BeforeDrawCall() override {}
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override;

    // The shared back-buffer records every null device starts with.
    static RenderSurfaceBase& BackBufferColorRecord();
    static RenderSurfaceBase& BackBufferDepthRecord();

private:
    RenderSurfaceHandle m_ActiveColors[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
};

// The factory entry for kind 4: the capabilities filled and logged, then the device.
GfxDevice* CreateNullGfxDevice();
// The null device's values in the capabilities record, without the log lines.
void FillNullGraphicsCapabilities(GraphicsCapabilities& caps);
} // namespace morix
