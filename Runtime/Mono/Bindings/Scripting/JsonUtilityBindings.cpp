// The internal calls of "MorixEngine.JsonUtility": a script's own objects to JSON text and
// back. Plain serializable classes and structs, and script objects whose engine type is the
// script component (behaviours and scriptable objects), are written and overwritten; new
// instances are made of plain classes and structs only. Object references travel as instance
// IDs ({"m_FileID": id, "m_PathID": 0}) and no field is skipped. The refusals and the texts a
// read refuses throw ArgumentException (argument-null for a missing argument) before anything
// changes; a throw does not return, so each call releases what it allocated first. A text
// holding a lone surrogate is refused as invalid UTF-8. Any thread that runs scripts.

#include <cstring>

#include "Foundation/Strings/String.h"
#include "Foundation/Strings/UTF8.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"

namespace morix
{
namespace
{
// Both directions run with this option alone.
constexpr TransferOptionFlags kJsonUtilityFlags = kTransferOptionNone;

bool IsEngineType(MonoClass* klass)
{
    const ManagedClassTable* engine = GetManagedClassTable();
    MonoClass* engineObject = engine != nullptr ? engine->GetClass(kEngineClassObject) : nullptr;
    return klass != nullptr && engineObject != nullptr && IsManagedSubclassOf(klass, engineObject);
}

// An engine type whose engine side is the script component.
bool IsScriptType(MonoClass* klass) { return FindNativeTypeForManagedClass(klass) == MonoBehaviour::GetStaticTypeRecord(); }

bool IsNullOrEmpty(MonoString* text) { return GetManagedStringArgumentLength(text) == 0; }

// Reads the text into the object, or into a new instance of the class without one. A refused
// text throws with its error, copied out first so that nothing stays allocated at the throw.
MonoObject* FromJsonInto(MonoString* json, MonoObject* object, MonoClass* klass)
{
    char message[kScriptingExceptionMessageSize];
    message[0] = '\0';
    MonoObject* result = object;
    {
        // The engine's own conversion: a lone surrogate reaches the reader as bytes it refuses
        // ("Invalid encoding in string."), where the runtime's would give no text at all.
        String text(kMemTempAlloc);
        ConvertUTF16ToUTF8(GetManagedStringArgumentChars(json), static_cast<size_t>(GetManagedStringArgumentLength(json)), text);
        String error(kMemTempAlloc);
        if (object != nullptr)
            JsonToExistingScriptObject(text.c_str(), object, error, kJsonUtilityFlags);
        else
            result = JsonToNewScriptObject(text.c_str(), klass, error, kJsonUtilityFlags);
        if (!error.empty())
        {
            const size_t length = error.length() < sizeof(message) - 1 ? error.length() : sizeof(message) - 1;
            std::memcpy(message, error.c_str(), length);
            message[length] = '\0';
        }
    }
    if (message[0] != '\0')
        ThrowArgumentException("%s", message);
    return result;
}

MonoString* JsonUtility_ToJson(MonoObject* object, uint8_t prettyPrint)
{
    if (object == nullptr)
        return NewManagedStringWithLength("", 0);
    MonoClass* klass = GetClassOfManagedObject(object);
    if (IsEngineType(klass) && !IsScriptType(klass))
        ThrowArgumentException("JsonUtility.ToJson does not support engine types.");
    MonoString* result;
    {
        String text(kMemTempAlloc);
        ScriptObjectToJson(object, text, prettyPrint != 0, kJsonUtilityFlags);
        result = NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length()));
    }
    return result;
}

MonoObject* JsonUtility_FromJson(MonoString* json, MonoReflectionType* type)
{
    if (IsNullOrEmpty(json))
        return nullptr;
    if (type == nullptr)
        ThrowArgumentNullException("type");
    MonoClass* klass = GetClassFromSystemType(type);
    if (klass == nullptr || IsManagedClassAbstract(klass) || IsEngineType(klass))
        ThrowArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
                               klass != nullptr ? GetManagedClassName(klass) : "");
    return FromJsonInto(json, nullptr, klass);
}

void JsonUtility_FromJsonOverwrite(MonoString* json, MonoObject* objectToOverwrite)
{
    if (IsNullOrEmpty(json))
        return;
    if (objectToOverwrite == nullptr)
        ThrowArgumentNullException("objectToOverwrite");
    MonoClass* klass = GetClassOfManagedObject(objectToOverwrite);
    if (IsEngineType(klass) && !IsScriptType(klass))
        ThrowArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    FromJsonInto(json, objectToOverwrite, klass);
}

#define MORIX_JSON_UTILITY_CALLS(CALL)                                                                                                     \
    CALL("JsonUtility", ToJson, JsonUtility_ToJson)                                                                                        \
    CALL("JsonUtility", FromJson, JsonUtility_FromJson)                                                                                    \
    CALL("JsonUtility", FromJsonOverwrite, JsonUtility_FromJsonOverwrite)
MORIX_DEFINE_BINDING_TABLES(kJsonUtility, MORIX_JSON_UTILITY_CALLS)
} // namespace

void RegisterJsonUtilityBindings() { RegisterInternalCallTable(kJsonUtilityNames, kJsonUtilityFunctions); }
} // namespace morix
