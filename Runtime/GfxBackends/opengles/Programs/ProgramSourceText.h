#pragma once
// Text routines of the OpenGL program path: cutting a stage's sections out of a combined GLSL
// text, and reading the uniform names that program reflection reports.
//
// A combined program text wraps each stage's part in "#ifdef VERTEX" ... "#endif" (and
// FRAGMENT, GEOMETRY, HULL, DOMAIN). Extracting the stages one after the other, each from the
// remainder the previous one left, ends with the text every stage shares:
//
//     String shared;
//     String vertex = ExtractIfdefSections(String("VERTEX"), source, &shared);
//
// Results carry the memory label of their inputs. Program texts come from asset files: every
// routine stays inside the text it is given, whatever that text holds.
//
// Threads: pure functions; any thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
// The contents of every "#ifdef <keyword>" block (the pattern followed by one white-space
// character) up to its matching "#endif"; nested #if/#ifdef/#ifndef ... #endif pairs stay
// inside. The remainder, when given, is emptied first and receives the source without the
// extracted blocks, their directives and the character after each closing "#endif". An
// unterminated block is neither extracted nor removed.
String ExtractIfdefSections(const String& keyword, const String& source, String* remainder);

// A struct uniform name "Struct[index].member": true when "]." occurs in the name, also when
// the name is malformed, which writes errorText (nested arrays, or an index that is not a
// decimal number) and leaves both names untouched. False leaves every output untouched.
bool ParseStructParameterName(const char* fullName, String& structName, String& memberName, int32_t& arrayIndex, String& errorText);

// True when the reflected size is above 1 or the name ends in "[0]" (a name longer than those
// three characters); endsInZeroIndex, when given, receives the second test.
bool IsArrayParameterName(const char* name, size_t length, int32_t arraySize, bool* endsInZeroIndex);
} // namespace morix
