#pragma once
// Script objects to and from JSON text: a managed object's serialized fields, by the command
// lists of the JSON kinds (write 8, read 9), as one JSON object with a member per field in the
// order of the class's commands. The handler tables of the two kinds are built after every load
// of the scripting domain's assemblies (BuildJsonConverterTables, JsonSerializeModule.h).
//
//     String text;
//     ObjectToJson(instance, text, false, kTransferOptionNone);
//     String error;
//     if (!JsonToObjectOverwrite(text.c_str(), instance, error, kTransferOptionNone)) ...error...
//
// The forms are those of the JSON transfers (JsonWriteTransfer.h, JsonReadTransfer.h) and of
// the engine value types; object references are {"m_FileID", "m_PathID"}: the instance ID and 0,
// or with option 0x1 the file-local reference. The read is tolerant: a member that is missing
// leaves its field, arrays of the length they had are reused, null nested class fields receive
// new instances (on write and on read), and the engine-backed values (curves, gradients, rect
// offsets) are read into a value that starts from the type's defaults. The write runs the
// classes' OnBeforeSerialize only, the read their OnAfterDeserialize only, neither under option
// 0x80; with option 0x2 fields whose meta flags hold 0x80000 are skipped.
//
// Texts that do not parse, or whose root is no object, read nothing and set the error as
// ReadJsonText does ("JSON parse error: %s", "JSON must represent an object type.").
//
// The command lists of a class are built on its first conversion and kept in a script cache of
// its own until the assemblies load again (ReleaseConvertedClassCaches), so that the depth-limit
// warning of a class is logged once per load.
//
// Any thread attached to the scripting runtime: each call makes and releases its transfer on
// the calling thread's temporary memory. The kept caches are released on the main thread while
// the assemblies load or the module cleans up, when no conversion runs.

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct MonoScriptCache;
struct ScriptFieldHandlerTable;
class JsonReadTransfer;
class JsonWriteTransfer;

// The object's fields into out (compact, or indented by four blanks per level), written with
// flags | 0x4000; a null object leaves out as it is.
void ObjectToJson(MonoObject* object, String& out, bool pretty, TransferOptionFlags flags);
// Fills the object from the text, read with flags | 0x4000; false with the error set when the
// text is refused.
bool JsonToObjectOverwrite(const char* text, MonoObject* object, String& error, TransferOptionFlags flags);
// A new instance of the class (its parameterless constructor run; a value type is boxed) filled
// from the text; null with the error set when the text is refused, before anything is made.
MonoObject* JsonToNewObject(const char* text, MonoClass* klass, String& error, TransferOptionFlags flags);

// The scripting API's names for them.
inline void ScriptObjectToJson(MonoObject* object, String& out, bool pretty, TransferOptionFlags flags)
{
    ObjectToJson(object, out, pretty, flags);
}
inline bool JsonToExistingScriptObject(const char* text, MonoObject* object, String& error, TransferOptionFlags flags)
{
    return JsonToObjectOverwrite(text, object, error, flags);
}
inline MonoObject* JsonToNewScriptObject(const char* text, MonoClass* klass, String& error, TransferOptionFlags flags)
{
    return JsonToNewObject(text, klass, error, flags);
}

// Releases the kept script caches of the classes converted.
void ReleaseConvertedClassCaches();

// The class's commands of the kind over the object: from the script cache when given, else a
// list built for this one call. The read looks old field names up under the class's name.
void ReadScriptObjectJson(JsonReadTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
void WriteScriptObjectJson(JsonWriteTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);

// The JSON kinds' handler tables: the common rows, the GUI style row while the GUI module is
// present, and the fixed slots.
void FillJsonReadHandlerTable(ScriptFieldHandlerTable& table);
void FillJsonWriteHandlerTable(ScriptFieldHandlerTable& table);
} // namespace morix
