/*
 * Backs the managed Font class: arguments are converted from managed strings, arrays and records,
 * the native Font or its FontRecord does the work, and results are copied into new managed
 * objects. Two calls create a Font and attach it to the wrapper they are given; the calls taking
 * self look the Font up anew and keep no state here. Character data crosses as
 * ManagedCharacterInfo, filled by WriteManagedInfo and read back in Font_set_characterInfo. Sizes,
 * styles and names pass through without range checks at this level.
 */
#include "Modules/TextRendering/Bindings/FontBindings.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/TextRendering/Bindings/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// A null or destroyed font throws inside NativeThisOrThrow, so callers use the returned reference
// without a check of their own.
Font& SelfFont(MonoObject* self) { return NativeThisOrThrow<Font>(self); }

uint8_t Bool(bool value) { return value ? 1 : 0; }

void WriteManagedInfo(const CharacterInfo& info, ManagedCharacterInfo& out)
{
    // Clearing the whole record gives the three padding bytes after flipped a fixed value, as the
    // field writes below don't touch them. The native scale and lastUsedFrame have no managed
    // field and are dropped.
    std::memset(&out, 0, sizeof(out));
    out.index = info.index;
    out.uv[0] = info.uv.x;
    out.uv[1] = info.uv.y;
    out.uv[2] = info.uv.width;
    out.uv[3] = info.uv.height;
    out.vert[0] = info.vert.x;
    out.vert[1] = info.vert.y;
    out.vert[2] = info.vert.width;
    out.vert[3] = info.vert.height;
    out.advance = info.advance;
    out.size = info.size;
    out.style = static_cast<int32_t>(info.style);
    out.flipped = Bool(info.flipped);
}
} // namespace

MonoArray* Font_GetOSInstalledFontNames()
{
    dynamic_array<String> names(kMemTempAlloc);
    FontEngine::GetOSInstalledFontNames(names);
    return NewManagedStringArray(names);
}

void Font_Internal_CreateFont(MonoObject* managed, MonoString* name)
{
    Font* font = static_cast<Font*>(ProduceObjectOfClass<Font>(kMemBaseObject, CreationMode::kRegister));
    if (font == nullptr)
        return;
    // The wrapper is attached before the name is set. If no object was produced, the method has
    // already returned without attaching anything or raising an exception.
    FinishObjectMadeByScript(managed, font);
    // The converted temporary lives until the end of this statement, so the c_str() pointer stays
    // valid for the whole SetName call.
    font->SetName(ConvertManagedStringArgument(name).c_str());
}

void Font_Internal_CreateDynamicFont(MonoObject* managed, MonoArray* names, int32_t size)
{
    dynamic_array<String> converted(kMemTempAlloc);
    {
        // The inner block releases the first set of strings before the font is created. The copies
        // carry the kMemFont label, while the array that holds them stays temporary.
        dynamic_array<String> texts(kMemTempAlloc);
        ManagedStringArrayToStringVector(names, texts);
        for (const String& text : texts)
            converted.push_back(String(text.c_str(), kMemFont));
    }
    // A null font leaves the wrapper unbound, and nothing is thrown here.
    if (Font* font = CreateDynamicFont(converted, size))
        BindManagedWrapper(managed, font);
}

MonoObject* Font_get_material(MonoObject* self)
{
    // The font refers to its material by instance ID. ID 0 means none and skips the lookup; an ID
    // that resolves to no object also gives a managed null.
    const InstanceID id = SelfFont(self).GetMaterial();
    Material* material = id != 0 ? PPtr<Material>::FromInstanceID(id).Get() : nullptr;
    return material != nullptr ? GetOrCreateManagedObject(material) : nullptr;
}

// Stores the instance ID without resolving it to a Material; Font_get_material does that on
// reading.
void Font_set_material(MonoObject* self, MonoObject* material) { SelfFont(self).m_DefaultMaterial = GetInstanceIDOfManagedObject(material); }

uint8_t Font_HasCharacter(MonoObject* self, uint16_t code) { return Bool(SelfFont(self).GetRecord().HasCharacter(code)); }

MonoArray* Font_get_fontNames(MonoObject* self) { return NewManagedStringArray(SelfFont(self).GetRecord().m_FontNames); }

void Font_set_fontNames(MonoObject* self, MonoArray* names)
{
    {
        // Both arrays live inside the outer block, so they are gone before the throw at the end
        // and their release doesn't depend on how that throw leaves the method.
        dynamic_array<String> converted(kMemTempAlloc);
        {
            dynamic_array<String> texts(kMemTempAlloc);
            ManagedStringArrayToStringVector(names, texts);
            for (const String& text : texts)
                converted.push_back(String(text.c_str(), kMemFont));
        }
        if (Font* font = NativeOfManaged<Font>(self))
        {
            font->GetRecord().SetFontNames(converted);
            return;
        }
    }
    ThrowNullReferenceNoMessage();
}

MonoArray* Font_get_characterInfo(MonoObject* self)
{
    const dynamic_array<CharacterInfo>& rects = SelfFont(self).GetRecord().m_CharacterRects;
    const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    // Null means the managed class is unavailable; a font with no characters gives an array of
    // length zero instead.
    if (classes == nullptr || classes->characterInfo == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(classes->characterInfo, sizeof(ManagedCharacterInfo), rects.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < rects.size(); ++i)
        WriteManagedInfo(rects[i], *static_cast<ManagedCharacterInfo*>(
                                       ManagedArrayElementAddress(array, static_cast<int32_t>(i), sizeof(ManagedCharacterInfo))));
    return array;
}

void Font_set_characterInfo(MonoObject* self, MonoArray* infos)
{
    {
        // A null array counts as empty, so assigning null replaces the font's character table with
        // an empty one.
        const int32_t count = infos != nullptr ? ManagedArrayLength(infos) : 0;
        dynamic_array<CharacterInfo> converted(kMemFont);
        // The test keeps a negative count from turning into a huge size_t.
        converted.reserve(count > 0 ? static_cast<size_t>(count) : 0);
        for (int32_t i = 0; i < count; ++i)
        {
            ManagedCharacterInfo element;
            // Elements are copied out as raw bytes, so the managed element must keep exactly the
            // layout of ManagedCharacterInfo.
            std::memcpy(&element, ManagedArrayElementAddress(infos, i, sizeof(ManagedCharacterInfo)), sizeof(element));
            CharacterInfo info;
            info.index = element.index;
            info.uv = Rectf(element.uv[0], element.uv[1], element.uv[2], element.uv[3]);
            info.vert = Rectf(element.vert[0], element.vert[1], element.vert[2], element.vert[3]);
            info.advance = element.advance;
            info.size = element.size;
            info.style = static_cast<FontStyle>(element.style);
            // Any non-zero byte counts as true: a managed 2 is stored as true and reads back as 1.
            info.flipped = element.flipped != 0;
            // The managed record carries no scale. 1.0 matches the scale Font_GetCharacterInfo
            // searches with, so entries set here can be found by it.
            info.scale = 1.0f;
            info.lastUsedFrame = 0;
            converted.push_back(info);
        }
        if (Font* font = NativeOfManaged<Font>(self))
        {
            FontRecord& record = font->GetRecord();
            // The swap hands the new storage to the record without copying; the old table ends up
            // in converted and is freed with it. The cache is rebuilt afterwards because it has to
            // reflect the new table.
            record.m_CharacterRects.swap(converted);
            record.RebuildCharacterCache();
            return;
        }
    }
    ThrowNullReferenceNoMessage();
}

void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int32_t size, int32_t style)
{
    {
        const int32_t length = ManagedStringLength(characters);
        const uint16_t* chars = length > 0 ? ManagedStringChars(characters) : nullptr;
        // The characters are copied to native memory as UTF-16 units, so one outside the basic
        // plane takes two entries. A length of zero leaves the buffer empty, and the request is
        // still made with a count of 0.
        dynamic_array<uint16_t> units(kMemUTF16String);
        if (chars != nullptr)
            units.assign(chars, chars + length);
        if (Font* font = NativeOfManaged<Font>(self))
        {
            font->GetRecord().RequestCharacters(units.data(), static_cast<int32_t>(units.size()), size, static_cast<FontStyle>(style), nullptr,
                                                1.0f);
            return;
        }
    }
    ThrowNullReferenceNoMessage();
}

uint8_t Font_GetCharacterInfo(MonoObject* self, uint16_t code, ManagedCharacterInfo* info, int32_t size, int32_t style)
{
    FontRecord& record = SelfFont(self).GetRecord();
    const FontStyle fontStyle = static_cast<FontStyle>(style);
    // A character that isn't cached for this size and style returns 0 and leaves info untouched.
    if (!record.FindCachedCharacter(code, size, fontStyle, nullptr, 1.0f))
        return 0;
    // A null info turns the call into a pure presence test.
    if (info == nullptr)
        return 1;
    Rectf vert, uv;
    bool flipped = false;
    record.GetCharacterRects(code, size, fontStyle, 1.0f, vert, uv, flipped, nullptr);
    // Index, size and style echo the request, while the rects and the advance come from the
    // record. The scale of found stays unset because WriteManagedInfo doesn't read it.
    CharacterInfo found;
    found.index = code;
    found.size = size;
    found.style = fontStyle;
    found.vert = vert;
    found.uv = uv;
    found.flipped = flipped;
    found.advance = record.GetCharacterAdvance(code, size, fontStyle, nullptr, 1.0f);
    WriteManagedInfo(found, *info);
    return 1;
}

uint8_t Font_get_dynamic(MonoObject* self) { return Bool(SelfFont(self).GetRecord().IsDynamic()); }

// The cast drops any fraction towards zero, so 14.8 reads as 14. The line height below is cut the
// same way, but comes from the Font itself and not from its record.
int32_t Font_get_ascent(MonoObject* self) { return static_cast<int32_t>(SelfFont(self).GetRecord().m_Ascent); }

int32_t Font_get_lineHeight(MonoObject* self) { return static_cast<int32_t>(SelfFont(self).m_LineSpacing); }

int32_t Font_get_fontSize(MonoObject* self) { return SelfFont(self).m_FontSize; }
} // namespace morix
