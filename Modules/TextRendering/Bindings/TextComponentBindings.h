#pragma once
// The internal calls of the managed TextMesh ("MorixEngine.TextMesh::...", TextMeshBindings.cpp)
// and GUIText ("MorixEngine.GUIText::...", GUITextBindings.cpp), in the order the module's
// registrar lists them (TextRenderingBindings.inc). A null or destroyed component throws
// NullReferenceException without a message before any effect; setters of a text or a colour
// convert it first. Anchors and alignments keep their low 16 bits and read back sign-extended;
// booleans are the low byte being non-zero; colours are packed and unpacked as the components
// store them; objects travel as instance IDs. TextMesh setters rebuild only on a change; GUIText
// setters store the field for the next draw.
//
// Main thread (internal calls).

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
MonoString* TextMesh_get_text(MonoObject* self);
void TextMesh_set_text(MonoObject* self, MonoString* value);
MonoObject* TextMesh_get_font(MonoObject* self);
void TextMesh_set_font(MonoObject* self, MonoObject* value);
int32_t TextMesh_get_fontSize(MonoObject* self);
void TextMesh_set_fontSize(MonoObject* self, int32_t value);
int32_t TextMesh_get_fontStyle(MonoObject* self);
void TextMesh_set_fontStyle(MonoObject* self, int32_t value);
float TextMesh_get_offsetZ(MonoObject* self);
void TextMesh_set_offsetZ(MonoObject* self, float value);
int32_t TextMesh_get_alignment(MonoObject* self);
void TextMesh_set_alignment(MonoObject* self, int32_t value);
int32_t TextMesh_get_anchor(MonoObject* self);
void TextMesh_set_anchor(MonoObject* self, int32_t value);
float TextMesh_get_characterSize(MonoObject* self);
void TextMesh_set_characterSize(MonoObject* self, float value);
float TextMesh_get_lineSpacing(MonoObject* self);
void TextMesh_set_lineSpacing(MonoObject* self, float value);
float TextMesh_get_tabSize(MonoObject* self);
void TextMesh_set_tabSize(MonoObject* self, float value);
uint8_t TextMesh_get_richText(MonoObject* self);
void TextMesh_set_richText(MonoObject* self, uint8_t value);
void TextMesh_INTERNAL_get_color(MonoObject* self, ColorRGBA* value);
void TextMesh_INTERNAL_set_color(MonoObject* self, const ColorRGBA* value);

MonoString* GUIText_get_text(MonoObject* self);
void GUIText_set_text(MonoObject* self, MonoString* value);
MonoObject* GUIText_get_material(MonoObject* self);
void GUIText_set_material(MonoObject* self, MonoObject* value);
void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* value);
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, const Vector2f* value);
MonoObject* GUIText_get_font(MonoObject* self);
void GUIText_set_font(MonoObject* self, MonoObject* value);
int32_t GUIText_get_alignment(MonoObject* self);
void GUIText_set_alignment(MonoObject* self, int32_t value);
int32_t GUIText_get_anchor(MonoObject* self);
void GUIText_set_anchor(MonoObject* self, int32_t value);
float GUIText_get_lineSpacing(MonoObject* self);
void GUIText_set_lineSpacing(MonoObject* self, float value);
float GUIText_get_tabSize(MonoObject* self);
void GUIText_set_tabSize(MonoObject* self, float value);
int32_t GUIText_get_fontSize(MonoObject* self);
void GUIText_set_fontSize(MonoObject* self, int32_t value);
int32_t GUIText_get_fontStyle(MonoObject* self);
void GUIText_set_fontStyle(MonoObject* self, int32_t value);
uint8_t GUIText_get_richText(MonoObject* self);
void GUIText_set_richText(MonoObject* self, uint8_t value);
void GUIText_INTERNAL_get_color(MonoObject* self, ColorRGBA* value);
void GUIText_INTERNAL_set_color(MonoObject* self, const ColorRGBA* value);
} // namespace morix
