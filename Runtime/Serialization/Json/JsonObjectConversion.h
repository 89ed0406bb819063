#pragma once
// Whole objects to and from JSON text through the JSON transfers: the object's own transfer
// routine (its JSON entries) writes or reads its fields, with the links between game objects
// and components left out (option 0x4000 added to the caller's flags).
//
// A text is parsed in a copy of its own, in place. A text that does not parse sets the error
// to "JSON parse error: %s" with RapidJSON's message for the code (GetJsonParseErrorMessage); a
// root that is not an object sets "JSON must represent an object type."; in both cases nothing
// is read, nothing is created and the call answers false (null). The error is untouched on
// success.
//
// ReadJsonText is the frame every text-to-object call shares, for readers of other kinds of
// objects (script objects) to run their own fill inside.
//
// Any thread: each call makes and releases its transfer on the calling thread's temporary
// memory (objects are created on the main thread only).

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace morix
{
class JsonReadTransfer;

// RapidJSON's parse error codes 1 to 17 in words; "Unknown error." for any other code.
const char* GetJsonParseErrorMessage(int code);

// The object's fields into out (compact, or indented by four blanks per level); a null object
// leaves out as it is.
void ObjectToJson(Object* object, String& out, bool pretty, TransferOptionFlags flags);

// Parses a copy of text with flags | 0x4000 and the reading label; on success calls
// read(transfer, userData) and answers true, else sets the error as above. The transfer is
// released before the call returns.
using JsonReadFunction = void (*)(JsonReadTransfer& transfer, void* userData);
bool ReadJsonText(const char* text, TransferOptionFlags flags, MemoryLabel label, String& error, JsonReadFunction read, void* userData);

// Fills an existing object from the text.
bool JsonToObjectOverwrite(const char* text, Object& object, String& error, TransferOptionFlags flags);
// Makes an object of the class (registered, reset), fills it from the text and awakes it;
// null when the text is refused or the class cannot be produced.
Object* JsonToNewObject(const char* text, const TypeRecord* type, String& error, TransferOptionFlags flags);
} // namespace morix
