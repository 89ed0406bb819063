/*
 * Lets animated values reach an object through getter and setter functions looked up by the hash
 * of a path. AddProperty fills the table; GenerateBinding then turns a path into a hash, BindValue
 * turns that hash into an entry index stored in the bound property, and the float calls use the
 * index without searching again. Bound properties thus depend on entries keeping their positions,
 * which holds because entries are only ever appended.
 */
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"

#include <cstdint>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
uint32_t AnimatablePropertyTable::HashPath(const char* path) { return ComputeCrc32(path, std::strlen(path)); }

bool AnimatablePropertyTable::AddProperty(const char* path, AnimatableValueKind kind, Getter getter, Setter setter)
{
    if (path == nullptr || getter == nullptr || setter == nullptr)
    {
        MORIX_LOG_ERROR("An animatable property needs a path, a getter and a setter");
        return false;
    }
    if (m_Count >= kMaxProperties)
    {
        MORIX_LOG_ERROR("Too many animatable properties for one class (at most %d): '%s' is left out", kMaxProperties, path);
        return false;
    }
    // The count grows only after all checks pass, so a refused property leaves no half-filled
    // entry.
    Entry& entry = m_Entries[m_Count++];
    // Only the pointer is kept, so the path's characters must outlive the table, as a string
    // literal's do.
    entry.path = path;
    entry.attribute = HashPath(path);
    entry.kind = kind;
    entry.getter = getter;
    entry.setter = setter;
    return true;
}

int32_t AnimatablePropertyTable::FindByAttribute(uint32_t attribute) const
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_Entries[i].attribute == attribute)
            return i;
    return -1;
}

int32_t AnimatablePropertyTable::FindByPath(const char* path) const
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (std::strcmp(m_Entries[i].path, path) == 0)
            return i;
    return -1;
}

const AnimatablePropertyTable::Entry* AnimatablePropertyTable::EntryOf(const BoundProperty& bound) const
{
    // bound.value carries an index, not an address, and must not be dereferenced. The third
    // property added has index 2 and travels as pointer value 2; the first has index 0 and so a
    // null value, which is why validity is judged by the range and the target instead.
    const intptr_t index = reinterpret_cast<intptr_t>(bound.value);
    return index >= 0 && index < m_Count && bound.target != nullptr ? &m_Entries[index] : nullptr;
}

float AnimatablePropertyTable::GetFloatValue(const BoundProperty& bound)
{
    const Entry* entry = EntryOf(bound);
    return entry != nullptr ? entry->getter(*bound.target) : 0.0f;
}

void AnimatablePropertyTable::SetFloatValue(const BoundProperty& bound, float value)
{
    if (const Entry* entry = EntryOf(bound))
        entry->setter(*bound.target, value);
}

// Every entry holds a float accessor pair, so object references have nothing to read or write
// here.
void AnimatablePropertyTable::SetPPtrValue(const BoundProperty&, InstanceID) {}

InstanceID AnimatablePropertyTable::GetPPtrValue(const BoundProperty&) { return 0; }

bool AnimatablePropertyTable::GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding)
{
    // By hash: of two paths with one CRC-32 the first added serves both.
    const uint32_t hash = HashPath(attribute.c_str());
    if (isObjectReference || m_Count == 0 || FindByAttribute(hash) < 0)
        return false;
    // Only the attribute is filled in; the binding's other fields stay as the caller set them.
    binding.attribute = hash;
    return true;
}

const TypeRecord* AnimatablePropertyTable::BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound)
{
    const int32_t index = FindByAttribute(binding.attribute);
    // A refusal returns before bound is touched.
    if (index < 0 || binding.isPPtrCurve != 0)
        return nullptr;
    bound.value = reinterpret_cast<void*>(static_cast<intptr_t>(index));
    bound.binder = this;
    bound.target = &target;
    // The kind affects only the type reported; Bool entries still go through the same float getter
    // and setter.
    return m_Entries[index].kind == AnimatableValueKind::Bool ? &pseudo_types::kBool : &pseudo_types::kFloat;
}

// The table's properties are reached through accessors, not serialized fields: no path maps.
String AnimatablePropertyTable::SerializedPathToAttribute(Object&, const String&) { return String(); }

String AnimatablePropertyTable::BoundPropertyToSerializedPath(const BoundProperty&) { return String(); }
} // namespace morix
