#pragma once
// NullGfxDevice: the device of kind 4 ("Null"). It lets the player run without a GPU (the
// "nographics" option forces it; a build may list it): every call is accepted and nothing is
// drawn, while what callers read back stays consistent (render targets, culling, frames,
// buffers, programs), so render code runs its normal paths. Tests derive their stand-in
// devices from it and override what they watch.
//
// What it answers: the default state objects for every state description; a program of its own
// class for every program type, always supported, whose binding does nothing (without the
// threadable device's error); buffers that hold only their description and no memory to write
// into (callers must accept a null write pointer); the render targets it was given; read-backs
// and screenshots that succeed without writing anything.
//
// CreateNullGfxDevice fills the graphics capabilities with the null device's values and logs
// them ("NullGfxDevice:\n", "    Version:  %s\n", "    Renderer: %s\n", "    Vendor:   %s\n").
//
// Threads: as any device; behind a threaded client its operations run on the render thread.

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
class alignas(32) NullGfxDevice : public GfxThreadableDevice
{
public:
    explicit NullGfxDevice(GfxDeviceRenderer kind = GfxDeviceRenderer::Null, MemoryLabel label = kMemGfxDevice);
    ~NullGfxDevice() override;

    // Every operation the table gives the null device an answer of its own (the last column
    // of GfxDeviceOperations.inc): Neutral ones do nothing and answer the return type's zero,
    // Own ones are NullGfxDevice.cpp's. A new operation without a base behaviour needs one of
    // the two, or this class is abstract.
#define MORIX_NULL_DEVICE_DECLARE_Neutral(Name, Return, Params) Return Name Params override;
#define MORIX_NULL_DEVICE_DECLARE_Own(Name, Return, Params) Return Name Params override;
#define MORIX_NULL_DEVICE_DECLARE_Inherit(Name, Return, Params)
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_NULL_DEVICE_DECLARE_##Null(Name, Return, Params)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_NULL_DEVICE_DECLARE_Inherit
#undef MORIX_NULL_DEVICE_DECLARE_Own
#undef MORIX_NULL_DEVICE_DECLARE_Neutral

private:
    // A texture counts once from its first upload until DeleteTexture.
    void NoteTextureUploaded(TextureID texture);

    RenderSurfaceHandle m_ActiveColors[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
    // The uploaded textures, sorted.
    dynamic_array<TextureID> m_UploadedTextures{kMemGfxDevice};
};

// The factory entry for kind 4: the capabilities filled and logged, then the device.
GfxDevice* CreateNullGfxDevice();
// The null device's values in the capabilities record, without the log lines.
void FillNullGraphicsCapabilities(GraphicsCapabilities& caps);
} // namespace morix
