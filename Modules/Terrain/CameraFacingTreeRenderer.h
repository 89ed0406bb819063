#pragma once
// CameraFacingTreeRenderer: the tree renderer the terrain makes for a camera while an XR device
// is active. Billboards face the camera (their atlas is rendered from a camera that follows the
// viewer's yaw only, refreshed at 45 degrees of yaw), and across the band B - L .. B + L around
// the billboard distance a tree is drawn both as mesh and as billboard, the mesh fading out by
// alpha (1 - clamp((dist - B) / L, 0, 1)) instead of squashing; billboards are not sorted.
//
// Without an active XR device at construction the renderer has no imposter of its own and
// draws exactly as the plain TreeRenderer does (a device that went away does not leave it
// drawing through a null imposter).
//
// Main thread only, like the TreeRenderer.

#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Terrain/TreeRenderer.h"

namespace morix
{
class CameraFacingTreeImposter final : public TreeImposters
{
public:
    static constexpr float kRefreshYaw = 0.785398f;

    // The atlas gets mip-map bias 0.
    explicit CameraFacingTreeImposter(const TreeDatabase& database);

    // Euler angles in radians: the camera turns to the yaw only; the strips are rendered again
    // when the atlas has no device texture, no yaw was stored yet, or the yaw moved by 45
    // degrees or more (wrapped into (-pi, pi]). Whether they were.
    bool Update(float angleX, float angleY);
    // The camera's camera-to-world matrix of the last update (the billboard axes).
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    float GetStoredYaw() const { return m_StoredYaw; }

private:
    float m_StoredYaw;
    Matrix4x4f m_CameraToWorld = Matrix4x4f::identity;
};

class CameraFacingTreeRenderer final : public TreeRenderer
{
public:
    CameraFacingTreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition);
    ~CameraFacingTreeRenderer() override;

    void Render(const TreeRenderCamera& camera, const TreeRenderLights& lights, int32_t layer, float treeDistance, float billboardDistance,
                float crossFadeLength) override;
    void CullCell(TreeCell* cell, const Plane* planes, dynamic_array<uint64_t>& billboards, const Vector3f& cameraPosition, float b2,
                  float t2) override;
    void CreateBillboardMaterial() override;

    CameraFacingTreeImposter* GetFacingImposter() const { return m_FacingImposter; }
    float GetFadeStart() const { return m_FadeStart; }
    float GetBandFar() const { return m_BandFar; }
    float GetBandNear() const { return m_BandNear; }

private:
    void SetFacingProperties(const TreeRenderCamera& camera, float treeDistanceSquared, bool batch, float fadeLength);

    CameraFacingTreeImposter* m_FacingImposter = nullptr;
    float m_FadeStart = 0.0f;
    float m_BandFar = 0.0f;
    float m_BandNear = 0.0f;
};
} // namespace morix
