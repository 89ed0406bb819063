/*
 * Supplies a graphics device that accepts calls and draws nothing, so render code can run without
 * a GPU. Render surfaces are small records that only remember their size, sample count and kind,
 * handed out as opaque handles. Created surfaces live on the heap until DestroyRenderSurface,
 * whereas the two back-buffer records are members of the device. State creation answers with
 * shared constant defaults. CreateNullGfxDevice writes the capabilities record first, logs the
 * values and then allocates the device.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The device's render-surface record; callers hold it as an opaque handle.
struct NullRenderSurface
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    bool color = true;
    // Marks a record that is part of the device object, which DestroyRenderSurface must not free.
    bool backBuffer = false;
};

// Only handles made by Handle may come in here, as the cast checks nothing. A null handle gives a
// null record.
NullRenderSurface* Record(RenderSurfaceHandle surface) { return reinterpret_cast<NullRenderSurface*>(surface); }
RenderSurfaceHandle Handle(NullRenderSurface* surface) { return reinterpret_cast<RenderSurfaceHandle>(surface); }

// What the null device answers for every state description: the default states, made at load.
const DeviceBlendState s_NullBlendState = {};
const DeviceDepthState s_NullDepthState = {};
const DeviceStencilState s_NullStencilState = {};
const DeviceRasterState s_NullRasterState = {};

constexpr const char kNullVersion[] = "NULL 1.0 [1.0]";
constexpr const char kNullRenderer[] = "Null Device";
constexpr const char kNullVendor[] = "Morix";
constexpr const char kNullDriver[] = "(null)";

class NullGfxDevice final : public GfxDevice
{
public:
    // Sets up the built-in back-buffer records. Their width and height stay 0 and their sample
    // count 1, and SetBackBufferSize does not change that.
    NullGfxDevice() : GfxDevice(GfxDeviceRenderer::Null)
    {
        m_BackBufferColor.color = true;
        m_BackBufferColor.backBuffer = true;
        m_BackBufferDepth.color = false;
        m_BackBufferDepth.backBuffer = true;
        ResetFrameStats();
    }

    void Clear(GfxClearFlags, const ColorRGBA&, float, uint32_t) override {}
    RenderSurfaceHandle CreateRenderColorSurface(int width, int height, int samples, SurfaceCreateFlags) override
    {
        return MakeSurface(width, height, samples, true);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(int width, int height, int samples, SurfaceCreateFlags) override
    {
        return MakeSurface(width, height, samples, false);
    }
    void DestroyRenderSurface(RenderSurfaceHandle surface) override
    {
        NullRenderSurface* record = Record(surface);
        // Null is accepted and ignored. Back-buffer handles are ignored as well, because their
        // records were never allocated separately and deleting one would free memory inside the
        // device.
        if (record == nullptr || record->backBuffer)
            return;
        // Uses the same memory label as the allocation in MakeSurface.
        MORIX_DELETE(record, kMemGfxDevice);
    }
    RenderSurfaceHandle GetBackBufferColorSurface() override { return m_ActiveColor; }
    RenderSurfaceHandle GetBackBufferDepthSurface() override { return m_ActiveDepth; }
    // Each argument is handled separately, and null selects the device's own record. Passing a
    // colour surface with a null depth redirects colour only; passing two nulls restores the
    // initial state. The getters above therefore do not return null.
    void SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        m_ActiveColor = color != nullptr ? color : Handle(&m_BackBufferColor);
        m_ActiveDepth = depth != nullptr ? depth : Handle(&m_BackBufferDepth);
    }
    void SetBackBufferSize(int, int) override {}
    void DeleteTexture(TextureID) override {}
    // All four creators ignore the description and return the address of a file-level constant.
    // Callers must not free the result, and two different descriptions give the same pointer, so
    // comparing pointers cannot tell them apart.
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return &s_NullBlendState; }
    const DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return &s_NullDepthState; }
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return &s_NullStencilState; }
    const DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return &s_NullRasterState; }
    // The null device draws no pixels: the sRGB switch reads back false whatever was set.
    bool GetSRGBWrite() override { return false; }
    void SetSRGBWrite(bool) override {}

private:
    // Shared by the colour and depth creators, which differ only in the last argument. The
    // backBuffer flag keeps its default of false, which is what lets DestroyRenderSurface free the
    // record later.
    static RenderSurfaceHandle MakeSurface(int width, int height, int samples, bool color)
    {
        NullRenderSurface* surface = MORIX_NEW(NullRenderSurface, kMemGfxDevice);
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->color = color;
        return Handle(surface);
    }

    NullRenderSurface m_BackBufferColor;
    NullRenderSurface m_BackBufferDepth;
    // Both handles start out pointing into this same object, so they are valid only while the
    // device exists at this address.
    RenderSurfaceHandle m_ActiveColor = Handle(&m_BackBufferColor);
    RenderSurfaceHandle m_ActiveDepth = Handle(&m_BackBufferDepth);
};
} // namespace

GfxDevice* CreateNullGfxDevice()
{
    // This is the shared capabilities record, so the values written here replace whatever an
    // earlier device left in those fields. Fields not named here keep their current values.
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.rendererString = kNullRenderer;
    caps.versionString = kNullVersion;
    caps.vendorString = kNullVendor;
    caps.driverVersionString = kNullDriver;
    caps.mustBlitBackBufferToScreen = false;
    // Nothing is shown: no display's vertical sync paces the frames.
    caps.maxVSyncCount = 0;
    caps.hasTimerQuery = false;
    LogPrintf("NullGfxDevice:\n");
    LogPrintf("    Version:  %s\n", kNullVersion);
    LogPrintf("    Renderer: %s\n", kNullRenderer);
    LogPrintf("    Vendor:   %s\n", kNullVendor);
    // The new device goes to the caller, and nothing here keeps a pointer to it.
    return MORIX_NEW(NullGfxDevice, kMemGfxDevice);
}
} // namespace morix
