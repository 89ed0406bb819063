/*
 * Draws pictures of tree prototypes into vertical strips of one shared texture and redraws them
 * once the viewer has turned far enough. The constructor fixes the atlas width and strip areas
 * from the database's records, then makes a hidden camera. UpdateImposters compares the given
 * angles with the last ones, turns the camera and calls RenderStrips, which clears the whole
 * target and has RenderPrototype aim the camera for each strip. The last angles are shared: the
 * refresh test and the fade factors both read them.
 */
#include "Modules/Terrain/TreeImposters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/Culling/CameraFlags.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Modules/Terrain/TreeDatabase.h"

namespace morix
{
namespace
{
constexpr float kImposterPi = 3.1415927f;
constexpr float kImposterTwoPi = 6.2831855f;

// The difference wrapped into (-pi, pi].
float WrappedAngleDifference(float a, float b)
{
    // fmod keeps the sign of a - b, so both corrections are needed. With a = 6.2 and b = 0.1 the
    // remainder 6.1 becomes about -0.18: a small turn across the 0 / 2 pi seam stays small.
    float d = std::fmod(a - b, kImposterTwoPi);
    if (d > kImposterPi)
        d -= kImposterTwoPi;
    else if (d <= -kImposterPi)
        d += kImposterTwoPi;
    return d;
}

// A prototype whose billboard height is 0 has an infinite (or NaN) ratio: such a strip is
// treated as square.
float ImposterStripRatio(float aspect) { return std::isfinite(aspect) ? std::min(aspect, 1.0f) : 1.0f; }
} // namespace

// Sums the strip widths in texels, picks a power of two for the atlas and divides by the unrounded
// sum, so strips keep their proportions whatever width is chosen. Aspects 1 and 0.5 give 257 + 129
// = 386; 512 is 126 away and 256 is 130 away, so the width is 512. A count of 0 gives width 0 and
// no areas.
int32_t TreeImposters::ComputeLayout(const float* aspects, size_t count, dynamic_array<Rectf>* areas)
{
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
        sum += ImposterStripRatio(aspects[i]) * static_cast<float>(kStripHeight) + 1.0f;
    const uint32_t rounded = static_cast<uint32_t>(sum + 0.5f);
    uint32_t power = 1;
    while (power < rounded)
        power <<= 1;
    // The nearer of the two powers of two around the sum, as unsigned differences.
    const uint32_t half = power / 2;
    // A tie goes to the larger power. One square strip sums to 257, which is 1 from 256 and 255
    // from 512, so it gets 256.
    const uint32_t chosen = rounded - half < power - rounded ? half : power;
    const int32_t width = static_cast<int32_t>(std::min<uint32_t>(chosen, kMaximumWidth));
    if (areas != nullptr)
    {
        areas->resize_uninitialized(count);
        const float texel = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
        float total = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            // The extra texel per strip is in the sum but not in the share, so the shares add up
            // to slightly less than 1 and the last strip ends inside the atlas.
            const float strip = static_cast<float>(kStripHeight) * ImposterStripRatio(aspects[i]) / sum;
            (*areas)[i] = Rectf(total + texel, 0.0f, strip - 2.0f * texel, 1.0f);
            total += strip;
        }
    }
    return width;
}

// The order matters: the texture needs the layout's width and the camera needs the texture. The
// areas match the prototype list as it is now and do not follow later changes. The infinite last
// angles force the first UpdateImposters call to refresh.
TreeImposters::TreeImposters(const TreeDatabase& database)
    : m_Database(&database)
    , m_Areas(kMemTerrain)
    , m_LastAngleX(std::numeric_limits<float>::infinity())
    , m_LastAngleY(std::numeric_limits<float>::infinity())
{
    const dynamic_array<TreePrototypeData>& prototypes = database.GetPrototypeData();
    dynamic_array<float> aspects(kMemTempAlloc);
    for (const TreePrototypeData& prototype : prototypes)
        aspects.push_back(prototype.billboardAspect);
    m_Width = ComputeLayout(aspects.data(), aspects.size(), &m_Areas);

    m_Texture = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                          kMemBaseObject, CreationMode::kRegister));
    if (m_Texture != nullptr)
    {
        m_Texture->Reset();
        m_Texture->SetHideFlags(kHideFlagsHiddenAndNotSaved);
        m_Texture->SetName("Tree Imposter Texture");
        m_Texture->SetWidth(std::max(m_Width, 1));
        m_Texture->SetHeight(m_StripHeight);
        m_Texture->SetColorFormat(0);
        m_Texture->SetDepthFormat(1);
        m_Texture->SetUseMipMap(true);
        m_Texture->SetSRGBReadWrite(false);
        m_Texture->AwakeFromLoad(kAwakeModeDefault);
        if (HasMainGfxDevice())
            m_Texture->Create();
        m_Texture->SetMipMapBias(-1.0f);
    }

    GameObject* gameObject = CreateGameObject("Imposter Camera", "Transform", "Camera", nullptr);
    m_Camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (m_Camera == nullptr)
        return;
    gameObject->SetHideFlags(kHideFlagsHiddenAndNotSaved);
    m_Camera->SetTargetTexture(m_Texture);
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    m_Camera->SetBackgroundColor(ColorRGBA(0.2f, 0.2f, 0.2f, 0.0f));
    m_Camera->SetOrthographic(true);
    // With an empty mask and disabled, the camera draws no scene objects by itself; it only
    // supplies matrices, viewport and target for the draws in RenderPrototype.
    m_Camera->SetCullingMask(0);
    m_Camera->SetEnabled(false);
    m_Camera->SetAllowHDR(false);
    if (IsPlayModeActive())
    {
        // A scene load would otherwise destroy the object and leave m_Camera dangling.
        if (SceneManager* scenes = GetSceneManagerPtr(); scenes != nullptr)
            scenes->DontDestroyOnLoad(gameObject);
    }
}

// The camera goes first, as it still refers to its target. The alternate target is deleted too, so
// a pointer passed to SetAlternateTarget belongs to this object and the caller must not delete it.
TreeImposters::~TreeImposters()
{
    if (m_Camera != nullptr)
        DestroyObjectImmediate(&m_Camera->GetGameObject());
    m_Camera = nullptr;
    if (m_AlternateTarget != nullptr)
        Object::Delete(m_AlternateTarget);
    if (m_Texture != nullptr)
        Object::Delete(m_Texture);
}

// Null when the flag is off and no alternate target was given; RenderStrips then returns without
// drawing.
RenderTexture* TreeImposters::CurrentTarget() const { return m_TargetFlag ? m_Texture : m_AlternateTarget; }

bool TreeImposters::SetImposterTarget(bool target)
{
    if (target == m_TargetFlag)
        return false;
    m_TargetFlag = target;
    if (m_Camera != nullptr)
        m_Camera->SetTargetTexture(CurrentTarget());
    return true;
}

// Skips the redraw while the current target has its storage and both angles are close to the last
// ones, counting each skip. Once the count is 16, above the limit of 15, a call with the alternate
// target bound takes the else branch: it goes back to the shared texture and redraws without
// comparing angles. Only that path returns true.
bool TreeImposters::UpdateImposters(float angleX, float angleY)
{
    bool switched = false;
    if (m_UnchangedCount <= kUnchangedLimit || m_TargetFlag)
    {
        const RenderTexture* target = CurrentTarget();
        const bool stored = target != nullptr && target->IsCreated();
        if (stored && std::isfinite(m_LastAngleX) && std::fabs(WrappedAngleDifference(angleX, m_LastAngleX)) < kRefreshAngle &&
            std::fabs(WrappedAngleDifference(angleY, m_LastAngleY)) < kRefreshAngle)
        {
            ++m_UnchangedCount;
            return false;
        }
    }
    else
    {
        m_TargetFlag = true;
        if (m_Camera != nullptr)
            m_Camera->SetTargetTexture(m_Texture);
        switched = true;
    }

    m_LastAngleX = angleX;
    m_LastAngleY = angleY;
    ++m_RefreshCount;
    if (m_Camera == nullptr)
        return switched;
    // The camera is turned before the view matrix is read, so m_ViewMatrix has the new rotation.
    // RenderPrototype moves the camera afterwards and the stored matrix does not follow.
    Transform* transform = m_Camera->GetGameObject().QueryTransform();
    transform->SetRotation(EulerToQuaternion(Vector3f(angleX, angleY, 0.0f)));
    m_ViewMatrix = m_Camera->GetWorldToCameraMatrix();
    RenderStrips();
    return switched;
}

void TreeImposters::RenderStrips()
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    RenderTexture* target = CurrentTarget();
    if (device == nullptr || target == nullptr || m_Camera == nullptr)
        return;
    if (!target->IsCreated())
        target->Create();
    if (!device->IsInsideFrame())
        device->BeginFrame();

    CameraManager& cameras = GetCameraManager();
    Camera* previous = cameras.GetCurrentCamera();
    RenderTexture* previousTarget = RenderTexture::GetActive();
    cameras.SetCurrentCamera(m_Camera);
    // The previous refresh can leave a strip's viewport and clear-nothing on the camera. Without
    // resetting both, the clear below would not cover the whole target.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    m_Camera->SetCurrentTargetTexture(target);
    CameraRenderState state;
    m_Camera->FillRenderState(state);
    m_Camera->SetupRender(CameraGlobalShaderState(), state, kRenderFlagSetRenderTarget);
    m_Camera->Clear();
    // The strips are lit and fogged as the scene is: the device's ambient and fog values may be
    // another camera's or stale when the refresh comes before any scene pass of the frame.
    if (RenderSettings* settings = GetRenderSettings())
    {
        settings->SetupAmbientShaderGlobals();
        settings->UpdateFog();
    }
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    // The areas date from construction while the prototypes are read live, so the loop stops at
    // the shorter list.
    for (size_t i = 0; i < prototypes.size() && i < m_Areas.size(); ++i)
        RenderPrototype(m_Areas[i], prototypes[i]);
    cameras.SetCurrentCamera(previous);
    if (previous != nullptr)
    {
        CameraRenderState restored;
        previous->FillRenderState(restored);
        previous->SetupRender(CameraGlobalShaderState(), restored, kRenderFlagSetRenderTarget);
    }
    else
    {
        // No camera to hand the device back to: the target that was bound before.
        RenderTexture::SetActive(previousTarget);
    }
}

// Aims at the billboard's mid-height from twice its height plus width away, with half the larger
// side as orthographic size. Height 10, width 6 and top 9 give a centre at 4, a distance of 32 and
// a size of 5; aspect 0.6 then covers 6 units across. A wider tree has its aspect capped at 1, so
// its size must come from the width.
void TreeImposters::GetPrototypeView(const TreePrototypeData& prototype, const Matrix4x4f& cameraRotation, float cameraPosition[3],
                                     float& orthographicSize, float& aspect)
{
    const float h = prototype.billboardHeight, w = prototype.billboardWidth;
    // Back along the viewing direction: the camera's local -z in world space.
    const Vector3f back = cameraRotation.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    const float distance = 2.0f * (h + w);
    cameraPosition[0] = back.x * distance;
    cameraPosition[1] = prototype.billboardTop - h * 0.5f + back.y * distance;
    cameraPosition[2] = back.z * distance;
    orthographicSize = 0.5f * std::max(w, h);
    aspect = ImposterStripRatio(prototype.billboardAspect);
}

// Needs a camera, which RenderStrips has checked. A prototype without billboard materials or a
// resolvable mesh leaves its strip at the clear colour.
void TreeImposters::RenderPrototype(const Rectf& area, const TreePrototypeData& prototype)
{
    if (prototype.billboardMaterials.empty() || prototype.mesh == 0)
        return;
    PPtr<Mesh> meshReference;
    meshReference.SetInstanceID(prototype.mesh);
    Mesh* mesh = meshReference.Get();
    if (mesh == nullptr)
        return;
    Transform* transform = m_Camera->GetGameObject().QueryTransform();
    Matrix4x4f rotation;
    rotation.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), transform->GetRotation(), Vector3f(1.0f, 1.0f, 1.0f));
    float position[3];
    float size = 0.0f, aspect = 1.0f;
    GetPrototypeView(prototype, rotation, position, size, aspect);
    transform->SetPosition(Vector3f(position[0], position[1], position[2]));
    m_Camera->SetClearFlags(kCameraClearNothing);
    m_Camera->SetNormalizedViewportRect(area);
    m_Camera->SetAspect(aspect);
    m_Camera->SetOrthographicSize(size);
    CameraRenderState state;
    m_Camera->FillRenderState(state);
    m_Camera->SetupRender(CameraGlobalShaderState(), state, kRenderFlagSetRenderTarget);

    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool softVegetation = quality != nullptr && quality->GetCurrent().softVegetation != 0;
    const int32_t subMeshes = static_cast<int32_t>(mesh->GetSubMeshCount());
    for (size_t i = 0; i < prototype.billboardMaterials.size(); ++i)
    {
        Material* material = prototype.billboardMaterials[i];
        const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
        // Material i draws submesh i, so materials past the last submesh have nothing to draw.
        if (runtime == nullptr || static_cast<int32_t>(i) >= subMeshes)
            continue;
        const int32_t subShaderIndex = shader->GetActiveSubShaderIndex();
        const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        for (int32_t j = 0; j < subShader.GetPassCount(); ++j)
        {
            const ShaderPass* pass = subShader.GetPass(j);
            if (pass == nullptr || ((pass->GetFlags() & kShaderPassFlagSoftVegetation) != 0 && !softVegetation))
                continue;
            const int32_t channels = material->SetPassOfSubShader(j, CameraGlobalShaderState(), subShaderIndex, true);
            if (channels < 0)
                continue;
            DrawMeshSubsetWithStreams(static_cast<uint32_t>(channels), *mesh, static_cast<int32_t>(i), nullptr);
        }
    }
}

float TreeImposters::GetBillboardFadeFactors(const TreeImposters& imposters, float& b, float& a)
{
    float degrees = imposters.m_LastAngleX * 0.5f / kImposterPi * 360.0f;
    if (degrees > 90.0f)
        degrees -= 360.0f;
    b = 1.0f - std::cos(degrees / 360.0f * kImposterTwoPi);
    const float magnitude = std::fabs(degrees);
    float factor = 0.1f;
    if (!(magnitude < 40.0f))
    {
        const float t = (magnitude - 40.0f) / 50.0f;
        factor = t > 1.0f ? 1.0f : std::max(3.0f * t * t - 2.0f * t * t * t, 0.1f);
    }
    a = factor;
    return factor;
}
} // namespace morix
