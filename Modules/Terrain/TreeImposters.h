#pragma once
// TreeImposters: the billboard pictures of a terrain's tree prototypes, rendered at run time into
// one shared render texture ("Tree Imposter Texture", 256 texels high): every prototype gets its
// own vertical strip, sized by its width-to-height ratio (capped at 1), and is drawn there by a
// hidden orthographic camera ("Imposter Camera") turned to the viewer's angles.
//
// - The texture width is the power of two nearest to S = sum(min(A, 1) x 256 + 1), at most 2048;
//   each strip is inset by one texel on both sides.
// - UpdateImposters re-renders every strip only when either camera angle moved by 0.1 degree or
//   more (the difference wrapped into (-pi, pi]) or the texture lost its storage.
// - GetBillboardFadeFactors gives the billboard shader's pitch-dependent factors.
//
// A prototype with billboard height 0 carries aspect 1 in its record, so its strip is a full
// 256-texel strip rather than a NaN width.
//
// Main thread only, during the tree renderer's frame work: the refresh draws immediately.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"

namespace morix
{
class Camera;
class RenderTexture;
class TreeDatabase;
struct TreePrototypeData;

class TreeImposters
{
public:
    static constexpr int32_t kStripHeight = 256;
    static constexpr int32_t kMaximumWidth = 2048;
    static constexpr float kRefreshAngle = 0.0017453292f;
    static constexpr int32_t kUnchangedLimit = 15;

    explicit TreeImposters(const TreeDatabase& database);
    virtual ~TreeImposters();
    TreeImposters(const TreeImposters&) = delete;
    TreeImposters& operator=(const TreeImposters&) = delete;

    // Camera angles in radians; true when the render target was switched back to the texture
    // (the caller then updates its billboard material's "_MainTex").
    bool UpdateImposters(float angleX, float angleY);
    // true: render into the texture; false: into the alternate target. Whether it changed.
    bool SetImposterTarget(bool target);
    void SetAlternateTarget(RenderTexture* target) { m_AlternateTarget = target; }

    // The width of the atlas for the ratios, and each strip's normalised area.
    static int32_t ComputeLayout(const float* aspects, size_t count, dynamic_array<Rectf>* areas);
    // Returns the pitch factor a (also written to a); b = 1 - cos(pitch).
    static float GetBillboardFadeFactors(const TreeImposters& imposters, float& b, float& a);

    const dynamic_array<Rectf>& GetAreas() const { return m_Areas; }
    RenderTexture* GetTexture() const { return m_Texture; }
    Camera* GetCamera() const { return m_Camera; }
    float GetLastAngleX() const { return m_LastAngleX; }
    float GetLastAngleY() const { return m_LastAngleY; }
    int32_t GetUnchangedCount() const { return m_UnchangedCount; }
    bool GetTargetFlag() const { return m_TargetFlag; }
    const Matrix4x4f& GetViewMatrix() const { return m_ViewMatrix; }
    // How many times the strips were rendered (tools and tests).
    int32_t GetRefreshCount() const { return m_RefreshCount; }
    int32_t GetWidth() const { return m_Width; }

    // Where RenderPrototype puts the camera for a prototype: position and orthographic size.
    static void GetPrototypeView(const TreePrototypeData& prototype, const Matrix4x4f& cameraRotation, float cameraPosition[3],
                                 float& orthographicSize, float& aspect);

protected:
    void RenderPrototype(const Rectf& area, const TreePrototypeData& prototype);
    RenderTexture* CurrentTarget() const;
    // Every prototype into its strip of the current target, from the camera as it is turned;
    // the current camera is kept.
    void RenderStrips();

    const TreeDatabase* m_Database;
    dynamic_array<Rectf> m_Areas;
    Camera* m_Camera = nullptr;
    RenderTexture* m_AlternateTarget = nullptr;
    RenderTexture* m_Texture = nullptr;
    float m_LastAngleX;
    float m_LastAngleY;
    bool m_TargetFlag = true;
    int32_t m_UnchangedCount = 0;
    int32_t m_StripHeight = kStripHeight;
    Matrix4x4f m_ViewMatrix = Matrix4x4f::identity;
    int32_t m_RefreshCount = 0;
    int32_t m_Width = 0;
};
} // namespace morix
