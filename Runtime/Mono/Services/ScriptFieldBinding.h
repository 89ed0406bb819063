#pragma once
// Binding animated values to fields of script playables' managed objects (behaviour and asset
// classes written by users). A curve names its target as a path of field names joined by '.'
// (a field, then a field of that field's value, ...); BindScriptField resolves the path on one
// managed object once into {type code, byte offset}, and SetValue / GetValue then move the value
// through raw memory at that offset every frame. Only boolean and float fields bind.
//
//     ScriptFieldBinding binding;
//     if (BindScriptField("settings.speed", behaviour, binding))
//         binding.SetValue(behaviour, 0.5f);
//
// Fields of PlayableBehaviour, ScriptableObject and the classes above them are never
// candidates. Every field after the first must be reached through a value type: a path through
// a reference-type field would add offsets of another object to this one's, so it is refused.
//
// BindScriptField: main thread, with the runtime attached. SetValue and GetValue touch only the
// object's memory and take no lock.

#include <cstdint>
#include <cstring>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct ScriptFieldBinding
{
    // The runtime's element type codes of the kinds that bind.
    static constexpr int32_t kBoolean = 0x02;
    static constexpr int32_t kFloat32 = 0x0c;
    static constexpr int32_t kFloat64 = 0x0d;

    // The runtime's type code of the field's type (ManagedTypeCode), 0 when empty.
    int32_t typeCode = 0;
    // From the start of the managed object, header included.
    int32_t offset = 0;

    bool IsFloat() const { return typeCode == kFloat32 || typeCode == kFloat64; }
    bool IsBool() const { return typeCode == kBoolean; }
    // Floats store the value (an 8-byte float widened); booleans store 1 beyond 0.001 either way
    // of zero, else 0; other kinds store nothing. Inline: it runs for every animated field of
    // every frame.
    void SetValue(void* objectMemory, float value) const
    {
        char* at = static_cast<char*>(objectMemory) + offset;
        if (typeCode == kFloat32)
            std::memcpy(at, &value, sizeof(value));
        else if (typeCode == kFloat64)
        {
            const double wide = value;
            std::memcpy(at, &wide, sizeof(wide));
        }
        else if (typeCode == kBoolean)
            *at = (value > 0.001f || value < -0.001f) ? 1 : 0;
    }
    // Floats load the value; booleans give 1.0 for a non-zero byte; other kinds give 0.0.
    float GetValue(const void* objectMemory) const;
    void Clear()
    {
        typeCode = 0;
        offset = 0;
    }
};

// True when the last field's type code is 2, 12 or 13. The binding is filled whenever the last
// field was found, also when the answer is false; a missing name, an empty path, an unsupported
// type or a path through a reference-type field answers false without a message.
bool BindScriptField(const char* path, MonoObject* object, ScriptFieldBinding& binding);
} // namespace morix
