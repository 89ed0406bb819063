// A camera's render setup: target, matrices and built-in camera values, the clear of its
// target, its rendering path, its depth textures and the warnings about its buffers.
#include "Runtime/Rendering/Camera/Camera.h"

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Billboards/BillboardCameraState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/DepthPasses.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/Skybox.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
// Command-buffer events around the depth textures.
enum DepthTextureEvent : int32_t
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
};

// Runs a pass of the render loop over the cull's visible nodes with a loop state of its own;
// the camera's loop object keeps its slot for the render that follows.
template<class Pass>
void RunWithPassLoopState(Camera& camera, CullResults& results, const CameraRenderState& state, Pass pass)
{
    // Without render data there is nothing to draw, and the pass is not called at all.
    CullRenderData* cullData = results.PrepareRenderData();
    if (cullData == nullptr)
        return;
    BuiltinRenderLoop passLoop;
    BuiltinLoopState* loopState = CreateBuiltinLoopState(&camera, cullData, passLoop);
    // View and position come from the state passed in, so the pass agrees with the matrices its
    // caller has just given the device.
    loopState->worldToCamera = state.worldToCamera;
    loopState->cameraPosition = state.position;
    loopState->cameraType = camera.GetCameraType();
    pass(*loopState);
    // Detaches the local loop before the reference is released, so it holds no pointer to a state
    // that may be gone.
    passLoop.state = nullptr;
    ReleaseBuiltinLoopStateReference(loopState);
}

int32_t BuiltinVector(const char* name)
{
    // Starts at -1, which SetVector ignores. A name for which the lookup writes no index therefore
    // costs its value and nothing else; BuiltinMatrix works the same way with SetMatrix.
    int32_t index = -1;
    FindBuiltinVectorParam(name, &index);
    return index;
}

int32_t BuiltinMatrix(const char* name)
{
    int32_t index = -1;
    FindBuiltinMatrixParam(name, &index);
    return index;
}

// Indices of the built-in values a camera writes, looked up by name in the member initialisers so
// that the setup can address them by number.
struct CameraBuiltinIndices
{
    int32_t worldSpaceCameraPos = BuiltinVector("_WorldSpaceCameraPos");
    int32_t projectionParams = BuiltinVector("_ProjectionParams");
    int32_t screenParams = BuiltinVector("_ScreenParams");
    int32_t zBufferParams = BuiltinVector("_ZBufferParams");
    int32_t orthoParams = BuiltinVector("morix_OrthoParams");
    int32_t worldToCamera = BuiltinMatrix("morix_WorldToCamera");
    int32_t cameraToWorld = BuiltinMatrix("morix_CameraToWorld");
    int32_t cameraProjection = BuiltinMatrix("morix_CameraProjection");
    int32_t cameraInvProjection = BuiltinMatrix("morix_CameraInvProjection");
};

const CameraBuiltinIndices& Builtins()
{
    // Built on the first call and shared from then on, so the name lookups are not repeated for
    // each camera.
    static const CameraBuiltinIndices s_Indices;
    return s_Indices;
}

void SetVector(BuiltinShaderParamValues& values, int32_t index, const Vector4f& value)
{
    // Drops an index outside the table, such as the -1 of an unknown name, before it can reach the
    // array. The changed flag is raised only for a value really stored.
    if (index < 0 || index >= kShaderVectorCount)
        return;
    values.vectors[index] = value;
    values.changed = true;
}

void SetMatrix(BuiltinShaderParamValues& values, int32_t index, const Matrix4x4f& value)
{
    if (index < 0 || index >= kShaderMatrixCount)
        return;
    values.matrices[index] = value;
    values.changed = true;
}

// Sets the keyword in both directions. Keywords stay in the shared shader state between cameras,
// so MORIX_HDR_ON left by an HDR camera would still hold for the next one if false did not disable
// it.
void SetKeyword(ShaderPassContext& shaderState, const char* name, bool enabled)
{
    const int keyword = GetOrCreateShaderKeyword(name);
    if (enabled)
        shaderState.keywords.Enable(keyword);
    else
        shaderState.keywords.Disable(keyword);
}

// A forward camera whose directional shadows go through the screen-space mask needs its depth
// texture, from which the mask's shader finds each pixel's scene point.
bool NeedsDepthForScreenSpaceShadows(const CullResults& results)
{
    // A single failed condition means no depth texture is needed: the tier's cascade setting, the
    // replacement shader's caster pass, the mask shader's mode, and at least one visible
    // directional light with shadows.
    const GraphicsSettings& graphics = GetGraphicsSettings();
    if (!graphics.GetTierSettings().useCascadedShadowMaps)
        return false;
    // A replacement shader without a shadow-caster pass draws nothing into a depth texture.
    if (results.replacementShader != nullptr &&
        results.replacementShader->GetShadowCasterPass(results.replacementShader->GetActiveSubShaderIndex(), nullptr) == nullptr)
        return false;
    if (graphics.GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode == kBuiltinShaderModeDisabled)
        return false;
    return results.visibleLights.someDirectionalHasShadows && ShadowsEnabledForQuality(true);
}

// The current graphics tier's rendering path, for cameras that follow the settings.
int32_t GetTierRenderingPath() { return GetGraphicsSettings().GetTierSettings().renderingPath; }

void SetPoolStereoMode(int32_t mode)
{
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->SetActiveVRUsage(mode);
}
} // namespace

// Moves a camera state onto the device: HDR keyword, target, matrices, then the shader and
// billboard values. It runs once for the scene and again for each depth texture, so whatever a
// depth pass changed is set anew for the scene.
void Camera::SetupRender(ShaderPassContext& shaderState, const CameraRenderState& cameraState, CameraRenderFlags renderFlags)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    // Single-pass stereo gives 2, other stereo 1 and a plain render 0. The mode applies to
    // temporary textures requested during the setup and is put back to 0 at the end, so later
    // requests are not treated as stereo.
    SetPoolStereoMode(m_IsRenderingStereo ? (device->GetSinglePassStereo() != 0 ? 2 : 1) : 0);
    // Decided by the format of the texture really drawn to and not by the camera's HDR setting. No
    // target texture counts as not HDR.
    m_IsRenderingHDR = m_CurrentTargetTexture != nullptr && IsHDRRenderTextureFormat(m_CurrentTargetTexture->GetColorFormat());
    SetKeyword(shaderState, "MORIX_HDR_ON", m_IsRenderingHDR);
    // The depth passes have bound their own texture and pass kRenderFlagNone; applying the
    // camera's target here would send their draws into the scene's image.
    if ((renderFlags & kRenderFlagSetRenderTarget) != 0)
        ApplyTargetAndViewport();
    device->SetProjectionMatrix(cameraState.projection);
    device->SetViewMatrix(cameraState.worldToCamera);
    SetupShaderCameraParameters(shaderState, cameraState);
    const QualitySetting* quality = GetCurrentQualityLevel();
    SetupBillboardCameraState(shaderState.keywords, device->GetBuiltinParamValues(), quality != nullptr && quality->billboardsFaceCameraPosition != 0,
                              cameraState.worldToCamera, cameraState.position);
    SetPoolStereoMode(0);
}

// Writes the camera values that shaders read. Matrices and position come from the given state,
// while clip planes, pixel rectangle, near and far distances and orthographic size come from the
// camera itself.
void Camera::SetupShaderCameraParameters(ShaderPassContext& shaderState, const CameraRenderState& cameraState)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    SetBuiltinTimeParameters(-1.0f);
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const CameraBuiltinIndices& indices = Builtins();
    const Vector3f& position = cameraState.position;
    SetVector(values, indices.worldSpaceCameraPos, Vector4f(position.x, position.y, position.z, 0.0f));

    // The engine's view space looks down -Z, but these shader matrices have Z growing forwards.
    // Multiplying by Scale(1, 1, -1) from the left negates the third row: a point 5 units ahead
    // has z = -5 in cameraState.worldToCamera and z = 5 here.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    MultiplyMatrices4x4(flipZ, cameraState.worldToCamera, worldToCamera);
    Matrix4x4f cameraToWorld;
    // Inverted after the flip, so the two matrices handed to shaders undo each other.
    worldToCamera.InvertAffine(cameraToWorld);
    SetMatrix(values, indices.worldToCamera, worldToCamera);
    SetMatrix(values, indices.cameraToWorld, cameraToWorld);

    // Without its translation the matrix acts on directions alone. The Y flip stands on the right
    // and so applies first: a world direction (0, 1, 0) enters the camera's rotation as (0, -1,
    // 0).
    Matrix4x4f rotation = worldToCamera;
    rotation.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    Matrix4x4f reflection;
    MultiplyMatrices4x4(rotation, flipY, reflection);
    shaderState.properties.SetMatrix(ShaderPropertyNameToID("_Reflection"), reflection, kShaderPropertyFlagsNone);

    UpdateCameraWorldClipPlanes(*device);

    // With an explicit projection these distances are worked out from the matrix where its form
    // allows, so they can differ from the camera's near and far fields.
    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    // With near 0.3 and far 1000 this gives (1, 0.3, 1000, 0.001), and -1 in front when the device
    // flips the projection. A far distance of zero yields 1 in the last place instead of a
    // division by zero.
    SetVector(values, indices.projectionParams,
              Vector4f(device->GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, farPlane != 0.0f ? 1.0f / farPlane : 1.0f));

    const Rectf rect = GetPixelRect(true);
    // The last two hold one plus the size of a pixel: a 1920 by 1080 rectangle gives about 1.00052
    // and 1.00093, from which a shader gets the pixel size by subtracting 1.
    SetVector(values, indices.screenParams, Vector4f(rect.width, rect.height, 1.0f + 1.0f / rect.width, 1.0f + 1.0f / rect.height));

    // Far over near, or far itself when near is zero, which avoids that division.
    const float ratio = nearPlane != 0.0f ? farPlane * (1.0f / nearPlane) : farPlane;
    // Shaders recover linear depth as 1 / (x * depth + y). With near 0.5 and far 1000 the ratio is
    // 2000. The usual form has x = -1999 and y = 2000: depth 0 gives 1/2000, which is near over
    // far, and depth 1 gives 1. Reversed depth has x = 1999 and y = 1, so depth 1 gives 1/2000 and
    // depth 0 gives 1. The last two values are the first two divided by far.
    if (GraphicsCapabilitiesInstance().usesReverseZ)
        SetVector(values, indices.zBufferParams, Vector4f(ratio - 1.0f, 1.0f, (ratio - 1.0f) / farPlane, 1.0f / farPlane));
    else
        SetVector(values, indices.zBufferParams, Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / farPlane, ratio / farPlane));

    // Judged by the matrix and not by m_Orthographic, so an explicit projection is reported as
    // what it is. An orthographic matrix has the last row (0, 0, 0, 1), a perspective one has (0,
    // 0, -1, 0).
    const Matrix4x4f& projection = cameraState.projection;
    const bool orthographic =
        projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    // Half the width and half the height of the orthographic view: aspect 1.5 and size 5 give 7.5
    // and 5. They are filled in for perspective cameras too, so a shader has to look at the last
    // component first.
    SetVector(values, indices.orthoParams, Vector4f(m_Aspect * m_OrthographicSize, m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f));
    SetMatrix(values, indices.cameraProjection, projection);
    Matrix4x4f inverseProjection;
    // A perspective matrix has a last row other than (0, 0, 0, 1), so the affine inverse used for
    // the view matrix would be wrong here.
    projection.InvertFull(inverseProjection);
    SetMatrix(values, indices.cameraInvProjection, inverseProjection);
}

// Clears the active target as the clear flags ask, limited to the camera's rectangle. With
// colourOnly, depth and stencil are left alone.
void Camera::Clear(bool colourOnly)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr || m_ClearFlags == kCameraClearNothing)
        return;
    // Skybox mode without a material is treated like a solid colour, so the target is still filled
    // when DrawSkybox finds nothing to draw.
    const bool skybox = m_ClearFlags == kCameraClearSkybox && GetSkyboxMaterialForCamera(*this) != nullptr;
    ColorRGBA color(0.0f, 0.0f, 0.0f, 0.0f);
    if (!skybox)
    {
        color = m_BackGroundColor;
        // The background colour is kept in gamma space and has to be converted for a linear
        // target: a channel of 0.5 becomes about 0.21. Alpha is not a colour value and stays as it
        // is.
        if (GetActiveColorSpace() == kColorSpaceLinear)
        {
            color.r = GammaToLinearSpace(color.r);
            color.g = GammaToLinearSpace(color.g);
            color.b = GammaToLinearSpace(color.b);
        }
    }
    // A solid colour clears everything and the depth mode keeps the colours. Under a skybox the
    // colour clear is left out because the sky covers it, except where the device wants colour
    // cleared together with depth.
    uint32_t mask = kGfxClearAll;
    if (m_ClearFlags == kCameraClearDepth)
        mask = kGfxClearDepth | kGfxClearStencil;
    else if (skybox)
        mask = GraphicsCapabilitiesInstance().clearColorWithDepth ? kGfxClearAll : (kGfxClearDepth | kGfxClearStencil);
    // In depth mode, or under a skybox with the colour clear left out, no bit survives this and
    // the mask is 0.
    if (colourOnly)
        mask &= kGfxClearColor;
    // The scissor confines the clear to the camera's part of the target: a camera on the left half
    // must not wipe what another drew on the right. It is switched off afterwards so that later
    // draws are not cut.
    device->SetScissorRect(RectRoundToInt(GetTargetRect()));
    const ShaderPassContext* global = GetGlobalShaderPassContext();
    ClearActiveTarget(static_cast<GfxClearFlags>(mask), color, 0, global != nullptr ? &AsPropertyBlock(global->properties) : nullptr, 1.0f);
    device->DisableScissor();
}

void Camera::ClearAndDrawSkybox()
{
    Clear(false);
    DrawSkybox();
}

void Camera::DrawSkybox()
{
    // Both tests match the ones in Clear, so a camera gets either the sky or the background
    // colour.
    if (m_ClearFlags != kCameraClearSkybox)
        return;
    Material* material = GetSkyboxMaterialForCamera(*this);
    if (material == nullptr)
        return;
    // Camera events 14 and 15 (command buffers) surround the draw once command buffers exist.
    RenderSkybox(material, GetView());
}

// Resolves the path really used, which may differ from the camera's setting. Callers should ask
// here and not read m_RenderingPath, since a deferred choice can turn into forward.
CameraRenderingPath Camera::GetRenderingPath()
{
    const auto path = static_cast<CameraRenderingPath>(m_RenderingPath == kCameraRenderingPathUseSettings ? GetTierRenderingPath() : m_RenderingPath);
    if (path != kCameraRenderingPathDeferredLighting && path != kCameraRenderingPathDeferredShading)
        return path;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const bool supported = path == kCameraRenderingPathDeferredShading ? caps.hasDeferredShading : caps.hasDeferredLighting;
    // Deferred needs the device's support for that very variant, and orthographic cameras do not
    // use it at all.
    if (!supported || m_Orthographic)
        return kCameraRenderingPathForward;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // Non-zero terms here mean an oblique projection with a tilted near plane, as scripts set for
    // clipping at a surface. Such a camera also goes forward.
    if (projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f)
        return kCameraRenderingPathForward;
    return path;
}

// Settles which depth textures this render needs, starting from the mode scripts requested, and
// draws them before the scene so that its shaders can sample them.
void Camera::RenderDepthTextures(CullResults& results, CameraRenderFlags renderFlags)
{
    (void)renderFlags;
    ShaderPassContext* shaderState = GetGlobalShaderPassContext();
    if (shaderState == nullptr)
        return;
    // The keyword sits in the global state and may remain from an earlier camera. Switching it off
    // first means the early returns below leave it off.
    SetKeyword(*shaderState, "SOFTPARTICLES_ON", false);
    int32_t mode = m_DepthTextureMode;
    const int32_t path = GetRenderingPath();
    const bool deferred = path == kCameraRenderingPathDeferredLighting || path == kCameraRenderingPathDeferredShading;
    const QualitySetting* quality = GetCurrentQualityLevel();
    const bool soft = !m_Orthographic && quality != nullptr && quality->softParticles != 0;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // Set here for deferred, because with a native depth texture the depth bit is removed below
    // and the branch that sets the keyword for other cameras is not reached.
    if (soft && deferred)
        SetKeyword(*shaderState, "SOFTPARTICLES_ON", true);
    if (deferred)
    {
        // Without a native depth texture a deferred camera needs the separate depth pass; with one
        // the pass would be wasted work. A request for both textures on a device that has it thus
        // loses both bits and usually ends at the return below.
        if (!caps.hasNativeDepthTexture)
            mode |= kDepthTextureModeDepth;
        mode &= ~kDepthTextureModeDepthNormals;
        if (caps.hasNativeDepthTexture)
            mode &= ~kDepthTextureModeDepth;
    }
    else if (NeedsDepthForScreenSpaceShadows(results))
        mode |= kDepthTextureModeDepth;
    const bool depthTextures = caps.supportsRenderTextureFormat[kRTFormatDepth];
    if (mode == 0 || !depthTextures || !IsValidToRender())
        return;
    bool rendered = false;
    if ((mode & kDepthTextureModeDepth) != 0)
    {
        // A forward camera gets soft particles only together with a depth request, since the
        // particles fade by comparing against that texture.
        if (soft)
            SetKeyword(*shaderState, "SOFTPARTICLES_ON", true);
        RenderDepthTexture(results, *shaderState);
        rendered = m_DepthTexture != nullptr;
    }
    if ((mode & kDepthTextureModeDepthNormals) != 0)
    {
        RenderDepthNormalsTexture(results, *shaderState);
        rendered = rendered || m_DepthNormalsTexture != nullptr;
    }
    // The passes left their own textures active, so the camera's target is bound again. If no
    // texture was made, the active target was not changed.
    if (rendered)
        RenderTexture::SetActive(m_CurrentTargetTexture);
}

void Camera::RenderDepthTexture(CullResults& results, ShaderPassContext& shaderState)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (pool == nullptr || device == nullptr)
        return;
    // Releases the depth-normals texture as well as the old depth texture. The depth pass
    // therefore has to run before the depth-normals pass; the other way round it would give back
    // the texture just drawn.
    ReleaseDepthTextures();
    const TempRenderTextureRequestFlags flags = UsesDynamicResolution() ? kTempRequestDynamicScale : kTempRequestNone;
    m_DepthTexture = pool->GetWithParameters(-1, -1, 2, kRTFormatDepth, flags, 0, 1, kRTMemorylessNone);
    if (m_DepthTexture == nullptr)
        return;
    m_DepthTexture->SetName("Camera DepthTexture");
    // Filtering would blend the depths of a near and a far surface into a distance at which
    // nothing stands.
    m_DepthTexture->SetFilterMode(kTexFilterNearest);
    RenderTexture::SetActive(m_DepthTexture);
    // Cleared to 1, the far end, so pixels that no object covers read as farthest away.
    device->Clear(kGfxClearAll, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    CameraRenderState state;
    FillRenderState(state);
    SetupRender(shaderState, state, kRenderFlagNone);
    RunRenderEvent(kCameraEventBeforeDepthTexture, shaderState);
    RenderDepthPassOfVisibleNodes(results, state, shaderState);
    device->SetOddNegativeScale(false);
    // Published before the closing event, so command buffers attached to that event can already
    // sample the texture.
    shaderState.properties.SetTextureByNameId(ShaderPropertyNameToID("_CameraDepthTexture"), m_DepthTexture);
    shaderState.properties.SetTextureByNameId(ShaderPropertyNameToID("_LastCameraDepthTexture"), m_DepthTexture);
    RunRenderEvent(kCameraEventAfterDepthTexture, shaderState);
}

void Camera::RenderDepthPassOfVisibleNodes(CullResults& results, const CameraRenderState& state, ShaderPassContext& shaderState)
{
    // Carries the scene's replacement shader into the depth pass, so the depths belong to the same
    // objects and shapes the scene will show.
    const LoopReplacement replacement{results.replacementShader, results.replacementTag};
    RunWithPassLoopState(*this, results, state,
                         [&](BuiltinLoopState& loopState) { RenderDepthPassForNodes(loopState, replacement, false, shaderState); });
}

void Camera::RenderDepthNormalsTexture(CullResults& results, ShaderPassContext& shaderState)
{
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    // With the built-in shader disabled in the graphics settings there is nothing to draw with,
    // and the request ends without a texture.
    Shader* depthNormals = setting.m_Mode != kBuiltinShaderModeDisabled ? setting.GetShader() : nullptr;
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (depthNormals == nullptr || pool == nullptr || device == nullptr)
        return;
    // Gives back just this texture and does not call ReleaseDepthTextures, because the depth
    // texture may have been drawn a moment ago and is still needed.
    if (m_DepthNormalsTexture != nullptr)
    {
        pool->Release(m_DepthNormalsTexture);
        m_DepthNormalsTexture = nullptr;
    }
    const TempRenderTextureRequestFlags flags = UsesDynamicResolution() ? kTempRequestDynamicScale : kTempRequestNone;
    m_DepthNormalsTexture = pool->GetWithParameters(-1, -1, 2, kRTFormatARGB32, flags, 0, 1, kRTMemorylessNone);
    if (m_DepthNormalsTexture == nullptr)
        return;
    m_DepthNormalsTexture->SetName("Camera DepthNormalsTexture");
    m_DepthNormalsTexture->SetFilterMode(kTexFilterNearest);
    RenderTexture::SetActive(m_DepthNormalsTexture);
    device->Clear(kGfxClearAll, ColorRGBA(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    CameraRenderState state;
    FillRenderState(state);
    SetupRender(shaderState, state, kRenderFlagNone);
    RunRenderEvent(kCameraEventBeforeDepthNormalsTexture, shaderState);
    // Nodes are drawn with the depth-normals shader in place of their own, matched through the
    // RenderType tag. A replacement shader set for the scene plays no part here.
    RunWithPassLoopState(*this, results, state, [&](BuiltinLoopState& loopState) {
        RenderReplacementPassForNodes(loopState, depthNormals, "RenderType", shaderState);
    });
    device->SetOddNegativeScale(false);
    shaderState.properties.SetTextureByNameId(ShaderPropertyNameToID("_CameraDepthNormalsTexture"), m_DepthNormalsTexture);
    shaderState.properties.SetTextureByNameId(ShaderPropertyNameToID("_LastCameraDepthNormalsTexture"), m_DepthNormalsTexture);
    RunRenderEvent(kCameraEventAfterDepthNormalsTexture, shaderState);
}

// Called before a new depth pass and again in the clean-up. The pointers are cleared even without
// a pool, so a repeated call finds nothing left to release.
void Camera::ReleaseDepthTextures()
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*texture != nullptr && pool != nullptr)
            pool->Release(*texture);
        *texture = nullptr;
    }
}

// Finds the texture behind a built-in number during a render. The two depth entries are null when
// the pass did not run, and again after CleanupAfterRender.
RenderTexture* Camera::GetBuiltinRenderTexture(int32_t type) const
{
    switch (type)
    {
        case 2: return m_CurrentTargetTexture;
        case 3: return m_DepthTexture;
        case 4: return m_DepthNormalsTexture;
        default:
        {
            // The stack's temporary built-in textures (the deferred paths' targets among them).
            CameraStackRenderingState* stack = GetCurrentCameraStackState();
            // Outside a camera stack the remaining numbers, 1 included, give null.
            if (stack == nullptr)
                return nullptr;
            return type == 1 ? RenderTexture::GetActive() : stack->GetBuiltin(type);
        }
    }
}

void Camera::CopyTargetContentsToIntermediate()
{
    // Without intermediate textures the camera draws into its final target: nothing to copy.
    RenderTexture* target = static_cast<RenderTexture*>(GetTargetTexture());
    if (m_CurrentTargetTexture == nullptr || m_CurrentTargetTexture == target)
        return;
}

// Rebuilds the list from scratch, so it reflects the settings at the time of the call. Deferred is
// judged by GetRenderingPath, so a camera that fell back to forward gets no deferred warning.
void Camera::GetCameraBufferWarnings(dynamic_array<String>& out)
{
    static const char* const kDeferredMSAA = "Deferred and MultisampleAntiAliasing is not supported. This camera will render without MSAA "
                                             "buffers. Disable Deferred if you want to use MSAA.";
    out.clear();
    const QualitySetting* quality = GetCurrentQualityLevel();
    const int32_t path = GetRenderingPath();
    const bool deferred = path == kCameraRenderingPathDeferredLighting || path == kCameraRenderingPathDeferredShading;
    // A sample count of 1 or less counts as switched off, and so does a missing quality level.
    if (quality != nullptr && quality->antiAliasing > 1)
    {
        if (m_AllowMSAA && deferred)
            out.push_back(String(kDeferredMSAA));
    }
    else if (m_AllowMSAA)
    {
        // Both texts can appear together: a deferred camera that allows MSAA while the quality
        // level has it off gets this one and the deferred one.
        out.push_back(String("MSAA is requested by the camera but not enabled in quality settings. This camera will render without MSAA "
                             "buffers. If you want MSAA enable it in the quality settings."));
        if (deferred)
            out.push_back(String(kDeferredMSAA));
    }
    GfxDevice* device = CurrentOrMainGfxDevice();
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // Without a device the format is -1, which fails the range test and reports HDR as
    // unsupported. The range test has to come first, since the format is the index into the table.
    const int32_t hdrFormat = device != nullptr ? device->GetDefaultHDRRTFormat() : -1;
    if (hdrFormat < 0 || hdrFormat >= kRTFormatCount || !caps.supportsRenderTextureFormat[hdrFormat])
        out.push_back(String("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers."));
    const RenderTexture* target = static_cast<const RenderTexture*>(GetTargetTexture());
    if (target != nullptr && target->IsBoundMultisampled())
    {
        // This warning needs MSAA allowed and the next one needs it off, so a multisampled target
        // adds at most one of the two.
        if (m_AllowMSAA && m_HDR && !IsHDRRenderTextureFormat(target->GetColorFormat()))
            out.push_back(
                String("HDR is requested on a render texture with the 'bind multisampled' flag set, but the render texture format "
                       "is not an HDR format. The results will be undefined."));
        if (!m_AllowMSAA)
            out.push_back(
                String("The camera's render texture was created with the 'bind multisampled' flag, but MSAA is disabled by either "
                       "the camera or the quality settings. The results will be undefined."));
    }
}
} // namespace morix
