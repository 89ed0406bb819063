#pragma once
// Meshes and render nodes for the batching tests: geometry blocks laid out by the vertex-data
// code (positions at (i, 2 i, 3 i) / 8 plus a per-mesh offset, normals and texture coordinates
// from the vertex number), nodes in a real RenderNodeQueue whose draw record points at them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix::test
{
struct BatchTestSubMesh
{
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    MeshTopology topology = kMeshTopologyTriangles;
};

// A mesh of vertexCount vertices with the channels of mask (default formats) and the indices;
// vertex i: position ((i + offset) / 8, 2 (i + offset) / 8, 3 (i + offset) / 8), normal a unit
// vector from i, colour (i, 2 i, 3 i, 255), texcoord0 (i, -i). One reference (the test's).
inline MeshSharedData* MakeBatchTestMesh(uint32_t vertexCount, uint32_t mask, const std::vector<uint16_t>& indices,
                                         const std::vector<BatchTestSubMesh>& subMeshes, float offset = 0.0f,
                                         const ChannelFormats& formats = DefaultChannelFormats)
{
    MeshSharedData* mesh = CreateMeshSharedData(kMemTempAlloc);
    EXPECT_TRUE(mesh->vertexData.Resize(vertexCount, mask, 0, DefaultStreamLayout, formats));
    VertexData& data = mesh->vertexData;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const float v = (float(i) + offset) / 8.0f;
        const float position[3] = {v, 2.0f * v, 3.0f * v};
        std::memcpy(data.GetChannelDataPtr(kShaderChannelVertex) + size_t(i) * data.GetChannelStride(kShaderChannelVertex), position, 12);
        if (data.HasChannel(kShaderChannelNormal))
        {
            const float angle = 0.37f * float(i);
            const float normal[3] = {std::cos(angle) * 0.6f, std::sin(angle) * 0.6f, 0.8f};
            std::memcpy(data.GetChannelDataPtr(kShaderChannelNormal) + size_t(i) * data.GetChannelStride(kShaderChannelNormal), normal, 12);
        }
        if (data.HasChannel(kShaderChannelColor) && data.GetChannel(kShaderChannelColor).format == kVertexFormatColor)
        {
            const uint8_t color[4] = {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 255};
            std::memcpy(data.GetChannelDataPtr(kShaderChannelColor) + size_t(i) * data.GetChannelStride(kShaderChannelColor), color, 4);
        }
        if (data.HasChannel(kShaderChannelTexCoord0) && data.GetChannel(kShaderChannelTexCoord0).format == kVertexFormatFloat)
        {
            const float uv[2] = {float(i), -float(i)};
            std::memcpy(data.GetChannelDataPtr(kShaderChannelTexCoord0) + size_t(i) * data.GetChannelStride(kShaderChannelTexCoord0), uv,
                        8);
        }
        if (data.HasChannel(kShaderChannelTangent))
        {
            const float tangent[4] = {0.8f, 0.0f, -0.6f, (i % 2) ? -1.0f : 1.0f};
            std::memcpy(data.GetChannelDataPtr(kShaderChannelTangent) + size_t(i) * data.GetChannelStride(kShaderChannelTangent), tangent,
                        16);
        }
    }
    mesh->indexBuffer.resize_uninitialized(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 2);
    for (const BatchTestSubMesh& s : subMeshes)
    {
        SubMesh subMesh;
        subMesh.firstByte = s.firstIndex * 2;
        subMesh.indexCount = s.indexCount;
        subMesh.firstVertex = s.firstVertex;
        subMesh.vertexCount = s.vertexCount;
        subMesh.topology = s.topology;
        mesh->subMeshes.push_back(subMesh);
    }
    return mesh;
}

// Nodes of a real queue; each node's draw record names its mesh (no reference of its own: the
// test keeps the meshes alive).
class BatchTestNodes
{
public:
    BatchTestNodes() : m_Queue(kMemTempAlloc) {}
    ~BatchTestNodes()
    {
        m_Queue.GetNodes().clear();
    }

    uint32_t Add(MeshSharedData* mesh, const Matrix4x4f& matrix, int32_t transformType = 0, RendererType kind = kRendererMesh)
    {
        MeshDrawSource& source = m_Sources.emplace_back();
        source.sharedData = mesh;
        RenderNode node;
        node.renderData.worldMatrix = matrix;
        node.renderData.transformType = transformType;
        node.renderData.flags[0] = kind;
        node.customData = mesh != nullptr ? &source : nullptr;
        m_Queue.GetNodes().push_back(node);
        return uint32_t(m_Queue.GetNodes().size() - 1);
    }
    RenderNodeQueue& Queue() { return m_Queue; }

private:
    RenderNodeQueue m_Queue;
    std::deque<MeshDrawSource> m_Sources;
};

inline Matrix4x4f TranslationScale(float x, float y, float z, float sx, float sy, float sz)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(2, 2) = sz;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}
} // namespace morix::test
