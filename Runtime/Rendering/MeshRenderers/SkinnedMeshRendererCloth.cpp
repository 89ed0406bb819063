// The skinned renderer's side of the cloth: a CPU copy of the skinned stream that the cloth
// turns into constraints and overwrites with its particles, then the upload into the
// renderer's vertex buffer.

#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Skinning/SkinnedMeshDeformation.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"

namespace morix
{
void SkinnedMeshRenderer::CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out)
{
    out.clear();
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    if (manager == nullptr)
        return;
    dynamic_array<SkinnedMeshRenderer*> due(kMemTempAlloc);
    manager->CollectClothRenderers(due);
    for (SkinnedMeshRenderer* renderer : due)
    {
        if (renderer->m_Cloth != nullptr && renderer->PrepareClothSkinning())
            out.push_back(renderer);
    }
}

void SkinnedMeshRenderer::SkinClothRenderers(dynamic_array<SkinnedMeshRenderer*>& list)
{
    size_t kept = 0;
    for (SkinnedMeshRenderer* renderer : list)
    {
        if (renderer->m_ClothRecord == nullptr)
            continue;
        renderer->SkinForCloth();
        renderer->HandSkinnedVerticesToCloth(false);
        renderer->ReleaseClothSkinning();
        list[kept++] = renderer;
    }
    list.resize_uninitialized(kept);
}

void SkinnedMeshRenderer::UploadClothRenderers(const dynamic_array<SkinnedMeshRenderer*>& list)
{
    for (SkinnedMeshRenderer* renderer : list)
        renderer->ApplyClothResults();
}

bool SkinnedMeshRenderer::PrepareClothSkinning()
{
    ReleaseClothSkinning();
    if (m_Cloth == nullptr)
        return false;
    if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr && cloth->CheckSkinnedMesh != nullptr)
        cloth->CheckSkinnedMesh(*m_Cloth, *this);
    // The check may have rebuilt the cloth, or dropped it.
    if (m_Cloth == nullptr)
        return false;
    // The bounds first: reading them syncs the renderer's transforms, which may start a new
    // frame and swap the skinned buffers (motion vectors); the buffer the results go into is
    // the one current after that.
    Transform* root = GetActualRootBone();
    const float boundsRadius = root != nullptr ? Magnitude(GetLocalAABB().GetExtent()) : 0.0f;
    SkinningRecord* record = PrepareSkinning(kSkinningPrepareNoVertexBuffer | kSkinningPrepareClothVertices, nullptr);
    if (record == nullptr)
        return false;
    if (!EnsureSkinnedVertexBuffer(false) || record->outputStride < 12)
    {
        SkinningRecord::Release(record);
        return false;
    }
    m_ClothVertices.resize_uninitialized(size_t(record->vertexCount) * size_t(record->outputStride));
    record->outputVertices = m_ClothVertices.data();
    record->releaseAfterJob = 0;
    m_ClothStride = record->outputStride;
    m_ClothNormalOffset = record->hasNormals ? record->normalOffset : -1;
    m_ClothTangentOffset = record->hasTangents ? record->tangentOffset : -1;
    m_ClothRecord = record;
    if (root != nullptr)
    {
        m_ClothTransformInfo.worldToLocalNoScale = root->GetWorldToLocalMatrixNoScale();
        m_ClothTransformInfo.rotation = root->GetRotation();
        m_ClothTransformInfo.lossyScale = root->GetWorldScaleLossy();
        m_ClothTransformInfo.position = root->GetPosition();
        m_ClothTransformInfo.boundsRadius = boundsRadius;
        m_HasClothTransformInfo = true;
    }
    return true;
}

bool SkinnedMeshRenderer::SkinForCloth()
{
    if (m_ClothRecord == nullptr)
        return false;
    DeformSkinnedMesh(*m_ClothRecord);
    return true;
}

void SkinnedMeshRenderer::HandSkinnedVerticesToCloth(bool readBack)
{
    if (m_Cloth == nullptr || m_ClothVertices.empty() || m_ClothStride <= 0)
        return;
    const ClothModuleInterface* cloth = GetClothInterface();
    if (cloth == nullptr || cloth->SetSkinnedVertices == nullptr)
        return;
    uint8_t* base = m_ClothVertices.data();
    cloth->SetSkinnedVertices(*m_Cloth, base, m_ClothNormalOffset >= 0 ? base + m_ClothNormalOffset : nullptr,
                              m_ClothTangentOffset >= 0 ? base + m_ClothTangentOffset : nullptr, m_ClothStride, readBack);
}

void SkinnedMeshRenderer::ReleaseClothSkinning()
{
    SkinningRecord* record = m_ClothRecord;
    m_ClothRecord = nullptr;
    SkinningRecord::Release(record);
}

void SkinnedMeshRenderer::ApplyClothResults()
{
    m_HasClothTransformInfo = false;
    if (m_ClothVertices.empty() || m_ClothStride < 12)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr && m_SkinnedVertexBuffer != nullptr)
        device->UpdateBuffer(m_SkinnedVertexBuffer, m_ClothVertices.data(),
                             std::min<size_t>(m_ClothVertices.size(), size_t(m_SkinnedVertexBuffer->desc.size)));
    // The bounds of the simulated positions, in the root's frame like the vertices.
    const size_t count = m_ClothVertices.size() / size_t(m_ClothStride);
    if (count == 0)
        return;
    // Four lanes a vertex (the fourth is whatever follows the position and is dropped); the
    // last vertex alone, as its fourth lane may lie past the array.
    const uint8_t* base = m_ClothVertices.data();
    const size_t stride = size_t(m_ClothStride);
    __m128 low = _mm_setr_ps(0, 0, 0, 0);
    std::memcpy(&low, base, 12);
    __m128 high = low;
    // Two chains, so that each min and max waits on the one two vertices back.
    __m128 low2 = low, high2 = low;
    size_t i = 1;
    for (; i + 2 < count; i += 2)
    {
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(base + i * stride));
        const __m128 q = _mm_loadu_ps(reinterpret_cast<const float*>(base + (i + 1) * stride));
        low = _mm_min_ps(p, low);
        high = _mm_max_ps(p, high);
        low2 = _mm_min_ps(q, low2);
        high2 = _mm_max_ps(q, high2);
    }
    for (; i + 1 < count; ++i)
    {
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(base + i * stride));
        low = _mm_min_ps(p, low);
        high = _mm_max_ps(p, high);
    }
    low = _mm_min_ps(low2, low);
    high = _mm_max_ps(high2, high);
    if (count > 1)
    {
        __m128 p = low;
        std::memcpy(&p, base + (count - 1) * stride, 12);
        low = _mm_min_ps(p, low);
        high = _mm_max_ps(p, high);
    }
    alignas(16) float lowLanes[4], highLanes[4];
    _mm_store_ps(lowLanes, low);
    _mm_store_ps(highLanes, high);
    const Vector3f minimum(lowLanes[0], lowLanes[1], lowLanes[2]), maximum(highLanes[0], highLanes[1], highLanes[2]);
    SetLocalAABB(AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f));
}
} // namespace morix
