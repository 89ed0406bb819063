/*
 * Converts text between engine strings and managed strings through the runtime's function table,
 * and derives property hashes and ids from managed names. Text on its way to the engine is
 * narrowed as ASCII where possible and otherwise goes through the runtime's UTF-8 export. Text on
 * its way to the runtime is checked for null or empty first, and a null answer from the runtime is
 * replaced by an empty string. The argument and array helpers build on these same conversions, and
 * nothing is kept between calls.
 */
#include "Runtime/Mono/Runtime/ManagedStrings.h"

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/ManagedStringAccess.h"
#include "Foundation/Strings/UTF8.h"
#include "Runtime/Files/Utilities/PropertyNameHash.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// The replacement comes from its own runtime call, so refused text gives a fresh empty string
// rather than the shared one.
MonoString* OrEmpty(MonoString* made) { return made != nullptr ? made : g_ScriptingRuntime.mono_string_new_wrapper(""); }
} // namespace

String ManagedStringToEngineString(MonoString* managedString)
{
    if (managedString == nullptr)
        return String();
    const int32_t length = ManagedStringLengthOf(managedString);
    // The length counts UTF-16 units. Exactly 256 still fits the buffer, because the String is
    // built from pointer and length and needs no terminator.
    if (length <= kManagedStringASCIIFastPathLimit)
    {
        char buffer[kManagedStringASCIIFastPathLimit];
        // One unit outside ASCII, such as the é in "café", makes the narrowing fail; the buffer is
        // then ignored and the runtime converts the whole string.
        if (NarrowUTF16ASCII(buffer, ManagedStringCharsOf(managedString), static_cast<size_t>(length)))
            return String(buffer, static_cast<size_t>(length));
    }
    char* utf8 = g_ScriptingRuntime.mono_string_to_utf8(managedString);
    // The text is copied before the buffer goes back through the runtime's own free, which matches
    // the allocator it came from.
    String result(utf8 != nullptr ? utf8 : "");
    g_ScriptingRuntime.mono_morix_g_free(utf8);
    return result;
}

MonoString* NewManagedString(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return g_ScriptingRuntime.mono_morix_string_empty_wrapper();
    return OrEmpty(g_ScriptingRuntime.mono_string_new_wrapper(text));
}

MonoString* NewManagedStringWithLength(const char* bytes, uint32_t count)
{
    // The first byte is read even when count is 0, so bytes must point to at least one readable
    // byte.
    if (bytes == nullptr || bytes[0] == '\0')
        return g_ScriptingRuntime.mono_morix_string_empty_wrapper();
    return OrEmpty(g_ScriptingRuntime.mono_string_new_len(g_ScriptingRuntime.mono_domain_get(), bytes, count));
}

MonoString* NewManagedStringFromUtf16(const uint16_t* units)
{
    if (units == nullptr || units[0] == 0)
        return g_ScriptingRuntime.mono_morix_string_empty_wrapper();
    return OrEmpty(g_ScriptingRuntime.mono_string_from_utf16(const_cast<uint16_t*>(units)));
}

void NewEmptyManagedString(MonoString*& result) { result = g_ScriptingRuntime.mono_string_new_wrapper(""); }

int32_t ManagedStringLength(MonoString* managedString) { return managedString != nullptr ? ManagedStringLengthOf(managedString) : 0; }
const uint16_t* ManagedStringChars(MonoString* managedString) { return ManagedStringCharsOf(managedString); }

String ConvertManagedStringArgument(MonoString* const& argument) { return ManagedStringToEngineString(argument); }
int32_t GetManagedStringArgumentLength(MonoString* const& argument) { return ManagedStringLength(argument); }
const uint16_t* GetManagedStringArgumentChars(MonoString* const& argument) { return ManagedStringChars(argument); }

// Scans before hashing: pure ASCII is hashed straight from the units without making a String.
// U+00E9 is one unit but the two UTF-8 bytes C3 A9, so a single such unit sends the whole name
// through UTF-8.
uint32_t PropertyNameHashOfManagedString(MonoString* name)
{
    if (name == nullptr)
        return 0;
    const uint16_t* units = ManagedStringChars(name);
    const int32_t length = ManagedStringLength(name);
    for (int32_t i = 0; i < length; ++i)
    {
        if (units[i] >= 128)
        {
            const String text = ConvertManagedStringArgument(name);
            return ComputeCrc32(text.c_str(), text.size());
        }
    }
    return PropertyNameHashOfUTF16(units, static_cast<size_t>(length));
}

int32_t ManagedStringToPropertyName(MonoString* name)
{
    // Before the name table exists a name would only be queued, pointing at this frame.
    if (name == nullptr || !FastPropertyName::IsTableCreated())
        return FastPropertyName::kInvalidId;
    FastPropertyName property;
    const int32_t length = ManagedStringLength(name);
    // Strictly less leaves room for the terminator: 255 units fill text[0] to text[254] and the
    // NUL goes to text[255], while 256 units take the path below.
    if (length < kPropertyNameStackLimit)
    {
        const uint16_t* units = ManagedStringChars(name);
        char text[kPropertyNameStackLimit];
        int32_t i = 0;
        while (i < length && units[i] < 128)
        {
            text[i] = static_cast<char>(units[i]);
            ++i;
        }
        // A smaller i means the loop met a unit of 128 or more; the partial copy is dropped and
        // the whole name is converted again below.
        if (i == length)
        {
            text[length] = '\0';
            property.SetName(text);
            return property.GetId();
        }
    }
    const String text = ManagedStringToEngineString(name);
    property.SetName(text.c_str());
    return property.GetId();
}

MonoArray* NewManagedStringArray(const dynamic_array<String>& texts)
{
    const CorlibClassTable* classes = GetCorlibClassTable();
    MonoClass* stringClass =
        classes != nullptr && classes->stringClass != nullptr ? classes->stringClass : g_ScriptingRuntime.mono_get_string_class();
    MonoArray* array = NewManagedArray(stringClass, sizeof(void*), texts.size());
    // When the array could not be made the loop does not run and null is returned.
    for (size_t i = 0; array != nullptr && i < texts.size(); ++i)
        SetManagedArrayObjectElement(
            array, static_cast<int32_t>(i),
            reinterpret_cast<MonoObject*>(NewManagedStringWithLength(texts[i].c_str(), static_cast<uint32_t>(texts[i].length()))));
    return array;
}

void ManagedStringArrayToStringVector(MonoArray* array, dynamic_array<String>& texts)
{
    const int32_t count = ManagedArrayLength(array);
    // Texts already in the list count towards the reservation, since new ones are appended. A
    // negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    texts.reserve(texts.size() + static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t index = 0; index < count; ++index)
        texts.push_back(ManagedStringToEngineString(reinterpret_cast<MonoString*>(ManagedArrayObjectElement(array, index))));
}
} // namespace morix
