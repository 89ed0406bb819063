/*
 * Draws a terrain's trees for an XR viewer, with billboards that face the camera and a distance
 * band in which mesh and billboard overlap. Render drives a frame: it derives the band, culls,
 * lets the imposter re-render its atlas when the yaw has moved far enough, then draws the batched
 * cells and the loose billboards and updates the mesh trees. CullCell sorts trees by the band
 * fields Render writes, so these must be set before culling starts. The imposter exists only if an
 * XR device was active at construction; without it Render and CullCell hand over to the base
 * class.
 */
#include "Modules/Terrain/CameraFacingTreeRenderer.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/Terrain/TreeDatabase.h"

namespace morix
{
namespace
{
constexpr float kFacingPi = 3.1415927f;

// Wraps a yaw difference into (-pi, pi] so that turning across the seam counts as a small move.
// From a stored 3.0 to -3.0 the raw difference is -6.0, which becomes about 0.283, below the
// refresh limit.
float FacingYawDifference(float d)
{
    d = std::fmod(d, 2.0f * kFacingPi);
    if (d > kFacingPi)
        d -= 2.0f * kFacingPi;
    else if (d <= -kFacingPi)
        d += 2.0f * kFacingPi;
    return d;
}
} // namespace

// NaN stands for "no yaw stored yet". Any real number, 0 included, would be a possible yaw and
// could suppress the first render of the strips.
CameraFacingTreeImposter::CameraFacingTreeImposter(const TreeDatabase& database) : TreeImposters(database), m_StoredYaw(std::nanf(""))
{
    if (m_Texture != nullptr)
        m_Texture->SetMipMapBias(0.0f);
}

bool CameraFacingTreeImposter::Update(float, float angleY)
{
    // The camera turns and its matrices are read on every call, ahead of the early return, so the
    // billboard axes follow the viewer while the atlas may lag by up to 45 degrees.
    if (m_Camera != nullptr)
    {
        m_Camera->GetGameObject().QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.0f, angleY, 0.0f)));
        m_Camera->GetCameraToWorldMatrix(m_CameraToWorld);
        m_ViewMatrix = m_Camera->GetWorldToCameraMatrix();
    }
    // An atlas that lost its device texture has no content to reuse, so it forces a render even at
    // an unchanged yaw.
    const bool stored = m_Texture != nullptr && m_Texture->IsCreated();
    if (stored && !std::isnan(m_StoredYaw) && std::fabs(FacingYawDifference(angleY - m_StoredYaw)) < kRefreshYaw)
        return false;
    // Holds the yaw of the last render, not of the last call, so slow turning adds up: in steps of
    // 0.3 rad the calls at 0.3 and 0.6 keep the atlas and the one at 0.9 renders it again.
    m_StoredYaw = angleY;
    ++m_RefreshCount;
    if (m_Camera != nullptr)
        m_Camera->SetTargetTexture(m_Texture);
    RenderStrips();
    return true;
}

CameraFacingTreeRenderer::CameraFacingTreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition)
    : TreeRenderer(database, terrainPosition, false)
{
    // Leaving here keeps m_FacingImposter null, which is the switch Render and CullCell test. A
    // device that becomes active later does not change this renderer.
    if (GetDatabase() == nullptr || GetActiveXRDevice() == nullptr)
        return;
    delete m_FacingImposter;
    m_FacingImposter = new CameraFacingTreeImposter(database);
    // Comes after the imposter is made, because the material takes its main texture from the
    // imposter's atlas.
    CameraFacingTreeRenderer::CreateBillboardMaterial();
}

CameraFacingTreeRenderer::~CameraFacingTreeRenderer()
{
    // The renderer owns the imposter, so a pointer obtained from GetFacingImposter must not
    // outlive it.
    delete m_FacingImposter;
    m_FacingImposter = nullptr;
}

void CameraFacingTreeRenderer::CreateBillboardMaterial()
{
    ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String("Hidden/TerrainEngine/CameraFacingBillboardTree")) : nullptr;
    if (shader == nullptr)
    {
        MORIX_LOG_ERROR("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/CameraFacingBillboardTree "
                        "shader in Graphics settings.");
        // The fallback keeps a usable material when the billboard shader is missing; the shader
        // may still be null here if there is no mapper or the second lookup finds nothing.
        shader = mapper != nullptr ? mapper->LookUpShaderByName(String("Diffuse")) : nullptr;
    }
    // The previous material is deleted before its pointer is overwritten, so a repeated call
    // leaves none behind.
    if (m_BillboardMaterial != nullptr)
        Object::Delete(m_BillboardMaterial);
    m_BillboardMaterial = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    static const FastPropertyName kMainTex("_MainTex");
    if (m_BillboardMaterial != nullptr && m_FacingImposter != nullptr && m_BillboardMaterial->HasProperty(kMainTex))
        m_BillboardMaterial->SetTexture(kMainTex, m_FacingImposter->GetTexture());
}

// Packs the values one billboard draw needs. The distances vector carries the squared tree
// distance, the batch flag, the band's near edge and the fade length, so m_BandNear must be
// current; the hash comes last, once every value is in.
void CameraFacingTreeRenderer::SetFacingProperties(const TreeRenderCamera& camera, float treeDistanceSquared, bool batch, float L)
{
    static const FastPropertyName kFront("_TreeBillboardCameraFront");
    static const FastPropertyName kPos("_TreeBillboardCameraPos");
    static const FastPropertyName kDistances("_TreeBillboardDistances");
    m_BillboardProperties.Clear(true);
    m_BillboardProperties.Reserve(5);
    m_BillboardProperties.SetVector(kFront.GetId(), Vector4f(0.0f, 0.0f, 0.0f, 0.05f), kShaderPropertyFlagsNone);
    m_BillboardProperties.SetVector(kPos.GetId(), Vector4f(camera.position.x, camera.position.y, camera.position.z, 0.0f),
                                    kShaderPropertyFlagsNone);
    m_BillboardProperties.SetVector(kDistances.GetId(), Vector4f(treeDistanceSquared, batch ? 1.0f : 0.0f, m_BandNear, L),
                                    kShaderPropertyFlagsNone);
    m_BillboardProperties.ComputeHash();
}

void CameraFacingTreeRenderer::Render(const TreeRenderCamera& camera, const TreeRenderLights& lights, int32_t layer, float treeDistance,
                                      float billboardDistance, float crossFadeLength)
{
    if (m_FacingImposter == nullptr)
    {
        TreeRenderer::Render(camera, lights, layer, treeDistance, billboardDistance, crossFadeLength);
        return;
    }
    Plane planes[kFrustumPlaneCount];
    if (!BeginRender(camera, layer, planes))
        return;
    // The fade length is cut to the room left before the tree distance. With trees to 200,
    // billboards from 50 and a fade of 5, S is 50, L is 5 and the band runs from 45 to 55; with
    // trees to 52, L shrinks to 2. If billboards start beyond the tree distance, L is 0 and every
    // tree in range stays a mesh.
    const float S = std::min(treeDistance, billboardDistance);
    const float L = crossFadeLength < 0.0f ? 0.0f : std::min(treeDistance - S, crossFadeLength);
    m_FadeStart = billboardDistance;
    m_BandNear = billboardDistance - L;
    m_BandFar = billboardDistance + L;
    // Squared limits let culling compare without a square root. The billboard limit is the band's
    // far edge: for S = 50 and L = 5 it is 55 squared, 3025.
    const float t2 = treeDistance * treeDistance, b2 = (S + L) * (S + L);
    CullAndRecycle(planes, camera.position, b2, t2);
    SetTreeLightGlobals(lights);
    // The texture is bound again only after a render of the strips; between refreshes the material
    // keeps the one it has.
    if (m_FacingImposter->Update(camera.angleX, camera.angleY) && m_BillboardMaterial != nullptr)
    {
        static const FastPropertyName kMainTex("_MainTex");
        if (m_BillboardMaterial->HasProperty(kMainTex))
            m_BillboardMaterial->SetTexture(kMainTex, m_FacingImposter->GetTexture());
    }
    for (TreeCell* cell : m_ActiveBatches)
    {
        SetFacingProperties(camera, t2, true, L);
        DrawTreeMesh(cell->batchMesh, m_BillboardMaterial, layer, camera.sceneCullingMask, camera.cameraInstanceID, m_BillboardProperties);
    }
    if (!m_LastBillboards.empty())
    {
        // The mesh for loose billboards is made at the first need and reused by later frames. It
        // is marked dynamic because its geometry is rebuilt at every draw.
        if (m_BillboardMesh == nullptr)
        {
            Object* object =
                ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
            if (object != nullptr)
            {
                m_BillboardMesh = static_cast<Mesh*>(object);
                m_BillboardMesh->Reset();
                m_BillboardMesh->AwakeFromLoad(kAwakeModeClone);
                m_BillboardMesh->SetHideFlags(kHideFlagsHiddenAndNotSaved);
                m_BillboardMesh->MarkDynamic();
            }
        }
        if (m_BillboardMesh != nullptr)
        {
            // The property block is shared with the batch draws above, so it is refilled here with
            // the batch flag off.
            SetFacingProperties(camera, t2, false, L);
            BuildBillboardMesh(*m_BillboardMesh, m_LastBillboards, true, m_FacingImposter);
            DrawTreeMesh(m_BillboardMesh, m_BillboardMaterial, layer, camera.sceneCullingMask, camera.cameraInstanceID,
                         m_BillboardProperties);
        }
    }
    UpdateMeshTreeProperties(false, false, true, camera.forward, L, S, b2, billboardDistance);
}

void CameraFacingTreeRenderer::CullCell(TreeCell* cell, const Plane* planes, dynamic_array<uint64_t>& billboards,
                                        const Vector3f& cameraPosition, float b2, float t2)
{
    if (m_FacingImposter == nullptr)
    {
        TreeRenderer::CullCell(cell, planes, billboards, cameraPosition, b2, t2);
        return;
    }
    // Trees are tested one by one only when WalkCell returns true; otherwise nothing more is done
    // for this cell here.
    if (!WalkCell(cell, planes, billboards, cameraPosition, b2, t2, m_FacingImposter))
        return;
    dynamic_array<TreeInstance>& instances = GetDatabase()->GetInstances();
    const dynamic_array<TreePrototypeData>& prototypes = GetDatabase()->GetPrototypeData();
    for (uint64_t index : cell->instances)
    {
        if (index >= instances.size())
            continue;
        TreeInstance& instance = instances[static_cast<size_t>(index)];
        if (instance.index < 0 || static_cast<size_t>(instance.index) >= prototypes.size())
            continue;
        const Vector3f position = GetWorldPosition(instance);
        // Distance is measured on the ground plane: height is left out, so a tree far below the
        // camera counts as near.
        const float dx = position.x - cameraPosition.x, dz = position.z - cameraPosition.z;
        const float dist2 = dx * dx + dz * dz;
        // Written before the range test, so trees beyond the tree distance get a current value
        // too.
        instance.temporaryDistance = dist2;
        if (dist2 >= t2)
            continue;
        const float dist = std::sqrt(dist2);
        if (!IntersectAABBFrustum(TreePlacedBounds(prototypes[static_cast<size_t>(instance.index)], instance, position), planes))
            continue;
        // Inside the band a tree enters both lists. With a band of 45 to 55, a tree at 40 is mesh
        // only, one at 50 is both and one at 55 is billboard only. With no fade the two edges
        // coincide and each tree lands in exactly one list.
        if (dist >= m_BandNear)
            billboards.push_back(index);
        if (dist < m_BandFar)
            m_VisibleMeshTrees.push_back(index);
    }
}
} // namespace morix
