/*
 * Backs the managed GUIText component, mostly by reading or writing one field of the native object
 * directly. Fonts and materials take a longer path: a managed object is turned into an instance ID
 * or native pointer on the way in, and a wrapper is found or made on the way out. Reading the
 * material can change the component, since it may store an instantiated copy. Setters that convert
 * a value do so before they look up the component.
 */
#include "Modules/TextRendering/Bindings/TextComponentBindings.h"

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/TextRendering/Components/GUIText.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"

namespace morix
{
namespace
{
// Throws for a null or destroyed component, so the accessors below can use the reference at once.
GUIText& SelfElement(MonoObject* self) { return NativeThisOrThrow<GUIText>(self); }
} // namespace

MonoString* GUIText_get_text(MonoObject* self)
{
    const String& text = SelfElement(self).m_Text;
    // Passing the length keeps the managed string from being measured by a terminator.
    return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length()));
}

void GUIText_set_text(MonoObject* self, MonoString* value)
{
    {
        // The converted text belongs to the inner block, so it is released before the throw below
        // is reached.
        const String text = ConvertManagedStringArgument(value);
        if (GUIText* element = NativeOfManaged<GUIText>(self))
        {
            element->m_Text = text;
            return;
        }
    }
    ThrowNullReferenceNoMessage();
}

MonoObject* GUIText_get_material(MonoObject* self)
{
    // Kept as a reference because the component is needed twice more: as the owner of the
    // instantiated material and to store it.
    GUIText& element = SelfElement(self);
    Material* material = element.GetMaterial();
    if (material == nullptr)
    {
        // The table has no such row: the lookup reports the missing resource in its own words
        // and the default material is copied below.
        BuiltinResourceTable* table = GetBuiltinResourceTable();
        Object* found = table != nullptr ? table->GetResource(Material::GetStaticTypeRecord(), String("Font.mat")) : nullptr;
        material = found != nullptr ? static_cast<Material*>(found) : nullptr;
    }
    // The material may still be null here, and the result is checked for null before it is
    // wrapped. A result that differs from the input is stored, so the next read starts from it: if
    // shared A yields copy B, the component now holds B. When the input itself comes back, nothing
    // is written.
    Material* owned = Material::GetInstantiatedMaterial(material, &element, true);
    if (owned != material)
        element.SetMaterial(owned);
    return owned != nullptr ? GetOrCreateManagedObject(owned) : nullptr;
}

void GUIText_set_material(MonoObject* self, MonoObject* value)
{
    GUIText& element = SelfElement(self);
    // A null or destroyed value arrives as a null pointer and is passed on, so it clears the
    // material instead of throwing.
    element.SetMaterial(NativeOfManaged<Material>(value));
}

// The vector travels by address in both directions; neither pointer is checked for null.
void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* value) { *value = SelfElement(self).m_PixelOffset; }
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, const Vector2f* value) { SelfElement(self).m_PixelOffset = *value; }

MonoObject* GUIText_get_font(MonoObject* self)
{
    Font* font = SelfElement(self).GetFont();
    return font != nullptr ? GetOrCreateManagedObject(font) : nullptr;
}

// The font is handed over as an instance ID, while the getter above asks for a resolved pointer.
void GUIText_set_font(MonoObject* self, MonoObject* value) { SelfElement(self).SetFont(GetInstanceIDOfManagedObject(value)); }

int32_t GUIText_get_alignment(MonoObject* self) { return SelfElement(self).m_Alignment; }
// The mask and cast wrap instead of clamping: 65537 is stored as 1, and 65535 as -1. Anchors below
// behave the same way.
void GUIText_set_alignment(MonoObject* self, int32_t value) { SelfElement(self).m_Alignment = static_cast<int16_t>(value & 0xFFFF); }
int32_t GUIText_get_anchor(MonoObject* self) { return SelfElement(self).m_Anchor; }
void GUIText_set_anchor(MonoObject* self, int32_t value) { SelfElement(self).m_Anchor = static_cast<int16_t>(value & 0xFFFF); }
float GUIText_get_lineSpacing(MonoObject* self) { return SelfElement(self).m_LineSpacing; }
void GUIText_set_lineSpacing(MonoObject* self, float value) { SelfElement(self).m_LineSpacing = value; }
float GUIText_get_tabSize(MonoObject* self) { return SelfElement(self).m_TabSize; }
void GUIText_set_tabSize(MonoObject* self, float value) { SelfElement(self).m_TabSize = value; }
int32_t GUIText_get_fontSize(MonoObject* self) { return SelfElement(self).m_FontSize; }
void GUIText_set_fontSize(MonoObject* self, int32_t value) { SelfElement(self).m_FontSize = value; }
int32_t GUIText_get_fontStyle(MonoObject* self) { return SelfElement(self).m_FontStyle; }
void GUIText_set_fontStyle(MonoObject* self, int32_t value) { SelfElement(self).m_FontStyle = value; }
uint8_t GUIText_get_richText(MonoObject* self) { return SelfElement(self).m_RichText ? 1 : 0; }
void GUIText_set_richText(MonoObject* self, uint8_t value) { SelfElement(self).m_RichText = value != 0; }

// Colours are stored packed, so a value read back can differ slightly from the one that was set.
void GUIText_INTERNAL_get_color(MonoObject* self, ColorRGBA* value) { *value = UnpackColor(SelfElement(self).m_Color); }

void GUIText_INTERNAL_set_color(MonoObject* self, const ColorRGBA* value)
{
    const ColorRGBA32 packed = PackColor(*value);
    GUIText* element = NativeOfManaged<GUIText>(self);
    // The write below relies on this throw not returning. The packed colour is a plain value, so
    // no inner block is needed to release it first.
    if (element == nullptr)
        ThrowNullReferenceNoMessage();
    element->m_Color = packed;
}
} // namespace morix
