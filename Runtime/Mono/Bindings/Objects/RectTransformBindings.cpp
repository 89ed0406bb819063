// The internal calls of "MorixEngine.RectTransform" and "MorixEngine.DrivenRectTransformTracker"
// (one group), and of "MorixEngine.DrivenPropertyManager". The rectangle's getters fold
// outside moves of the transform into the layout first; its setters change nothing for a
// value within 10 units in the last place of the current one, else store it and lay the
// rectangle out again with notification. Driven properties are not kept: the driving object
// reads null and the mask 0, and the property manager's calls do nothing.
//
// Calls on a rectangle throw "NullReferenceException" without a message for a null or dead
// `this`. Main thread.

#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
RectTransform& ThisRectTransform(MonoObject* self) { return NativeThisOrThrow<RectTransform>(self); }

bool DrivenRectTransformTracker_CanRecordModifications() { return true; }

void RectTransform_get_rect(MonoObject* self, Rectf* result) { *result = ThisRectTransform(self).GetRect(); }

template<Vector2f (RectTransform::*Get)()>
void GetProperty(MonoObject* self, Vector2f* result)
{
    *result = (ThisRectTransform(self).*Get)();
}

template<void (RectTransform::*Set)(const Vector2f&)>
void SetProperty(MonoObject* self, const Vector2f* value)
{
    (ThisRectTransform(self).*Set)(*value);
}

MonoObject* RectTransform_get_drivenByObject(MonoObject* self)
{
    return GetOrCreateManagedObject(ThisRectTransform(self).GetDrivenByObject());
}
void RectTransform_set_drivenByObject(MonoObject* self, MonoObject* driver)
{
    ThisRectTransform(self).SetDrivenByObject(NativeOfManaged<Object>(driver));
}
int32_t RectTransform_get_drivenProperties(MonoObject* self) { return ThisRectTransform(self).GetDrivenProperties(); }
void RectTransform_set_drivenProperties(MonoObject* self, int32_t properties) { ThisRectTransform(self).SetDrivenProperties(properties); }
void RectTransform_ForceUpdateRectTransforms(MonoObject* self) { ThisRectTransform(self).AbsorbTransformChanges(); }

void DrivenPropertyManager_RegisterPropertyInternal(MonoObject*, MonoObject*, MonoString*) {}
void DrivenPropertyManager_UnregisterPropertyInternal(MonoObject*, MonoObject*, MonoString*) {}
void DrivenPropertyManager_UnregisterPropertiesInternal(MonoObject*) {}

// clang-format off
#define MORIX_RECT_TRANSFORM_CALLS(CALL) \
    CALL("DrivenRectTransformTracker", CanRecordModifications, DrivenRectTransformTracker_CanRecordModifications) \
    CALL("RectTransform", INTERNAL_get_rect, RectTransform_get_rect) \
    CALL("RectTransform", INTERNAL_get_anchorMin, (GetProperty<&RectTransform::GetAnchorMin>)) \
    CALL("RectTransform", INTERNAL_set_anchorMin, (SetProperty<&RectTransform::SetAnchorMin>)) \
    CALL("RectTransform", INTERNAL_get_anchorMax, (GetProperty<&RectTransform::GetAnchorMax>)) \
    CALL("RectTransform", INTERNAL_set_anchorMax, (SetProperty<&RectTransform::SetAnchorMax>)) \
    CALL("RectTransform", INTERNAL_get_anchoredPosition, (GetProperty<&RectTransform::GetAnchoredPosition>)) \
    CALL("RectTransform", INTERNAL_set_anchoredPosition, (SetProperty<&RectTransform::SetAnchoredPosition>)) \
    CALL("RectTransform", INTERNAL_get_sizeDelta, (GetProperty<&RectTransform::GetSizeDelta>)) \
    CALL("RectTransform", INTERNAL_set_sizeDelta, (SetProperty<&RectTransform::SetSizeDelta>)) \
    CALL("RectTransform", INTERNAL_get_pivot, (GetProperty<&RectTransform::GetPivot>)) \
    CALL("RectTransform", INTERNAL_set_pivot, (SetProperty<&RectTransform::SetPivot>)) \
    CALL("RectTransform", get_drivenByObject, RectTransform_get_drivenByObject) \
    CALL("RectTransform", set_drivenByObject, RectTransform_set_drivenByObject) \
    CALL("RectTransform", get_drivenProperties, RectTransform_get_drivenProperties) \
    CALL("RectTransform", set_drivenProperties, RectTransform_set_drivenProperties) \
    CALL("RectTransform", ForceUpdateRectTransforms, RectTransform_ForceUpdateRectTransforms)

#define MORIX_DRIVEN_PROPERTY_MANAGER_CALLS(CALL) \
    CALL("DrivenPropertyManager", RegisterPropertyInternal, DrivenPropertyManager_RegisterPropertyInternal) \
    CALL("DrivenPropertyManager", UnregisterPropertyInternal, DrivenPropertyManager_UnregisterPropertyInternal) \
    CALL("DrivenPropertyManager", UnregisterPropertiesInternal, DrivenPropertyManager_UnregisterPropertiesInternal)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRectTransform, MORIX_RECT_TRANSFORM_CALLS)
MORIX_DEFINE_BINDING_TABLES(kDrivenPropertyManager, MORIX_DRIVEN_PROPERTY_MANAGER_CALLS)
} // namespace

void RegisterDrivenRectTransformTrackerBindings() { RegisterInternalCallTable(kRectTransformNames, kRectTransformFunctions); }
void RegisterDrivenPropertyManagerBindings() { RegisterInternalCallTable(kDrivenPropertyManagerNames, kDrivenPropertyManagerFunctions); }
} // namespace morix
