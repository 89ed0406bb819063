#pragma once
// A small built-in render loop for tests that draw through cameras before the forward loop
// exists: it clears the camera's target as the camera's clear flags say, then draws the
// opaque items (render queue up to 2500) of the visible mesh nodes in render-queue order
// (stable, so equal queues keep node order): per item the node's world matrix on the device,
// each pass of the material's active sub-shader applied with the global shader state, and the
// node's mesh drawn through its draw record for the sub-mesh of the material slot.
//
//     test::ScopedTestRenderLoop loop;             // installed as the built-in loop
//     GetCameraManager().RenderCameras(0, nullptr);
//
// Header only; included by test programs that link the rendering layer.
//
// Threads: main thread (the device's).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix::test
{
constexpr int32_t kTestLoopLastOpaqueQueue = 2500;

struct TestRenderItem
{
    int32_t queue;
    int32_t nodeIndex;
    int32_t materialIndex;
};

inline int32_t TestItemRenderQueue(const RenderNodeMaterial& material)
{
    if (material.customRenderQueue >= 0)
        return material.customRenderQueue;
    const Shader* shader = material.sharedData != nullptr ? material.sharedData->shader : nullptr;
    return shader != nullptr && shader->GetRuntime() != nullptr ? shader->GetRuntime()->GetRenderQueue() : 2000;
}

inline void DrawTestRenderItem(GfxDevice& device, ShaderPassContext& shaderState, const RenderNode& node, int32_t materialIndex)
{
    SharedMaterialData* material = node.materials[materialIndex].sharedData;
    Shader* shader = material != nullptr ? material->shader : nullptr;
    const MeshDrawSource* source = static_cast<const MeshDrawSource*>(node.customData);
    if (shader == nullptr || shader->GetRuntime() == nullptr || source == nullptr)
        return;
    device.SetWorldMatrixAndType(node.renderData.worldMatrix, node.renderData.transformType);
    SubShader& subShader = shader->GetRuntime()->GetActiveSubShader();
    for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
    {
        RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
        if (material->ApplyPass(shaderState, shader, subShader.GetPass(passIndex), passIndex, true, nullptr, programs, nullptr) < 0)
            continue;
        const RuntimeSubProgram* vertex = programs[kShaderStageVertex];
        const uint32_t channels = vertex != nullptr ? uint32_t(vertex->GetVertexInputChannelMask()) : 1u;
        MeshDrawStreams streams;
        MeshDrawRange range;
        if (!source->PrepareDraw(channels, uint32_t(materialIndex), streams, range, false))
            continue;
        GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
        int strides[kMaxMeshDrawStreams] = {};
        for (int i = 0; i < streams.streamCount; ++i)
        {
            buffers[i] = streams.streams[i].buffer;
            strides[i] = streams.streams[i].stride;
        }
        device.DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
    }
}

inline void TestRenderLoop(Camera& camera, int32_t renderFlags, CullResults& results)
{
    (void)renderFlags;
    GfxDevice* device = CurrentOrMainGfxDevice();
    ShaderPassContext* shaderState = GetGlobalShaderPassContext();
    if (device == nullptr || shaderState == nullptr)
        return;
    camera.Clear(false);
    CullRenderData* data = results.PrepareRenderData();
    if (data == nullptr)
        return;
    const RenderNodeQueue& queue = data->mainQueue;
    std::vector<TestRenderItem> items;
    for (int32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        for (int32_t m = 0; m < node.materialCount; ++m)
        {
            const int32_t renderQueue = TestItemRenderQueue(node.materials[m]);
            if (renderQueue <= kTestLoopLastOpaqueQueue)
                items.push_back({renderQueue, i, m});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const TestRenderItem& a, const TestRenderItem& b) { return a.queue < b.queue; });
    for (const TestRenderItem& item : items)
        DrawTestRenderItem(*device, *shaderState, queue.GetNode(item.nodeIndex), item.materialIndex);
}

// Installs the loop as the built-in one for its life and puts the previous one back.
class ScopedTestRenderLoop
{
public:
    ScopedTestRenderLoop() : m_Previous(GetBuiltinRenderLoop()) { SetBuiltinRenderLoop(&TestRenderLoop); }
    ~ScopedTestRenderLoop() { SetBuiltinRenderLoop(m_Previous); }
    ScopedTestRenderLoop(const ScopedTestRenderLoop&) = delete;
    ScopedTestRenderLoop& operator=(const ScopedTestRenderLoop&) = delete;

private:
    BuiltinRenderLoopFunction m_Previous;
};
} // namespace morix::test
