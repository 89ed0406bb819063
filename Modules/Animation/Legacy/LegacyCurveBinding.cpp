/*
 * Turns the text names of legacy curves into records that say what to write and where, and writes
 * floats through those records. A key's path leads to a transform and its class picks the target;
 * Transform, GameObject and Material attributes are resolved here, while other classes go through
 * the generic binding manager. Fields without a special case are located by byte offset in a type
 * tree, and trees of native types are kept in a shared cache that lives from runtime
 * initialisation to cleanup. Binding a whole map also marks animated transforms with their scratch
 * bit and then collects the topmost ones. Binding must come before writing, and a record's value
 * means an address, a managed offset or a material index depending on its other fields.
 */
#include "Modules/Animation/Legacy/LegacyCurveBinding.h"

#include <cstring>

#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/Legacy/CurveKeyMap.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"

namespace morix
{
namespace
{
// Set in a type tree offset when the field lies in the managed instance: 0x80000018 means byte 24
// of that instance, while 0x18 means byte 24 of the native object.
constexpr uint32_t kManagedOffsetBit = 0x80000000u;

// Null before initialisation and after cleanup; resolving a field then builds a tree for that one
// call.
BindingTypeTreeCache* s_TypeTreeCache = nullptr;

RegisterRuntimeInitializeAndCleanup s_TypeTreeCacheRegistration(&InitializeBindingTypeTreeCache, &CleanupBindingTypeTreeCache, 0, nullptr);

// Must list the same names as TransformAttributeBindType. A name added only there could bind and
// be written without its transform being marked as animated.
bool IsTransformAttribute(const char* attribute)
{
    return std::strcmp(attribute, "m_LocalRotation") == 0 || std::strcmp(attribute, "m_LocalEuler") == 0 ||
           std::strcmp(attribute, "m_LocalPosition") == 0 || std::strcmp(attribute, "m_LocalScale") == 0;
}

// Whole names only: "m_LocalPosition.x" gives none here, and ResolveLegacyAttribute then looks it
// up as a serialized field.
LegacyBindType TransformAttributeBindType(const char* attribute)
{
    if (std::strcmp(attribute, "m_LocalPosition") == 0)
        return kLegacyBindLocalPosition;
    if (std::strcmp(attribute, "m_LocalScale") == 0)
        return kLegacyBindLocalScale;
    if (std::strcmp(attribute, "m_LocalRotation") == 0)
        return kLegacyBindLocalRotation;
    if (std::strcmp(attribute, "m_LocalEuler") == 0)
        return kLegacyBindLocalEuler;
    return kLegacyBindNone;
}

// [ "[" index "]." ] name [ "." component ]; see the component letters below.
bool ResolveMaterialAttribute(const char* attribute, LegacyBoundProperty& out)
{
    // For "[2]._Color.g" the index is 2, the property "_Color" and the component 1. Without the
    // bracket the index is 0, and without a component the whole name is a float property. The
    // target is left for the caller to fill in.
    const size_t length = std::strlen(attribute);
    const char* name = attribute;
    int32_t materialIndex = 0;
    if (attribute[0] == '[')
    {
        // The first dot is the one after the bracket, so the name starts right behind it. An index
        // with no name after it binds nothing.
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        materialIndex = ParseInt32(attribute + 1);
        name = dot + 1;
    }
    const char* dot = std::strchr(name, '.');
    LegacyBindType kind = kLegacyBindMaterialFloat;
    uint32_t component = 0;
    String property;
    if (dot == nullptr)
        property = String(name);
    else
    {
        property = String(name, static_cast<size_t>(dot - name));
        const char last = attribute[length - 1];
        const char selector = dot[1];
        kind = kLegacyBindMaterialVector;
        // Apart from "r", the first letter after the dot decides the kind. For scale and offset
        // the last character of the whole attribute picks the axis, and anything but "x" counts as
        // y: "_MainTex.scale.y" gives component 1 and "_MainTex.offset.x" gives 2.
        switch (selector)
        {
            case 'a':
            case 'w': component = 3; break;
            case 'b':
            case 'z': component = 2; break;
            case 'g':
            case 'y': component = 1; break;
            case 'x': component = 0; break;
            case 'r':
                // "r" only as the last character: "_Color.rgb" names no one channel.
                if (dot + 2 != attribute + length)
                    return false;
                component = 0;
                break;
            case 'o':
                kind = kLegacyBindMaterialScaleOffset;
                component = last == 'x' ? 2 : 3;
                break;
            case 's':
                kind = kLegacyBindMaterialScaleOffset;
                component = last == 'x' ? 0 : 1;
                break;
            default: return false;
        }
    }
    const int32_t propertyID = ShaderPropertyNameToID(property.c_str());
    // The value is no address here: it carries the material index, which SetLegacyBoundFloat reads
    // back as an integer.
    out.value = reinterpret_cast<void*>(static_cast<intptr_t>(materialIndex));
    out.bindType = PackMaterialBindType(kind, propertyID, component);
    out.propertyID = propertyID;
    out.managedField = 0;
    return true;
}

bool ResolveSerializedField(BindingTypeTreeCache* cache, const TypeRecord& type, Object& target, const char* attribute,
                            LegacyBoundProperty& out)
{
    // Scripts share the one MonoBehaviour type record although their fields differ, so a tree
    // cached under that record would give one script the offsets of another. Their trees are built
    // for each call and deleted at the end.
    const bool isScript = &type == MonoBehaviour::GetStaticTypeRecord();
    const TypeTree* tree = cache != nullptr && !isScript ? cache->Find(type) : nullptr;
    TypeTree* made = nullptr;
    if (tree == nullptr)
    {
        made = MORIX_NEW(TypeTree, kMemTypeTree);
        if (made == nullptr)
            return false;
        GenerateTypeTree(target, *made, kTransferOptionNone);
        if (cache != nullptr && !isScript)
        {
            // The cache takes over the tree and may return one it already holds, so only the
            // returned pointer is used. Clearing the local pointer keeps the deletion at the end
            // from freeing a cached tree.
            tree = cache->Insert(type, made);
            made = nullptr;
        }
        else
            tree = made;
    }
    bool bound = false;
    const TypeTreeCursor node = tree->Root().FindByPath(attribute);
    const int32_t offset = node.IsValid() ? node.ByteOffset() : -1;
    // -1 stands for no field or no offset. It has to be ruled out before the managed bit is looked
    // at, because as an unsigned number it has that bit set too.
    if (offset != -1)
    {
        uint32_t bindType = static_cast<uint32_t>(ClassifyTypeTreeField(node.TypeName(), node.Node().metaFlags));
        if (bindType == kLegacyBindNone)
        {
            // Reference fields are recognised by type name and do bind, but SetLegacyBoundFloat
            // turns them down.
            if (std::strcmp(node.TypeName(), "PPtr<Material>") == 0)
                bindType = kLegacyBindMaterialReference;
            else if (std::strcmp(node.TypeName(), "PPtr<Sprite>") == 0)
                bindType = kLegacyBindSpriteReference;
        }
        const uint32_t rawOffset = static_cast<uint32_t>(offset);
        if (bindType != kLegacyBindNone && (rawOffset & kManagedOffsetBit) != 0)
        {
            // A field of the script's managed instance: its offset is kept and the instance is
            // found again at each write. Without an instance there is nothing to write into.
            if (ManagedObjectHandle::GetScriptObject(target.GetScriptObjectHandle()) != nullptr)
            {
                out.value = reinterpret_cast<void*>(static_cast<uintptr_t>(rawOffset & ~kManagedOffsetBit));
                out.managedField = 1;
                out.bindType = bindType;
                out.propertyID = 0;
                bound = true;
            }
        }
        else if (bindType != kLegacyBindNone)
        {
            // A direct address inside the native object, so the record is good only as long as
            // that object exists.
            out.value = reinterpret_cast<uint8_t*>(&target) + rawOffset;
            out.managedField = 0;
            out.bindType = bindType;
            out.propertyID = 0;
            bound = true;
        }
    }
    // Deleted only now because the cursor above reads from this tree.
    if (made != nullptr)
        MORIX_DELETE(made, kMemTypeTree);
    return bound;
}

// The transforms the paths of one binding pass found (or not): a clip animates several
// properties of each transform, and the path search walks siblings by name. Paths point at the
// curves' own strings, which outlive the pass.
class PathMemo
{
public:
    // The size is a power of two, as the mask in Find needs, and at least twice the key count: 20
    // keys ask for 40 slots and get 64. A null path marks an empty slot.
    explicit PathMemo(uint32_t keyCount) : m_Slots(kMemTempAlloc)
    {
        uint32_t size = 16;
        while (size < keyCount * 2)
            size *= 2;
        m_Slots.resize_initialized(size, Slot{nullptr, 0, nullptr});
    }

    Transform* Find(Transform& root, const char* path)
    {
        const size_t length = std::strlen(path);
        const uint32_t hash = HashStringKey(path, length);
        const uint32_t mask = static_cast<uint32_t>(m_Slots.size()) - 1;
        uint32_t index = hash & mask;
        // At most one slot per key of the pass is ever filled, half the table: the walk ends.
        for (uint32_t step = 1; m_Slots[index].path != nullptr; ++step)
        {
            const Slot& slot = m_Slots[index];
            if (slot.hash == hash && std::strcmp(slot.path, path) == 0)
                return slot.found;
            index = (index + step) & mask;
        }
        // A failed search is stored as well, so further curves on a missing path do not walk the
        // hierarchy again.
        Transform* found = root.FindByPathAnyActivity(path);
        m_Slots[index] = Slot{path, hash, found};
        return found;
    }

private:
    struct Slot
    {
        const char* path;
        uint32_t hash;
        Transform* found;
    };
    dynamic_array<Slot> m_Slots;
};

// Finds the key's target below the root and resolves it into out; out is only a scratch copy of
// the record, so a failure can leave it half written.
bool FindAndResolve(BindingTypeTreeCache* cache, const CurveBindingKey& key, Transform& root, LegacyBoundProperty& out,
                    PathMemo* paths = nullptr)
{
    Transform* transform = &root;
    // An empty path means the root itself and skips both the memo and the search.
    if (key.path != nullptr && key.path[0] != '\0')
        transform = paths != nullptr ? paths->Find(root, key.path) : root.FindByPathAnyActivity(key.path);
    if (transform == nullptr || key.classType == nullptr)
        return false;
    const char* attribute = key.attribute != nullptr ? key.attribute : "";
    Object* target = nullptr;
    const TypeRecord* type = key.classType;
    GameObject& gameObject = transform->GetGameObject();
    // A Material key is aimed at the game object's Renderer, but the type passed on stays Material
    // so that the attribute is read as a material property. The generic path fills in target and
    // binder itself and therefore returns directly.
    if (type == GameObject::GetStaticTypeRecord())
        target = &gameObject;
    else if (type == Transform::GetStaticTypeRecord())
        target = transform;
    else if (type == Material::GetStaticTypeRecord())
        target = gameObject.FindComponentByTypeOrScript(Renderer::GetStaticTypeRecord(), key.script);
    else
        return BindGenericCurveKey(key, *transform, out);
    if (target == nullptr || !ResolveLegacyAttribute(cache, *type, *target, attribute, out))
        return false;
    // A null binder tells SetLegacyBoundFloat to read the bind type as one of the legacy kinds.
    out.customBinding = nullptr;
    out.target = target;
    out.targetInstanceID = target->GetInstanceID();
    return true;
}
} // namespace

// A plain repackaging. For a managed field the value is still an offset, which SetLegacyBoundFloat
// replaces with an address before it writes.
BoundProperty LegacyBoundProperty::AsBoundProperty() const
{
    return BoundProperty{value, static_cast<BoundPropertyKind>(bindType), customBinding, target};
}

BindingTypeTreeCache::BindingTypeTreeCache() : m_Entries(kMemAnimation) {}

// The cache owns its trees, so pointers from Find and Insert end with it.
BindingTypeTreeCache::~BindingTypeTreeCache()
{
    for (Entry& entry : m_Entries)
        MORIX_DELETE(entry.tree, kMemTypeTree);
    m_Entries.clear();
}

// Binary search over entries sorted by the address of their type record. It ends at the first
// entry not below the wanted address, which may be past the end or another type, hence the final
// check.
const TypeTree* BindingTypeTreeCache::Find(const TypeRecord& type) const
{
    size_t low = 0;
    size_t high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (m_Entries[middle].type < &type)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_Entries.size() && m_Entries[low].type == &type ? m_Entries[low].tree : nullptr;
}

// Takes ownership of the tree in either case: a second tree for a known type is deleted and the
// first one returned, so callers must go on with the result. Inserting at the sorted position
// keeps Find's search valid.
const TypeTree* BindingTypeTreeCache::Insert(const TypeRecord& type, TypeTree* tree)
{
    size_t at = 0;
    while (at < m_Entries.size() && m_Entries[at].type < &type)
        ++at;
    if (at < m_Entries.size() && m_Entries[at].type == &type)
    {
        MORIX_DELETE(tree, kMemTypeTree);
        return m_Entries[at].tree;
    }
    m_Entries.insert(m_Entries.begin() + at, Entry{&type, tree});
    return tree;
}

BindingTypeTreeCache* GetBindingTypeTreeCache() { return s_TypeTreeCache; }

void InitializeBindingTypeTreeCache(void*)
{
    // A repeated call keeps the existing cache and with it the tree pointers already handed out.
    if (s_TypeTreeCache == nullptr)
        s_TypeTreeCache = MORIX_NEW(BindingTypeTreeCache, kMemAnimation);
}

void CleanupBindingTypeTreeCache(void*)
{
    if (s_TypeTreeCache != nullptr)
        MORIX_DELETE(s_TypeTreeCache, kMemAnimation);
    // Reset so that the getter gives no dangling pointer and a later initialisation makes a new
    // cache.
    s_TypeTreeCache = nullptr;
}

// Fills in how to write, not whom: target, instance ID and binder are the caller's part. Unknown
// Transform and GameObject attributes fall through to the serialized fields, whereas a Material
// attribute is settled by its own parser, failure included.
bool ResolveLegacyAttribute(BindingTypeTreeCache* cache, const TypeRecord& type, Object& target, const char* attribute,
                            LegacyBoundProperty& out)
{
    if (attribute == nullptr)
        return false;
    if (&type == Transform::GetStaticTypeRecord())
    {
        const LegacyBindType bindType = TransformAttributeBindType(attribute);
        if (bindType != kLegacyBindNone)
        {
            // The value is the object itself, not the address of a field within it.
            out.value = &target;
            out.bindType = bindType;
            out.propertyID = 0;
            out.managedField = 0;
            return true;
        }
    }
    else if (&type == Material::GetStaticTypeRecord())
        return ResolveMaterialAttribute(attribute, out);
    else if (&type == GameObject::GetStaticTypeRecord() && std::strcmp(attribute, "m_IsActive") == 0)
    {
        out.value = &target;
        out.bindType = kLegacyBindGameObjectActive;
        out.propertyID = 0;
        out.managedField = 0;
        return true;
    }
    return ResolveSerializedField(cache, type, target, attribute, out);
}

// Rebuilds the text key as a generic binding and resolves it on the transform that the path has
// already led to, not on the root. The record is touched only after everything has succeeded.
bool BindGenericCurveKey(const CurveBindingKey& key, Transform& transform, LegacyBoundProperty& out)
{
    AnimationBindingManager* manager = GetAnimationBindingManager();
    if (manager == nullptr || key.classType == nullptr)
        return false;
    GenericBinding binding;
    manager->CreateGenericBinding(String(key.path != nullptr ? key.path : ""), *key.classType,
                                  key.script != nullptr ? key.script->GetInstanceID() : 0, String(key.attribute != nullptr ? key.attribute : ""),
                                  false, binding);
    BoundProperty bound;
    // A result without a kind or without a target counts as unbound, and the target is
    // dereferenced for its ID below.
    if (BindGenericFloatCurve(binding, transform, bound) == nullptr || bound.kind == kBoundPropertyNone || bound.target == nullptr)
        return false;
    out.value = bound.value;
    out.bindType = static_cast<uint32_t>(bound.kind);
    // With a binder set, SetLegacyBoundFloat skips its checks on legacy kinds and leaves the write
    // to SetBoundFloatValue.
    out.customBinding = bound.binder;
    out.target = bound.target;
    out.targetInstanceID = bound.target->GetInstanceID();
    out.propertyID = 0;
    out.managedField = 0;
    return true;
}

bool BindLegacyCurve(const CurveBindingKey& key, LegacyBoundProperty& out, Transform& root)
{
    // Resolving can fail halfway, so it works on a copy and the caller's record changes only on
    // success.
    LegacyBoundProperty result = out;
    if (!FindAndResolve(GetBindingTypeTreeCache(), key, root, result))
        return false;
    out = result;
    return true;
}

void BindLegacyCurves(BindingTypeTreeCache* cache, const CurveKeyMap& map, Transform& root, dynamic_array<LegacyBoundProperty>& bound,
                      dynamic_array<Transform*>& animated)
{
    // Sized by the indices handed out, not by the live entries: after an erasure the indices have
    // gaps, and the entry count would be too small for the largest one.
    bound.resize_initialized(map.GetIndexCount(), LegacyBoundProperty{});
    animated.clear();
    // Marks left by an earlier pass would otherwise end up in the new list.
    ClearAnimatedTransformFlags(root);
    bool flaggedAny = false;
    // Each live entry brings at most one path, so the entry count is enough to keep the memo at
    // most half full.
    PathMemo paths(map.GetEntryCount());
    const CurveKeyMap::Entry* buckets = map.Buckets();
    for (uint32_t slot = 0; slot < map.GetBucketCount(); ++slot)
    {
        const CurveKeyMap::Entry& entry = buckets[slot];
        if (!entry.IsLive() || entry.index < 0 || static_cast<size_t>(entry.index) >= bound.size())
            continue;
        LegacyBoundProperty& record = bound[static_cast<size_t>(entry.index)];
        const CurveBindingKey key = CurveKeyMap::KeyOf(entry);
        LegacyBoundProperty result = record;
        if (!FindAndResolve(cache, key, root, result, &paths))
        {
            // Marked as unbound while the pass goes on: one missing target does not stop the other
            // curves.
            record.bindType = kLegacyBindNone;
            continue;
        }
        record = result;
        Object* target = record.target;
        if (target->IsDerivedFrom(Transform::GetStaticTypeRecord()) && (flaggedAny || IsTransformAttribute(key.attribute)))
        {
            // The scratch bit carries the mark from this loop to CollectAnimatedTransforms, so
            // nothing else may use the bit on this hierarchy in between.
            target->SetScratchBit(true);
            flaggedAny = true;
        }
    }
    CollectAnimatedTransforms(root, animated);
}

void BindLegacyCurvesFromGameObject(BindingTypeTreeCache* cache, const CurveKeyMap& map, GameObject& root,
                                    dynamic_array<LegacyBoundProperty>& bound, dynamic_array<Transform*>& animated)
{
    // Without a transform both output arrays stay as they were; they are not emptied.
    Transform* transform = root.QueryTransform();
    if (transform != nullptr)
        BindLegacyCurves(cache, map, *transform, bound, animated);
}

// Returns true once the value has been passed to a setter, and false when the record is unbound,
// takes no floats or has lost what it needs. Material records, plain fields and managed fields
// each find their destination differently.
bool SetLegacyBoundFloat(const LegacyBoundProperty& bound, float value)
{
    const uint32_t kind = bound.GetKind();
    if (bound.customBinding == nullptr && kind >= kLegacyBindMaterialFloat && kind <= kLegacyBindMaterialScaleOffset)
    {
        Object* target = bound.target;
        if (target == nullptr || !target->IsDerivedFrom(Renderer::GetStaticTypeRecord()))
            return false;
        Renderer& renderer = *static_cast<Renderer*>(target);
        const intptr_t index = reinterpret_cast<intptr_t>(bound.value);
        // Checked at each write because the index came from the attribute's text and was not
        // compared with the renderer's materials when it was bound.
        if (index < 0 || index >= renderer.GetMaterialCount())
            return false;
        Material* material = renderer.GetInstantiatedMaterial(static_cast<int32_t>(index), true);
        if (material == nullptr)
            return false;
        const FastPropertyName property = FastPropertyName::FromId(bound.propertyID);
        // Picks the single channel to write: for "_Color.g" it is 1, and the value goes to that
        // component alone. For scale and offset 0 and 1 are the scale, 2 and 3 the offset.
        const int component = static_cast<int>(LegacyBindComponent(bound.bindType));
        if (kind == kLegacyBindMaterialFloat)
            material->SetFloat(property, value);
        else if (kind == kLegacyBindMaterialVector)
            material->SetColorComponent(property, component, value);
        else
            material->SetTextureScaleOffsetComponent(property, component, value);
        return true;
    }
    // Reference fields take object references, not floats; an unbound record takes nothing.
    if (bound.customBinding == nullptr && (kind == kLegacyBindNone || kind == kLegacyBindMaterialReference || kind == kLegacyBindSpriteReference))
        return false;
    // Compares the raw bind type, not the kind. Material records, which pack more than a kind into
    // it, have all returned by now.
    if (bound.customBinding == nullptr && bound.bindType > kLegacyBindSpriteReference)
        return false;
    BoundProperty property = bound.AsBoundProperty();
    if (bound.managedField != 0)
    {
        void* instance = bound.target != nullptr ? ManagedObjectHandle::GetScriptObject(bound.target->GetScriptObjectHandle()) : nullptr;
        if (instance == nullptr)
            return false;
        // The stored offset is added to the instance just fetched, so offset 24 becomes the
        // address 24 bytes into it. Keeping that address in the record would tie it to one
        // instance and one location.
        property.value = static_cast<uint8_t*>(instance) + reinterpret_cast<uintptr_t>(bound.value);
    }
    SetBoundFloatValue(property, value);
    return true;
}

// Meant to follow the write. Float, bool, int and script enum fields are reported to their target;
// other kinds are left alone. The script enum kind comes from the generic bindings, whose kinds
// share the same member.
void NotifyLegacyBoundTarget(const LegacyBoundProperty& bound)
{
    switch (bound.bindType)
    {
        case kLegacyBindFloatField:
        case kLegacyBindBoolField:
        case kLegacyBindIntField:
        case kBoundPropertyScriptEnumField:
            if (bound.target != nullptr)
                NotifyBoundTarget(*bound.target);
            break;
        default: break;
    }
}

// Clears the root and everything below it. A list of pending transforms replaces recursion, so a
// deep hierarchy does not use up the call stack.
void ClearAnimatedTransformFlags(Transform& root)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        transform->SetScratchBit(false);
        for (uint32_t i = 0; i < transform->GetChildCount(); ++i)
            pending.push_back(transform->GetChild(i));
    }
}

void CollectAnimatedTransforms(Transform& root, dynamic_array<Transform*>& animated)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        // The walk does not go below a marked transform, so the list holds only the topmost ones:
        // with "A" and "A/B" both marked, just "A" is added. The list is appended to, so the
        // caller empties it first.
        if (transform->GetScratchBit())
        {
            animated.push_back(transform);
            continue;
        }
        // Children pushed last to first so that the first is visited first.
        for (uint32_t i = transform->GetChildCount(); i-- > 0;)
            pending.push_back(transform->GetChild(i));
    }
}
} // namespace morix
