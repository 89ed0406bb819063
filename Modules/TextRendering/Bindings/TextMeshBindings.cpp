/*
 * Bridges the script-side text mesh properties to the native TextMesh, with a getter and a setter
 * for each property. Every call resolves the managed object to its native one and raises a managed
 * exception when there is none. Getters convert the native value for scripts; setters pass the new
 * value on to TextMesh, which stores it and rebuilds its geometry only if it changed. No state is
 * kept here.
 */
#include "Modules/TextRendering/Bindings/TextComponentBindings.h"

#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"

namespace morix
{
namespace
{
// Gives a reference, so the one-line accessors below need no null test of their own.
TextMesh& SelfMesh(MonoObject* self) { return NativeThisOrThrow<TextMesh>(self); }
} // namespace

MonoString* TextMesh_get_text(MonoObject* self)
{
    const String& text = SelfMesh(self).GetText();
    // The length is passed explicitly, so the managed string does not depend on finding a
    // terminator.
    return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length()));
}

void TextMesh_set_text(MonoObject* self, MonoString* value)
{
    {
        // Converted inside its own block so that the temporary string is destroyed before the
        // exception below is raised.
        const String text = ConvertManagedStringArgument(value);
        if (TextMesh* mesh = NativeOfManaged<TextMesh>(self))
        {
            mesh->SetText(text.c_str(), text.length());
            return;
        }
    }
    ThrowNullReferenceNoMessage();
}

MonoObject* TextMesh_get_font(MonoObject* self)
{
    Font* font = SelfMesh(self).GetFont();
    // GetFont falls back on the default font, so a script can read a font that was not assigned;
    // null means neither exists.
    return font != nullptr ? GetOrCreateManagedObject(font) : nullptr;
}

void TextMesh_set_font(MonoObject* self, MonoObject* value) { SelfMesh(self).SetFont(GetInstanceIDOfManagedObject(value)); }

int32_t TextMesh_get_fontSize(MonoObject* self) { return SelfMesh(self).GetFontSize(); }
void TextMesh_set_fontSize(MonoObject* self, int32_t value) { SelfMesh(self).SetFontSize(value); }
int32_t TextMesh_get_fontStyle(MonoObject* self) { return SelfMesh(self).GetFontStyle(); }
void TextMesh_set_fontStyle(MonoObject* self, int32_t value) { SelfMesh(self).SetFontStyle(value); }
float TextMesh_get_offsetZ(MonoObject* self) { return SelfMesh(self).GetOffsetZ(); }
void TextMesh_set_offsetZ(MonoObject* self, float value) { SelfMesh(self).SetOffsetZ(value); }
int32_t TextMesh_get_alignment(MonoObject* self) { return SelfMesh(self).GetAlignment(); }
// No range check is made: SetAlignment, like SetAnchor, narrows the value to 16 bits before
// storing it.
void TextMesh_set_alignment(MonoObject* self, int32_t value) { SelfMesh(self).SetAlignment(value); }
int32_t TextMesh_get_anchor(MonoObject* self) { return SelfMesh(self).GetAnchor(); }
void TextMesh_set_anchor(MonoObject* self, int32_t value) { SelfMesh(self).SetAnchor(value); }
float TextMesh_get_characterSize(MonoObject* self) { return SelfMesh(self).GetCharacterSize(); }
void TextMesh_set_characterSize(MonoObject* self, float value) { SelfMesh(self).SetCharacterSize(value); }
float TextMesh_get_lineSpacing(MonoObject* self) { return SelfMesh(self).GetLineSpacing(); }
void TextMesh_set_lineSpacing(MonoObject* self, float value) { SelfMesh(self).SetLineSpacing(value); }
float TextMesh_get_tabSize(MonoObject* self) { return SelfMesh(self).GetTabSize(); }
void TextMesh_set_tabSize(MonoObject* self, float value) { SelfMesh(self).SetTabSize(value); }
uint8_t TextMesh_get_richText(MonoObject* self) { return SelfMesh(self).GetRichText() ? 1 : 0; }
// Any byte but 0 counts as true, so 2 is stored as true and read back as 1.
void TextMesh_set_richText(MonoObject* self, uint8_t value) { SelfMesh(self).SetRichText(value != 0); }

void TextMesh_INTERNAL_get_color(MonoObject* self, ColorRGBA* value) { *value = UnpackColor(SelfMesh(self).GetColor()); }

void TextMesh_INTERNAL_set_color(MonoObject* self, const ColorRGBA* value)
{
    // The mesh stores and compares the packed form, so two colours that pack to the same value
    // cause no rebuild.
    const ColorRGBA32 packed = PackColor(*value);
    TextMesh* mesh = NativeOfManaged<TextMesh>(self);
    if (mesh == nullptr)
        ThrowNullReferenceNoMessage();
    mesh->SetColor(packed);
}
} // namespace morix
