/*
 * Turns a curve's binding, made of hashes and class IDs, into a typed address or a binder through
 * which values are read and written. BindGenericFloatCurve and BindGenericPPtrCurve choose the
 * route: a registered binder when the binding carries a custom type, else mostly a search by path
 * hash in a table of the component's fields. The manager holds the binders and caches the tables,
 * which are built at the first bind of a class; script tables are dropped when assemblies reload.
 * The GetBound and SetBound functions then work from the BoundProperty alone.
 */
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Records/BoundClassIDs.h"

namespace morix
{
namespace
{
// Persistent class IDs of the Animator (its values stay in the evaluation core's value array)
// and of the Transform (written by the binding side directly).
// Meta flag of fields animation must leave alone, and the one that makes a UInt8 a bool.
constexpr uint32_t kMetaNotAnimatable = 0x800000u;
constexpr uint32_t kMetaTreatIntegerAsBoolean = 0x100u;
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;
constexpr uint32_t kManagedOffsetBit = 0x80000000u;

AnimationBindingManager* s_Manager = nullptr;

RegisterRuntimeInitializeAndCleanup s_AnimationBindingsRegistration(&InitializeAnimationBindings, &CleanupAnimationBindings, 0, nullptr);

// The type registry comes up after this unit's start-up in the runtime's order: until then the
// native tables start empty and grow at the first bind.
uint32_t RegisteredTypeCount()
{
    const TypeRegistry* registry = GetTypeRegistryPtr();
    return registry != nullptr ? registry->GetTypeIndexCount() : 0;
}

// Values within 0.001 of zero count as off: 0.0005 is off, -0.5 is on. NaN fails both comparisons
// and is off.
bool IsSet(float value) { return value > 0.001f || value < -0.001f; }

// floor(x + 0.5) in double; values past the int32 range saturate and NaN gives 0, where a plain
// conversion would be undefined.
int32_t RoundToInt32(float value)
{
    // Widening to double matters near a half: the largest float below 0.5, plus 0.5, would round
    // up to 1 in float arithmetic, while here it stays below 1 and gives 0. Halves go up, so 2.5
    // gives 3 and -2.5 gives -2.
    const double rounded = std::floor(static_cast<double>(value) + 0.5);
    if (!(rounded == rounded))
        return 0;
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// The script asset an ID names, loaded when it must be; null for 0 and for anything else.
MonoScript* DereferenceScript(InstanceID script)
{
    Object* object = script != 0 ? DereferenceInstanceID(script) : nullptr;
    return object != nullptr && object->IsDerivedFrom(MonoScript::GetStaticTypeRecord()) ? static_cast<MonoScript*>(object) : nullptr;
}

// The metadata attribute of static fields, whose offsets lie outside the instance.
constexpr uint32_t kManagedFieldStatic = 0x10;

// The class of the instance field at the byte offset, searched up the class's bases; null for
// none.
MonoClass* InstanceFieldClassAt(MonoObject* instance, uint32_t offset)
{
    // Offsets count from the start of the object, so one number can be compared with the fields of
    // every class in the chain, whichever class declares the field.
    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    for (MonoClass* klass = GetClassOfManagedObject(instance); klass != nullptr; klass = GetManagedClassParent(klass))
    {
        fields.clear();
        GetManagedClassFields(klass, fields);
        for (MonoClassField* field : fields)
            if ((GetManagedFieldFlags(field) & kManagedFieldStatic) == 0 && GetManagedFieldOffset(field) == offset)
                return GetClassFromManagedType(GetManagedFieldType(field));
    }
    return nullptr;
}

bool IsEnumField(MonoClassField* field)
{
    // An enum is a value type to the runtime, so the kind test drops plain ints and class
    // references, and IsManagedEnum then tells enums from other structs. A null field gives false.
    MonoType* type = field != nullptr ? GetManagedFieldType(field) : nullptr;
    if (type == nullptr || GetManagedTypeKind(type) != kManagedTypeValueType)
        return false;
    MonoClass* klass = GetClassFromManagedType(type);
    return klass != nullptr && IsManagedEnum(klass);
}

// A top-level script field that references an engine component: the engine class, else null.
const TypeRecord* ReferencedEngineClass(MonoClassField* field)
{
    MonoType* type = field != nullptr ? GetManagedFieldType(field) : nullptr;
    if (type == nullptr || GetManagedTypeKind(type) != kManagedTypeClass)
        return nullptr;
    const TypeRecord* engineClass = FindNativeTypeForManagedClass(GetClassFromManagedType(type));
    // Fields typed as the engine's root object or as the script base class are turned away, so
    // CollectTypeTreeFields adds no reference entry for them.
    if (engineClass == nullptr || engineClass == Object::GetStaticTypeRecord() || engineClass == MonoBehaviour::GetStaticTypeRecord())
        return nullptr;
    return engineClass;
}

// A node counts when bit 31 of its offset says what the table is of: clear for the object's own
// fields, set for the managed instance's (no offset has it set too, and takes no entry).
void CollectTypeTreeFields(const TypeTreeCursor& node, uint32_t parentState, MonoObject* managed, bool topLevel,
                           dynamic_array<TypeTreeField>& fields)
{
    // Hashes the dotted path while descending. The state is passed by value, so each child
    // continues from its parent's path and siblings do not disturb each other: x inside m_Offset
    // ends with the hash of "m_Offset.x". kNoOffset stands for no parent, hence no leading dot.
    uint32_t state = parentState;
    if (state != kNoOffset)
        state = Crc32Update(state, ".", 1);
    else
        state = Crc32Begin();
    const char* name = node.FieldName();
    state = Crc32Update(state, name, std::strlen(name));
    const uint32_t offset = static_cast<uint32_t>(node.ByteOffset());
    const bool inManagedObject = (offset & kManagedOffsetBit) != 0;
    if (inManagedObject == (managed != nullptr))
    {
        const BoundPropertyKind kind = ClassifyTypeTreeField(node.TypeName(), node.Node().metaFlags);
        // Without the marker bit this is the distance from the start of the managed instance,
        // which Find adds to its base.
        const uint32_t fieldOffset = offset & ~kManagedOffsetBit;
        if (managed == nullptr)
        {
            if (kind != kBoundPropertyNone && offset != kNoOffset)
                fields.push_back(TypeTreeField{Crc32End(state), offset, kind, nullptr});
        }
        else if (kind == kBoundPropertyFloatField || kind == kBoundPropertyBoolField)
        {
            if (offset != kNoOffset)
                fields.push_back(TypeTreeField{Crc32End(state), fieldOffset, kind, nullptr});
        }
        else if (kind == kBoundPropertyIntField)
        {
            MonoClassField* field = offset != kNoOffset ? GetManagedClassField(GetClassOfManagedObject(managed), name) : nullptr;
            if (field != nullptr)
                fields.push_back(
                    TypeTreeField{Crc32End(state), fieldOffset, IsEnumField(field) ? kBoundPropertyScriptEnumField : kind, nullptr});
        }
        else if (kind == kBoundPropertyNone && topLevel)
        {
            // A reference's offset comes from the runtime's field and not from the node. Only
            // top-level fields qualify, as the lookup is by bare name in the instance's class.
            MonoClassField* field = GetManagedClassField(GetClassOfManagedObject(managed), name);
            const TypeRecord* engineClass = ReferencedEngineClass(field);
            const uint32_t referenceOffset = engineClass != nullptr ? GetManagedFieldOffset(field) : kNoOffset;
            if (referenceOffset != kNoOffset)
                fields.push_back(TypeTreeField{Crc32End(state), referenceOffset, kBoundPropertyScriptObjectReference, engineClass});
        }
    }
    // Children are visited even when the node itself made no entry, which is how the floats inside
    // a struct are reached.
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        CollectTypeTreeFields(child, state, managed, false, fields);
}

// The script component of the game object whose class is the binding's script's or derives
// from it; for other classes the first component of the class.
Component* FindBindingComponent(const GenericBinding& binding, GameObject& gameObject, const TypeRecord& type)
{
    if (&type == MonoBehaviour::GetStaticTypeRecord())
    {
        // A script that cannot be resolved finds nothing; going on to the search by type could
        // return a component of some other script.
        MonoScript* script = DereferenceScript(binding.script);
        return script != nullptr ? gameObject.FindComponentByTypeOrScript(&type, script) : nullptr;
    }
    return gameObject.FindComponentOfType(&type);
}
} // namespace

// The same hash that CollectTypeTreeFields builds piece by piece, which lets Find compare a
// binding's attribute with a table's pathHash.
uint32_t Crc32OfString(const String& text) { return ComputeCrc32(text.c_str(), text.size()); }

BoundPropertyKind ClassifyTypeTreeField(const char* typeName, TransferMetaFlags metaFlags)
{
    const uint32_t flags = static_cast<uint32_t>(metaFlags);
    if ((flags & kMetaNotAnimatable) != 0)
        return kBoundPropertyNone;
    if (std::strcmp(typeName, "float") == 0)
        return kBoundPropertyFloatField;
    // A UInt8 counts as a bool only with the flag. Without it the byte may hold a number, which
    // SetBoundFloatValue would reduce to 0 or 1.
    if (std::strcmp(typeName, "bool") == 0 || (std::strcmp(typeName, "UInt8") == 0 && (flags & kMetaTreatIntegerAsBoolean) != 0))
        return kBoundPropertyBoolField;
    if (std::strcmp(typeName, "int") == 0)
        return kBoundPropertyIntField;
    return kBoundPropertyNone;
}

// Builds the field table of one class from a sample object's type tree. With managed null it
// collects the object's own fields, otherwise those of the managed instance, and key records the
// class for later lookups. The table keeps offsets and not the sample, so it serves other objects
// of the same class. Null when the block cannot be allocated.
TypeTreeFieldTable* BuildTypeTreeFieldTable(const TypeRecord& type, MonoObject* managed, MonoClass* key, Object& object)
{
    TypeTree tree(kMemAnimation);
    GenerateTypeTree(object, tree, kTransferOptionNone);
    dynamic_array<TypeTreeField> fields(kMemAnimation);
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        CollectTypeTreeFields(child, kNoOffset, managed, true, fields);
    // Sorted for the binary search in Find. The sort is stable, so of two fields with the same
    // hash, the one met first in the tree is found.
    std::stable_sort(fields.begin(), fields.end(), [](const TypeTreeField& a, const TypeTreeField& b) { return a.pathHash < b.pathHash; });
    // Header and entries share one block, entries right after the header, so a single free
    // releases both. With no fields the block is just the header with count 0.
    const size_t bytes = sizeof(TypeTreeFieldTable) + fields.size() * sizeof(TypeTreeField);
    void* block = MORIX_MALLOC_ALIGNED(kMemAnimation, bytes, 16);
    if (block == nullptr)
        return nullptr;
    TypeTreeFieldTable* table = new (block) TypeTreeFieldTable{key, &type, static_cast<uint32_t>(fields.size()), 0};
    if (!fields.empty())
        std::memcpy(table + 1, fields.data(), fields.size() * sizeof(TypeTreeField));
    return table;
}

void FreeTypeTreeFieldTable(TypeTreeFieldTable* table)
{
    if (table != nullptr)
        MORIX_FREE(kMemAnimation, table);
}

// Looks the hash up, fills bound and returns the value type, or null. base is the memory the
// offsets count from and target the object that owns the property: both are the component for
// native fields, while a script field has the managed instance as base and the component as
// target.
const TypeRecord* TypeTreeFieldTable::Find(uint32_t hash, bool wantsObjectReference, Object& target, void* base, BoundProperty& bound) const
{
    const TypeTreeField* first = Entries();
    const TypeTreeField* last = first + count;
    const TypeTreeField* found =
        std::lower_bound(first, last, hash, [](const TypeTreeField& entry, uint32_t value) { return entry.pathHash < value; });
    // lower_bound stops at the first entry not below the hash, so equality must still be checked:
    // among 10, 20 and 30 a search for 25 stops at 30.
    if (found == last || found->pathHash != hash)
    {
        bound.kind = kBoundPropertyNone;
        return nullptr;
    }
    bound.target = &target;
    bound.value = static_cast<uint8_t*>(base) + static_cast<int32_t>(found->offset);
    bound.kind = found->kind;
    if (!wantsObjectReference)
    {
        if (found->kind == kBoundPropertyFloatField)
            return &pseudo_types::kFloat;
        if (found->kind == kBoundPropertyBoolField)
            return &pseudo_types::kBool;
        if (found->kind == kBoundPropertyIntField || found->kind == kBoundPropertyScriptEnumField)
            return &pseudo_types::kInt;
    }
    else if (found->kind == kBoundPropertyScriptObjectReference)
        return found->referencedType;
    // The field exists but is of the other sort, such as a float curve aimed at a reference field.
    // What was filled in above is undone, so no caller writes through an address of the wrong
    // type.
    bound.value = nullptr;
    bound.kind = kBoundPropertyNone;
    bound.target = nullptr;
    return nullptr;
}

AnimationBindingManager::AnimationBindingManager()
    : m_RegisteredBinders(kMemDynamicArray)
    , m_Binders(kMemDynamicArray)
    , m_NativeFieldTables(kMemDynamicArray)
    , m_ScriptFieldTables(kMemDynamicArray)
    , m_IsActiveHash(Crc32OfString(String("m_IsActive")))
{
    m_NativeFieldTables.resize_initialized(RegisteredTypeCount(), nullptr);
    m_Binders.resize_initialized(kBinderSlotCount, nullptr);
}

AnimationBindingManager::~AnimationBindingManager()
{
    // Only the field tables are freed. The binders belong to whoever registered them; the manager
    // holds plain pointers.
    for (TypeTreeFieldTable* table : m_NativeFieldTables)
        FreeTypeTreeFieldTable(table);
    ForgetScriptTables();
}

// Script tables are keyed by MonoClass pointer, and a domain reload creates the classes anew, so
// an old table could describe fields that have moved. They are rebuilt at the next bind, while
// native tables stay.
void AnimationBindingManager::ForgetScriptTables()
{
    for (TypeTreeFieldTable* table : m_ScriptFieldTables)
        FreeTypeTreeFieldTable(table);
    m_ScriptFieldTables.clear();
    m_ScriptFieldTables.shrink_to_fit();
}

void AnimationBindingManager::ForgetBinders()
{
    m_RegisteredBinders.clear();
    // The slots are nulled and not removed, since GetBinder indexes the array by kind without
    // looking at its size.
    for (PropertyBinder*& binder : m_Binders)
        binder = nullptr;
}

void AnimationBindingManager::OnDomainReloaded()
{
    if (s_Manager != nullptr)
        s_Manager->ForgetScriptTables();
}

void AnimationBindingManager::RegisterPropertyBinder(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
{
    // This check also covers CreateGenericBinding and SerializedPathToAttribute, which index
    // m_Binders by a registered entry's kind without testing it again.
    if (kind < 0 || kind >= kBinderSlotCount)
    {
        MORIX_LOG_ERROR("Property binder of %s refused: kind %d is past the last binder slot %d", type.className, static_cast<int>(kind),
                        kBinderSlotCount - 1);
        return;
    }
    // The list says which types a kind applies to, the slot which binder serves it. A kind has one
    // slot, so registering another binder under it replaces the first for every type listed with
    // that kind.
    m_RegisteredBinders.push_back(RegisteredBinder{&type, kind});
    m_Binders[static_cast<size_t>(kind)] = &binder;
}

void AnimationBindingManager::UnregisterPropertyBinder(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
{
    if (kind < 0 || kind >= kBinderSlotCount)
        return;
    // Runs from the back so that an erase moves only entries already looked at. The test comes
    // before the decrement takes effect, so an empty list ends at once.
    for (size_t i = m_RegisteredBinders.size(); i-- > 0;)
        if (m_RegisteredBinders[i].type == &type && m_RegisteredBinders[i].kind == kind)
            m_RegisteredBinders.erase(m_RegisteredBinders.begin() + i);
    // Cleared only while the slot still holds this binder, so a late call does not remove a
    // successor registered under the same kind.
    if (m_Binders[static_cast<size_t>(kind)] == &binder)
        m_Binders[static_cast<size_t>(kind)] = nullptr;
}

PropertyBinder* AnimationBindingManager::GetBinder(BoundPropertyKind kind) const
{
    return kind >= 0 && kind < kBinderSlotCount ? m_Binders[static_cast<size_t>(kind)] : nullptr;
}

const TypeTreeFieldTable* AnimationBindingManager::GetNativeTable(const TypeRecord& type) const
{
    // Only reads the cache: null can mean that no table has been built yet for this exact type.
    return type.typeIndex < m_NativeFieldTables.size() ? m_NativeFieldTables[type.typeIndex] : nullptr;
}

// Reduces a path, class and attribute to the hashes and IDs of a binding, then settles the custom
// type: muscle channels first, then the registered binders in order of registration, where the
// first to accept wins. If none accepts, the attribute remains the hash of a field path, to be
// searched for in a field table.
void AnimationBindingManager::CreateGenericBinding(const String& path, const TypeRecord& type, InstanceID script, const String& attribute,
                                                   bool isObjectReference, GenericBinding& out) const
{
    out = GenericBinding();
    out.path = Crc32OfString(path);
    out.attribute = Crc32OfString(attribute);
    out.script = script;
    out.typeID = type.classID;
    out.isPPtrCurve = isObjectReference ? 1 : 0;
    out.isEnumField = !isObjectReference && IsEnumScriptField(script, attribute, type) ? 1 : 0;
    // An Animator's muscle curve names its channel: the evaluation core takes it by index.
    if (!isObjectReference && type.classID == kAnimatorClassID)
    {
        const int32_t muscle = FindHumanCurveChannelByID(out.attribute);
        if (muscle >= 0)
        {
            // The attribute changes meaning here, from a name hash to a channel index;
            // IsMuscleBinding tells the two apart.
            out.attribute = static_cast<uint32_t>(muscle);
            out.customType = kBoundPropertyMuscle;
            return;
        }
    }
    for (const RegisteredBinder& entry : m_RegisteredBinders)
    {
        // A slot can be empty while entries of its kind remain: two types may share a kind, and
        // unregistering one clears the slot but not the other's entry.
        PropertyBinder* binder = m_Binders[static_cast<size_t>(entry.kind)];
        if (binder == nullptr || !type.IsDerivedFrom(entry.type))
            continue;
        if (binder->GenerateBinding(attribute, isObjectReference, out))
        {
            out.customType = static_cast<uint8_t>(entry.kind);
            return;
        }
    }
}

const TypeRecord* AnimationBindingManager::BindCustomProperty(const GenericBinding& binding, Transform& transform, BoundProperty& out) const
{
    const TypeRecord* type = FindTypeByClassID(binding.typeID);
    if (type == nullptr)
        return nullptr;
    Component* target = FindBindingComponent(binding, transform.GetGameObject(), *type);
    PropertyBinder* binder = GetBinder(static_cast<BoundPropertyKind>(binding.customType));
    if (target == nullptr || binder == nullptr)
        return nullptr;
    // The binder works on a local with kind, binder and target filled in. It is copied to out only
    // on success, so a refused bind leaves the caller's property as it was.
    BoundProperty prepared;
    prepared.kind = static_cast<BoundPropertyKind>(binding.customType);
    prepared.binder = binder;
    prepared.target = target;
    const TypeRecord* valueType = binder->BindValue(*target, binding, prepared);
    if (valueType != nullptr)
        out = prepared;
    return valueType;
}

const TypeRecord* AnimationBindingManager::BindNativeField(const GenericBinding& binding, Transform& transform, BoundProperty& out)
{
    const TypeRecord* type = FindTypeByClassID(binding.typeID);
    Component* component = type != nullptr ? transform.GetGameObject().FindComponentOfType(type) : nullptr;
    if (component == nullptr)
        return nullptr;
    // Classes registered after start-up still find a slot.
    const uint32_t typeCount = RegisteredTypeCount();
    // Must come before the reference to a slot is taken below, because growing the array may move
    // it and leave the reference dangling.
    if (m_NativeFieldTables.size() < typeCount)
        m_NativeFieldTables.resize_initialized(typeCount, nullptr);
    // The component's own runtime type: a binding of a base class is served by the table of the
    // class it finds.
    const TypeRecord* componentType = component->GetTypeRecord();
    if (componentType->typeIndex >= m_NativeFieldTables.size())
        return nullptr;
    // A reference to the slot, so a table built here is cached for the next bind. If building
    // fails, the slot stays null and the next bind tries again.
    TypeTreeFieldTable*& table = m_NativeFieldTables[componentType->typeIndex];
    if (table == nullptr)
        table = BuildTypeTreeFieldTable(*componentType, *component);
    if (table == nullptr)
        return nullptr;
    return table->Find(binding.attribute, binding.isPPtrCurve != 0, *component, component, out);
}

const TypeRecord* AnimationBindingManager::BindScriptField(const GenericBinding& binding, Transform& transform, BoundProperty& out)
{
    const TypeRecord& behaviourType = *MonoBehaviour::GetStaticTypeRecord();
    Component* component = FindBindingComponent(binding, transform.GetGameObject(), behaviourType);
    MonoBehaviour* behaviour = component != nullptr ? static_cast<MonoBehaviour*>(component) : nullptr;
    // The bound address points into the managed instance, so a behaviour without one cannot bind.
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    MonoClass* scriptClass = instance != nullptr ? behaviour->GetScriptClass() : nullptr;
    if (scriptClass == nullptr)
    {
        out.kind = kBoundPropertyNone;
        return nullptr;
    }
    TypeTreeFieldTable* table = nullptr;
    // Matched by class and not by component, so instances of one script class share the table
    // built from the first one bound.
    for (TypeTreeFieldTable* candidate : m_ScriptFieldTables)
        if (candidate->scriptClass == scriptClass)
        {
            table = candidate;
            break;
        }
    if (table == nullptr)
    {
        table = BuildTypeTreeFieldTable(behaviourType, instance, scriptClass, *component);
        if (table == nullptr)
        {
            out.kind = kBoundPropertyNone;
            return nullptr;
        }
        m_ScriptFieldTables.push_back(table);
    }
    return table->Find(binding.attribute, binding.isPPtrCurve != 0, *component, instance, out);
}

Object* AnimationBindingManager::FindBindingTarget(GameObject& root, const GenericBindingDescription& description) const
{
    Transform* rootTransform = root.QueryTransform();
    Transform* transform = rootTransform != nullptr ? rootTransform->FindByPathAnyActivity(description.path.c_str()) : nullptr;
    if (transform == nullptr || description.type == nullptr)
        return nullptr;
    GameObject& gameObject = transform->GetGameObject();
    if (description.type == GameObject::GetStaticTypeRecord())
        return &gameObject;
    // FindBindingComponent reads nothing of the binding but its script, so the other fields keep
    // their defaults.
    GenericBinding binding;
    binding.script = description.script;
    return FindBindingComponent(binding, gameObject, *description.type);
}

String AnimationBindingManager::SerializedPathToAttribute(Object& target, const String& path) const
{
    for (const RegisteredBinder& entry : m_RegisteredBinders)
    {
        PropertyBinder* binder = m_Binders[static_cast<size_t>(entry.kind)];
        if (binder == nullptr || !target.IsDerivedFrom(entry.type))
            continue;
        // An empty string means that the binder does not know the path, and the next matching one
        // is asked.
        String attribute = binder->SerializedPathToAttribute(target, path);
        if (!attribute.empty())
            return attribute;
    }
    return String();
}

String AnimationBindingManager::BoundPropertyToSerializedPath(GameObject& root, const GenericBindingDescription& description) const
{
    Transform* rootTransform = root.QueryTransform();
    Transform* transform = rootTransform != nullptr ? rootTransform->FindByPathAnyActivity(description.path.c_str()) : nullptr;
    if (transform == nullptr || description.type == nullptr)
        return String();
    GenericBinding binding;
    CreateGenericBinding(description.path, *description.type, description.script, description.attribute, description.isObjectReference,
                         binding);
    // Attributes that no binder claimed end here, as the translation back to a serialized path is
    // a binder's work.
    if (binding.customType == 0)
        return String();
    BoundProperty bound;
    if (BindCustomProperty(binding, *transform, bound) == nullptr || bound.binder == nullptr)
        return String();
    return bound.binder->BoundPropertyToSerializedPath(bound);
}

void CreateTransformBinding(const String& path, TransformPropertyKind kind, GenericBinding& out)
{
    out = GenericBinding();
    out.path = Crc32OfString(path);
    // Holds the property kind itself and not a hash, so it must not be compared with hashed names.
    out.attribute = kind;
    out.typeID = kTransformClassID;
}

bool IsEnumScriptField(InstanceID script, const String& attribute, const TypeRecord& type)
{
    // Works from the script asset alone, so no instance of the script is needed to answer.
    if (script == 0 || !type.IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        return false;
    MonoScript* asset = DereferenceScript(script);
    MonoClass* klass = asset != nullptr ? asset->GetScriptClass() : nullptr;
    return klass != nullptr && IsEnumField(GetManagedClassField(klass, attribute.c_str()));
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    return binding.typeID == kAnimatorClassID && binding.customType == kBoundPropertyMuscle;
}

bool IsTransformBinding(const GenericBinding& binding) { return binding.typeID == kTransformClassID; }

AnimationBindingManager* GetAnimationBindingManager() { return s_Manager; }

void InitializeAnimationBindings(void*)
{
    // A second call changes nothing, so the reload callback is not registered again.
    if (s_Manager != nullptr)
        return;
    void* block = MORIX_MALLOC_ALIGNED(kMemAnimation, sizeof(AnimationBindingManager), 16);
    if (block == nullptr)
        return;
    s_Manager = new (block) AnimationBindingManager();
    GetEngineCallbacks().assemblyReloadCompleted.Register(&AnimationBindingManager::OnDomainReloaded);
}

void CleanupAnimationBindings(void*)
{
    if (s_Manager != nullptr)
    {
        // Destructor and free are separate calls to match the placement new in
        // InitializeAnimationBindings. With the pointer null again, the bind functions return null
        // instead of reaching a dead manager.
        s_Manager->~AnimationBindingManager();
        MORIX_FREE(kMemAnimation, s_Manager);
        s_Manager = nullptr;
    }
    GetEngineCallbacks().assemblyReloadCompleted.Unregister(&AnimationBindingManager::OnDomainReloaded);
}

const TypeRecord* BindGenericFloatCurve(const GenericBinding& binding, Transform& transform, BoundProperty& out)
{
    AnimationBindingManager* manager = GetAnimationBindingManager();
    if (manager == nullptr)
        return nullptr;
    // Tested before the class, because a custom type can sit on any class, the GameObject and the
    // Animator included.
    if (binding.customType != 0)
        return manager->BindCustomProperty(binding, transform, out);
    const TypeRecord* type = FindTypeByClassID(binding.typeID);
    if (type == GameObject::GetStaticTypeRecord())
    {
        // The animated root's own active flag never binds.
        if (binding.attribute != manager->GetIsActiveHash() || binding.path == 0)
            return nullptr;
        // No address is needed: for this kind the value is read and written through the GameObject
        // in target.
        out.value = nullptr;
        out.kind = kBoundPropertyGameObjectActive;
        out.target = &transform.GetGameObject();
        return &pseudo_types::kBool;
    }
    // Reports a float but leaves out untouched, so the returned type is the only sign that the
    // curve bound.
    if (binding.typeID == kAnimatorClassID)
        return &pseudo_types::kFloat;
    if (type == MonoBehaviour::GetStaticTypeRecord())
        return manager->BindScriptField(binding, transform, out);
    return manager->BindNativeField(binding, transform, out);
}

const TypeRecord* BindGenericPPtrCurve(const GenericBinding& binding, Transform& transform, BoundProperty& out)
{
    AnimationBindingManager* manager = GetAnimationBindingManager();
    if (manager == nullptr)
        return nullptr;
    if (binding.customType != 0)
        return manager->BindCustomProperty(binding, transform, out);
    if (FindTypeByClassID(binding.typeID) == MonoBehaviour::GetStaticTypeRecord())
        return manager->BindScriptField(binding, transform, out);
    // Native field tables hold no object references, so without a custom type only scripts can
    // bind here.
    return nullptr;
}

// Writes the value and tells whether a field in memory changed. The active flag and the binder
// kinds are written through a call and report false even when the value differs. The kind decides
// how the address is read, so bound must come from a successful bind.
bool SetBoundFloatValue(const BoundProperty& bound, float value)
{
    switch (bound.kind)
    {
        case kBoundPropertyNone: return false;
        case kBoundPropertyFloatField:
        {
            float& stored = *static_cast<float*>(bound.value);
            // Written as a negated equality so that a NaN on either side counts as a change.
            const bool changed = !(stored == value);
            stored = value;
            return changed;
        }
        case kBoundPropertyBoolField:
        {
            uint8_t& stored = *static_cast<uint8_t*>(bound.value);
            const uint8_t next = IsSet(value) ? 1 : 0;
            // The stored byte is compared, not its truth value, so a byte of 2 set to true becomes
            // 1 and counts as a change.
            const bool changed = stored != next;
            stored = next;
            return changed;
        }
        case kBoundPropertyGameObjectActive: static_cast<GameObject*>(bound.target)->SetActive(IsSet(value)); return false;
        case kBoundPropertyIntField:
        case kBoundPropertyScriptEnumField:
        {
            int32_t& stored = *static_cast<int32_t*>(bound.value);
            // Changes are judged after rounding: a curve going from 2.6 to 3.2 stores 3 both times
            // and reports no second change.
            const int32_t next = RoundToInt32(value);
            const bool changed = stored != next;
            stored = next;
            return changed;
        }
        default:
            if (bound.binder != nullptr)
                bound.binder->SetFloatValue(bound, value);
            return false;
    }
}

float GetBoundFloatValue(const BoundProperty& bound)
{
    switch (bound.kind)
    {
        case kBoundPropertyNone: return 0.0f;
        case kBoundPropertyFloatField: return *static_cast<const float*>(bound.value);
        case kBoundPropertyBoolField: return *static_cast<const uint8_t*>(bound.value) != 0 ? 1.0f : 0.0f;
        case kBoundPropertyGameObjectActive: return static_cast<const GameObject*>(bound.target)->IsActive() ? 1.0f : 0.0f;
        case kBoundPropertyIntField:
        // A float holds every whole number only up to 16777216, so a stored 16777217 reads back as
        // 16777216.
        case kBoundPropertyScriptEnumField: return static_cast<float>(*static_cast<const int32_t*>(bound.value));
        default: return bound.binder != nullptr ? bound.binder->GetFloatValue(bound) : 0.0f;
    }
}

InstanceID GetBoundPPtrValue(const BoundProperty& bound)
{
    if (bound.kind == kBoundPropertyScriptObjectReference)
    {
        MonoObject* managed = LoadManagedReference(bound.value);
        return managed != nullptr ? GetInstanceIDOfManagedObject(managed) : 0;
    }
    if (bound.kind == kBoundPropertyNone || bound.binder == nullptr)
        return 0;
    return bound.binder->GetPPtrValue(bound);
}

bool SetBoundPPtrValue(const BoundProperty& bound, InstanceID value)
{
    if (bound.kind == kBoundPropertyScriptObjectReference)
    {
        Object* object = value != 0 ? DereferenceInstanceID(value) : nullptr;
        MonoObject* managed = object != nullptr ? GetOrCreateManagedObject(object) : nullptr;
        // As a reference of the wrong class reads as none: a typed field never holds an object
        // its class does not allow.
        if (managed != nullptr && bound.target != nullptr)
        {
            // Entries of this kind are made only for script tables, and BindScriptField passes the
            // MonoBehaviour as their target, which is what makes the cast valid.
            MonoObject* instance = static_cast<MonoBehaviour*>(bound.target)->GetInstance();
            // The distance from the start of the instance turns the address back into the field's
            // offset, by which InstanceFieldClassAt searches.
            const uintptr_t at = reinterpret_cast<uintptr_t>(bound.value) - reinterpret_cast<uintptr_t>(instance);
            MonoClass* fieldClass = instance != nullptr ? InstanceFieldClassAt(instance, static_cast<uint32_t>(at)) : nullptr;
            if (fieldClass == nullptr || !IsManagedSubclassOf(GetClassOfManagedObject(managed), fieldClass))
                managed = nullptr;
        }
        // Compared before the store, since afterwards old and new are the same. An ID of 0, an ID
        // that resolves to no object and an object of the wrong class each store null, which
        // clears the field.
        const bool changed = LoadManagedReference(bound.value) != managed;
        StoreManagedReference(bound.value, managed);
        return changed;
    }
    if (bound.kind != kBoundPropertyNone && bound.binder != nullptr)
        bound.binder->SetPPtrValue(bound, value);
    return false;
}

// The setters above write fields directly and do not call this, so it is left to the caller to let
// the target react after its writes.
void NotifyBoundTarget(Object& target) { target.AwakeFromLoad(kAwakeModeAnimatedWrite); }
} // namespace morix
