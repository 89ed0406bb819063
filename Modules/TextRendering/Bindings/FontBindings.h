#pragma once
// The internal calls of the managed Font class ("MorixEngine.Font::..."), in the order the
// module's registrar lists them (TextRenderingBindings.inc). Calls on a managed font throw
// NullReferenceException without a message for a null or destroyed font; the calls that convert
// an argument convert it first and release it before throwing.
//
// Main thread (internal calls).

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// The managed CharacterInfo as the calls read and write it: 52 bytes, little-endian.
struct ManagedCharacterInfo
{
    int32_t index;
    float uv[4];
    float vert[4];
    float advance;
    int32_t size;
    int32_t style;
    uint8_t flipped;
    uint8_t padding[3];
};
static_assert(sizeof(ManagedCharacterInfo) == 52, "the managed record is 52 bytes");

MonoArray* Font_GetOSInstalledFontNames();
void Font_Internal_CreateFont(MonoObject* managed, MonoString* name);
void Font_Internal_CreateDynamicFont(MonoObject* managed, MonoArray* names, int32_t size);
MonoObject* Font_get_material(MonoObject* self);
void Font_set_material(MonoObject* self, MonoObject* material);
uint8_t Font_HasCharacter(MonoObject* self, uint16_t code);
MonoArray* Font_get_fontNames(MonoObject* self);
void Font_set_fontNames(MonoObject* self, MonoArray* names);
MonoArray* Font_get_characterInfo(MonoObject* self);
void Font_set_characterInfo(MonoObject* self, MonoArray* infos);
void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int32_t size, int32_t style);
uint8_t Font_GetCharacterInfo(MonoObject* self, uint16_t code, ManagedCharacterInfo* info, int32_t size, int32_t style);
uint8_t Font_get_dynamic(MonoObject* self);
int32_t Font_get_ascent(MonoObject* self);
int32_t Font_get_lineHeight(MonoObject* self);
int32_t Font_get_fontSize(MonoObject* self);
} // namespace morix
