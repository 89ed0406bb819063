#pragma once
// Test scenes for the built-in loop's list, sort and job logic: shaders of in-memory passes
// (named by light mode), material records with a chosen instance ID, queue and tags, and a
// node queue whose nodes point at them. Everything made here is released by the fixture.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix::test
{
class LoopTestScene
{
public:
    LoopTestScene() = default;
    ~LoopTestScene()
    {
        queue.reset();
        m_Slots.clear();
        for (SharedMaterialData* material : m_Materials)
            material->Release();
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
    }
    LoopTestScene(const LoopTestScene&) = delete;
    LoopTestScene& operator=(const LoopTestScene&) = delete;

    // A shader of the given sub-shaders (owned by it).
    Shader* MakeShader(std::initializer_list<SubShader*> subShaders)
    {
        Shader* shader = MakeTestShader("LoopTest", MakeTestRuntime("LoopTest", subShaders));
        m_Shaders.push_back(shader);
        return shader;
    }
    // One sub-shader of one pass of each light mode given (null: no tag), with optional tags.
    static SubShader* MakeSubShader(std::initializer_list<const char*> lightModes,
                                    std::initializer_list<std::pair<const char*, const char*>> tags = {})
    {
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        for (const char* mode : lightModes)
        {
            TestPassDesc passDesc;
            passDesc.lightMode = mode;
            subShader->AddPass(MakeTestPass(passDesc));
        }
        for (const auto& [tag, value] : tags)
            subShader->SetTag(ShaderTagToID(tag), ShaderTagToID(value));
        return subShader;
    }

    SharedMaterialData* MakeMaterial(Shader* shader, InstanceID id, bool instancing = false)
    {
        SharedMaterialData* material = SharedMaterialData::Create();
        material->shader = shader;
        material->ownerMaterial = id;
        material->SetFlag(kInstancingEnabled, instancing);
        m_Materials.push_back(material);
        return material;
    }

    // Appends a node drawing the materials (queue override -1 unless given) at the position.
    RenderNode& AddNode(std::initializer_list<SharedMaterialData*> materials, const Vector3f& centre = Vector3f(0, 0, 0),
                        std::initializer_list<int32_t> queueOverrides = {})
    {
        RenderNode node;
        node.renderData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.materialCount = static_cast<int32_t>(materials.size());
        m_Slots.push_back(std::make_unique<RenderNodeMaterial[]>(materials.size()));
        node.materials = m_Slots.back().get();
        int32_t index = 0;
        for (SharedMaterialData* material : materials)
        {
            material->AddReference();
            node.materials[index] = RenderNodeMaterial{material, -1};
            if (index < static_cast<int32_t>(queueOverrides.size()))
                node.materials[index].customRenderQueue = queueOverrides.begin()[index];
            ++index;
        }
        queue->GetNodes().push_back(node);
        return queue->GetNodes().back();
    }

    std::unique_ptr<RenderNodeQueue> queue = std::make_unique<RenderNodeQueue>(kMemTempAlloc);

private:
    std::vector<std::unique_ptr<RenderNodeMaterial[]>> m_Slots;
    std::vector<SharedMaterialData*> m_Materials;
    std::vector<Shader*> m_Shaders;
};
} // namespace morix::test
