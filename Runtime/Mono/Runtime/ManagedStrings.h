#pragma once
// Managed strings: conversion to and from engine strings, and their characters read in
// place (a string's UTF-16 length lies 16 bytes in, its units from 20, without terminator;
// see Foundation/Strings/ManagedStringAccess.h).
//
// Strings of up to 256 ASCII characters become engine strings without a runtime call; longer
// or non-ASCII text goes through the runtime's UTF-8 conversion. Empty texts give the
// runtime's one shared empty string. Any thread attached to the runtime.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
constexpr int32_t kManagedStringASCIIFastPathLimit = 256;

// UTF-8 under the label "String"; null gives an empty string.
String ManagedStringToEngineString(MonoString* managedString);
// From NUL-terminated UTF-8; text the runtime refuses gives the empty string.
MonoString* NewManagedString(const char* text);
// From count UTF-8 bytes; a first byte 0 gives the shared empty string whatever the count.
MonoString* NewManagedStringWithLength(const char* bytes, uint32_t count);
// From NUL-terminated UTF-16.
MonoString* NewManagedStringFromUtf16(const uint16_t* units);
// A fresh empty string, not the shared one.
void NewEmptyManagedString(MonoString*& result);
// 0 for null.
int32_t ManagedStringLength(MonoString* managedString);
const uint16_t* ManagedStringChars(MonoString* managedString);

// Binding arguments: a managed string reference is the string object itself.
String ConvertManagedStringArgument(MonoString* const& argument);
int32_t GetManagedStringArgumentLength(MonoString* const& argument);
const uint16_t* GetManagedStringArgumentChars(MonoString* const& argument);

// The property-name hash (Runtime/Files/Utilities/PropertyNameHash.h) of a script's string: a
// name whose units are all below 128 is hashed from their low bytes, any other from its UTF-8
// form; both give the hash of the same text. 0 for null.
uint32_t PropertyNameHashOfManagedString(MonoString* name);

// A script's shader property name interned as a FastPropertyName id; -1 for null (nothing is
// interned) and while no name table exists. A name of fewer than kPropertyNameStackLimit units,
// all below 128, is copied to the stack one byte per unit, without a heap allocation; any other
// goes through its UTF-8 form. Both give the id SetName gives the same text.
constexpr int32_t kPropertyNameStackLimit = 256;
int32_t ManagedStringToPropertyName(MonoString* name);

// A new managed string array, one element per text in order, each made from the text's UTF-8
// bytes (zero bytes included). The element class is the core library's string class from the
// class table once a scripting manager filled it, else the runtime's own.
MonoArray* NewManagedStringArray(const dynamic_array<String>& texts);
// The reverse: the texts of a managed string array appended to texts, one per element in
// order (a null element as an empty text); a null array appends none.
void ManagedStringArrayToStringVector(MonoArray* array, dynamic_array<String>& texts);
} // namespace morix
