// Canvases drawn: overlay canvases by the display's render step, camera and world canvases as
// batch renderers handed to cameras.

#include "Modules/UI/Rendering/CanvasRendering.h"

#include <cmath>
#include <limits>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Modules/UI/Batching/CanvasJobs.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"

namespace morix
{
namespace
{
constexpr float kZTestInsideCameras = 4.0f;
constexpr float kZTestOverlay = 8.0f;

const FastPropertyName& GUIZTestModeName()
{
    static const FastPropertyName name("morix_GUIZTestMode");
    return name;
}

// Written to the global pass context, where it stays until the next write. Each drawing path
// therefore sets its own mode first: the camera paths one value, the overlay set-up the other.
void SetGUIZTestMode(float mode)
{
    if (ShaderPassContext* context = GetGlobalShaderPassContext())
        context->properties.SetFloat(GUIZTestModeName().GetId(), kShaderPropertyFlagsNone, mode);
}

// Nested canvases also get the root's matrix, so the batch geometry of a whole canvas tree has to
// be in the root's space. A root without a rect transform counts as identity.
Matrix4x4f RootLocalToWorld(const Canvas& canvas)
{
    const RectTransform* rect = canvas.GetRootCanvas()->GetRectTransform();
    return rect != nullptr ? rect->GetLocalToWorldMatrix() : Matrix4x4f::Identity();
}

// A plain conversion to the device's unsigned fields, with no range check; callers check the
// sub-batch index before they get here.
DrawBuffersRange RangeOf(const CanvasSubBatch& sub)
{
    DrawBuffersRange range;
    range.topology = static_cast<GfxPrimitiveType>(sub.topology);
    range.firstIndexByte = static_cast<uint32_t>(sub.firstByte);
    range.indexCount = static_cast<uint32_t>(sub.indexCount);
    range.baseVertex = static_cast<uint32_t>(sub.baseVertex);
    range.firstVertex = static_cast<uint32_t>(sub.firstVertex);
    range.vertexCount = static_cast<uint32_t>(sub.vertexCount);
    return range;
}

// Recognises a box that no geometry has grown: its minimum is still all +infinity or its maximum
// all -infinity.
bool IsEmptyBounds(const MinMaxAABB& bounds)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return (bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
           (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf);
}

void EmitBatchRenderer(Canvas& canvas, const CanvasDrawBatch& batch, uint32_t layer, Camera* camera, uint16_t drawIndex,
                       const Matrix4x4f& matrix)
{
    CanvasBatchOutput& batchData = canvas.GetBatchData();
    const MinMaxAABB& bounds = canvas.GetSortingCanvasBounds();
    // Empty bounds must be caught before the box is computed, as adding +infinity and -infinity
    // gives NaN. Missing buffers or a missing vertex format leave nothing to draw.
    if (IsEmptyBounds(bounds) || batchData.geometryBuffers == nullptr || batchData.vertexDeclaration == nullptr)
        return;
    // From minimum and maximum to centre and half size: (0, 0, 0) to (100, 50, 0) gives centre
    // (50, 25, 0) and extent (50, 25, 0).
    const AABB local((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    CanvasBatchIntermediateRenderer* renderer = CreateCanvasBatchIntermediateRenderer(
        &canvas.GetIntermediateRenderers(), batchData.geometryBuffers, batchData.vertexDeclaration,
        static_cast<int32_t>(batchData.vertexStride), matrix, drawIndex, local, batch.materialID, layer, kShadowCastingOff, false,
        camera != nullptr ? camera->GetInstanceID() : 0, CanvasBatchUsesClipRect(batchData, batch));
    if (renderer == nullptr)
        return;
    const Canvas* sorting = canvas.GetSortingCanvas();
    // The layer and order are those of the sorting canvas, so batches of canvases that share one
    // get the same key. Among them it is the draw index that differs.
    renderer->SetSortingData(MakeCanvasBatchSortingKey(sorting->GetCachedSortingLayerValue(), sorting->GetSortingOrder()));
    for (int32_t i = 0; i < batch.subBatchCount; ++i)
    {
        const int32_t index = batch.firstSubBatch + i;
        // The array may hold more entries than the last batching used; those past usedSubBatches
        // are not part of the current result.
        if (index < 0 || index >= batchData.usedSubBatches)
            break;
        const CanvasSubBatch& sub = batchData.subBatches[index];
        renderer->AddBatch(RangeOf(sub), sub.properties);
    }
}

// The batches as one-frame renderers of the camera (null: every camera), nested canvases in their
// places; nothing for an inactive camera unless forced.
void EmitRenderers(Canvas& canvas, Camera* camera, uint16_t& counter, bool forced)
{
    CanvasBatchOutput& batchData = canvas.GetBatchData();
    const dynamic_array<Canvas*>& nestedCanvases = canvas.GetNestedCanvases();
    // The jobs write the batch list, so it is read only after they have finished.
    WaitForCanvasBatchJobs(batchData);
    if (!forced && camera != nullptr && !camera->IsAddedToManager())
        return;
    const GameObject* gameObject = canvas.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0u;
    const Matrix4x4f matrix = RootLocalToWorld(canvas);
    // Nested canvases may go while the walk recurses (nothing here calls scripts, but by
    // position all the same).
    size_t nextNested = 0;
    for (size_t i = 0; i < batchData.batches.size(); ++i)
    {
        const CanvasDrawBatch batch = batchData.batches[i];
        // Each nested-canvas batch takes the next canvas of the nested list, whose order was
        // settled when the instructions were rebuilt. Once the list is used up, such a batch goes
        // on as an ordinary one.
        if (batch.kind == kCanvasDrawBatchNestedCanvas && nextNested < nestedCanvases.size())
        {
            EmitRenderers(*nestedCanvases[nextNested++], camera, counter, forced);
            continue;
        }
        // Raised before use, so the first batch gets 1. The counter is passed by reference through
        // the recursion, which keeps the draw order rising across nested canvases. It also moves
        // on for batches that end up emitting nothing.
        ++counter;
        EmitBatchRenderer(canvas, batch, layer, camera, counter, matrix);
    }
    // Canvases that had no batch standing for them are still emitted, after everything else of
    // this canvas.
    while (nextNested < nestedCanvases.size())
        EmitRenderers(*nestedCanvases[nextNested++], camera, counter, forced);
}

// The batch's sub-batches with every pass of its material that activates.
void DrawRange(const CanvasBatchOutput& batchData, const CanvasDrawBatch& batch)
{
    GfxDevice* device = CurrentGfxDevice();
    Material* material = batch.materialID != 0 ? PPtr<Material>::FromInstanceID(batch.materialID).Get() : nullptr;
    if (device == nullptr || material == nullptr)
        return;
    static const String clipKeyword("MORIX_UI_CLIP_RECT");
    // The keyword is set either way because it stays on the material: a clipped batch drawn
    // earlier with the same material would otherwise leave it on. It must be settled before the
    // passes are activated below.
    if (CanvasBatchUsesClipRect(batchData, batch))
        material->EnableKeyword(clipKeyword);
    else
        material->DisableKeyword(clipKeyword);
    // The global context is preferred because it carries the GUI depth-test mode that
    // SetupOverlayRendering wrote. The temporary one only stands in when there is none.
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ShaderPassContext local(kMemTempAlloc);
    ShaderPassContext& context = global != nullptr ? *global : local;
    const int32_t passCount = material->GetPassCount();
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        // -1 means the pass did not activate, so its draws are skipped while the remaining passes
        // still get their turn.
        if (material->SetPassOfSubShader(pass, context, 0, true) == -1)
            continue;
        for (int32_t i = 0; i < batch.subBatchCount; ++i)
        {
            const CanvasBatchData* buffers = batchData.geometryBuffers;
            const int32_t index = batch.firstSubBatch + i;
            // No format (no vertex layouts made) draws nothing rather than leave the device guessing.
            if (buffers == nullptr || buffers->vertexBuffer == nullptr || buffers->indexBuffer == nullptr ||
                batchData.vertexDeclaration == nullptr || index < 0 || index >= batchData.usedSubBatches)
                break;
            const CanvasSubBatch& sub = batchData.subBatches[index];
            // Sub-batch properties go to the device after the pass is set and just before the draw
            // they belong to. A sub-batch without any is drawn with what is already there.
            if (sub.properties != nullptr)
                device->SetShaderPropertiesCopied(AsPropertyBlock(*sub.properties));
            GfxBuffer* streams[1] = {buffers->vertexBuffer};
            const int strides[1] = {static_cast<int>(batchData.vertexStride)};
            const DrawBuffersRange range = RangeOf(sub);
            device->DrawBuffers(buffers->indexBuffer, streams, strides, 1, &range, 1, batchData.vertexDeclaration, 1);
        }
    }
}

// The batches drawn now under the display's orthographic projection, nested canvases in their places.
void RenderOverlay(Canvas& canvas)
{
    CanvasBatchOutput& batchData = canvas.GetBatchData();
    const dynamic_array<Canvas*>& nestedCanvases = canvas.GetNestedCanvases();
    WaitForCanvasBatchJobs(batchData);
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const Vector2f size = canvas.GetOwnDisplaySize();
    Matrix4x4f projection;
    // One unit is one pixel: on a 1920 x 1080 display, x runs from 0 to 1920 and y from 0 to 1080,
    // with depths from -1000 to 1000.
    projection.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
    Matrix4x4f overlay;
    // The root's placement is folded into the projection, which is why the view and world matrices
    // are set to identity for each batch.
    MultiplyMatrices4x4(projection, RootLocalToWorld(canvas), overlay);
    size_t nextNested = 0;
    for (size_t i = 0; i < batchData.batches.size(); ++i)
    {
        const CanvasDrawBatch batch = batchData.batches[i];
        if (batch.kind == kCanvasDrawBatchNestedCanvas && nextNested < nestedCanvases.size())
        {
            RenderOverlay(*nestedCanvases[nextNested++]);
            continue;
        }
        // Set again for every batch, because a nested canvas drawn in between has loaded matrices
        // of its own.
        device->SetProjectionMatrix(overlay);
        // The view first: setting it resets the world matrix.
        device->SetViewMatrix(Matrix4x4f::Identity());
        device->SetWorldMatrix(Matrix4x4f::Identity());
        if (batchData.geometryBuffers != nullptr)
            DrawRange(batchData, batch);
    }
    // Nested canvases left without a batch of their own are drawn last, as in EmitRenderers.
    while (nextNested < nestedCanvases.size())
        RenderOverlay(*nestedCanvases[nextNested++]);
}

// The canvases the emit step hands to a camera: world canvases, and camera canvases of it.
void EmitRootCanvasesTo(Camera* camera, uint16_t& counter, bool forced)
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr || camera == nullptr)
        return;
    const InstanceID cameraID = camera->GetInstanceID();
    for (size_t i = 0; i < manager->GetCanvases().size(); ++i)
    {
        Canvas* canvas = manager->GetCanvases()[i];
        const int32_t mode = canvas->GetRenderMode();
        // Overlay canvases match neither case and are left to RenderOverlayCanvases.
        if (mode == kRenderModeWorld || (mode == kRenderModeCamera && GetRootCanvasCameraID(canvas) == cameraID))
            EmitRenderers(*canvas, camera, counter, forced);
    }
}
} // namespace

// One sub-batch with a non-zero _UseClipRect is enough to make the whole batch clip, since the
// keyword is switched per batch and not per sub-batch. Sub-batches without properties, or without
// that entry, do not count.
bool CanvasBatchUsesClipRect(const CanvasBatchOutput& output, const CanvasDrawBatch& batch)
{
    static const FastPropertyName useClipRect("_UseClipRect");
    for (int32_t i = 0; i < batch.subBatchCount; ++i)
    {
        const int32_t index = batch.firstSubBatch + i;
        // Checked against both the used count and the array's real size, so the index stays valid
        // even if the two disagree.
        if (index < 0 || index >= output.usedSubBatches || static_cast<size_t>(index) >= output.subBatches.size())
            break;
        const ShaderPropertyStore* sheet = output.subBatches[index].properties;
        if (sheet == nullptr)
            continue;
        const int32_t entry = sheet->FindEntry(useClipRect.GetId(), kShaderPropertyFloat);
        if (entry >= 0 && sheet->GetFloatAt(entry) != 0.0f)
            return true;
    }
    return false;
}

// The order fills the low 16 bits, the layer the next 16, and the top 20 bits are all set. Adding
// 32768 makes negative values sort below positive ones: layer 0 with order 0 gives
// 0xFFFFF00080008000, and layer 1 with order -1 gives the larger 0xFFFFF00080017FFF. Values
// outside -32768 to 32767 wrap.
uint64_t MakeCanvasBatchSortingKey(int32_t sortingLayerValue, int32_t sortingOrder)
{
    const uint64_t order = static_cast<uint16_t>(sortingOrder + 32768);
    const uint64_t layer = static_cast<uint16_t>(sortingLayerValue + 32768);
    return (uint64_t(0xFFFFF) << 44) | (layer << 16) | order;
}

void EmitCanvasesToCameras(const dynamic_array<InstanceID>& cameras)
{
    SetGUIZTestMode(kZTestInsideCameras);
    // One counter serves all canvases and cameras of the call, so later root canvases get higher
    // draw indices than earlier ones.
    uint16_t counter = 0;
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return;
    // The camera manager's list, copied: nothing here should change it, but it is not ours.
    const dynamic_array<InstanceID> listed(cameras, kMemTempAlloc);
    for (size_t i = 0; i < manager->GetCanvases().size(); ++i)
    {
        Canvas* canvas = manager->GetCanvases()[i];
        const int32_t mode = canvas->GetRenderMode();
        if (mode != kRenderModeWorld && mode != kRenderModeCamera)
            continue;
        for (InstanceID cameraID : listed)
        {
            // The list holds instance IDs, so a camera that no longer exists resolves to null and
            // is skipped.
            Camera* camera = PPtr<Camera>::FromInstanceID(cameraID).Get();
            if (camera == nullptr)
                continue;
            // A world canvas goes to every listed camera, a camera canvas only to its own. Without
            // forcing, EmitRenderers still drops cameras that are not added to the manager.
            if (mode == kRenderModeWorld || GetRootCanvasCameraID(canvas) == cameraID)
                EmitRenderers(*canvas, camera, counter, false);
        }
    }
}

// Forced, unlike the list version: a camera rendered on its own gets its canvases even when it is
// not added to the camera manager.
void EmitCanvasesForCamera(Camera* camera)
{
    SetGUIZTestMode(kZTestInsideCameras);
    uint16_t counter = 0;
    EmitRootCanvasesTo(camera, counter, true);
}

void EmitCanvasesToOffscreenCameras()
{
    if (CameraManager* cameras = GetCameraManagerPtr())
        EmitCanvasesToCameras(cameras->GetOffscreenCameras());
}

void EmitCanvasesToOnscreenCameras()
{
    if (CameraManager* cameras = GetCameraManagerPtr())
        EmitCanvasesToCameras(cameras->GetOnscreenCameras());
}

void SetupOverlayRendering(int displayIndex)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // Only the stencil is cleared, so overlays draw on top of the colours already in the target.
    device->Clear(kGfxClearStencil, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    const Vector2f size = Canvas::GetDisplaySize(displayIndex);
    device->SetViewport(RectInt(0, 0, static_cast<int>(std::lround(size.x)), static_cast<int>(std::lround(size.y))));
    // Looked up once and kept for all later calls; the index stays -1 when the parameter does not
    // exist, and the write below is then skipped.
    static const int32_t screenParams = [] {
        int32_t index = -1;
        FindBuiltinVectorParam("_ScreenParams", &index);
        return index;
    }();
    if (screenParams >= 0 && screenParams < kShaderVectorCount && size.x > 0.0f && size.y > 0.0f)
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        // The last two components are one plus the size of a pixel: 1920 x 1080 gives about
        // 1.00052 and 1.00093. The check for positive sizes above keeps these divisions away from
        // zero.
        values.vectors[screenParams] = Vector4f(size.x, size.y, 1.0f + 1.0f / size.x, 1.0f + 1.0f / size.y);
        values.changed = true;
    }
    SetGUIZTestMode(kZTestOverlay);
}

void RenderOverlayCanvases(int displayIndex)
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return;
    bool setUp = false;
    for (size_t i = 0; i < manager->GetCanvases().size(); ++i)
    {
        Canvas* canvas = manager->GetCanvases()[i];
        // The display is the root canvas's setting, whatever this canvas itself holds.
        if (canvas->GetRenderMode() != kRenderModeOverlay || canvas->GetRootCanvas()->GetTargetDisplay() != displayIndex)
            continue;
        // The set-up waits for the first matching canvas, so a display without overlays keeps its
        // stencil, viewport and depth-test mode. It runs once per call, before anything is drawn.
        if (!setUp)
        {
            SetupOverlayRendering(displayIndex);
            setUp = true;
        }
        RenderOverlay(*canvas);
    }
}

namespace
{
// Needs static storage: the address is handed out when the hooks are installed and serves as their
// identity when they are removed.
constexpr CanvasDrawingHooks kCanvasDrawingHooks{.emitToOffscreenCameras = &EmitCanvasesToOffscreenCameras,
                                                 .emitToOnscreenCameras = &EmitCanvasesToOnscreenCameras,
                                                 .renderOverlays = &RenderOverlayCanvases,
                                                 .renderForCamera = &EmitCanvasesForCamera};
} // namespace

void InstallCanvasDrawingHooks() { SetCanvasDrawingHooks(&kCanvasDrawingHooks); }

void RemoveCanvasDrawingHooks()
{
    // Clears the hooks only while this table is the installed one; a table set by someone else
    // since then stays in place.
    if (GetCanvasDrawingHooks() == &kCanvasDrawingHooks)
        SetCanvasDrawingHooks(nullptr);
}
} // namespace morix
