/*
 * Clears the bound target, draws textured unit quads and binds render targets from surface
 * records. A clear goes to the device when it can honour the viewport, and otherwise becomes a
 * quad drawn with a shader pass that the installed hooks apply. A blit runs in two steps, filling
 * a chunk of the device's dynamic vertex buffer and then drawing it, with one helper doing both.
 * Target binding moves the load and store actions from the surface records into the setup.
 */
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GfxClearShaderHooks*> s_ClearShaderHooks;

constexpr uint32_t kBlitQuadChannels = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;
PredefinedVertexLayout s_BlitQuadLayout(kBlitQuadChannels);

constexpr float kQuadClearNear = -1.0f;
constexpr float kQuadClearFar = 100.0f;
// On the far plane of the unit projection above.
constexpr float kQuadClearDepth = -100.0f;
constexpr float kBlitQuadDepth = 0.1f;

// The predefined layout is tried first and the format manager second; null from both makes
// DrawBlitQuad draw nothing.
VertexLayout* BlitQuadLayout()
{
    if (VertexLayout* layout = s_BlitQuadLayout.GetLayout())
        return layout;
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    return manager != nullptr ? manager->GetLayoutForChannels(kBlitQuadChannels) : nullptr;
}

// The world, view and projection matrices around the quad (the cameras' matrix backup does the
// same one layer up, where the device layer cannot reach it).
struct QuadClearMatrices
{
    explicit QuadClearMatrices(GfxDevice& device)
        : world(device.GetWorldMatrix())
        , view(device.GetViewMatrix())
        , projection(device.GetProjectionMatrix())
    {
    }
    // The projection first: setting the view forms the view-projection and resets the world.
    void Restore(GfxDevice& device) const
    {
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};

// An orthographic projection over 0..1 in x and y and an identity view.
void LoadUnitOrtho(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    // Projection before view, the order Restore also needs: the view call combines both, so the
    // reverse would leave a view-projection built from the old projection.
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}

} // namespace

void SetGfxClearShaderHooks(const GfxClearShaderHooks* hooks) { s_ClearShaderHooks.Set(hooks); }
const GfxClearShaderHooks* GetGfxClearShaderHooks() { return s_ClearShaderHooks.Get(); }

void ClearActiveTarget(GfxClearFlags flags, const ColorRGBA& color, uint32_t stencil, const ShaderPropertyBlock* properties, float depth)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The device's own clear is used only if it works properly and stays inside the viewport. With
    // hasViewportClear false and a viewport over half the target, it would also wipe the other
    // half, so the quad is drawn instead.
    if (!caps.hasBuggyClear && (caps.hasViewportClear || device->IsViewportFullTarget()))
        device->Clear(flags, color, depth, stencil);
    else
        ClearWithQuad(flags, color, stencil, properties, depth);
}

// Every early return comes before the matrices are touched, so a missing device, hook record or
// member leaves them as they were. The two unnamed parameters are not read: the quad's depth comes
// from its fixed position on the far plane.
void ClearWithQuad(GfxClearFlags flags, const ColorRGBA& color, uint32_t, const ShaderPropertyBlock* properties, float)
{
    GfxDevice* device = CurrentGfxDevice();
    const GfxClearShaderHooks* hooks = GetGfxClearShaderHooks();
    if (device == nullptr || hooks == nullptr || hooks->GetClearShaderPassCount == nullptr || hooks->ApplyClearShaderPass == nullptr)
        return;
    // The masked flags below index the shader's passes directly, so a shader with another pass
    // count would be addressed wrongly.
    if (hooks->GetClearShaderPassCount() != kClearShaderPassCount)
        return;
    const QuadClearMatrices matrices(*device);
    LoadUnitOrtho(*device, kQuadClearNear, kQuadClearFar);
    // Flags 0 still draw, with pass 0.
    const uint32_t channels = hooks->ApplyClearShaderPass(static_cast<int>(flags & kGfxClearAll), properties);
    // Wireframe would rasterise only the quad's edges and leave the inside uncleared, so it is off
    // for this draw and put back after.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->ImmediateBegin(kPrimitiveQuads, channels);
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    device->ImmediateVertex(0.0f, 0.0f, kQuadClearDepth);
    device->ImmediateVertex(0.0f, 1.0f, kQuadClearDepth);
    device->ImmediateVertex(1.0f, 1.0f, kQuadClearDepth);
    device->ImmediateVertex(1.0f, 0.0f, kQuadClearDepth);
    device->ImmediateEnd();
    device->SetWireframe(wireframe);
    matrices.Restore(*device);
}

// False means that no vertex was written and the chunk must not be drawn.
bool FillBlitQuad(GfxDevice& device, bool flip, const BlitTextureRect& rect, DynamicGeometryChunkHandle& chunk)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr || !buffer->GetChunkMode2(sizeof(BlitQuadVertex), 4, 0, kPrimitiveQuads, chunk))
        return false;
    // Flipping swaps the two v values and leaves u alone: y 0.25 with height 0.5 gives bottom 0.25
    // and top 0.75, or 0.75 and 0.25 when flipped.
    const float vBottom = flip ? rect.y + rect.height : rect.y;
    const float vTop = flip ? rect.y : rect.y + rect.height;
    const float right = rect.x + rect.width;
    const BlitQuadVertex quad[4] = {{{0.0f, 0.0f, kBlitQuadDepth}, {rect.x, vBottom}},
                                    {{0.0f, 1.0f, kBlitQuadDepth}, {rect.x, vTop}},
                                    {{1.0f, 1.0f, kBlitQuadDepth}, {right, vTop}},
                                    {{1.0f, 0.0f, kBlitQuadDepth}, {right, vBottom}}};
    BlitQuadVertex* out = static_cast<BlitQuadVertex*>(chunk.vertexData);
    for (int i = 0; i < 4; ++i)
        out[i] = quad[i];
    buffer->ReleaseChunk(chunk, 4, 0);
    return true;
}

void DrawBlitQuad(GfxDevice& device, uint32_t channelMask, const DynamicGeometryChunkHandle& chunk)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    VertexLayout* layout = BlitQuadLayout();
    if (buffer == nullptr || layout == nullptr)
        return;
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, nullptr, 0);
}

void DrawBlitQuadInRect(GfxDevice& device, uint32_t channelMask, bool flip, const BlitTextureRect& rect)
{
    DynamicGeometryChunkHandle chunk;
    if (FillBlitQuad(device, flip, rect, chunk))
        DrawBlitQuad(device, channelMask, chunk);
}

// Actions work once: each surface's pair is moved into the setup and reset to 0, so a later bind
// without new actions gets 0. A surface listed in two colour slots gives its actions to the first
// and 0 to the second.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  int mipLevel, int cubeFace, int depthSlice, RenderTargetsFlags flags)
{
    RenderTargetsDesc setup;
    // A count outside 0..8 goes to SetRenderTargets as it is, which refuses it with its error.
    setup.colorCount = colorCount;
    // Guards only the eight-entry arrays: a count of 12 copies 8 surfaces and -1 copies none,
    // while setup.colorCount keeps the original value.
    const int stored = colorCount < 0 ? 0 : colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : colorCount;
    for (int i = 0; i < stored && colors != nullptr; ++i)
    {
        RenderSurfaceHandle surface = colors[i];
        setup.colors[i] = surface;
        if (surface == nullptr)
            continue;
        setup.colorLoadActions[i] = surface->loadAction;
        setup.colorStoreActions[i] = surface->storeAction;
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = 0;
        depth->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
} // namespace morix
