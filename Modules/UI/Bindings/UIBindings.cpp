// The internal calls of "MorixEngine.Canvas", "MorixEngine.CanvasGroup",
// "MorixEngine.RectTransformUtility" and "MorixEngine.UISystemProfilerApi". A null or dead
// Canvas or CanvasGroup throws NullReferenceException without a message; the three
// RectTransformUtility calls take a null or dead object as absent and never throw. Objects go
// back to scripts through their managed objects (made when missing). Main thread.

#include "Modules/UI/Bindings/UIBindings.h"

#include <cmath>
#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/RectTransformUtility.h"
#include "Modules/UI/Rendering/UIMaterials.h"

namespace morix
{
namespace
{
// The Canvas calls that take a self resolve it here before anything else, and go on with a
// reference that needs no further null test.
Canvas& ThisCanvas(MonoObject* self) { return NativeThisOrThrow<Canvas>(self); }
// The same for groups: a failed lookup throws before a getter or setter runs.
CanvasGroup& ThisGroup(MonoObject* self) { return NativeThisOrThrow<CanvasGroup>(self); }

// Takes no self, since the material belongs to no one canvas. The table below registers this
// function under two names, so the default canvas material and the default text material are the
// same object.
MonoObject* Canvas_GetDefaultCanvasMaterial() { return GetOrCreateManagedObject(GetUIDefaultMaterial()); }
// Also without a self; the native material is turned into its managed object on the way out.
MonoObject* Canvas_GetETC1SupportedCanvasMaterial() { return GetOrCreateManagedObject(GetUIDefaultETC1Material()); }
bool Canvas_get_overridePixelPerfect(MonoObject* self) { return ThisCanvas(self).GetOverridePixelPerfect(); }
// The flag arrives as a byte, and anything other than 0 counts as true. The other flag setters in
// these bindings do the same.
void Canvas_set_overridePixelPerfect(MonoObject* self, uint8_t value) { ThisCanvas(self).SetOverridePixelPerfect(value != 0); }
float Canvas_get_planeDistance(MonoObject* self) { return ThisCanvas(self).GetPlaneDistance(); }
// Passed on as given: no range test is made at this level, so any limit on the distance is up to
// the canvas.
void Canvas_set_planeDistance(MonoObject* self, float value) { ThisCanvas(self).SetPlaneDistance(value); }
bool Canvas_get_overrideSorting(MonoObject* self) { return ThisCanvas(self).GetOverrideSorting(); }
void Canvas_set_overrideSorting(MonoObject* self, uint8_t value) { ThisCanvas(self).SetOverrideSorting(value != 0); }
int32_t Canvas_get_cachedSortingLayerValue(MonoObject* self) { return ThisCanvas(self).GetCachedSortingLayerValue(); }
// The channels cross as a plain integer in both directions, with no check or change of the bits
// here.
int32_t Canvas_get_additionalShaderChannels(MonoObject* self) { return ThisCanvas(self).GetAdditionalShaderChannels(); }
void Canvas_set_additionalShaderChannels(MonoObject* self, int32_t value) { ThisCanvas(self).SetAdditionalShaderChannels(value); }
bool Canvas_get_isRootCanvas(MonoObject* self) { return ThisCanvas(self).IsRootCanvas(); }
int32_t Canvas_get_sortingLayerID(MonoObject* self) { return ThisCanvas(self).GetSortingLayerID(); }
void Canvas_set_sortingLayerID(MonoObject* self, int32_t value) { ThisCanvas(self).SetSortingLayerID(value); }
bool Canvas_get_pixelPerfect(MonoObject* self) { return ThisCanvas(self).GetPixelPerfect(); }
void Canvas_set_pixelPerfect(MonoObject* self, uint8_t value) { ThisCanvas(self).SetPixelPerfect(value != 0); }
int32_t Canvas_get_sortingOrder(MonoObject* self) { return ThisCanvas(self).GetSortingOrder(); }
void Canvas_set_sortingOrder(MonoObject* self, int32_t value) { ThisCanvas(self).SetSortingOrder(value); }
int32_t Canvas_get_targetDisplay(MonoObject* self) { return ThisCanvas(self).GetTargetDisplay(); }
void Canvas_set_targetDisplay(MonoObject* self, int32_t value) { ThisCanvas(self).SetTargetDisplay(value); }
// The float pair and the integer pair below it work on one stored value. Writing 0.5 here makes
// the integer getter read 0.
float Canvas_get_normalizedSortingGridSize(MonoObject* self) { return ThisCanvas(self).GetSortingBucketNormalizedSize(); }
void Canvas_set_normalizedSortingGridSize(MonoObject* self, float value) { ThisCanvas(self).SetSortingBucketNormalizedSize(value); }
// The same value as a truncated integer; a value outside the integers (or NaN) reads as 0.
int32_t Canvas_get_sortingGridNormalizedSize(MonoObject* self)
{
    // Read once into a local, so that the tests and the conversion see the same number.
    const float value = ThisCanvas(self).GetSortingBucketNormalizedSize();
    // Converting a float outside the int32_t range is undefined in C++, so the range is tested
    // first. The limit is 2^31 - 128, the largest float below 2^31, and the comparison is strict.
    // Thus 2.9 gives 2, -2.9 gives -2, and 3e9, infinity and NaN give 0.
    return std::isfinite(value) && std::fabs(value) < 2147483520.0f ? static_cast<int32_t>(value) : 0;
}
// The integer becomes a float, which holds whole numbers exactly up to 2^24: 16777217 is stored as
// 16777216. After a write of 3 the float getter reads 3.0.
void Canvas_set_sortingGridNormalizedSize(MonoObject* self, int32_t value) { ThisCanvas(self).SetSortingBucketNormalizedSize(static_cast<float>(value)); }
int32_t Canvas_get_renderMode(MonoObject* self) { return ThisCanvas(self).GetRenderMode(); }
// The mode travels as a bare integer and is not tested here for being one of the known modes.
void Canvas_set_renderMode(MonoObject* self, int32_t value) { ThisCanvas(self).SetRenderMode(value); }
float Canvas_get_scaleFactor(MonoObject* self) { return ThisCanvas(self).GetScaleFactor(); }
void Canvas_set_scaleFactor(MonoObject* self, float value) { ThisCanvas(self).SetScaleFactor(value); }
float Canvas_get_referencePixelsPerUnit(MonoObject* self) { return ThisCanvas(self).GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(MonoObject* self, float value) { ThisCanvas(self).SetReferencePixelsPerUnit(value); }
// A rectangle is returned through the caller's pointer, which must be valid. The canvas is
// resolved first, so a dead one throws with the result untouched.
void Canvas_get_pixelRect(MonoObject* self, Rectf* result) { *result = ThisCanvas(self).GetPixelRect(); }
int32_t Canvas_get_renderOrder(MonoObject* self) { return ThisCanvas(self).GetRenderOrder(); }
// The camera is asked of the root canvas, so a nested canvas reports its root's camera and not one
// of its own. GetRootCanvas is dereferenced at once, so it has to give a canvas here.
MonoObject* Canvas_get_worldCamera(MonoObject* self) { return GetOrCreateManagedObject(ThisCanvas(self).GetRootCanvas()->GetCamera()); }
void Canvas_set_worldCamera(MonoObject* self, MonoObject* camera)
{
    // Resolved in a statement of its own, so a null or dead canvas throws before the camera
    // argument is looked at.
    Canvas& canvas = ThisCanvas(self);
    // The call goes to this canvas itself, while the getter goes through the root. A null or
    // destroyed camera is passed as null.
    canvas.SetCamera(NativeOfManaged<Camera>(camera));
}
// The name is copied into a new managed string, so the script's string does not depend on the
// canvas's storage.
MonoString* Canvas_get_sortingLayerName(MonoObject* self) { return NewManagedString(ThisCanvas(self).GetSortingLayerName().c_str()); }
// The managed string is converted to an engine string first, so the canvas does not deal with
// managed memory.
void Canvas_set_sortingLayerName(MonoObject* self, MonoString* name) { ThisCanvas(self).SetSortingLayerName(ManagedStringToEngineString(name)); }
// Gives the script the managed object of the root, made on demand like the other objects returned
// here.
MonoObject* Canvas_get_rootCanvas(MonoObject* self) { return GetOrCreateManagedObject(ThisCanvas(self).GetRootCanvas()); }

float CanvasGroup_get_alpha(MonoObject* self) { return ThisGroup(self).GetAlpha(); }
// The alpha is forwarded as it comes, without a clamp to the range 0 to 1 at this level.
void CanvasGroup_set_alpha(MonoObject* self, float value) { ThisGroup(self).SetAlpha(value); }
bool CanvasGroup_get_interactable(MonoObject* self) { return ThisGroup(self).GetInteractable(); }
// As with the canvas flags, the byte is compared with 0 to get a bool; blocksRaycasts and
// ignoreParentGroups follow the same pattern.
void CanvasGroup_set_interactable(MonoObject* self, uint8_t value) { ThisGroup(self).SetInteractable(value != 0); }
bool CanvasGroup_get_blocksRaycasts(MonoObject* self) { return ThisGroup(self).GetBlocksRaycasts(); }
void CanvasGroup_set_blocksRaycasts(MonoObject* self, uint8_t value) { ThisGroup(self).SetBlocksRaycasts(value != 0); }
bool CanvasGroup_get_ignoreParentGroups(MonoObject* self) { return ThisGroup(self).GetIgnoreParentGroups(); }
void CanvasGroup_set_ignoreParentGroups(MonoObject* self, uint8_t value) { ThisGroup(self).SetIgnoreParentGroups(value != 0); }

// Static on the managed side, so there is no self to resolve; rect is an ordinary argument that
// may be absent.
bool RectTransformUtility_RectangleContainsScreenPoint(MonoObject* rect, const Vector2f* screenPoint, MonoObject* camera)
{
    // The && keeps the point from being dereferenced when it is null, and the answer is then
    // false. The rect and the camera are converted without throwing and may reach the utility as
    // null.
    return screenPoint != nullptr &&
           RectTransformUtility::RectangleContainsScreenPoint(*screenPoint, NativeOfManaged<RectTransform>(rect), NativeOfManaged<Camera>(camera));
}
// The answer goes out through result. The element is converted as a Transform, not a RectTransform
// as in the two neighbouring calls, so the wider type is accepted.
void RectTransformUtility_PixelAdjustPoint(const Vector2f* point, MonoObject* element, MonoObject* canvas, Vector2f* result)
{
    // If either pointer is null, nothing is computed, and a result that was supplied keeps the
    // value the caller put in it.
    if (point == nullptr || result == nullptr)
        return;
    *result = RectTransformUtility::PixelAdjustPoint(*point, NativeOfManaged<Transform>(element), NativeOfManaged<Canvas>(canvas));
}
void RectTransformUtility_PixelAdjustRect(MonoObject* rect, MonoObject* canvas, Rectf* result)
{
    // The one pointer used directly here is result, so it is the one tested. An absent rect or
    // canvas is passed on as null for the utility to deal with.
    if (result != nullptr)
        *result = RectTransformUtility::PixelAdjustRect(NativeOfManaged<RectTransform>(rect), NativeOfManaged<Canvas>(canvas));
}

// The UI profiler markers have no profiler to report to.
void UISystemProfilerApi_BeginSample(int32_t) {}
// Does nothing, so unbalanced begin and end calls from a script have no effect.
void UISystemProfilerApi_EndSample(int32_t) {}
// Neither argument is looked at, so a null name or object is harmless here. The entry still has to
// exist for the managed method to find a function.
void UISystemProfilerApi_AddMarker(MonoString*, MonoObject*) {}

// clang-format off
#define MORIX_CANVAS_CALLS(CALL) \
    CALL("Canvas", GetDefaultCanvasMaterial, Canvas_GetDefaultCanvasMaterial) \
    CALL("Canvas", GetDefaultCanvasTextMaterial, Canvas_GetDefaultCanvasMaterial) \
    CALL("Canvas", GetETC1SupportedCanvasMaterial, Canvas_GetETC1SupportedCanvasMaterial) \
    CALL("Canvas", get_overridePixelPerfect, Canvas_get_overridePixelPerfect) \
    CALL("Canvas", set_overridePixelPerfect, Canvas_set_overridePixelPerfect) \
    CALL("Canvas", get_planeDistance, Canvas_get_planeDistance) \
    CALL("Canvas", set_planeDistance, Canvas_set_planeDistance) \
    CALL("Canvas", get_overrideSorting, Canvas_get_overrideSorting) \
    CALL("Canvas", set_overrideSorting, Canvas_set_overrideSorting) \
    CALL("Canvas", get_cachedSortingLayerValue, Canvas_get_cachedSortingLayerValue) \
    CALL("Canvas", get_additionalShaderChannels, Canvas_get_additionalShaderChannels) \
    CALL("Canvas", set_additionalShaderChannels, Canvas_set_additionalShaderChannels) \
    CALL("Canvas", get_isRootCanvas, Canvas_get_isRootCanvas) \
    CALL("Canvas", get_sortingLayerID, Canvas_get_sortingLayerID) \
    CALL("Canvas", set_sortingLayerID, Canvas_set_sortingLayerID) \
    CALL("Canvas", get_pixelPerfect, Canvas_get_pixelPerfect) \
    CALL("Canvas", set_pixelPerfect, Canvas_set_pixelPerfect) \
    CALL("Canvas", get_sortingOrder, Canvas_get_sortingOrder) \
    CALL("Canvas", set_sortingOrder, Canvas_set_sortingOrder) \
    CALL("Canvas", get_targetDisplay, Canvas_get_targetDisplay) \
    CALL("Canvas", set_targetDisplay, Canvas_set_targetDisplay) \
    CALL("Canvas", get_normalizedSortingGridSize, Canvas_get_normalizedSortingGridSize) \
    CALL("Canvas", set_normalizedSortingGridSize, Canvas_set_normalizedSortingGridSize) \
    CALL("Canvas", get_sortingGridNormalizedSize, Canvas_get_sortingGridNormalizedSize) \
    CALL("Canvas", set_sortingGridNormalizedSize, Canvas_set_sortingGridNormalizedSize) \
    CALL("Canvas", get_renderMode, Canvas_get_renderMode) \
    CALL("Canvas", set_renderMode, Canvas_set_renderMode) \
    CALL("Canvas", get_scaleFactor, Canvas_get_scaleFactor) \
    CALL("Canvas", set_scaleFactor, Canvas_set_scaleFactor) \
    CALL("Canvas", get_referencePixelsPerUnit, Canvas_get_referencePixelsPerUnit) \
    CALL("Canvas", set_referencePixelsPerUnit, Canvas_set_referencePixelsPerUnit) \
    CALL("Canvas", INTERNAL_get_pixelRect, Canvas_get_pixelRect) \
    CALL("Canvas", get_renderOrder, Canvas_get_renderOrder) \
    CALL("Canvas", get_worldCamera, Canvas_get_worldCamera) \
    CALL("Canvas", set_worldCamera, Canvas_set_worldCamera) \
    CALL("Canvas", get_sortingLayerName, Canvas_get_sortingLayerName) \
    CALL("Canvas", set_sortingLayerName, Canvas_set_sortingLayerName) \
    CALL("Canvas", get_rootCanvas, Canvas_get_rootCanvas) \
    CALL("UISystemProfilerApi", BeginSample, UISystemProfilerApi_BeginSample) \
    CALL("UISystemProfilerApi", EndSample, UISystemProfilerApi_EndSample) \
    CALL("UISystemProfilerApi", AddMarker, UISystemProfilerApi_AddMarker)

// Each line gives the managed class, the managed method name and the native function. The property
// accessors are separate methods there, so a property that can be read and written needs a get_
// line and a set_ line.
#define MORIX_CANVAS_GROUP_CALLS(CALL) \
    CALL("CanvasGroup", get_alpha, CanvasGroup_get_alpha) \
    CALL("CanvasGroup", set_alpha, CanvasGroup_set_alpha) \
    CALL("CanvasGroup", get_interactable, CanvasGroup_get_interactable) \
    CALL("CanvasGroup", set_interactable, CanvasGroup_set_interactable) \
    CALL("CanvasGroup", get_blocksRaycasts, CanvasGroup_get_blocksRaycasts) \
    CALL("CanvasGroup", set_blocksRaycasts, CanvasGroup_set_blocksRaycasts) \
    CALL("CanvasGroup", get_ignoreParentGroups, CanvasGroup_get_ignoreParentGroups) \
    CALL("CanvasGroup", set_ignoreParentGroups, CanvasGroup_set_ignoreParentGroups)

// The managed names carry an INTERNAL_CALL_ prefix that the native ones drop. These are the calls
// that hand their points and rectangles over by pointer.
#define MORIX_RECT_TRANSFORM_UTILITY_CALLS(CALL) \
    CALL("RectTransformUtility", INTERNAL_CALL_RectangleContainsScreenPoint, RectTransformUtility_RectangleContainsScreenPoint) \
    CALL("RectTransformUtility", INTERNAL_CALL_PixelAdjustPoint, RectTransformUtility_PixelAdjustPoint) \
    CALL("RectTransformUtility", INTERNAL_CALL_PixelAdjustRect, RectTransformUtility_PixelAdjustRect)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCanvas, MORIX_CANVAS_CALLS)
MORIX_DEFINE_BINDING_TABLES(kCanvasGroup, MORIX_CANVAS_GROUP_CALLS)
MORIX_DEFINE_BINDING_TABLES(kRectTransformUtility, MORIX_RECT_TRANSFORM_UTILITY_CALLS)
} // namespace

// The names and functions are two parallel tables from MORIX_CANVAS_CALLS, so they must be passed
// as the matching pair. The UISystemProfilerApi entries are in the same list and are registered
// along with them.
void RegisterCanvasBindings() { RegisterInternalCallTable(kCanvasNames, kCanvasFunctions); }
// Registers the eight accessors of the four group properties.
void RegisterCanvasGroupBindings() { RegisterInternalCallTable(kCanvasGroupNames, kCanvasGroupFunctions); }
// The smallest of the tables, with three entries.
void RegisterRectTransformUtilityBindings() { RegisterInternalCallTable(kRectTransformUtilityNames, kRectTransformUtilityFunctions); }

// The one entry point for the module's tables. A further registrar takes effect through this
// function only when it is called here.
void RegisterUIModuleBindings()
{
    RegisterCanvasBindings();
    RegisterCanvasGroupBindings();
    // Defined in CanvasRendererBindings.cpp, next to the table it registers; the other three are
    // defined above.
    RegisterCanvasRendererBindings();
    RegisterRectTransformUtilityBindings();
}
} // namespace morix
