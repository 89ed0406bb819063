#pragma once
// Camera stacks: consecutive cameras of the manager's list whose targets are identical render
// as one stack. The stack decides once where its cameras draw (straight into the target, or
// into an intermediate texture the last camera delivers), shares that intermediate and the
// built-in temporary textures among its cameras, and hands stereo results to the XR device at
// its end.
//
//     std::vector<CameraStack> stacks;
//     BuildCameraStacks(manager.GetOnscreenCameras(), stacks);
//     for (size_t i = 0; i < stacks.size(); ++i)
//     {
//         CameraStackRenderingState state;
//         manager.SetCurrentCameraAndStack(nullptr, &state);
//         state.BeginStack(stacks[i], i == 0);
//         ...per camera: state.SetCurrentCamera(camera), cull and render it...
//         state.EndStack();
//         state.ReleaseTemporaries();
//         manager.SetCurrentCameraAndStack(..., nullptr);
//         state.ReleaseIntermediateQuiet();
//     }
//
// A camera rendered on its own (a script's render request) gets a one-camera stack through
// ScopedCameraStackRendering.
//
// Threads: main thread only.

#include <cstdint>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Culling/CameraView.h"

namespace morix
{
class Camera;
class RenderTexture;

constexpr int kBuiltinTemporaryCount = 20;
// The built-in texture type that stands for the active render target.
constexpr int kBuiltinTemporaryActiveTarget = 1;
constexpr int kCameraStackColorBufferCount = 8;

// Where the cameras of a stack draw the scene, and where each delivers its result.
enum CameraStackTargetType : int32_t
{
    kCameraStackTargetIntermediate = 0,
    kCameraStackTargetTexture = 1,
    kCameraStackTargetBackBuffer = 2,
    kCameraStackTargetStereoIntermediate = 3,
    kCameraStackTargetStereoEyeTexture = 4,
    kCameraStackTargetStereoResolve = 5,
};

bool IsStereoCameraStackTargetType(int32_t type);

// What makes two cameras share a target.
struct CameraTargetDescription
{
    Rectf viewportRect;
    RenderTexture* targetTexture = nullptr;
    // The script-set colour and depth buffers; null when the camera has none.
    RenderSurfaceHandle colorBuffers[kCameraStackColorBufferCount] = {};
    RenderSurfaceHandle depthBuffer = nullptr;
    int32_t targetDisplay = 0;
    // How many colour buffers are set and differ from the back buffer's.
    int32_t customColorBufferCount = 0;
    bool stereo = false;
    int32_t reserved = 0;
};

void GetCameraTargetDescription(const Camera& camera, CameraTargetDescription& description);
// Whether the next camera joins the stack of the one before it: exact comparison of the
// display, stereo, the viewport (a NaN component never matches), the texture and the buffers.
bool CameraTargetsMatch(const CameraTargetDescription& a, const CameraTargetDescription& b);

struct CameraStack
{
    dynamic_array<InstanceID> cameraIDs{kMemDynamicArray};
    CameraTargetDescription description;
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

// Rebuilds the stacks from a camera list (instance IDs in render order): enabled cameras that
// resolve, split wherever a camera's target differs from the one before it.
void BuildCameraStacks(const dynamic_array<InstanceID>& cameraList, std::vector<CameraStack>& stacks);

// One or two temporary textures (one per eye) taken from the temporary pool.
class StereoRenderTexture
{
public:
    bool IsEmpty() const { return m_Textures[0] == nullptr && m_Textures[1] == nullptr; }
    RenderTexture* Get(StereoscopicEye eye) const { return eye == kStereoscopicEyeRight && m_Textures[1] != nullptr ? m_Textures[1] : m_Textures[0]; }
    // A second texture when the descriptor's VR usage is 1; an error when already holding some.
    void Create(const RenderTextureDesc& desc);
    void Release();
    void ReleaseQuiet();

private:
    RenderTexture* m_Textures[2] = {};
};

// The colour gamut the output is shown in, as scripts read it (Graphics.activeColorGamut):
// kept per frame and reset to 0 (sRGB) when the frame changes; no output of this player
// reports another gamut, so it answers 0.
int32_t GetActiveColorGamut();

// What camera stacks ask of the XR device; the XR layer installs it (null: no device).
struct CameraStackVRDevice
{
    // 2 multi-pass, 5 both eyes in one texture.
    int32_t (*GetStereoRenderingMode)() = nullptr;
    RenderTextureDesc (*GetEyeTextureDesc)() = nullptr;
    RenderTexture* (*GetEyeTexture)(StereoscopicEye eye) = nullptr;
    // Whether per-eye intermediates carry the creation flags 0x804.
    bool (*WantsBoundDepthIntermediates)() = nullptr;
    void (*SetRenderViewportScaleAllowed)(bool allowed) = nullptr;
    // The end of a stereo stack: the intermediates (to be copied into the eye textures when
    // copyFromIntermediate is set), the last camera rendered, then the end itself.
    void (*SetStackIntermediate)(const StereoRenderTexture& intermediate, bool copyFromIntermediate) = nullptr;
    void (*SetCurrentCamera)(Camera* camera) = nullptr;
    void (*EndOfStack)() = nullptr;
};
void SetCameraStackVRDevice(const CameraStackVRDevice* device);
const CameraStackVRDevice* GetCameraStackVRDevice();

class CameraStackRenderingState
{
public:
    CameraStackRenderingState() = default;
    ~CameraStackRenderingState();
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;

    void BeginStack(const CameraStack& stack, bool isFirstStack);
    void BeginSingleCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    Camera* GetFirstCamera() const { return m_FirstCamera; }
    Camera* GetLastCamera() const { return m_LastCamera; }
    Camera* GetLeftEyeCamera() const { return m_LeftEyeCamera; }
    Camera* GetRightEyeCamera() const { return m_RightEyeCamera; }
    void SetEye(StereoscopicEye eye) { m_Eye = eye; }
    StereoscopicEye GetEye() const { return m_Eye; }
    // Replaces the target texture while the stack renders.
    void SetTargetTexture(RenderTexture* texture) { m_Description.targetTexture = texture; }
    const CameraTargetDescription& GetDescription() const { return m_Description; }
    int32_t GetTargetType() const { return m_TargetType; }
    bool IsFirstStack() const { return m_FirstStack; }
    bool GetHDR() const { return m_HDR; }
    bool GetMSAA() const { return m_MSAA; }
    bool GetDeferred() const { return m_Deferred; }
    bool GetNeedsIntermediate() const { return m_NeedsIntermediate; }
    bool GetDynamicResolution() const { return m_DynamicResolution; }
    bool IsFirstCamera() const { return m_CurrentCamera != nullptr && m_CurrentCamera == m_FirstCamera; }
    bool IsLastCamera() const { return m_CurrentCamera != nullptr && m_CurrentCamera == m_LastCamera; }
    // Whether the first camera starts from what its target already holds (clearing only
    // depth, or nothing) although it draws into an intermediate.
    bool FirstCameraKeepsTarget() const;

    int32_t ChooseTargetType() const;
    int32_t ChooseStereoTargetType() const;
    // The texture the current camera draws into (scene) or delivers to; null: the back buffer.
    RenderTexture* GetTarget(bool scene);
    RenderTexture* GetSceneTarget() { return GetTarget(true); }
    RenderTexture* GetFinalTarget() { return GetTarget(false); }
    RenderTexture* GetStereoTarget(bool forceIntermediate);
    RenderTexture* GetStackDestination() const;
    // The current camera's scene target, made on first use.
    RenderTexture* GetOrCreateIntermediate();
    RenderTextureDesc GetIntermediateDesc() const;
    RenderTextureDesc GetStereoIntermediateDesc() const;
    bool UsesDynamicScale() const;
    void UpdateRenderViewportScaleAllowed() const;
    void EndStack();
    void ReleaseTemporaries();
    void ReleaseIntermediateQuiet() { m_Intermediate.ReleaseQuiet(); }

    // ---- Built-in temporaries (CameraTemporaries.cpp): textures the render loops address by
    // built-in type, taken from the temporary pool on the first request of a stack.
    RenderTexture* GetTemporaryBuiltin(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                       TempRenderTextureRequestFlags flags, int32_t readWriteMode, int32_t reserved, int32_t samples);
    RenderTexture* GetBuiltin(int32_t type) const;

private:
    void FindEyeCameras(const CameraStack& stack);
    RenderTexture* IntermediateForEye() const { return m_Intermediate.Get(m_Eye); }
    RenderTexture* EyeTexture() const;

    RenderTexture* m_BuiltinTemporaries[kBuiltinTemporaryCount] = {};
    StereoRenderTexture m_Intermediate;
    int32_t m_TargetType = kCameraStackTargetIntermediate;
    Camera* m_CurrentCamera = nullptr;
    Camera* m_FirstCamera = nullptr;
    Camera* m_LastCamera = nullptr;
    Camera* m_LeftEyeCamera = nullptr;
    Camera* m_RightEyeCamera = nullptr;
    CameraTargetDescription m_Description;
    StereoscopicEye m_Eye = kStereoscopicEyeLeft;
    bool m_NeedsIntermediate = false;
    bool m_HDR = false;
    bool m_Deferred = false;
    bool m_MSAA = false;
    bool m_DynamicResolution = false;
    bool m_FirstStack = false;
    bool m_HasCommandBuffers = false;
};

// The camera manager's current stack, typed; null outside stack rendering.
CameraStackRenderingState* GetCurrentCameraStackState();

// A one-camera stack for a camera rendered on its own: the manager's current camera and stack
// are saved, the camera and a fresh state made current, and everything put back at the end.
class ScopedCameraStackRendering
{
public:
    explicit ScopedCameraStackRendering(Camera& camera);
    ~ScopedCameraStackRendering();
    ScopedCameraStackRendering(const ScopedCameraStackRendering&) = delete;
    ScopedCameraStackRendering& operator=(const ScopedCameraStackRendering&) = delete;
    CameraStackRenderingState& GetState() { return m_State; }

private:
    CameraStackRenderingState m_State;
    InstanceID m_SavedCamera = 0;
    void* m_SavedStack = nullptr;
};
} // namespace morix
