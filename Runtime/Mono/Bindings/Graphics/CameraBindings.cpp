// The internal calls of "MorixEngine.Camera": its settings, rectangles and matrices, stereo
// matrices, point conversions, rendering (into cube textures too), the main and listed cameras,
// the layer cull distances, copying, picking, the oblique projection and the command buffers
// run at camera events. A null or dead
// camera throws "NullReferenceException" without a message; the argument checks of an entry run
// before the camera is looked at. Main thread.

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/CommandBufferBindings.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Scripting/ScriptRenderTargets.h"

namespace morix
{
namespace
{
// The layer every picking ray skips ("Ignore Raycast").
constexpr int32_t kPreviewCullingLayer = 31;
// A sort axis of this length or shorter is not normalised, because dividing by a length near zero
// would blow up its components; the setter uses the Z axis instead.
constexpr float kSortAxisMinimumLength = 1e-5f;
// A pick over a shorter distance is refused by PickingRay before the physics module is asked.
constexpr float kMinimumPickDistance = 1.1920929e-7f;
// The matching limit for a ray's direction, which is divided by its length as well.
constexpr float kMinimumPickDirectionLength = 1e-5f;
// Bit 2 alone, the value 4. PickingMask clears it from the mask.
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;
// The corner calculation fills this many points, so it is also the least length accepted for a
// script's array.
constexpr int32_t kFrustumCornerCount = 4;

// Returns a reference, so callers need no null test: with a null or dead camera it throws and the
// rest of the entry does not run. Where an entry places this call among its argument checks
// decides which error a script sees first.
Camera& Self(MonoObject* self) { return NativeThisOrThrow<Camera>(self); }

float Camera_get_fieldOfView(MonoObject* self) { return Self(self).GetFieldOfView(); }
// As with the other plain setters here, no range is checked; any limit is up to the camera.
void Camera_set_fieldOfView(MonoObject* self, float value) { Self(self).SetFieldOfView(value); }
float Camera_get_nearClipPlane(MonoObject* self) { return Self(self).GetNearClipPlane(); }
void Camera_set_nearClipPlane(MonoObject* self, float value) { Self(self).SetNearClipPlane(value); }
float Camera_get_farClipPlane(MonoObject* self) { return Self(self).GetFarClipPlane(); }
void Camera_set_farClipPlane(MonoObject* self, float value) { Self(self).SetFarClipPlane(value); }
// The setting as it was stored, which can differ from the path in use. get_actualRenderingPath
// below reports the latter.
int32_t Camera_get_renderingPath(MonoObject* self) { return Self(self).GetSerializedRenderingPath(); }
// Stored as given: a script may name a path this build does not know.
void Camera_set_renderingPath(MonoObject* self, int32_t value) { Self(self).SetRenderingPath(static_cast<CameraRenderingPath>(value)); }
int32_t Camera_get_actualRenderingPath(MonoObject* self) { return Self(self).GetRenderingPath(); }
// The table lists this pair twice, under allowHDR and under the hdr names, so a change here
// affects both managed properties.
bool Camera_get_allowHDR(MonoObject* self) { return Self(self).GetAllowHDR(); }
void Camera_set_allowHDR(MonoObject* self, bool value) { Self(self).SetAllowHDR(value); }
bool Camera_get_forceIntoRenderTexture(MonoObject* self) { return Self(self).GetForceIntoRT(); }
void Camera_set_forceIntoRenderTexture(MonoObject* self, bool value) { Self(self).SetForceIntoRT(value); }
bool Camera_get_allowMSAA(MonoObject* self) { return Self(self).GetAllowMSAA(); }
void Camera_set_allowMSAA(MonoObject* self, bool value) { Self(self).SetAllowMSAA(value); }

bool Camera_get_allowDynamicResolution(MonoObject* self)
{
    // The setting is combined with what the graphics device can do, so a script may store true and
    // still read false. The camera is asked first, which means a dead camera throws even on a
    // device without the feature.
    return Self(self).GetAllowDynamicResolution() && GraphicsCapabilitiesInstance().hasDynamicResolution;
}

void Camera_set_allowDynamicResolution(MonoObject* self, bool value) { Self(self).SetAllowDynamicResolution(value); }
MonoArray* Camera_GetCameraBufferWarnings(MonoObject* self)
{
    // The list and its strings serve this call only; what the script gets are new managed strings
    // made below.
    dynamic_array<String> warnings(kMemTempAlloc);
    Self(self).GetCameraBufferWarnings(warnings);
    const CorlibClassTable* corlib = GetCorlibClassTable();
    // String elements are references, hence the pointer size. Without the class table no array is
    // made and the entry returns null.
    MonoArray* array = corlib != nullptr ? NewManagedArray(corlib->stringClass, sizeof(void*), warnings.size()) : nullptr;
    // The loop condition carries three guards: a failed allocation, the managed length and the
    // native count. The first stops the loop before the length of a null array is asked for.
    for (int32_t i = 0; array != nullptr && i < ManagedArrayLength(array) && size_t(i) < warnings.size(); ++i)
        SetManagedArrayObjectElement(array, i, reinterpret_cast<MonoObject*>(NewManagedString(warnings[i].c_str())));
    return array;
}

float Camera_get_orthographicSize(MonoObject* self) { return Self(self).GetOrthographicSize(); }
void Camera_set_orthographicSize(MonoObject* self, float value) { Self(self).SetOrthographicSize(value); }
bool Camera_get_orthographic(MonoObject* self) { return Self(self).GetOrthographic(); }
void Camera_set_orthographic(MonoObject* self, bool value) { Self(self).SetOrthographic(value); }
int32_t Camera_get_opaqueSortMode(MonoObject* self) { return Self(self).GetOpaqueSortMode(); }
void Camera_set_opaqueSortMode(MonoObject* self, int32_t value) { Self(self).SetOpaqueSortMode(value); }
int32_t Camera_get_transparencySortMode(MonoObject* self) { return Self(self).GetTransparencySortMode(); }

void Camera_set_transparencySortMode(MonoObject* self, int32_t value)
{
    // The number is cast without a check, so a value outside the enumeration reaches the camera
    // unchanged.
    Self(self).SetTransparencySortMode(static_cast<TransparencySortMode>(value));
}

void Camera_INTERNAL_get_transparencySortAxis(MonoObject* self, Vector3f* result)
{
    // The camera is read before the result pointer is tested, so a dead camera throws even when
    // there is nowhere to store the value. The other struct getters of this style keep the same
    // order.
    const Vector3f axis = Self(self).GetTransparencySortAxis();
    if (result != nullptr)
        *result = axis;
}

void Camera_INTERNAL_set_transparencySortAxis(MonoObject* self, const Vector3f* value)
{
    Camera& camera = Self(self);
    // A missing value leaves the old axis in place, but only after the camera itself has been
    // checked.
    if (value == nullptr)
        return;
    // The axis is stored with length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero
    // vector becomes (0, 0, 1), and so does one with a NaN component, because the comparison with
    // the minimum is then false.
    const float length = std::sqrt(value->x * value->x + value->y * value->y + value->z * value->z);
    camera.SetTransparencySortAxis(length > kSortAxisMinimumLength ? Vector3f(value->x / length, value->y / length, value->z / length)
                                                                   : Vector3f(0.0f, 0.0f, 1.0f));
}

float Camera_get_depth(MonoObject* self) { return Self(self).GetDepth(); }
void Camera_set_depth(MonoObject* self, float value) { Self(self).SetDepth(value); }
float Camera_get_aspect(MonoObject* self) { return Self(self).GetAspect(); }
void Camera_set_aspect(MonoObject* self, float value) { Self(self).SetAspect(value); }
// The mask crosses as a signed number with its bits unchanged: a script's -1 is 0xFFFFFFFF, all 32
// layers. The event mask below is handled the same way.
int32_t Camera_get_cullingMask(MonoObject* self) { return static_cast<int32_t>(Self(self).GetCullingMask()); }
void Camera_set_cullingMask(MonoObject* self, int32_t value) { Self(self).SetCullingMask(static_cast<uint32_t>(value)); }
// A static property in the managed class, so there is no camera argument and nothing that can
// throw.
int32_t Camera_get_PreviewCullingLayer() { return kPreviewCullingLayer; }
// Scenes cross as their handles, 0 for none.
void Camera_INTERNAL_get_scene(MonoObject* self, int32_t* result)
{
    Scene* scene = Self(self).GetScene();
    if (result != nullptr)
        *result = scene != nullptr ? scene->GetHandle() : 0;
}

void Camera_INTERNAL_set_scene(MonoObject* self, const int32_t* handle)
{
    Camera& camera = Self(self);
    SceneManager* manager = GetSceneManagerPtr();
    // A missing handle or a missing scene manager sets no scene at all; it does not keep the old
    // one. The other pointer setters treat a missing value as "leave unchanged".
    camera.SetScene(handle != nullptr && manager != nullptr ? manager->GetSceneByHandle(*handle) : nullptr);
}

int32_t Camera_get_eventMask(MonoObject* self) { return static_cast<int32_t>(Self(self).GetEventMask()); }
void Camera_set_eventMask(MonoObject* self, int32_t value) { Self(self).SetEventMask(static_cast<uint32_t>(value)); }

void Camera_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBA* result)
{
    const ColorRGBA color = Self(self).GetBackgroundColor();
    if (result != nullptr)
        *result = color;
}

void Camera_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBA* value)
{
    Camera& camera = Self(self);
    if (value != nullptr)
        camera.SetBackgroundColor(*value);
}

void Camera_INTERNAL_get_rect(MonoObject* self, Rectf* result)
{
    // This pair works with the normalised viewport rectangle, the pixelRect pair below with
    // pixels.
    const Rectf rect = Self(self).GetNormalizedViewportRect();
    if (result != nullptr)
        *result = rect;
}

void Camera_INTERNAL_set_rect(MonoObject* self, const Rectf* value)
{
    Camera& camera = Self(self);
    if (value != nullptr)
        camera.SetNormalizedViewportRect(*value);
}

void Camera_INTERNAL_get_pixelRect(MonoObject* self, Rectf* result)
{
    // Asks with true, while pixelWidth and pixelHeight below use the rounded rectangle with false.
    // The sizes from the two sources need not be equal.
    const Rectf rect = Self(self).GetPixelRect(true);
    if (result != nullptr)
        *result = rect;
}

void Camera_INTERNAL_set_pixelRect(MonoObject* self, const Rectf* value)
{
    Camera& camera = Self(self);
    if (value != nullptr)
        camera.SetPixelRect(*value);
}

// The texture assigned to the camera. get_activeTexture below asks for the current target instead,
// and the two can differ.
MonoObject* Camera_get_targetTexture(MonoObject* self) { return GetOrCreateManagedObject(Self(self).GetTargetTexture()); }

void Camera_set_targetTexture(MonoObject* self, MonoObject* texture)
{
    // A null or destroyed texture becomes a null target, which is passed on as "no target texture"
    // and is not an error.
    RenderTexture* target = NativeOfManaged<RenderTexture>(texture);
    Self(self).SetTargetTexture(target);
}

MonoObject* Camera_get_activeTexture(MonoObject* self) { return GetOrCreateManagedObject(Self(self).GetCurrentTargetTexture()); }

// Turns a script's render buffer into the camera's form. The surface is taken over as it is, while
// the texture is looked up again from its instance ID, so a texture destroyed since the script got
// the buffer comes out as null.
CameraTargetBuffer TargetBufferOf(const ScriptRenderBuffer& buffer)
{
    CameraTargetBuffer target;
    target.surface = buffer.surface;
    Object* object = buffer.renderTextureInstanceID != 0 ? DereferenceInstanceID(buffer.renderTextureInstanceID) : nullptr;
    // An ID can name an object of another type, so the type is checked before the static cast.
    target.texture = object != nullptr && object->IsDerivedFrom(&RenderTexture::s_TypeRecord) ? static_cast<RenderTexture*>(object) : nullptr;
    return target;
}

void Camera_SetTargetBuffersImpl(MonoObject* self, ScriptRenderBuffer color, ScriptRenderBuffer depth)
{
    Camera& camera = Self(self);
    const CameraTargetBuffer colorTarget = TargetBufferOf(color);
    // The single-target case is the multi-target call with a count of 1; the address of the one
    // colour target serves as the array.
    camera.SetTargetBuffers(1, &colorTarget, TargetBufferOf(depth));
}

void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* colors, ScriptRenderBuffer depth)
{
    // The count is judged before the camera is looked at. A bad count is only logged, so on a dead
    // camera it gives a log line and no exception.
    const int32_t count = ManagedArrayLength(colors);
    if (count < 1 || count > kMaxCameraColorTargets)
    {
        MORIX_LOG_ERROR("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    Camera& camera = Self(self);
    // Room for the largest accepted count. The check above is what keeps the loop inside this
    // array, so the two must use the same limit.
    CameraTargetBuffer targets[kMaxCameraColorTargets];
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptRenderBuffer buffer;
        // The element is copied byte for byte, so the managed struct must have exactly the layout
        // of ScriptRenderBuffer.
        std::memcpy(&buffer, ManagedArrayElementAddress(colors, i, sizeof(ScriptRenderBuffer)), sizeof(buffer));
        targets[i] = TargetBufferOf(buffer);
    }
    // Only the first count entries of the local array were filled, and the count goes along to say
    // so.
    camera.SetTargetBuffers(count, targets, TargetBufferOf(depth));
}

// Width and height come from the rounded rectangle asked for without the dynamic scale; the scaled
// pair below adds it.
int32_t Camera_get_pixelWidth(MonoObject* self) { return Self(self).GetRoundedPixelRect(false).width; }
int32_t Camera_get_pixelHeight(MonoObject* self) { return Self(self).GetRoundedPixelRect(false).height; }

// With a target texture the dynamic scale is already in the rounded rectangle; the back buffer
// is scaled here by the manager's factors.
int32_t ScaledPixelSize(Camera& camera, bool width)
{
    if (camera.GetTargetTexture() != nullptr)
    {
        const RectInt scaled = camera.GetRoundedPixelRect(true);
        return width ? scaled.width : scaled.height;
    }
    // From here on the camera has no target texture, so the unscaled size is taken and multiplied
    // once. Asking for the scaled rectangle here is avoided in favour of the manager's factors.
    const RectInt rect = camera.GetRoundedPixelRect(false);
    ScalableBufferManager* manager = GetScalableBufferManagerPtr();
    // Without a manager the factor is 1, so the scaled size equals the plain one.
    const float scale = manager == nullptr ? 1.0f : (width ? manager->GetWidthScale() : manager->GetHeightScale());
    // Rounded up, so a partly covered pixel counts: a width of 1001 at a factor of 0.5 is 500.5
    // and gives 501.
    return static_cast<int32_t>(std::ceil(scale * static_cast<float>(width ? rect.width : rect.height)));
}

int32_t Camera_get_scaledPixelWidth(MonoObject* self) { return ScaledPixelSize(Self(self), true); }
int32_t Camera_get_scaledPixelHeight(MonoObject* self) { return ScaledPixelSize(Self(self), false); }

void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f* result)
{
    const Matrix4x4f matrix = Self(self).GetProjectionMatrix();
    if (result != nullptr)
        *result = matrix;
}

void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f* value)
{
    Camera& camera = Self(self);
    // The matrix is taken as it is; nothing tests whether it can be inverted, although
    // CalculateObliqueMatrix later inverts the projection it reads back.
    if (value != nullptr)
        camera.SetProjectionMatrix(*value);
}

// Holds the null test for the matrix getters. The matrix is an argument, so the camera has been
// resolved, and has thrown if dead, before a missing result is noticed.
void CopyMatrix(const Matrix4x4f& matrix, Matrix4x4f* result)
{
    if (result != nullptr)
        *result = matrix;
}

void Camera_INTERNAL_get_cameraToWorldMatrix(MonoObject* self, Matrix4x4f* result)
{
    // This camera method fills an out parameter, unlike the other matrix getters, so a local is
    // needed between it and the copy.
    Matrix4x4f matrix;
    Self(self).GetCameraToWorldMatrix(matrix);
    CopyMatrix(matrix, result);
}

void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f* result) { CopyMatrix(Self(self).GetWorldToCameraMatrix(), result); }

void Camera_INTERNAL_set_worldToCameraMatrix(MonoObject* self, const Matrix4x4f* value)
{
    Camera& camera = Self(self);
    if (value != nullptr)
        camera.SetWorldToCameraMatrix(*value);
}

void Camera_INTERNAL_CALL_ResetWorldToCameraMatrix(MonoObject* self) { Self(self).ResetWorldToCameraMatrix(); }

// Kept apart from the projection matrix above: each has its own getter and setter, and setting one
// here does not write the other from this side.
void Camera_INTERNAL_get_nonJitteredProjectionMatrix(MonoObject* self, Matrix4x4f* result)
{
    CopyMatrix(Self(self).GetNonJitteredProjectionMatrix(), result);
}

void Camera_INTERNAL_set_nonJitteredProjectionMatrix(MonoObject* self, const Matrix4x4f* value)
{
    Camera& camera = Self(self);
    if (value != nullptr)
        camera.SetNonJitteredProjectionMatrix(*value);
}

bool Camera_get_useJitteredProjectionMatrixForTransparentRendering(MonoObject* self) { return Self(self).GetUseJitteredProjectionForTransparent(); }

void Camera_set_useJitteredProjectionMatrixForTransparentRendering(MonoObject* self, bool value)
{
    Self(self).SetUseJitteredProjectionForTransparent(value);
}

// Read-only for scripts; the table has no setter for it.
void Camera_INTERNAL_get_previousViewProjectionMatrix(MonoObject* self, Matrix4x4f* result)
{
    CopyMatrix(Self(self).GetPreviousViewProjection(), result);
}

void Camera_INTERNAL_get_velocity(MonoObject* self, Vector3f* result)
{
    // Also without a setter: scripts can read the velocity but not assign it.
    const Vector3f velocity = Self(self).GetVelocity();
    if (result != nullptr)
        *result = velocity;
}

void Camera_INTERNAL_CALL_ResetProjectionMatrix(MonoObject* self) { Self(self).ResetProjectionMatrix(); }
void Camera_INTERNAL_CALL_ResetAspect(MonoObject* self) { Self(self).ResetAspect(); }
void Camera_INTERNAL_CALL_ResetFieldOfView(MonoObject* self) { Self(self).ResetFieldOfView(); }
int32_t Camera_get_clearFlags(MonoObject* self) { return static_cast<int32_t>(Self(self).GetClearFlags()); }
// Cast without a check, like the sort mode and the rendering path.
void Camera_set_clearFlags(MonoObject* self, int32_t value) { Self(self).SetClearFlags(static_cast<CameraClearFlags>(value)); }
bool Camera_get_stereoEnabled(MonoObject* self) { return Self(self).GetStereoEnabled(); }
float Camera_get_stereoSeparation(MonoObject* self) { return Self(self).GetStereoSeparation(); }
void Camera_set_stereoSeparation(MonoObject* self, float value) { Self(self).SetStereoSeparation(value); }
float Camera_get_stereoConvergence(MonoObject* self) { return Self(self).GetStereoConvergence(); }
void Camera_set_stereoConvergence(MonoObject* self, float value) { Self(self).SetStereoConvergence(value); }
int32_t Camera_get_cameraType(MonoObject* self) { return Self(self).GetCameraType(); }
void Camera_set_cameraType(MonoObject* self, int32_t value) { Self(self).SetCameraType(value); }
// Mirrored stereo is gone; the pair stays for old scripts and never looks at the camera.
bool Camera_get_stereoMirrorMode(MonoObject*) { return false; }
// The value is dropped, so the getter still answers false after true was set, and a dead camera
// does not throw for this pair.
void Camera_set_stereoMirrorMode(MonoObject*, bool) {}
// A script's eye number indexes the camera's per-eye matrices: anything but left and right is
// refused before the camera is touched.
StereoscopicEye CheckedEye(StereoscopicEye eye)
{
    // Left is 0 and right is 1. The value 2, which the frustum-corner call accepts, is refused
    // here, as are negative numbers; the message names the number that was passed.
    if (eye != kStereoscopicEyeLeft && eye != kStereoscopicEyeRight)
        ThrowArgumentException("Invalid stereoscopic eye %d: use 0 (left) or 1 (right)", static_cast<int32_t>(eye));
    // The eye is handed back so that callers can keep the result as their checked value and pass
    // that on, not the raw argument.
    return eye;
}

// Element 0 is the left eye and element 1 the right. The result is null when the matrix class is
// missing or the array could not be made, so the length is confirmed before the two copies.
MonoArray* NewMatrixPair(const Matrix4x4f& left, const Matrix4x4f& right)
{
    MonoClass* matrixClass = GetEngineClass(kEngineClassMatrix4x4);
    MonoArray* array = matrixClass != nullptr ? NewManagedArray(matrixClass, sizeof(Matrix4x4f), 2) : nullptr;
    if (array != nullptr && ManagedArrayLength(array) == 2)
    {
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Matrix4x4f)), &left, sizeof(Matrix4x4f));
        std::memcpy(ManagedArrayElementAddress(array, 1, sizeof(Matrix4x4f)), &right, sizeof(Matrix4x4f));
    }
    return array;
}

MonoArray* Camera_GetStereoViewMatrices(MonoObject* self)
{
    Camera& camera = Self(self);
    // The left matrix goes into a local first. As two arguments of one call, the order in which
    // the eyes are read would be left to the compiler.
    const Matrix4x4f left = camera.GetStereoViewMatrix(kStereoscopicEyeLeft);
    return NewMatrixPair(left, camera.GetStereoViewMatrix(kStereoscopicEyeRight));
}

void Camera_INTERNAL_CALL_GetStereoViewMatrix(MonoObject* self, StereoscopicEye eye, Matrix4x4f* result)
{
    // The eye is checked ahead of the camera, so a bad eye on a dead camera gives the argument
    // exception and not the null reference one.
    const StereoscopicEye checked = CheckedEye(eye);
    CopyMatrix(Self(self).GetStereoViewMatrix(checked), result);
}

int32_t Camera_get_stereoTargetEye(MonoObject* self) { return Self(self).GetStereoTargetEye(); }
// Takes the number unchecked, since this is a setting and not an index into the per-eye matrices;
// CheckedEye does not apply.
void Camera_set_stereoTargetEye(MonoObject* self, int32_t value) { Self(self).SetStereoTargetEye(value); }

bool Camera_get_areVRStereoViewMatricesWithinSingleCullTolerance(MonoObject* self)
{
    return Self(self).AreStereoViewMatricesWithinSingleCullTolerance();
}

void Camera_INTERNAL_CALL_SetStereoViewMatrices(MonoObject* self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    // Both matrices or neither: with one missing, the other eye is not changed either. This return
    // comes before the camera is resolved, so a dead camera does not throw in that case.
    if (left == nullptr || right == nullptr)
        return;
    Self(self).SetStereoViewMatrix(kStereoscopicEyeLeft, *left);
    Self(self).SetStereoViewMatrix(kStereoscopicEyeRight, *right);
}

void Camera_INTERNAL_CALL_SetStereoViewMatrix(MonoObject* self, StereoscopicEye eye, const Matrix4x4f* matrix)
{
    const StereoscopicEye checked = CheckedEye(eye);
    // Unlike the pair setter above, the camera is resolved before the matrix is tested, so a dead
    // camera throws even for a missing matrix.
    Camera& camera = Self(self);
    if (matrix != nullptr)
        camera.SetStereoViewMatrix(checked, *matrix);
}

void Camera_ResetStereoViewMatrices(MonoObject* self) { Self(self).ResetStereoViewMatrices(); }

MonoArray* Camera_GetStereoProjectionMatrices(MonoObject* self)
{
    Camera& camera = Self(self);
    // The same left-then-right order as for the view matrices.
    const Matrix4x4f left = camera.GetStereoProjectionMatrix(kStereoscopicEyeLeft);
    return NewMatrixPair(left, camera.GetStereoProjectionMatrix(kStereoscopicEyeRight));
}

void Camera_INTERNAL_CALL_GetStereoProjectionMatrix(MonoObject* self, StereoscopicEye eye, Matrix4x4f* result)
{
    const StereoscopicEye checked = CheckedEye(eye);
    CopyMatrix(Self(self).GetStereoProjectionMatrix(checked), result);
}

void Camera_INTERNAL_CALL_SetStereoProjectionMatrix(MonoObject* self, StereoscopicEye eye, const Matrix4x4f* matrix)
{
    const StereoscopicEye checked = CheckedEye(eye);
    Camera& camera = Self(self);
    if (matrix != nullptr)
        camera.SetStereoProjectionMatrix(checked, *matrix);
}

void Camera_INTERNAL_CALL_SetStereoProjectionMatrices(MonoObject* self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    // As with the view pair, one missing matrix stops both and hides a dead camera.
    if (left == nullptr || right == nullptr)
        return;
    Self(self).SetStereoProjectionMatrix(kStereoscopicEyeLeft, *left);
    Self(self).SetStereoProjectionMatrix(kStereoscopicEyeRight, *right);
}

// 2 (mono) unless the camera renders in stereo.
int32_t Camera_get_stereoActiveEye(MonoObject* self)
{
    if (!Self(self).GetStereoEnabled())
        return kStereoscopicEyeBoth;
    GfxDevice* device = CurrentOrMainGfxDevice();
    // In stereo the device knows which eye is being drawn. Without a device the answer falls back
    // to the left eye.
    return device != nullptr ? device->GetStereoActiveEye() : kStereoscopicEyeLeft;
}

// The corners go into the first four elements: a shorter or missing array, or an eye other than
// left, right and mono (2), is refused before anything is written.
void Camera_INTERNAL_CALL_CalculateFrustumCornersInternal(MonoObject* self, const Rectf* viewport, float z, StereoscopicEye eye, MonoArray* corners)
{
    // Checked first of all, since the final copy writes four elements without looking at the
    // length again. An array of 3 throws with both numbers in the message; a longer one is
    // accepted.
    if (ManagedArrayLength(corners) < kFrustumCornerCount)
        ThrowArgumentException("The frustum-corner array needs at least %d elements, it has %d", kFrustumCornerCount,
                               ManagedArrayLength(corners));
    // The centre eye is let through before CheckedEye, which would refuse it.
    if (eye != kStereoscopicEyeCentre)
        CheckedEye(eye);
    Camera& camera = Self(self);
    // A missing viewport ends the call with the script's array unchanged.
    if (viewport == nullptr)
        return;
    // The corners are worked out in a local, so the managed array is written in one go after the
    // calculation has finished.
    Vector3f result[kFrustumCornerCount];
    camera.CalculateFrustumCorners(*viewport, z, eye, result);
    // Four corners of three floats make 48 bytes. Elements from index 4 on keep what they had.
    std::memcpy(ManagedArrayElementAddress(corners, 0, sizeof(Vector3f)), result, sizeof(result));
}

void Camera_ResetStereoProjectionMatrices(MonoObject* self) { Self(self).ResetStereoProjectionMatrices(); }

void Camera_ResetTransparencySortSettings(MonoObject* self) { Self(self).ResetTransparencySortSettings(); }
int32_t Camera_get_targetDisplay(MonoObject* self) { return Self(self).GetTargetDisplay(); }
void Camera_set_targetDisplay(MonoObject* self, int32_t value) { Self(self).SetTargetDisplay(value); }

// The counterpart of CopyMatrix for points, shared by the six conversions below.
void StorePoint(const Vector3f& point, Vector3f* result)
{
    if (result != nullptr)
        *result = point;
}

void Camera_INTERNAL_CALL_WorldToScreenPoint(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Camera& camera = Self(self);
    // With a missing position nothing is calculated and the result keeps its old content. The
    // other conversions follow the same pattern: camera first, then the position, then the store.
    if (position != nullptr)
        StorePoint(camera.WorldToScreenPoint(*position, nullptr), result);
}

void Camera_INTERNAL_CALL_WorldToViewportPoint(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Camera& camera = Self(self);
    if (position != nullptr)
        StorePoint(camera.WorldToViewportPoint(*position), result);
}

void Camera_INTERNAL_CALL_ViewportToWorldPoint(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Camera& camera = Self(self);
    // The point is passed whole, with its z. The two ray calls further down drop z.
    if (position != nullptr)
        StorePoint(camera.ViewportToWorldPoint(*position), result);
}

void Camera_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Camera& camera = Self(self);
    if (position != nullptr)
        StorePoint(camera.ScreenToWorldPoint(*position), result);
}

void Camera_INTERNAL_CALL_ScreenToViewportPoint(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Camera& camera = Self(self);
    if (position != nullptr)
        StorePoint(camera.ScreenToViewportPoint(*position), result);
}

void Camera_INTERNAL_CALL_ViewportToScreenPoint(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Camera& camera = Self(self);
    if (position != nullptr)
        StorePoint(camera.ViewportToScreenPoint(*position), result);
}

void Camera_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector3f* position, Ray* result)
{
    Camera& camera = Self(self);
    // Only x and y matter: (100, 200, 50) and (100, 200, 0) give the same ray. A missing result is
    // tested before the calculation here, because this path does not go through StorePoint.
    if (position != nullptr && result != nullptr)
        *result = camera.ViewportPointToRay(Vector2f(position->x, position->y));
}

void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f* position, Ray* result)
{
    Camera& camera = Self(self);
    // The same as above for screen coordinates; z is ignored again.
    if (position != nullptr && result != nullptr)
        *result = camera.ScreenPointToRay(Vector2f(position->x, position->y));
}

// Nothing is remembered here: reading the property asks for the main camera afresh, so scripts
// that use it often should hold on to the result.
MonoObject* Camera_get_main() { return GetOrCreateManagedObject(FindMainCamera()); }

MonoObject* Camera_get_current()
{
    CameraManager* manager = GetCameraManagerPtr();
    // Null without a camera manager. SetupCurrent below can also clear the current camera through
    // the same manager.
    return manager != nullptr ? GetOrCreateManagedObject(manager->GetCurrentCamera()) : nullptr;
}

// Counts list entries and not live cameras: an ID that no longer resolves is still counted. This
// keeps the number in step with FillCameraArray, which writes one element per entry. Two on-screen
// and one off-screen entry give 3.
int32_t CameraCount()
{
    CameraManager* manager = GetCameraManagerPtr();
    return manager != nullptr ? static_cast<int32_t>(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size()) : 0;
}

// On-screen cameras first, then off-screen ones, each as its listed ID resolves (null for none),
// written from element 0 up to the array's own length.
int32_t FillCameraArray(MonoArray* array)
{
    CameraManager* manager = GetCameraManagerPtr();
    if (manager == nullptr)
        return 0;
    const int32_t length = ManagedArrayLength(array);
    int32_t written = 0;
    for (const dynamic_array<InstanceID>* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
    {
        for (InstanceID id : *list)
        {
            // Stops once the array is full, so a short array receives the first cameras and the
            // return value equals its length.
            if (written >= length)
                return written;
            Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
            // The listed ID is resolved and its type checked before the cast. A failed lookup
            // still uses up a slot, with null in it, so positions match those in the lists.
            Camera* camera = object != nullptr && object->IsDerivedFrom(&Camera::s_TypeRecord) ? static_cast<Camera*>(object) : nullptr;
            SetManagedArrayObjectElement(array, written++, GetOrCreateManagedObject(camera));
        }
    }
    return written;
}

int32_t Camera_get_allCamerasCount() { return CameraCount(); }

MonoArray* Camera_get_allCameras()
{
    // The array is typed with the managed class mapped to the native camera type. Without that
    // mapping the property is null, not an empty array.
    MonoClass* cameraClass = GetManagedClassForNativeType(&Camera::s_TypeRecord);
    MonoArray* array = cameraClass != nullptr ? NewManagedArray(cameraClass, sizeof(void*), uint64_t(CameraCount())) : nullptr;
    // The array was sized by CameraCount just before, so the fill normally ends with the lists and
    // not with the array.
    if (array != nullptr)
        FillCameraArray(array);
    return array;
}

int32_t Camera_GetAllCameras(MonoArray* cameras)
{
    // The null test has to come before the length is read. No camera object is involved, so there
    // is nothing to resolve.
    ThrowIfNullArgument(cameras);
    // A short array is refused before anything is written. A longer one is fine: with 3 cameras
    // and 5 elements the call returns 3, and elements 3 and 4 keep their old content, so callers
    // must use the returned count.
    if (ManagedArrayLength(cameras) < CameraCount())
        ThrowArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get "
                               "the needed size.");
    return FillCameraArray(cameras);
}

// A null shader means that nothing replaces the materials' own shaders. The flag asks for the
// render target to be set as part of the call.
void Camera_Render(MonoObject* self) { Self(self).StandaloneRender(kRenderFlagSetRenderTarget, nullptr, ""); }

void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    // A null or destroyed shader becomes a null replacement, as in the plain Render call, and no
    // exception is thrown for it.
    Shader* replacement = NativeOfManaged<Shader>(shader);
    // The local string owns the characters behind c_str() and has to live until the render call
    // has returned.
    const String replacementTag = ConvertManagedStringArgument(tag);
    Self(self).StandaloneRender(kRenderFlagSetRenderTarget, replacement, replacementTag.c_str());
}

void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    // Looked up as a general Object, because the camera's setter takes one; RenderWithShader above
    // needs the exact Shader type.
    Object* replacement = NativeOfManaged<Object>(shader);
    const String replacementTag = ConvertManagedStringArgument(tag);
    Self(self).SetReplacementShader(replacement, replacementTag.c_str());
}

void Camera_INTERNAL_CALL_ResetReplacementShader(MonoObject* self) { Self(self).ResetReplacementShader(); }

bool Camera_get_useOcclusionCulling(MonoObject* self) { return Self(self).GetUseOcclusionCulling(); }
void Camera_set_useOcclusionCulling(MonoObject* self, bool value) { Self(self).SetUseOcclusionCulling(value); }

// The same arrangement as the other matrix properties: a missing result or value is skipped once
// the camera has been resolved.
void Camera_INTERNAL_get_cullingMatrix(MonoObject* self, Matrix4x4f* result) { CopyMatrix(Self(self).GetCullingMatrix(), result); }

void Camera_INTERNAL_set_cullingMatrix(MonoObject* self, const Matrix4x4f* value)
{
    Camera& camera = Self(self);
    if (value != nullptr)
        camera.SetCullingMatrix(*value);
}

void Camera_INTERNAL_CALL_ResetCullingMatrix(MonoObject* self) { Self(self).ResetCullingMatrix(); }

void Camera_RenderDontRestore(MonoObject* self)
{
    // Differs from Render by the second flag alone, which leaves out restoring the previous state.
    // What the camera set up stays in force for whatever the script draws next.
    Self(self).StandaloneRender(kRenderFlagSetRenderTarget | kRenderFlagNoStateRestore, nullptr, "");
}

// A null or dead camera leaves no camera current and the back buffer active.
void Camera_SetupCurrent(MonoObject* camera)
{
    // Null is a meaningful argument here, so the camera is looked up without Self and nothing is
    // thrown.
    Camera* native = NativeOfManaged<Camera>(camera);
    ShaderPassContext* shaderState = GetGlobalShaderPassContext();
    // Both are needed: setting up writes into the global shader state. The active texture and the
    // manager are not touched separately on this path.
    if (native != nullptr && shaderState != nullptr)
    {
        native->SetupCurrent(*shaderState);
        return;
    }
    // Reached with a live camera only when there is no shader state. Returning here keeps that
    // case from being taken for a null camera, which would clear the current one.
    if (native != nullptr)
        return;
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->SetCurrentCameraAndStack(nullptr, nullptr);
    // Runs even without a camera manager, so the switch away from a render texture does not depend
    // on it.
    RenderTexture::SetActive(nullptr, 0, -1, 0, kActivateNone);
}

// A null or dead texture is refused before the camera is looked at.
bool RenderToCubemapOf(MonoObject* self, Texture* texture, int32_t faceMask)
{
    if (texture == nullptr)
    {
        MORIX_LOG_ERROR("%s", "Cubemap must not be null");
        return false;
    }
    // The face mask is a set of bits, hence the unsigned cast; the bits are not checked here. The
    // camera's own answer is returned, so false can also come from the rendering itself.
    return Self(self).RenderToCubemap(texture, static_cast<uint32_t>(faceMask));
}

bool Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* texture, int32_t faceMask)
{
    // The two entries differ only in the type they look the texture up as. After that both take
    // the same path with a plain Texture pointer.
    return RenderToCubemapOf(self, NativeOfManaged<RenderTexture>(texture), faceMask);
}

bool Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    return RenderToCubemapOf(self, NativeOfManaged<Cubemap>(cubemap), faceMask);
}

MonoArray* Camera_get_layerCullDistances(MonoObject* self)
{
    // Resolved into a local at the start, so a dead camera throws before an array is allocated.
    Camera& camera = Self(self);
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoArray* array = corlib != nullptr ? NewManagedArray(corlib->singleClass, sizeof(float), kCameraLayerCount) : nullptr;
    // The copy has a fixed size, so it is made only if the array has exactly one element per
    // layer.
    if (array != nullptr && ManagedArrayLength(array) == kCameraLayerCount)
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(float)), camera.GetLayerCullDistances(), kCameraLayerCount * sizeof(float));
    return array;
}

void Camera_set_layerCullDistances(MonoObject* self, MonoArray* distances)
{
    ThrowIfNullArgument(distances);
    // The length must match exactly: a longer array is refused too, unlike in GetAllCameras. Both
    // array checks come before the camera is resolved.
    if (ManagedArrayLength(distances) != kCameraLayerCount)
        ThrowEngineException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    Camera& camera = Self(self);
    // Thirty-two floats, 128 bytes, are copied into a local, so the camera is given native memory
    // and not a pointer into the managed array.
    float copied[kCameraLayerCount];
    std::memcpy(copied, ManagedArrayElementAddress(distances, 0, sizeof(float)), sizeof(copied));
    camera.SetLayerCullDistances(copied);
}

bool Camera_get_layerCullSpherical(MonoObject* self) { return Self(self).GetLayerCullSpherical(); }
void Camera_set_layerCullSpherical(MonoObject* self, bool value) { Self(self).SetLayerCullSpherical(value); }

void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    // The source is checked before the target. A null or dead source is logged and ends the call,
    // so the target is left unchanged and, if it is dead itself, does not throw.
    Camera* source = NativeOfManaged<Camera>(other);
    if (source == nullptr)
    {
        MORIX_LOG_ERROR("Camera to copy from must not be null");
        return;
    }
    Self(self).CopyFrom(*source);
}

int32_t Camera_get_depthTextureMode(MonoObject* self) { return Self(self).GetDepthTextureMode(); }

void Camera_set_depthTextureMode(MonoObject* self, int32_t value)
{
    // The number is cast as it is; unknown bits are passed on to the camera.
    Self(self).SetDepthTextureMode(static_cast<CameraDepthTextureMode>(value));
}

bool Camera_get_clearStencilAfterLightingPass(MonoObject* self) { return Self(self).GetClearStencilAfterLightingPass(); }
void Camera_set_clearStencilAfterLightingPass(MonoObject* self, bool value) { Self(self).SetClearStencilAfterLightingPass(value); }

// True for any argument, a null or dead camera included, since the object is not looked at.
bool Camera_IsFiltered(MonoObject*) { return true; }

// The mask the picking ray tests: what the camera draws and takes events from, never layer 2.
int32_t PickingMask(const Camera& camera) { return static_cast<int32_t>(camera.GetCullingMask() & camera.GetEventMask() & ~kIgnoreRaycastLayerBit); }

// The distance and direction are checked ahead of the camera: a degenerate ray picks nothing.
bool PickingRay(const Ray* ray, float distance, PhysicsRay& out)
{
    // Written as a negated comparison so that a NaN distance is refused too; "distance < minimum"
    // would let it pass.
    if (ray == nullptr || !(distance >= kMinimumPickDistance))
        return false;
    const Vector3f& d = ray->direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Negated for the same reason: a NaN component makes the length NaN, and the ray is refused.
    if (!(length > kMinimumPickDirectionLength))
        return false;
    out.origin = ray->origin;
    // The physics query gets a unit direction, so the length of the script's vector does not
    // matter: (0, 0, 10) and (0, 0, 1) pick the same object over the same distance.
    out.direction = Vector3f(d.x / length, d.y / length, d.z / length);
    return true;
}

MonoObject* Camera_INTERNAL_CALL_RaycastTry(MonoObject* self, const Ray* ray, float distance)
{
    const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
    PhysicsRay unit;
    // A missing physics module, a missing function or a degenerate ray gives null before the
    // camera is resolved, so none of these throws for a dead camera. The function pointers are
    // tested one by one because the module may not fill them in.
    if (physics == nullptr || physics->Raycast == nullptr || !PickingRay(ray, distance, unit))
        return nullptr;
    Camera& camera = Self(self);
    PhysicsRayHit hit;
    if (!physics->Raycast(unit, PickingMask(camera), kPhysicsTriggerUseSettings, hit, distance))
        return nullptr;
    // The hit is turned into its game object by the module itself. Without that function even a
    // successful hit is reported as null.
    return physics->GetHitGameObject != nullptr ? GetOrCreateManagedObject(physics->GetHitGameObject(hit)) : nullptr;
}

MonoObject* Camera_INTERNAL_CALL_RaycastTry2D(MonoObject* self, const Ray* ray, float distance)
{
    const Physics2DModuleInterface* physics = GetPhysics2DInterface();
    PhysicsRay unit;
    // The same steps as in the 3D call, with the 2D module and its ray intersection; the mask and
    // the ray checks are shared, so changes to them affect both.
    if (physics == nullptr || physics->GetRayIntersection == nullptr || !PickingRay(ray, distance, unit))
        return nullptr;
    Camera& camera = Self(self);
    PhysicsRayHit hit;
    if (!physics->GetRayIntersection(unit, PickingMask(camera), hit, distance))
        return nullptr;
    return physics->GetHitGameObject != nullptr ? GetOrCreateManagedObject(physics->GetHitGameObject(hit)) : nullptr;
}

// Zero gives 0 and not 1, and so does NaN, for which both comparisons are false.
float Sign(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

// The projection whose near plane is the given camera-space plane; the camera keeps its own.
void Camera_INTERNAL_CALL_CalculateObliqueMatrix(MonoObject* self, const Vector4f* plane, Matrix4x4f* result)
{
    Camera& camera = Self(self);
    if (plane == nullptr || result == nullptr)
        return;
    // A copy, so the changes below do not reach the camera.
    Matrix4x4f projection = camera.GetProjectionMatrix();
    Matrix4x4f inverse;
    projection.InvertFull(inverse);
    // The corner of clip space on the plane's side, taken back to camera space. The new far plane
    // will be made to pass through this point, which keeps as much depth range as the tilted plane
    // allows.
    const Vector4f q = inverse * Vector4f(Sign(plane->x), Sign(plane->y), 1.0f, 1.0f);
    const float dot = plane->x * q.x + plane->y * q.y + plane->z * q.z + plane->w * q.w;
    // Scales the plane so that the corner lands on the far plane, where clip z equals clip w.
    const float scale = 2.0f / dot;
    const float c[4] = {plane->x, plane->y, plane->z, plane->w};
    // Replaces row 2, the depth row, with the scaled plane minus row 3. For near 1 and far 3, with
    // depth row (0, 0, -2, -3) and row 3 (0, 0, -1, 0), the plane (0, 0, -1, -1) gives q = (0, 0,
    // -1, 1/3), dot 2/3 and scale 3. The new row is again (0, 0, -2, -3), as it should be for the
    // camera's own near plane.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = scale * c[column] - projection.Get(3, column);
    *result = projection;
}

// Event numbers are checked before anything is touched: the camera's lists have 25 events.
void CheckCommandBufferCameraEvent(int32_t event)
{
    // Negative numbers are refused as well, since the event serves as an index: 0 and 24 pass, -1
    // and 25 throw.
    if (event < 0 || event >= kCameraEventCount)
        ThrowArgumentException("Invalid camera event %d: camera events are 0 to %d", event, kCameraEventCount - 1);
}

void Camera_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    // The order is buffer, event, camera: with several bad arguments the script hears about the
    // buffer first. The camera's lists are untouched unless all three are good.
    RenderingCommandBuffer& native = ListedCommandBufferOrThrow(buffer);
    CheckCommandBufferCameraEvent(event);
    Self(self).AddCommandBuffer(event, &native);
}

void Camera_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    // The same checks in the same order as for adding, so removing with a bad event throws instead
    // of quietly finding nothing.
    RenderingCommandBuffer& native = ListedCommandBufferOrThrow(buffer);
    CheckCommandBufferCameraEvent(event);
    Self(self).RemoveCommandBuffer(event, &native);
}

void Camera_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    // Clears the buffers of a single event. RemoveAllCommandBuffers below takes no event and so
    // needs no check.
    CheckCommandBufferCameraEvent(event);
    Self(self).RemoveCommandBuffers(event);
}

void Camera_RemoveAllCommandBuffers(MonoObject* self) { Self(self).RemoveAllCommandBuffers(); }

MonoArray* Camera_GetCommandBuffers(MonoObject* self, int32_t event)
{
    CheckCommandBufferCameraEvent(event);
    // The managed array is built from the camera's list for this one event.
    return NewManagedCommandBufferArray(Self(self).GetCommandBuffers(event));
}

// A total for the camera, not tied to an event as GetCommandBuffers is.
int32_t Camera_get_commandBufferCount(MonoObject* self) { return Self(self).GetTotalCommandBufferCount(); }

// clang-format off
#define MORIX_CAMERA_CALLS(CALL) \
    CALL("Camera", get_fieldOfView, Camera_get_fieldOfView) \
    CALL("Camera", set_fieldOfView, Camera_set_fieldOfView) \
    CALL("Camera", get_nearClipPlane, Camera_get_nearClipPlane) \
    CALL("Camera", set_nearClipPlane, Camera_set_nearClipPlane) \
    CALL("Camera", get_farClipPlane, Camera_get_farClipPlane) \
    CALL("Camera", set_farClipPlane, Camera_set_farClipPlane) \
    CALL("Camera", get_renderingPath, Camera_get_renderingPath) \
    CALL("Camera", set_renderingPath, Camera_set_renderingPath) \
    CALL("Camera", get_actualRenderingPath, Camera_get_actualRenderingPath) \
    CALL("Camera", get_allowHDR, Camera_get_allowHDR) \
    CALL("Camera", set_allowHDR, Camera_set_allowHDR) \
    CALL("Camera", get_hdr, Camera_get_allowHDR) \
    CALL("Camera", set_hdr, Camera_set_allowHDR) \
    CALL("Camera", get_forceIntoRenderTexture, Camera_get_forceIntoRenderTexture) \
    CALL("Camera", set_forceIntoRenderTexture, Camera_set_forceIntoRenderTexture) \
    CALL("Camera", get_allowMSAA, Camera_get_allowMSAA) \
    CALL("Camera", set_allowMSAA, Camera_set_allowMSAA) \
    CALL("Camera", get_allowDynamicResolution, Camera_get_allowDynamicResolution) \
    CALL("Camera", set_allowDynamicResolution, Camera_set_allowDynamicResolution) \
    CALL("Camera", GetCameraBufferWarnings, Camera_GetCameraBufferWarnings) \
    CALL("Camera", get_orthographicSize, Camera_get_orthographicSize) \
    CALL("Camera", set_orthographicSize, Camera_set_orthographicSize) \
    CALL("Camera", get_orthographic, Camera_get_orthographic) \
    CALL("Camera", set_orthographic, Camera_set_orthographic) \
    CALL("Camera", get_opaqueSortMode, Camera_get_opaqueSortMode) \
    CALL("Camera", set_opaqueSortMode, Camera_set_opaqueSortMode) \
    CALL("Camera", get_transparencySortMode, Camera_get_transparencySortMode) \
    CALL("Camera", set_transparencySortMode, Camera_set_transparencySortMode) \
    CALL("Camera", INTERNAL_get_transparencySortAxis, Camera_INTERNAL_get_transparencySortAxis) \
    CALL("Camera", INTERNAL_set_transparencySortAxis, Camera_INTERNAL_set_transparencySortAxis) \
    CALL("Camera", get_depth, Camera_get_depth) \
    CALL("Camera", set_depth, Camera_set_depth) \
    CALL("Camera", get_aspect, Camera_get_aspect) \
    CALL("Camera", set_aspect, Camera_set_aspect) \
    CALL("Camera", get_cullingMask, Camera_get_cullingMask) \
    CALL("Camera", set_cullingMask, Camera_set_cullingMask) \
    CALL("Camera", get_PreviewCullingLayer, Camera_get_PreviewCullingLayer) \
    CALL("Camera", INTERNAL_get_scene, Camera_INTERNAL_get_scene) \
    CALL("Camera", INTERNAL_set_scene, Camera_INTERNAL_set_scene) \
    CALL("Camera", get_eventMask, Camera_get_eventMask) \
    CALL("Camera", set_eventMask, Camera_set_eventMask) \
    CALL("Camera", INTERNAL_get_backgroundColor, Camera_INTERNAL_get_backgroundColor) \
    CALL("Camera", INTERNAL_set_backgroundColor, Camera_INTERNAL_set_backgroundColor) \
    CALL("Camera", INTERNAL_get_rect, Camera_INTERNAL_get_rect) \
    CALL("Camera", INTERNAL_set_rect, Camera_INTERNAL_set_rect) \
    CALL("Camera", INTERNAL_get_pixelRect, Camera_INTERNAL_get_pixelRect) \
    CALL("Camera", INTERNAL_set_pixelRect, Camera_INTERNAL_set_pixelRect) \
    CALL("Camera", get_targetTexture, Camera_get_targetTexture) \
    CALL("Camera", set_targetTexture, Camera_set_targetTexture) \
    CALL("Camera", get_activeTexture, Camera_get_activeTexture) \
    CALL("Camera", SetTargetBuffersImpl, Camera_SetTargetBuffersImpl) \
    CALL("Camera", SetTargetBuffersMRTImpl, Camera_SetTargetBuffersMRTImpl) \
    CALL("Camera", get_pixelWidth, Camera_get_pixelWidth) \
    CALL("Camera", get_pixelHeight, Camera_get_pixelHeight) \
    CALL("Camera", get_scaledPixelWidth, Camera_get_scaledPixelWidth) \
    CALL("Camera", get_scaledPixelHeight, Camera_get_scaledPixelHeight) \
    CALL("Camera", INTERNAL_get_cameraToWorldMatrix, Camera_INTERNAL_get_cameraToWorldMatrix) \
    CALL("Camera", INTERNAL_get_worldToCameraMatrix, Camera_INTERNAL_get_worldToCameraMatrix) \
    CALL("Camera", INTERNAL_set_worldToCameraMatrix, Camera_INTERNAL_set_worldToCameraMatrix) \
    CALL("Camera", INTERNAL_CALL_ResetWorldToCameraMatrix, Camera_INTERNAL_CALL_ResetWorldToCameraMatrix) \
    CALL("Camera", INTERNAL_get_projectionMatrix, Camera_INTERNAL_get_projectionMatrix) \
    CALL("Camera", INTERNAL_set_projectionMatrix, Camera_INTERNAL_set_projectionMatrix) \
    CALL("Camera", INTERNAL_get_nonJitteredProjectionMatrix, Camera_INTERNAL_get_nonJitteredProjectionMatrix) \
    CALL("Camera", INTERNAL_set_nonJitteredProjectionMatrix, Camera_INTERNAL_set_nonJitteredProjectionMatrix) \
    CALL("Camera", get_useJitteredProjectionMatrixForTransparentRendering, Camera_get_useJitteredProjectionMatrixForTransparentRendering) \
    CALL("Camera", set_useJitteredProjectionMatrixForTransparentRendering, Camera_set_useJitteredProjectionMatrixForTransparentRendering) \
    CALL("Camera", INTERNAL_get_previousViewProjectionMatrix, Camera_INTERNAL_get_previousViewProjectionMatrix) \
    CALL("Camera", INTERNAL_CALL_ResetProjectionMatrix, Camera_INTERNAL_CALL_ResetProjectionMatrix) \
    CALL("Camera", INTERNAL_CALL_ResetAspect, Camera_INTERNAL_CALL_ResetAspect) \
    CALL("Camera", INTERNAL_CALL_ResetFieldOfView, Camera_INTERNAL_CALL_ResetFieldOfView) \
    CALL("Camera", INTERNAL_get_velocity, Camera_INTERNAL_get_velocity) \
    CALL("Camera", get_clearFlags, Camera_get_clearFlags) \
    CALL("Camera", set_clearFlags, Camera_set_clearFlags) \
    CALL("Camera", get_stereoEnabled, Camera_get_stereoEnabled) \
    CALL("Camera", get_stereoSeparation, Camera_get_stereoSeparation) \
    CALL("Camera", set_stereoSeparation, Camera_set_stereoSeparation) \
    CALL("Camera", get_stereoConvergence, Camera_get_stereoConvergence) \
    CALL("Camera", set_stereoConvergence, Camera_set_stereoConvergence) \
    CALL("Camera", get_cameraType, Camera_get_cameraType) \
    CALL("Camera", set_cameraType, Camera_set_cameraType) \
    CALL("Camera", get_stereoMirrorMode, Camera_get_stereoMirrorMode) \
    CALL("Camera", set_stereoMirrorMode, Camera_set_stereoMirrorMode) \
    CALL("Camera", GetStereoViewMatrices, Camera_GetStereoViewMatrices) \
    CALL("Camera", INTERNAL_CALL_GetStereoViewMatrix, Camera_INTERNAL_CALL_GetStereoViewMatrix) \
    CALL("Camera", get_stereoTargetEye, Camera_get_stereoTargetEye) \
    CALL("Camera", set_stereoTargetEye, Camera_set_stereoTargetEye) \
    CALL("Camera", get_areVRStereoViewMatricesWithinSingleCullTolerance, Camera_get_areVRStereoViewMatricesWithinSingleCullTolerance) \
    CALL("Camera", INTERNAL_CALL_SetStereoViewMatrices, Camera_INTERNAL_CALL_SetStereoViewMatrices) \
    CALL("Camera", INTERNAL_CALL_SetStereoViewMatrix, Camera_INTERNAL_CALL_SetStereoViewMatrix) \
    CALL("Camera", ResetStereoViewMatrices, Camera_ResetStereoViewMatrices) \
    CALL("Camera", GetStereoProjectionMatrices, Camera_GetStereoProjectionMatrices) \
    CALL("Camera", INTERNAL_CALL_GetStereoProjectionMatrix, Camera_INTERNAL_CALL_GetStereoProjectionMatrix) \
    CALL("Camera", INTERNAL_CALL_SetStereoProjectionMatrix, Camera_INTERNAL_CALL_SetStereoProjectionMatrix) \
    CALL("Camera", INTERNAL_CALL_SetStereoProjectionMatrices, Camera_INTERNAL_CALL_SetStereoProjectionMatrices) \
    CALL("Camera", get_stereoActiveEye, Camera_get_stereoActiveEye) \
    CALL("Camera", INTERNAL_CALL_CalculateFrustumCornersInternal, Camera_INTERNAL_CALL_CalculateFrustumCornersInternal) \
    CALL("Camera", ResetStereoProjectionMatrices, Camera_ResetStereoProjectionMatrices) \
    CALL("Camera", ResetTransparencySortSettings, Camera_ResetTransparencySortSettings) \
    CALL("Camera", get_targetDisplay, Camera_get_targetDisplay) \
    CALL("Camera", set_targetDisplay, Camera_set_targetDisplay) \
    CALL("Camera", INTERNAL_CALL_WorldToScreenPoint, Camera_INTERNAL_CALL_WorldToScreenPoint) \
    CALL("Camera", INTERNAL_CALL_WorldToViewportPoint, Camera_INTERNAL_CALL_WorldToViewportPoint) \
    CALL("Camera", INTERNAL_CALL_ViewportToWorldPoint, Camera_INTERNAL_CALL_ViewportToWorldPoint) \
    CALL("Camera", INTERNAL_CALL_ScreenToWorldPoint, Camera_INTERNAL_CALL_ScreenToWorldPoint) \
    CALL("Camera", INTERNAL_CALL_ScreenToViewportPoint, Camera_INTERNAL_CALL_ScreenToViewportPoint) \
    CALL("Camera", INTERNAL_CALL_ViewportToScreenPoint, Camera_INTERNAL_CALL_ViewportToScreenPoint) \
    CALL("Camera", INTERNAL_CALL_ViewportPointToRay, Camera_INTERNAL_CALL_ViewportPointToRay) \
    CALL("Camera", INTERNAL_CALL_ScreenPointToRay, Camera_INTERNAL_CALL_ScreenPointToRay) \
    CALL("Camera", get_main, Camera_get_main) \
    CALL("Camera", get_current, Camera_get_current) \
    CALL("Camera", get_allCameras, Camera_get_allCameras) \
    CALL("Camera", get_allCamerasCount, Camera_get_allCamerasCount) \
    CALL("Camera", GetAllCameras, Camera_GetAllCameras) \
    CALL("Camera", Render, Camera_Render) \
    CALL("Camera", RenderWithShader, Camera_RenderWithShader) \
    CALL("Camera", SetReplacementShader, Camera_SetReplacementShader) \
    CALL("Camera", INTERNAL_CALL_ResetReplacementShader, Camera_INTERNAL_CALL_ResetReplacementShader) \
    CALL("Camera", get_useOcclusionCulling, Camera_get_useOcclusionCulling) \
    CALL("Camera", set_useOcclusionCulling, Camera_set_useOcclusionCulling) \
    CALL("Camera", INTERNAL_get_cullingMatrix, Camera_INTERNAL_get_cullingMatrix) \
    CALL("Camera", INTERNAL_set_cullingMatrix, Camera_INTERNAL_set_cullingMatrix) \
    CALL("Camera", INTERNAL_CALL_ResetCullingMatrix, Camera_INTERNAL_CALL_ResetCullingMatrix) \
    CALL("Camera", RenderDontRestore, Camera_RenderDontRestore) \
    CALL("Camera", SetupCurrent, Camera_SetupCurrent) \
    CALL("Camera", Internal_RenderToCubemapRT, Camera_Internal_RenderToCubemapRT) \
    CALL("Camera", Internal_RenderToCubemapTexture, Camera_Internal_RenderToCubemapTexture) \
    CALL("Camera", get_layerCullDistances, Camera_get_layerCullDistances) \
    CALL("Camera", set_layerCullDistances, Camera_set_layerCullDistances) \
    CALL("Camera", get_layerCullSpherical, Camera_get_layerCullSpherical) \
    CALL("Camera", set_layerCullSpherical, Camera_set_layerCullSpherical) \
    CALL("Camera", CopyFrom, Camera_CopyFrom) \
    CALL("Camera", get_depthTextureMode, Camera_get_depthTextureMode) \
    CALL("Camera", set_depthTextureMode, Camera_set_depthTextureMode) \
    CALL("Camera", get_clearStencilAfterLightingPass, Camera_get_clearStencilAfterLightingPass) \
    CALL("Camera", set_clearStencilAfterLightingPass, Camera_set_clearStencilAfterLightingPass) \
    CALL("Camera", IsFiltered, Camera_IsFiltered) \
    CALL("Camera", AddCommandBuffer, Camera_AddCommandBuffer) \
    CALL("Camera", RemoveCommandBuffer, Camera_RemoveCommandBuffer) \
    CALL("Camera", RemoveCommandBuffers, Camera_RemoveCommandBuffers) \
    CALL("Camera", RemoveAllCommandBuffers, Camera_RemoveAllCommandBuffers) \
    CALL("Camera", GetCommandBuffers, Camera_GetCommandBuffers) \
    CALL("Camera", get_commandBufferCount, Camera_get_commandBufferCount) \
    CALL("Camera", INTERNAL_CALL_RaycastTry, Camera_INTERNAL_CALL_RaycastTry) \
    CALL("Camera", INTERNAL_CALL_RaycastTry2D, Camera_INTERNAL_CALL_RaycastTry2D) \
    CALL("Camera", INTERNAL_CALL_CalculateObliqueMatrix, Camera_INTERNAL_CALL_CalculateObliqueMatrix)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCamera, MORIX_CAMERA_CALLS)
} // namespace

// Registers the table alone. The two stereo entries below are added by RegisterCamera2Bindings, so
// both functions have to run for scripts to reach the whole set.
void RegisterCameraBindings() { RegisterInternalCallTable(kCameraNames, kCameraFunctions); }

// The two stereo entries of the injected style, registered apart from the table.
namespace
{
// Does the two checks that the entries below share: the eye first, then the camera. On return the
// camera pointer is set and not null, which is why the callers use it without a test. A failed
// lookup throws an exception object created here, where the table's entries rely on Self.
StereoscopicEye InjectedEyeOrThrow(MonoObject* self, StereoscopicEye eye, Camera*& camera)
{
    const StereoscopicEye checked = CheckedEye(eye);
    camera = NativeOfManaged<Camera>(self);
    if (camera == nullptr)
        ThrowManagedException(CreateNullReferenceException());
    return checked;
}

void Camera_GetStereoNonJitteredProjectionMatrix_Injected(MonoObject* self, StereoscopicEye eye, Matrix4x4f* result)
{
    Camera* camera = nullptr;
    const StereoscopicEye checked = InjectedEyeOrThrow(self, eye, camera);
    // A missing result pointer is skipped by CopyMatrix, after both checks have run.
    CopyMatrix(camera->GetStereoNonJitteredProjectionMatrix(checked), result);
}

// Changes the camera for the one checked eye and returns nothing to the script.
void Camera_CopyStereoDeviceProjectionMatrixToNonJittered(MonoObject* self, StereoscopicEye eye)
{
    Camera* camera = nullptr;
    const StereoscopicEye checked = InjectedEyeOrThrow(self, eye, camera);
    camera->CopyStereoDeviceProjectionMatrixToNonJittered(checked);
}

void RegisterGetStereoNonJitteredProjectionMatrix()
{
    // The name must match the managed declaration including its suffix. The compiler checks
    // neither the name nor the signature, because the address is passed without its type.
    RegisterInternalCall("MorixEngine.Camera::GetStereoNonJitteredProjectionMatrix_Injected",
                         reinterpret_cast<const void*>(&Camera_GetStereoNonJitteredProjectionMatrix_Injected));
}

void RegisterCopyStereoDeviceProjectionMatrixToNonJittered()
{
    // This managed name has no suffix, unlike the one above, so the two cannot be built from a
    // common pattern.
    RegisterInternalCall("MorixEngine.Camera::CopyStereoDeviceProjectionMatrixToNonJittered",
                         reinterpret_cast<const void*>(&Camera_CopyStereoDeviceProjectionMatrixToNonJittered));
}
} // namespace

// Independent of RegisterCameraBindings: neither calls the other, and no state is shared between
// them here.
void RegisterCamera2Bindings()
{
    RegisterGetStereoNonJitteredProjectionMatrix();
    RegisterCopyStereoDeviceProjectionMatrixToNonJittered();
}
} // namespace morix
