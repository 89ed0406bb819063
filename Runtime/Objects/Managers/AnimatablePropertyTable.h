#pragma once
// A property binder made of a table: each entry is a path, a value kind (float or bool) and a
// getter and setter on the target object. A class fills one table at its registration and
// registers it with the animation module under its binding kind; the module then drives the
// entries by the CRC-32 of their paths. Bool entries read and write 0 or 1 as floats.
//
// Threads: filled on the main thread at start-up; used where the module writes animated
// values (the main thread for engine components).

#include <cstdint>

#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix
{
enum class AnimatableValueKind : int32_t
{
    Float = 0,
    Bool = 1,
};

class AnimatablePropertyTable : public PropertyBinder
{
public:
    using Getter = float (*)(Object& target);
    using Setter = void (*)(Object& target, float value);
    static constexpr int kMaxProperties = 16;

    // False (logged) once the table holds 16 entries or for a null path.
    bool AddProperty(const char* path, AnimatableValueKind kind, Getter getter, Setter setter);

    int32_t GetPropertyCount() const { return m_Count; }
    const char* GetPath(int32_t index) const { return m_Entries[index].path; }
    AnimatableValueKind GetKind(int32_t index) const { return m_Entries[index].kind; }
    // The entry whose path hashes to the attribute, or -1.
    int32_t FindByAttribute(uint32_t attribute) const;
    int32_t FindByPath(const char* path) const;
    static uint32_t HashPath(const char* path);

    float GetFloatValue(const BoundProperty& bound) override;
    void SetFloatValue(const BoundProperty& bound, float value) override;
    void SetPPtrValue(const BoundProperty& bound, InstanceID value) override;
    InstanceID GetPPtrValue(const BoundProperty& bound) override;
    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) override;
    const TypeRecord* BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound) override;
    String SerializedPathToAttribute(Object& target, const String& path) override;
    String BoundPropertyToSerializedPath(const BoundProperty& bound) override;

private:
    struct Entry
    {
        const char* path = nullptr;
        uint32_t attribute = 0;
        AnimatableValueKind kind = AnimatableValueKind::Float;
        Getter getter = nullptr;
        Setter setter = nullptr;
    };
    const Entry* EntryOf(const BoundProperty& bound) const;

    Entry m_Entries[kMaxProperties];
    int32_t m_Count = 0;
};
} // namespace morix
