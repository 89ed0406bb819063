#pragma once
// The engine-backed script field kinds, as the transfer kinds' handlers share them: the managed
// AnimationCurve, Gradient and RectOffset classes and the GUI module's style class hold a
// native value of their kind (ManagedFieldAccess.h). Each handler moves a temporary native
// value with that value's own transfer routine and then replaces the native value of the
// managed object in the field as a whole; a default-constructed value (AnimationCurve: no
// keys, infinities 2, rotation order 4; the default Gradient; a zero RectOffset; a new
// GUIStyle) stands for a missing one.
//
// Any thread attached to the scripting runtime, as the handlers.

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/RectOffset.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

namespace morix
{
template<ScriptFieldRow kRow>
struct EngineBackedRow;
template<>
struct EngineBackedRow<kScriptFieldRowAnimationCurve>
{
    using Native = AnimationCurve;
    static constexpr bool kIsStyle = false;
};
template<>
struct EngineBackedRow<kScriptFieldRowGradient>
{
    using Native = Gradient;
    static constexpr bool kIsStyle = false;
};
template<>
struct EngineBackedRow<kScriptFieldRowRectOffset>
{
    using Native = RectOffset;
    static constexpr bool kIsStyle = false;
};
template<>
struct EngineBackedRow<kScriptFieldRowGUIStyle>
{
    using Native = GUIStyle;
    // Reads call the style's InternalOnAfterDeserialize after they stored it.
    static constexpr bool kIsStyle = true;
};

// The object the field holds, or a new one of the command's class made with its default
// constructor (not stored); null without an owner.
inline MonoObject* EngineBackedFieldObject(const ScriptFieldLocation& owner, const ScriptFieldCommand& command)
{
    return static_cast<MonoObject*>(GetFieldObjectLocation(command.valueClass, command.fieldOffset, owner, false).base);
}

// The value a write takes from the field: that of the field's object, or of a new object made
// for the write (not stored) when the field is null; the default value without a native one.
template<class Native>
Native EngineBackedFieldValue(const ScriptFieldLocation& owner, const ScriptFieldCommand& command)
{
    const Native* native = EngineBackedValueOf<Native>(EngineBackedFieldObject(owner, command));
    return native != nullptr ? *native : Native();
}

// An element's value; a null element writes the default value.
template<class Native>
Native EngineBackedElementValue(MonoArray* array, int32_t index)
{
    const Native* native = EngineBackedValueOf<Native>(ManagedArrayObjectElement(array, index));
    return native != nullptr ? *native : Native();
}

// The field's object (made when the field is null) receives the value whole and is stored
// into the field; null when no object with a native value could be had.
template<class Native>
MonoObject* StoreEngineBackedValue(const ScriptFieldLocation& owner, const ScriptFieldCommand& command, const Native& value)
{
    MonoObject* object = EngineBackedFieldObject(owner, command);
    Native* native = EngineBackedValueOf<Native>(object);
    if (native == nullptr)
        return nullptr;
    *native = value;
    SetFieldObjectReference(owner, command.fieldOffset, object);
    return object;
}

// Every element of a GUI style array in index order, after all of them were stored.
inline void InvokeInternalOnAfterDeserializeOfElements(const ScriptArrayPair& pair)
{
    for (int32_t i = 0; pair.array != nullptr && i < pair.count; ++i)
        InvokeInternalOnAfterDeserialize(ManagedArrayObjectElement(pair.array, i));
}

// The end of every read kind's engine-backed handlers: the value read stored as above (the
// array's as StoreManagedArray does), then a style's InternalOnAfterDeserialize, for an array
// on every element once all are stored.
template<ScriptFieldRow kRow>
void StoreReadEngineBackedValue(const ScriptFieldLocation& owner, const ScriptFieldCommand& command,
                                const typename EngineBackedRow<kRow>::Native& value)
{
    MonoObject* object = StoreEngineBackedValue(owner, command, value);
    if constexpr (EngineBackedRow<kRow>::kIsStyle)
        InvokeInternalOnAfterDeserialize(object);
}

template<ScriptFieldRow kRow>
void StoreReadEngineBackedArray(const dynamic_array<typename EngineBackedRow<kRow>::Native>& staged, ScriptArrayPair& pair,
                                MonoClass* elementClass)
{
    StoreManagedArray(staged, pair, elementClass);
    if constexpr (EngineBackedRow<kRow>::kIsStyle)
        InvokeInternalOnAfterDeserializeOfElements(pair);
}
} // namespace morix
