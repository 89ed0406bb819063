#pragma once
// A built-in loop state over a node queue of its own, on a device that records nothing, for the
// passes that draw nodes: each node drawn is recorded as "<its layer>/<its sub-mesh>", its layer
// being its index in the queue. Everything made here is released by the fixture.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix::test
{
class LoopPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.vertexInputMask = 0x7;
        SetMainGfxDevice(&device);
        Draws() = &draws;
        cullData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
        loop = BuiltinRenderLoop::Create();
        state = CreateBuiltinLoopState(nullptr, cullData, *loop);
        state->worldToCamera.SetIdentity();
    }
    void TearDown() override
    {
        if (loop->state != nullptr)
            ReleaseBuiltinLoopState(loop->state);
        BuiltinRenderLoop::Destroy(loop);
        cullData->Release();
        scene.reset();
        SetMainGfxDevice(nullptr);
        Draws() = nullptr;
    }

    // A node drawing the materials (queue overrides where given) at camera depth z.
    RenderNode& AddNode(std::initializer_list<SharedMaterialData*> materials, float z, std::initializer_list<int32_t> queues = {})
    {
        RenderNode node;
        node.layer = cullData->mainQueue.GetNodeCount();
        node.drawCallback = RecordDraw;
        node.nodeFlags = 1;
        node.renderData.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        m_Slots.push_back(std::make_unique<RenderNodeMaterial[]>(materials.size()));
        node.materials = m_Slots.back().get();
        node.materialCount = static_cast<int32_t>(materials.size());
        int32_t index = 0;
        for (SharedMaterialData* material : materials)
        {
            material->AddReference();
            node.materials[index] = RenderNodeMaterial{material, index < int32_t(queues.size()) ? queues.begin()[index] : -1};
            ++index;
        }
        cullData->mainQueue.GetNodes().push_back(node);
        return cullData->mainQueue.GetNodes().back();
    }

    PassTestDevice device;
    std::unique_ptr<LoopTestScene> scene = std::make_unique<LoopTestScene>();
    CullRenderData* cullData = nullptr;
    BuiltinRenderLoop* loop = nullptr;
    BuiltinLoopState* state = nullptr;
    std::vector<std::string> draws;

private:
    static std::vector<std::string>*& Draws()
    {
        static std::vector<std::string>* recorded = nullptr;
        return recorded;
    }
    static void RecordDraw(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t subMesh)
    {
        Draws()->push_back(std::to_string(queue.GetNode(nodeIndex).layer) + "/" + std::to_string(subMesh));
    }

    std::vector<std::unique_ptr<RenderNodeMaterial[]>> m_Slots;
};
} // namespace morix::test
