#include "Modules/IMGUI/State/GUIContent.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/ManagedStringAccess.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// The three fields' offsets in the last content class seen: every control converts its content,
// and a lookup by name each time compares names. A class seen anew (another class, or the same
// class after a domain reload at another address) is looked up again; 0 stands for a field the
// class lacks.
struct ContentFieldOffsets
{
    MonoClass* klass = nullptr;
    uint32_t text = 0;
    uint32_t tooltip = 0;
    uint32_t image = 0;
};
ContentFieldOffsets s_Offsets;

uint32_t FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = g_ScriptingRuntime.mono_class_get_field_from_name(klass, name);
    return field != nullptr ? GetManagedFieldOffset(field) : 0;
}

const ContentFieldOffsets* OffsetsOf(MonoObject* object)
{
    MonoClass* klass = g_ScriptingRuntime.mono_object_get_class(object);
    if (klass == nullptr)
        return nullptr;
    if (klass != s_Offsets.klass)
        s_Offsets = {klass, FieldOffset(klass, "m_Text"), FieldOffset(klass, "m_Tooltip"), FieldOffset(klass, "m_Image")};
    return &s_Offsets;
}

MonoObject* ReadObjectField(MonoObject* object, uint32_t offset)
{
    if (offset == 0)
        return nullptr;
    MonoObject* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}
// Script text without surrogates or NULs comes out of the UTF-8 round trip
// unchanged, so it is copied straight, into the buffer the text holds when that is long enough
// (every control of a pass converts its content into the one temporary); other text takes the
// round trip. False when the copy does not apply.
bool CopyPlainText(MonoObject* managed, UTF16String& text)
{
    if (managed == nullptr)
        return false;
    const int32_t length = ManagedStringLengthOf(managed);
    if (length <= 0)
        return false;
    const uint16_t* units = ManagedStringCharsOf(managed);
    for (int32_t i = 0; i < length; ++i)
        if (units[i] == 0 || (units[i] >= 0xD800 && units[i] <= 0xDFFF))
            return false;
    if (text.IsOwned() && text.GetLength() >= length)
    {
        std::memcpy(text.GetMutableUnits(), units, static_cast<size_t>(length) * sizeof(uint16_t));
        text.TakeOwnership(text.GetMutableUnits(), length);
        return true;
    }
    uint16_t* buffer = UTF16String::AllocateUnits(static_cast<size_t>(length), text.GetLabel());
    if (buffer == nullptr)
        return false;
    std::memcpy(buffer, units, static_cast<size_t>(length) * sizeof(uint16_t));
    text.TakeOwnership(buffer, length);
    return true;
}

void FillText(MonoObject* managed, UTF16String& text)
{
    if (!CopyPlainText(managed, text))
        text.InitFromManagedString(managed, kMemUTF16String);
}
} // namespace

void FillGUIContent(MonoObject* managedContent, GUIContent& content)
{
    if (managedContent == nullptr)
    {
        MORIX_LOG_WARNING("GUIContent is null. Use GUIContent.none.");
        content.text.Clear();
        content.tooltip.Clear();
        content.image = 0;
        return;
    }
    const ContentFieldOffsets* offsets = OffsetsOf(managedContent);
    FillText(offsets != nullptr ? ReadObjectField(managedContent, offsets->text) : nullptr, content.text);
    FillText(offsets != nullptr ? ReadObjectField(managedContent, offsets->tooltip) : nullptr, content.tooltip);
    MonoObject* image = offsets != nullptr ? ReadObjectField(managedContent, offsets->image) : nullptr;
    content.image = image != nullptr ? GetInstanceIDOfManagedObject(image) : 0;
}

GUIContent& GetTemporaryGUIContent(MonoObject* managedContent)
{
    static GUIContent s_Temporary;
    FillGUIContent(managedContent, s_Temporary);
    return s_Temporary;
}
} // namespace morix
