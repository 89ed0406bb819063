#pragma once
// The internal calls of the scripting TextGenerator ("MorixEngine.TextGenerator::..."), in the
// order the module's registrar lists them. The managed object's first field holds the native
// generator; a null object or handle throws NullReferenceException "GetRef" (Dispose_cpp does
// nothing then). Dispose_cpp clears the handle after freeing, so a later call throws instead of
// reaching freed memory; it may run on the finalizer thread and touches only the generator.
// The list calls throw ArgumentException "The results list cannot be null" before looking at
// the generator.
//
// Main thread, but for Dispose_cpp from a finalizer.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
void TextGenerator_Init(MonoObject* self);
void TextGenerator_Dispose_cpp(MonoObject* self);
uint8_t TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(MonoObject* self, MonoString* text, MonoObject* font, const ColorRGBA* color,
                                                          int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style,
                                                          uint8_t richText, uint8_t bestFit, int32_t minSize, int32_t maxSize,
                                                          int32_t verticalOverflow, int32_t horizontalOverflow, uint8_t updateBounds,
                                                          int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
                                                          uint8_t generateOutOfBounds, uint8_t alignByGeometry, int32_t* error);
void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* value);
int32_t TextGenerator_get_vertexCount(MonoObject* self);
int32_t TextGenerator_get_characterCount(MonoObject* self);
int32_t TextGenerator_get_lineCount(MonoObject* self);
int32_t TextGenerator_get_fontSizeUsedForBestFit(MonoObject* self);
MonoArray* TextGenerator_GetVerticesArray(MonoObject* self);
MonoArray* TextGenerator_GetCharactersArray(MonoObject* self);
MonoArray* TextGenerator_GetLinesArray(MonoObject* self);
void TextGenerator_GetVerticesInternal(MonoObject* self, MonoObject* list);
void TextGenerator_GetCharactersInternal(MonoObject* self, MonoObject* list);
void TextGenerator_GetLinesInternal(MonoObject* self, MonoObject* list);
} // namespace morix
