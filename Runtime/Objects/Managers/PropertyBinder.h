#pragma once
// How a class lets the animation module drive a property that is not a plain serialized
// field. The class implements a PropertyBinder and registers it, under its own kind, through
// the animation module's interface (ModuleInterfaces.h); the module then asks every binder
// registered for a class, or a base of it, to claim attribute names (GenerateBinding), to
// resolve claimed bindings against a target (BindValue), and to read and write bound values.
//
// Threads: binders are registered on the main thread at start-up; the module calls them
// wherever it writes or reads animated values, which for engine components is the main
// thread.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class PropertyBinder;

// What a bound property targets; GenericBinding::customType shares the numbers. Kinds 20 to
// 30 are the property binders the engine's classes register.
enum BoundPropertyKind : int32_t
{
    kBoundPropertyNone = 0,
    kBoundPropertyFloatField = 5,
    kBoundPropertyBoolField = 6,
    kBoundPropertyGameObjectActive = 7,
    kBoundPropertyMuscle = 8,
    kBoundPropertyScriptObjectReference = 9,
    kBoundPropertyIntField = 10,
    kBoundPropertyScriptEnumField = 11,
    kBoundPropertySkinnedMeshRenderer = 20,
    kBoundPropertyRenderer = 21,
    kBoundPropertyRendererSecond = 22,
    kBoundPropertySpriteRenderer = 23,
    kBoundPropertyMonoBehaviour = 24,
    kBoundPropertyLight = 25,
    kBoundPropertyRendererTable = 26,
    kBoundPropertyParticleSystem = 27,
    kBoundPropertyRectTransform = 28,
    kBoundPropertyLineRenderer = 29,
    kBoundPropertyTrailRenderer = 30,
};

// The abstract name of one animated value.
struct GenericBinding
{
    // CRC-32 of the target's transform path below the animated root.
    uint32_t path = 0;
    // A hash of the attribute name, or the value a binder or the muscle table chose.
    uint32_t attribute = 0;
    // The script of a script component target (0 for none).
    InstanceID script = 0;
    // Persistent class ID of the target component class (-1 when unset).
    int32_t typeID = -1;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
    uint8_t isEnumField = 0;
};

// A binding resolved against one target.
struct BoundProperty
{
    // Where the value lives; for binder kinds a value the binder chose.
    void* value = nullptr;
    BoundPropertyKind kind = kBoundPropertyNone;
    PropertyBinder* binder = nullptr;
    // The object that owns the value.
    Object* target = nullptr;
};

// The engine's one placeholder type record: never registered, so it reads "[UNREGISTERED]"
// with class ID -1. BindValue answers it for a bound value that is a plain float and no object
// reference; the animation module tells it apart by identity.
const TypeRecord& GetPlaceholderTypeRecord();

class PropertyBinder
{
public:
    virtual ~PropertyBinder();

    virtual float GetFloatValue(const BoundProperty& bound) = 0;
    virtual void SetFloatValue(const BoundProperty& bound, float value) = 0;
    virtual void SetPPtrValue(const BoundProperty& bound, InstanceID value) = 0;
    virtual InstanceID GetPPtrValue(const BoundProperty& bound) = 0;
    // True when the binder claims the attribute; it then fills the binding's attribute.
    virtual bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) = 0;
    // The type record of the value, or null when the target has no such property.
    virtual const TypeRecord* BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound) = 0;
    // The animation attribute of a serialized property path of the target; empty when the
    // binder does not take the path.
    virtual String SerializedPathToAttribute(Object& target, const String& path) = 0;
    // The serialized property path of a bound property; empty when the binder has none.
    virtual String BoundPropertyToSerializedPath(const BoundProperty& bound) = 0;
};
} // namespace morix
