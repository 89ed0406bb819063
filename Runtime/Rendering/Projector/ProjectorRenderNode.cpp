// The projector's render node: made at the end of a queue build, drawn by the render loop's
// callback at the projector's queue, released by the queue's clear.
#include "Runtime/Rendering/Projector/Projector.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// The builder word that tells the render loops to call the node back at its queue.
constexpr int32_t kCallbackNodeBuilderWord = 1;

// The loops call a callback node without a pass context: it draws with the global one, which
// is also what the forward passes draw with.
void DrawProjectorNodeCallback(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    // Without a global context the callback returns and nothing of the projector is drawn in this
    // call.
    if (context != nullptr)
        Projector::DrawRenderNode(queue, nodeIndex, *context);
}

// Only a shader runtime that opts out gives true. An entry lacking shared data, a shader or a
// runtime counts as accepting projectors, so DrawRenderNode still draws it.
bool IgnoresProjectors(const RenderNodeMaterial& entry)
{
    const SharedMaterialData* data = entry.sharedData;
    if (data == nullptr || data->shader == nullptr)
        return false;
    const ShaderRuntime* runtime = data->shader->GetRuntime();
    return runtime != nullptr && runtime->IgnoresProjector();
}
} // namespace

// Fills the node at nodeIndex and returns true, or returns false with that node untouched, since
// every test and both allocations come before the first write to it. It rejects against the
// current camera first, then scans the renderer nodes for those the projector reaches, and last
// copies their indices and the render data into cursor memory for DrawRenderNode to read.
bool Projector::AddRenderNode(int32_t renderQueue, int32_t nodeIndex, Projector& projector, RenderNodeQueue& queue, PageAllocationCursor& cursor)
{
    Material* material = projector.GetMaterial();
    if (material == nullptr)
        return false;
    CameraManager* manager = GetCameraManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    GameObject* gameObject = projector.GetGameObjectPtr();
    if (camera == nullptr || gameObject == nullptr)
        return false;
    // Masking the layer with 31 keeps the shift inside a 32-bit word. A projector on layer 8 tests
    // bit 0x100 of the camera's mask.
    if ((camera->GetCullingMask() & (1u << (gameObject->GetLayer() & 31u))) == 0)
        return false;
    // A camera with no scene skips this test. With one, the two scene masks must share at least
    // one bit.
    if (const Scene* scene = camera->GetScene(); scene != nullptr && (gameObject->GetSceneCullingMask() & scene->GetCullingMask()) == 0)
        return false;
    if (camera->GetReplacementShader() != nullptr)
        return false;

    ProjectorRenderData data;
    projector.ComputeRenderData(material, data);
    Plane planes[kFrustumPlaneCount];
    // The planes are tested against world-space boxes below, so one extraction serves the whole
    // scan.
    ExtractFrustumPlanes(data.frustumMatrix, planes);

    // Inverted, so that a set bit means a layer the projector draws on. Ignored layers of 0x5 shut
    // out layers 0 and 2.
    const uint32_t acceptedLayers = ~projector.GetIgnoreLayers();
    // The number of hits is not known until the scan ends, so they gather in a temporary array and
    // the cursor is asked once for the final size.
    dynamic_array<uint32_t> kept(kMemTempJobAlloc);
    const int32_t rendererNodes = queue.GetRendererNodeCount();
    for (int32_t i = 0; i < rendererNodes; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if ((acceptedLayers & (1u << (static_cast<uint32_t>(node.layer) & 31u))) == 0)
            continue;
        if (!IntersectAABBFrustum(node.renderData.worldAABB, planes))
            continue;
        // Capacity doubles from a floor of one (0, 1, 2, 4, 8), because doubling zero would never
        // grow.
        if (kept.size() == kept.capacity())
            kept.reserve(std::max<size_t>(1, kept.capacity() * 2));
        kept.push_back(static_cast<uint32_t>(i));
    }
    if (kept.empty())
        return false;

    // Rounds the size up to a multiple of eight: three indices take 12 bytes and reserve 16. The
    // record is allocated after the array from the same cursor.
    const uint32_t indexBytes = static_cast<uint32_t>((kept.size() * sizeof(uint32_t) + 7u) & ~size_t(7));
    void* indexMemory = AllocateFromNodeCursor(cursor, indexBytes);
    void* recordMemory = indexMemory != nullptr ? AllocateFromNodeCursor(cursor, sizeof(ProjectorRenderData)) : nullptr;
    if (recordMemory == nullptr)
        return false;

    static_assert(std::is_trivially_copyable_v<RenderNode>, "a projector node starts as zero bytes");
    RenderNode& node = queue.GetNode(nodeIndex);
    // Clearing first leaves the fields not set below, such as the material count, at zero. It also
    // wipes what the slot held before, so the assignments must follow it.
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.layer = renderQueue;
    node.builderWord = kCallbackNodeBuilderWord;
    node.drawCallback = &DrawProjectorNodeCallback;
    node.cleanupCallback = &Projector::CleanupRenderNode;

    // The reference is taken only after the last failing exit, so no early return has to give it
    // back. CleanupRenderNode releases it.
    data.materialData = material->AcquireSharedData();
    data.nodeCount = static_cast<int32_t>(kept.size());
    data.nodeIndices = static_cast<uint32_t*>(indexMemory);
    std::memcpy(data.nodeIndices, kept.data(), kept.size() * sizeof(uint32_t));
    // The copy carries the pointer to the index array, so the array and the record must both
    // outlive the draw.
    node.customData = new (recordMemory) ProjectorRenderData(data);
    return true;
}

// Redraws each node recorded by AddRenderNode with the projector's material, by applying a
// projector pass and then calling that node's own draw callback. The shader and subshader are
// looked up again here from the shared data, and a subshader index beyond the current count ends
// the draw.
void Projector::DrawRenderNode(const RenderNodeQueue& queue, int32_t nodeIndex, ShaderPassContext& passContext)
{
    GfxDevice* device = CurrentGfxDevice();
    const RenderNode& projectorNode = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const ProjectorRenderData*>(projectorNode.customData);
    if (device == nullptr || data == nullptr || data->materialData == nullptr)
        return;
    SharedMaterialData& material = *data->materialData;
    Shader* shader = material.shader;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || data->subShaderIndex >= runtime->GetSubShaderCount())
        return;
    const SubShader& subShader = runtime->GetSubShader(data->subShaderIndex);
    // The recorded pass count is capped by what the subshader has now, so GetPass stays in range.
    const int32_t passCount = std::min(data->passCount, subShader.GetPassCount());

    // Both matrices are saved by value because the loop replaces the device's world matrix for
    // every target.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    for (int32_t k = 0; k < data->nodeCount; ++k)
    {
        const int32_t target = static_cast<int32_t>(data->nodeIndices[k]);
        if (target < 0 || target >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(target);
        const Matrix4x4f& world = node.renderData.worldMatrix;
        // World is applied first, then the projector matrix, so each product takes the target's
        // object space straight to projector space. The products differ per node and are rebuilt
        // for each one.
        builtins.GetWritableMatrix(kShaderMatProjector) = data->projectorMatrix * world;
        builtins.GetWritableMatrix(kShaderMatProjectorDistance) = data->distanceMatrix * world;
        builtins.GetWritableMatrix(kShaderMatProjectorClip) = data->clipMatrix * world;
        builtins.changed = true;
        SetDeviceWorldMatrixAndType(world, node.renderData.transformType);

        for (int32_t pass = 0; pass < passCount; ++pass)
        {
            // The result is the channel mask handed to the draw callback. The value -1 means there
            // is nothing to draw with, and it has to be caught before the unsigned cast, which
            // would turn it into a mask with all bits set.
            const int32_t channels =
                material.ApplyPass(passContext, shader, subShader.GetPass(pass), pass, true, nullptr, nullptr, nullptr);
            if (channels == -1 || node.drawCallback == nullptr)
                continue;
            const int32_t staticCount = node.renderData.staticBatchSubMeshCount;
            for (int32_t m = 0; m < node.materialCount; ++m)
            {
                if (node.materials != nullptr && IgnoresProjectors(node.materials[m]))
                    continue;
                // A node with more materials than batched submeshes repeats the last submesh. With
                // a first submesh of 4 and a count of 2, materials 0, 1 and 2 draw 4, 5 and 5;
                // with a count of 0 they draw 4, 5 and 6.
                const int32_t subMesh = node.renderData.staticBatchFirstSubMesh + (staticCount > 0 ? std::min(m, staticCount - 1) : m);
                node.drawCallback(queue, target, static_cast<uint32_t>(channels), subMesh);
            }
        }
    }
    // Setting the view resets the world matrix: the view goes back first.
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

void Projector::CleanupRenderNode(RenderNodeQueue& queue, int32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<ProjectorRenderData*>(node.customData);
    if (data != nullptr && data->materialData != nullptr)
    {
        // Balances the AcquireSharedData call in AddRenderNode. Clearing the pointer makes a
        // second cleanup do nothing and a later draw return early. The record's own memory is not
        // freed here.
        data->materialData->Release();
        data->materialData = nullptr;
    }
}
} // namespace morix
