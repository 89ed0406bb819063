#pragma once
// Binding of legacy curve names to live targets. A key (path, class, attribute, script) finds
// its transform by path below the root, then by class: the transform itself (local position,
// rotation, scale, Euler angles), its game object (active flag), the first Renderer's material
// properties (float, colour or vector component, texture scale or offset), or, for any other
// class, the generic binding path. Attributes the special cases do not know fall to the
// object's serialized field of that dotted path. The legacy Animation component binds all the
// distinct keys of its clips at once into an array indexed by key; SampleAnimation binds one.
//
//   dynamic_array<LegacyBoundProperty> bound(kMemAnimation);
//   dynamic_array<Transform*> animated(kMemAnimation);
//   BindLegacyCurves(GetBindingTypeTreeCache(), map, root, bound, animated);
//   SetLegacyBoundFloat(bound[index], value);
//
// Nothing here logs: whatever does not resolve is left unbound (bind type 0).
//
// Threads: main thread only; the type-tree cache has no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix
{
class GameObject;
class Object;
class Transform;
class TypeTree;
struct CurveBindingKey;
class CurveKeyMap;

// What a legacy record is bound to. 1 to 13 share BoundPropertyKind's numbers where both have
// one; 14 to 16 are packed with the material property (LegacyBoundProperty::bindType).
enum LegacyBindType : uint32_t
{
    kLegacyBindNone = 0,
    kLegacyBindLocalPosition = 1,
    kLegacyBindLocalRotation = 2,
    kLegacyBindLocalScale = 3,
    kLegacyBindLocalEuler = 4,
    kLegacyBindFloatField = 5,
    kLegacyBindBoolField = 6,
    kLegacyBindGameObjectActive = 7,
    kLegacyBindIntField = 10,
    kLegacyBindMaterialReference = 12,
    kLegacyBindSpriteReference = 13,
    kLegacyBindMaterialFloat = 14,
    kLegacyBindMaterialVector = 15,
    kLegacyBindMaterialScaleOffset = 16,
};

// Packing of material bind types: bits 0-4 the kind, 5-28 the low 24 bits of the property ID,
// 29-31 the component.
constexpr uint32_t PackMaterialBindType(LegacyBindType kind, int32_t propertyID, uint32_t component)
{
    return (static_cast<uint32_t>(kind) & 0x1Fu) | ((static_cast<uint32_t>(propertyID) & 0xFFFFFFu) << 5) | ((component & 7u) << 29);
}
constexpr uint32_t LegacyBindKind(uint32_t bindType) { return bindType & 0x1Fu; }
constexpr uint32_t LegacyBindComponent(uint32_t bindType) { return bindType >> 29; }
constexpr uint32_t LegacyBindPackedProperty(uint32_t bindType) { return (bindType >> 5) & 0xFFFFFFu; }

// One bound curve target.
struct LegacyBoundProperty
{
    // Where the value lives; for the material kinds the material index; for a field of a
    // script's managed instance the field's offset in it (see managedField).
    void* value = nullptr;
    // A LegacyBindType, packed for the material kinds; 0 = not bound.
    uint32_t bindType = kLegacyBindNone;
    // Set only by the generic path.
    PropertyBinder* customBinding = nullptr;
    Object* target = nullptr;
    InstanceID targetInstanceID = 0;
    // Written by the blending, not here.
    uint32_t stateMask = 0;
    // The material property's full ID: the packed bind type keeps only its low 24 bits, which
    // lose the built-in tag bits.
    int32_t propertyID = 0;
    // The field lies in the target script's managed instance, found again at each write: a
    // weakly held instance may move between frames.
    uint8_t managedField = 0;

    uint32_t GetKind() const { return LegacyBindKind(bindType); }
    // The record as the generic value operations take it (kinds up to 13 and custom binders).
    BoundProperty AsBoundProperty() const;
};

// Class type record -> generated type tree, ordered by record address. Trees of MonoBehaviour
// are never kept: each script has its own layout.
class BindingTypeTreeCache
{
public:
    BindingTypeTreeCache();
    ~BindingTypeTreeCache();
    BindingTypeTreeCache(const BindingTypeTreeCache&) = delete;
    BindingTypeTreeCache& operator=(const BindingTypeTreeCache&) = delete;

    // The cached tree, null when there is none yet.
    const TypeTree* Find(const TypeRecord& type) const;
    // Takes ownership of a tree (label "TypeTree"); an existing entry keeps its tree and the
    // given one is freed.
    const TypeTree* Insert(const TypeRecord& type, TypeTree* tree);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Entries.size()); }

private:
    struct Entry
    {
        const TypeRecord* type;
        TypeTree* tree;
    };
    dynamic_array<Entry> m_Entries;
};

// The process's cache, made at start-up and destroyed at shut-down (order 0, "Animation");
// null outside that time.
BindingTypeTreeCache* GetBindingTypeTreeCache();
void InitializeBindingTypeTreeCache(void* userData);
void CleanupBindingTypeTreeCache(void* userData);

// Resolves attribute A of class T on object O into out's value, bind type and property ID
// (nothing else of out changes). The cache may be null: trees are then made for the call.
bool ResolveLegacyAttribute(BindingTypeTreeCache* cache, const TypeRecord& type, Object& target, const char* attribute,
                            LegacyBoundProperty& out);
// The generic path for classes other than Transform, GameObject and Material: writes the whole
// bound property (custom binder included) on success.
bool BindGenericCurveKey(const CurveBindingKey& key, Transform& transform, LegacyBoundProperty& out);
// One key below the root (SampleAnimation): value, bind type, target and its ID; false when
// anything fails.
bool BindLegacyCurve(const CurveBindingKey& key, LegacyBoundProperty& out, Transform& root);
// Every key of the map into bound at its index (resized to the map's index count; new records
// zeroed), then the topmost animated transforms into animated.
void BindLegacyCurves(BindingTypeTreeCache* cache, const CurveKeyMap& map, Transform& root, dynamic_array<LegacyBoundProperty>& bound,
                      dynamic_array<Transform*>& animated);
void BindLegacyCurvesFromGameObject(BindingTypeTreeCache* cache, const CurveKeyMap& map, GameObject& root,
                                    dynamic_array<LegacyBoundProperty>& bound, dynamic_array<Transform*>& animated);

// AppendPathHash, the path hash of a walk, is BindingTables/AvatarTransformBindings.h's.

// Writes one value; false for unbound records, reference kinds, a material index past the
// renderer's slots or an empty slot.
bool SetLegacyBoundFloat(const LegacyBoundProperty& bound, float value);
// After a write of a float, bool, int or enum field: the target's animated-write awake.
void NotifyLegacyBoundTarget(const LegacyBoundProperty& bound);

// The animated flag (the object's scratch bit) off on the root and every descendant.
void ClearAnimatedTransformFlags(Transform& root);
// Depth first from the root: a flagged transform is appended and its subtree skipped.
void CollectAnimatedTransforms(Transform& root, dynamic_array<Transform*>& animated);
} // namespace morix
