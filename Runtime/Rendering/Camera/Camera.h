#pragma once
// Camera: the component that looks at the scene from its game object's Transform. It keeps its
// saved settings, the matrices it derives from them (or that a script set explicitly, which
// then stay until reset: see CameraMatrices.cpp), its pixel rectangle on the target, and its
// place in the camera manager, which it enters while enabled and active.
//
// Setters store the field and mark what derives from it: both projection dirty flags for
// every change of the projection's inputs, the aspect when it follows the pixel rectangle.
// Cull and Render hand the camera to the render-loop callback (RenderLoopCallback.h).
//
// Threads: main thread only; no locks.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/MatrixInverseCache.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/Rendering/Culling/CameraFlags.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"
#include "Runtime/Rendering/Settings/TransparencySortMode.h"

namespace morix
{
class BuiltinRenderLoop;
enum CameraDelegateKind : int32_t;
struct ImageFilter;
class Camera;
class CameraShadowMapCache;
class MessageId;
class RenderLoopCallback;
class RenderTexture;
class RenderingCommandBuffer;
class Shader;
class ShaderPassContext;
class Texture;
struct CameraCullingParameters;
struct ScriptableCullingParameters;
struct CameraRenderState;
struct CullResults;
struct NodeCullParameters;
struct Ray;
struct VRDeviceModuleInterface;

// One buffer given to Camera::SetTargetBuffers: a device surface (null for the screen's) and
// the render texture that owns it (null for the screen, or to have it looked up).
struct CameraTargetBuffer
{
    RenderSurfaceHandle surface = nullptr;
    RenderTexture* texture = nullptr;
};

enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

enum CameraType : int32_t
{
    kCameraTypeGame = 1,
    kCameraTypeSceneView = 2,
    kCameraTypePreview = 4,
    kCameraTypeVR = 8,
};

enum CameraDepthTextureMode : int32_t
{
    kDepthTextureModeNone = 0,
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
    kDepthTextureModeMotionVectors = 4,
};
MORIX_ENUM_FLAGS(CameraDepthTextureMode);

// The one operation through which a stereo camera's eye is rendered: the camera with the eye's
// matrices set, the cull results and the render flags; what it answers goes to the XR device.
class CameraRenderCallback
{
public:
    virtual ~CameraRenderCallback() = default;
    virtual bool RenderCamera(Camera& camera, CullResults& results, CameraRenderFlags renderFlags) = 0;
};

// Who sets a stereo camera's view matrices.
enum CameraStereoViewMode : int32_t
{
    kStereoViewFromDevice = 0,
    kStereoViewFromScript = 1,
    // Set by a script, and close enough to the device's centre eye to share one cull.
    kStereoViewSharedCull = 2,
};

constexpr int kCameraEventCount = 25;
constexpr int kCameraLayerCount = 32;
constexpr int kMaxCameraColorTargets = 8;

// A function told of one of the camera's render events (the event number, then the camera).
using CameraRenderEventFunction = void (*)(Camera& camera, void* userData);
using PreImageEffectsCallback = void (*)();

class Camera : public Behaviour
{
public:
    explicit Camera(MemoryLabel label);
    ~Camera() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Life cycle.
    void CleanupBeforeDestroy() override { MainThreadCleanup(); }
    void MainThreadCleanup();
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Saved settings.
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(CameraClearFlags flags) { m_ClearFlags = flags; }
    const ColorRGBA& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBA& color) { m_BackGroundColor = color; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetNearClipPlane() const { return m_NearClip; }
    void SetNearClipPlane(float value);
    float GetFarClipPlane() const { return m_FarClip; }
    void SetFarClipPlane(float value);
    float GetFieldOfView();
    void SetFieldOfView(float value);
    void ResetFieldOfView();
    void RestoreFieldOfView();
    bool IsFieldOfViewDrivenByXR() const;
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth);
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    int32_t GetSerializedRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(CameraRenderingPath path) { m_RenderingPath = path; }
    InstanceID GetTargetTextureInstanceID() const { return m_TargetTexture; }
    // Null when the stored target does not resolve to a render texture.
    RenderTexture* GetTargetTexture() const;
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int32_t display);
    int32_t GetStereoTargetEye() const { return m_TargetEye; }
    void SetStereoTargetEye(int32_t eye);
    bool GetAllowHDR() const { return m_HDR; }
    void SetAllowHDR(bool value) { m_HDR = value; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    void SetAllowMSAA(bool value) { m_AllowMSAA = value; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    void SetAllowDynamicResolution(bool value) { m_AllowDynamicResolution = value; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    void SetForceIntoRT(bool value) { m_ForceIntoRT = value; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float value) { m_StereoConvergence = value; }
    float GetStereoSeparation() const;
    void SetStereoSeparation(float value) { m_StereoSeparation = value; }

    // Runtime settings.
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    void UpdateAutomaticAspect();
    bool IsAspectImplicit() const { return m_ImplicitAspect; }
    int32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(CameraDepthTextureMode mode);
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(TransparencySortMode mode);
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortAxis(const Vector3f& axis);
    void ResetTransparencySortSettings();
    bool TransparencySortFollowsSettings() const { return m_TransparencySortFromSettings; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kCameraLayerCount]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool value) { m_LayerCullSpherical = value; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool value) { m_ClearStencilAfterLightingPass = value; }
    bool GetUseJitteredProjectionForTransparent() const { return m_UseJitteredProjectionForTransparent; }
    void SetUseJitteredProjectionForTransparent(bool value) { m_UseJitteredProjectionForTransparent = value; }
    Scene* GetScene() const { return m_Scene; }
    void SetScene(Scene* scene) { m_Scene = scene; }
    void SetReplacementShader(Object* shader, const char* tag);
    void ResetReplacementShader();
    Object* GetReplacementShader() const;
    const String& GetReplacementTag() const { return m_ReplacementTag; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void UpdateVelocity();
    Vector3f GetPosition() const;

    // The target and the camera's rectangle on it.
    Vector2f GetRenderTargetSize(bool stereo, bool applyDynamicScale) const;
    Rectf GetPixelRect(bool applyDynamicScale = false) const;
    RectInt GetRoundedPixelRect(bool applyDynamicScale = false) const;
    void SetPixelRect(const Rectf& rect);
    static Rectf GetCameraOrScreenRect(const Camera* camera);
    bool UsesDynamicResolution() const;
    bool GetStereoEnabled() const;
    bool IsValidToRender() const;

    // Matrices (CameraMatrices.cpp).
    void ComputeWorldToCameraMatrix(Matrix4x4f& out) const;
    const Matrix4x4f& GetWorldToCameraMatrix();
    void GetCameraToWorldMatrix(Matrix4x4f& out);
    // The inverses of the world-to-camera, world-to-clip and projection matrices, as InvertFull
    // gives them (false and zeros for a singular one); kept while the matrix stays the same.
    bool InvertWorldToCamera(Matrix4x4f& out) { return m_CameraToWorldCache.Invert(GetWorldToCameraMatrix(), out); }
    bool InvertWorldToClip(const Matrix4x4f& worldToClip, Matrix4x4f& out) { return m_ClipToWorldCache.Invert(worldToClip, out); }
    bool InvertProjection(Matrix4x4f& out) { return m_ClipToCameraCache.Invert(GetProjectionMatrix(), out); }
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    bool IsWorldToCameraImplicit() const { return m_ImplicitWorldToCameraMatrix; }
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsProjectionImplicit() const { return m_ImplicitProjectionMatrix; }
    void CalculateProjection(Matrix4x4f& out, float nearPlane, float farPlane, float fieldOfView, float aspect) const;
    void GetNonObliqueProjectionMatrix(Matrix4x4f& out, float nearPlane);
    const Matrix4x4f& GetWorldToClipMatrix();
    void GetClipToWorldMatrix(Matrix4x4f& out);
    const Matrix4x4f& GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    float GetProjectionNear();
    float GetProjectionFar();
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& cullingMatrix, float& farPlaneBase, bool forceFromTransform,
                                float farDistance);
    void InitMotionMatrices();
    void UpdatePreviousViewProjection();
    void SetCurrentViewProjection(const Matrix4x4f& matrix) { m_CurrentViewProjection = matrix; }
    void SetCurrentStereoViewProjection(StereoscopicEye eye, const Matrix4x4f& matrix) { m_CurrentStereoViewProjection[eye] = matrix; }
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }
    const Matrix4x4f& GetCurrentViewProjection() const { return m_CurrentViewProjection; }
    bool IsProjectionDirty() const { return m_ProjectionDirty; }

    // Conversions between world, screen and viewport points (CameraConversions.cpp). Screen
    // points are pixels of the target (origin bottom-left) with z the distance in front of the
    // camera; viewport points span the camera's pixel rectangle as 0..1, with the same z.
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    // (0, 0, 0), with ok false, for a point on the camera's plane through its position.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok);
    Vector3f WorldToViewportPoint(const Vector3f& point);
    // (0, 0, 0), with an error, when the point cannot be unprojected.
    Vector3f ScreenToWorldPoint(const Vector3f& point);
    Vector3f ViewportToWorldPoint(const Vector3f& point);
    // From the near plane through the point; the ray from the camera's position along +Z (with
    // an error unless the camera has no pixels) when the point cannot be unprojected.
    Ray ScreenPointToRay(const Vector2f& point);
    Ray ViewportPointToRay(const Vector2f& point);
    // The view-space corners of the viewport part at depth z, in the order bottom-left,
    // top-left, top-right, bottom-right; the mono projection for the centre eye.
    void CalculateFrustumCorners(const Rectf& viewport, float z, StereoscopicEye eye, Vector3f corners[4]);
    // A viewport point into view space through the projection, keeping its z.
    Vector3f ViewportToCameraPoint(const Vector3f& point);
    float GetFrustumWidthAtFar();
    float GetFrustumWidthAtNear();

    // Renders the scene around the camera's position into the faces of a Cubemap (read back,
    // then uploaded) or of a cube render texture (bit i of the mask: face i, +X -X +Y -Y +Z -Z),
    // as a square 90-degree camera; every setting is put back. False, with an error, for a
    // texture that cannot take the faces (CameraCubemap.cpp).
    bool RenderToCubemap(Texture* texture, uint32_t faceMask);

    // Stereo matrices (CameraStereo.cpp): refreshed from the XR device while they follow it and
    // the camera renders in stereo, else what was stored or set.
    const Matrix4x4f& GetStereoViewMatrix(StereoscopicEye eye);
    void SetStereoViewMatrix(StereoscopicEye eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices();
    const Matrix4x4f& GetStereoProjectionMatrix(StereoscopicEye eye);
    void SetStereoProjectionMatrix(StereoscopicEye eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices();
    const Matrix4x4f& GetStereoWorldToClipMatrix(StereoscopicEye eye);
    const Matrix4x4f& GetStereoNonJitteredProjectionMatrix(StereoscopicEye eye);
    void CopyStereoDeviceProjectionMatrixToNonJittered(StereoscopicEye eye);
    Matrix4x4f GetStereoProjectionWithDepthRange(StereoscopicEye eye, float nearPlane);
    CameraStereoViewMode GetStereoViewMatricesMode() const { return m_StereoViewMatricesMode; }
    bool UsesSinglePassStereo();
    // The normalised viewport rectangle to render into the texture with; the XR device's eye
    // viewport instead for a stereo render into a texture without flag bit 3 (kRTFlagEyeTexture).
    Rectf GetViewportRectForTarget(const RenderTexture* texture, bool forStereo) const;
    // Both eyes culled once: the camera renders in stereo for both eyes (or single-pass), with
    // the device's view matrices (or a script's close enough to them) and shared projections.
    bool UseSingleCull();
    bool AreStereoViewMatricesWithinSingleCullTolerance();
    // Each targeted eye rendered through the callback with its own matrices, after one shared
    // cull or one cull per eye; the XR device is told when the camera and each eye begin and
    // end. Nothing without a callback or an XR device. The camera's matrices, viewport and
    // targets are as they were afterwards.
    void RenderStereo(CameraRenderFlags renderFlags, CameraCullFlags extraCullFlags, CameraRenderCallback* callback);

    // Culling and rendering (CameraCulling.cpp, CameraRender.cpp). The cull fills the
    // results from the camera (its planes, layer distances, replacement shader) and runs the
    // scene cull; the render draws them through a render-loop callback with "OnPreRender" and
    // "OnPostRender" around it. Both refuse re-entry for the same camera; different cameras
    // may nest (a script rendering camera B from camera A's "OnPreRender").
    void Cull(CullResults& results, CameraCullFlags extraFlags = kCullFlagNone);
    void CullWithReplacement(Shader* shader, const char* tag, CullResults& results);
    void CullWithParameters(const CameraCullingParameters& parameters, CullResults& results, bool sendPreCull);
    void CalculateCullingParameters(NodeCullParameters& out);
    // The full culling parameters of this camera (GetCameraCullingParameters): false, with the
    // record untouched, when the camera cannot render.
    bool GetCullingParameters(bool stereoAware, ScriptableCullingParameters& out);
    // The view the floors below the cameras read (shadow culling, screen-space shadows, sky).
    CameraView GetView();
    // The render through the built-in loop with the global shader state.
    void Render(CullResults& results, CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects);
    void Render(CullResults& results, ShaderPassContext& shaderState, CameraRenderFlags renderFlags,
                PreImageEffectsCallback preImageEffects);
    void RenderWithState(CullResults& results, ShaderPassContext& shaderState, const CameraRenderState& cameraState,
                         CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects);
    void RenderWithCallback(CullResults& results, ShaderPassContext& shaderState, const CameraRenderState* cameraState,
                            CameraRenderFlags renderFlags, RenderLoopCallback& renderLoop, PreImageEffectsCallback preImageEffects);
    // A script's request to render this camera now (outside the frame's camera pass).
    void StandaloneRender(CameraRenderFlags renderFlags, Shader* replacementShader, const char* replacementTag);
    void StandaloneRenderWithCallback(CameraRenderFlags renderFlags, Shader* replacementShader, const char* replacementTag,
                                      RenderLoopCallback& renderLoop);
    // Current camera with its render setup applied, without rendering.
    void SetupCurrent(ShaderPassContext& shaderState);
    // False when the message left the camera disabled (and the flags do not cull it anyway).
    bool SendPreCull(const CameraCullingParameters& parameters);
    void SendPostRender(CameraRenderFlags renderFlags);
    void FillRenderState(CameraRenderState& out);
    bool IsCulling() const { return m_IsCulling; }
    bool IsRendering() const { return m_IsRendering; }
    bool IsInStandaloneRender() const { return m_InStandaloneRender; }
    bool IsRenderingStereo() const { return m_IsRenderingStereo; }

    // Render setup, clearing and depth textures (CameraRenderSetup.cpp).
    void SetupRender(ShaderPassContext& shaderState, const CameraRenderState& cameraState, CameraRenderFlags renderFlags);
    void SetupShaderCameraParameters(ShaderPassContext& shaderState, const CameraRenderState& cameraState);
    void Clear(bool colourOnly = false);
    void ClearAndDrawSkybox();
    void DrawSkybox();
    // The rendering path the camera draws with: its own, or the settings' for -1; the deferred
    // paths only where the device has them and the projection is a plain perspective one.
    CameraRenderingPath GetRenderingPath();
    void RenderDepthTextures(CullResults& results, CameraRenderFlags renderFlags);
    void ReleaseDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    RenderTexture* GetBuiltinRenderTexture(int32_t type) const;
    void CopyTargetContentsToIntermediate();
    void GetCameraBufferWarnings(dynamic_array<String>& out);
    bool IsRenderingHDR() const { return m_IsRenderingHDR; }

    // Render-event callbacks.
    void AddRenderEventCallback(CameraRenderEventFunction function, void* userData, int32_t event);
    void RemoveRenderEventCallback(CameraRenderEventFunction function, void* userData, int32_t event);
    void InvokeRenderEventCallbacks(int32_t event);
    // Callbacks of the three stages of the built-in loop's forward passes (0 before the opaque
    // pass, 1 before the transparent one, 2 after it), kept apart from the command-buffer
    // events, whose numbers they share.
    void AddRenderStageCallback(CameraRenderEventFunction function, void* userData, int32_t stage);
    void RemoveRenderStageCallback(CameraRenderEventFunction function, void* userData, int32_t stage);
    void InvokeRenderStageCallbacks(int32_t stage);
    size_t GetRenderEventCallbackCount() const { return m_RenderEventCallbacks.size(); }

    // Command buffers run at camera events 0 to 24 (CameraCommandBuffers.cpp). Each entry holds
    // a reference on its buffer; an event outside the range is refused with an error.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    // Drops every occurrence of the buffer at the event.
    void RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    int32_t GetCommandBufferCount(int32_t event) const;
    // Over every event.
    int32_t GetTotalCommandBufferCount() const;
    // The event's list in order, null outside 0 to 24.
    const dynamic_array<RenderingCommandBuffer*>* GetCommandBuffers(int32_t event) const;
    // Runs the event's buffers with the context and releases their temporaries after each.
    void ExecuteCommandBuffers(int32_t event, ShaderPassContext& context);
    // One camera event: its render-event callbacks, then its command buffers.
    void RunRenderEvent(int32_t event, ShaderPassContext& context);

    // The "OnRenderImage" handlers of the camera's game object, kept by its render-loop
    // object; HasImageFilters is true while either of its lists holds one.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    bool HasImageFilters() const;

    // The built-in render loop's per-camera objects (made with the camera).
    BuiltinRenderLoop* GetBuiltinRenderLoopObject() const { return m_RenderLoop != nullptr ? m_RenderLoop->loop : nullptr; }
    CameraShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }

    void CopyFrom(const Camera& other);

    // ---- Target texture and target buffers (CameraTargets.cpp). The camera draws into the
    // back buffer, its target texture, or colour and depth surfaces a script set; the current
    // target texture is what it draws into right now (the target texture, an intermediate of
    // its camera stack, or null for the back buffer).
    void SetTargetTexture(RenderTexture* texture);
    void ResetTargetBuffers();
    // False (with an error, nothing changed) when the buffers mix textures and the screen or
    // differ in size.
    bool SetTargetBuffers(int32_t count, const CameraTargetBuffer* colorBuffers, const CameraTargetBuffer& depthBuffer);
    void SetTargetBuffersInternal(RenderTexture* texture, int32_t count, const RenderSurfaceHandle* colorSurfaces,
                                  RenderSurfaceHandle depthSurface, RenderTexture* const* colorTextures);
    // Binds the targets; true when the bound colour surface is the back buffer.
    bool ActivateTargets();
    void ApplyTargetAndViewport();
    Rectf GetTargetRect() const;
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    int32_t GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceHandle GetTargetColorBuffer(int index) const;
    RenderTexture* GetTargetColorTexture(int index) const;
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    bool GetTargetBuffersSetExplicitly() const { return m_TargetBuffersSetExplicitly; }
    // The render-texture layer's notices: a texture is destroyed; a surface of a texture goes.
    static void OnRenderTextureReleased(RenderTexture* texture);
    static void OnRenderSurfacesReleased(RenderSurfaceHandle surface, RenderTexture* texture);

    // The background of a new or reset camera.
    static constexpr ColorRGBA kDefaultBackground{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};

private:
    struct RenderEventCallback
    {
        CameraRenderEventFunction function;
        void* userData;
        int32_t event;
        bool stage = false;
        bool operator==(const RenderEventCallback&) const = default;
    };
    // What the built-in render loop keeps per camera: its loop object and the shadow maps
    // the camera's lights rendered this frame.
    struct RenderLoopState
    {
        BuiltinRenderLoop* loop = nullptr;
    };
    struct CommandBufferList
    {
        dynamic_array<RenderingCommandBuffer*> buffers;
    };

    void MarkProjectionDirty()
    {
        m_ProjectionDirty = true;
        m_NonObliqueProjectionDirty = true;
    }
    void CalculateImplicitProjection(Matrix4x4f& out);
    void GetUnprojectionMatrices(Matrix4x4f& cameraToWorld, Matrix4x4f& clipToWorld);
    bool UnprojectScreenPoint(const Vector3f& point, const RectInt& viewport, Vector3f& out);
    float GetFrustumWidthAt(float z);
    void SendScriptMessage(const MessageId& message, CameraDelegateKind delegateKind);
    // The render core's parts (CameraRender.cpp).
    void CullCore(const CameraCullingParameters& parameters, CullResults& results);
    void AddIntermediateRenderersToCull(CullResults& results);
    void RenderScene(CullResults& results, CameraRenderFlags renderFlags, RenderLoopCallback& renderLoop);
    void RenderAfterScene(ShaderPassContext& shaderState, CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects);
    void CleanupAfterRender(CullResults* results);
    void RenderDepthTexture(CullResults& results, ShaderPassContext& shaderState);
    // The depth pass of the cull's visible nodes into the active target, with the cull's
    // replacement shader when it has one.
    void RenderDepthPassOfVisibleNodes(CullResults& results, const CameraRenderState& state, ShaderPassContext& shaderState);
    void RenderDepthNormalsTexture(CullResults& results, ShaderPassContext& shaderState);
    void RemoveFromAllCameras();

    // Saved fields, in transfer order.
    uint32_t m_ClearFlags;
    ColorRGBA m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    uint32_t m_CullingMask;
    int32_t m_RenderingPath;
    InstanceID m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;

    // Runtime fields.
    // The world-to-camera matrix last derived from the transform, with the world position and
    // rotation it came from: a camera that did not move gets it back without the work.
    struct PoseView
    {
        Vector3f position;
        Quaternionf rotation;
        Matrix4x4f worldToCamera;
        bool known = false;
    };
    mutable PoseView m_PoseView;
    // Inverses of the view, view-projection and projection, kept with their matrices.
    MatrixInverseCache m_CameraToWorldCache;
    MatrixInverseCache m_ClipToWorldCache;
    MatrixInverseCache m_ClipToCameraCache;
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_NonObliqueProjection;
    float m_SavedFieldOfView = 0.0f;
    Matrix4x4f m_StereoViewMatrices[kStereoscopicEyeCount];
    Matrix4x4f m_StereoProjectionMatrices[kStereoscopicEyeCount];
    Matrix4x4f m_StereoWorldToClipMatrices[kStereoscopicEyeCount];
    Matrix4x4f m_CullingMatrix;
    int32_t m_TargetColorBufferCount = 1;
    bool m_TargetBuffersSetExplicitly = false;
    RenderSurfaceHandle m_TargetColorBuffers[kMaxCameraColorTargets] = {};
    RenderTexture* m_TargetColorTextures[kMaxCameraColorTargets] = {};
    RenderSurfaceHandle m_TargetDepthBuffer = nullptr;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    InstanceID m_ReplacementShader = 0;
    String m_ReplacementTag;
    uint32_t m_EventMask = ~0u;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_LayerCullDistances[kCameraLayerCount] = {};
    float m_Aspect = 1.0f;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis{0.0f, 0.0f, 1.0f};
    bool m_TransparencySortFromSettings = true;
    int32_t m_DepthTextureMode = 0;
    bool m_ProjectionDirty = true;
    bool m_NonObliqueProjectionDirty = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitNonObliqueProjection = true;
    bool m_ImplicitCullingMatrix = true;
    bool m_ImplicitAspect = true;
    CameraStereoViewMode m_StereoViewMatricesMode = kStereoViewFromDevice;
    bool m_ImplicitStereoProjection = true;
    bool m_LayerCullSpherical = false;
    bool m_ClearStencilAfterLightingPass = false;
    int32_t m_CameraType = kCameraTypeGame;
    Scene* m_Scene = nullptr;
    bool m_IsRendering = false;
    bool m_IsRenderingStereo = false;
    bool m_InStandaloneRender = false;
    bool m_IsCulling = false;
    bool m_UseExplicitNonJitteredProjection = false;
    bool m_StereoExplicitNonJitteredProjection[kStereoscopicEyeCount] = {};
    bool m_UseJitteredProjectionForTransparent = true;
    RenderLoopState* m_RenderLoop = nullptr;
    CameraShadowMapCache* m_ShadowMapCache = nullptr;
    CommandBufferList* m_CommandBuffers = nullptr;
    dynamic_array<RenderEventCallback> m_RenderEventCallbacks;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_CurrentViewProjection;
    Matrix4x4f m_PreviousStereoViewProjection[kStereoscopicEyeCount];
    // The last unprojection's inverses and the matrices they were made of: conversions called
    // many times between changes of the camera (a ray per pointer or per pixel) invert once.
    struct UnprojectionCache
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f cameraToWorld;
        Matrix4x4f clipToWorld;
        bool affine = false;
        bool valid = false;
    };
    UnprojectionCache m_UnprojectionCache;
    Matrix4x4f m_CurrentStereoViewProjection[kStereoscopicEyeCount];
    Matrix4x4f m_NonJitteredProjection;
    Matrix4x4f m_StereoNonJitteredProjection[kStereoscopicEyeCount];

    // Per-render state of the render core and its setup (the active target texture is in the
    // target group above).
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    bool m_IsRenderingHDR = false;
};

// The world-to-camera matrix of a camera at the position looking out through a cube face.
Matrix4x4f CubemapFaceWorldToCamera(int32_t face, const Vector3f& position);

// The XR device while one is installed and active, else null.
const VRDeviceModuleInterface* GetActiveXRDevice();

// Every constructed camera, enabled or not, in no stable order (a camera leaving moves the
// last one into its slot).
const dynamic_array<Camera*>& GetAllCameras();

// Class 20. Main thread, before type indices are assigned.
void RegisterClass_Camera();
} // namespace morix
