/*
 * Connects managed TextGenerator objects to native ones through a pointer kept in the managed
 * object. Init creates the native generator and has to run before the other calls can use it,
 * Populate lays out a text with a font and settings, and Dispose frees it. The results are then
 * read as counts, as new arrays or by refilling a caller's list. Arrays and lists are filled with
 * raw memory copies, so the native vertex, character and line records must match their managed
 * element types byte for byte.
 */
#include "Modules/TextRendering/Bindings/TextGeneratorBindings.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Modules/TextRendering/Bindings/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextGenerator.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"

namespace morix
{
namespace
{
// A null object and an empty handle end in the same exception. The handle is empty before Init and
// again after Dispose, so calls at either time throw here.
TextGenerator& Generator(MonoObject* self)
{
    TextGenerator* generator = self != nullptr ? static_cast<TextGenerator*>(GetManagedObjectNativePointer(self)) : nullptr;
    if (generator == nullptr)
        ThrowNullReferenceException("GetRef");
    return *generator;
}

// A new managed array of the class holding the elements (an empty one when not valid).
template<class T>
MonoArray* NewArrayOf(MonoClass* elementClass, const T* elements, size_t count)
{
    // A missing class gives null, which callers can tell apart from the empty array returned for a
    // count of 0.
    if (elementClass == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(elementClass, sizeof(T), count);
    // With a count of 0 there is no first element to address, so the copy is skipped and elements
    // isn't read.
    if (array != nullptr && count > 0)
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(T)), elements, count * sizeof(T));
    return array;
}

// Refills an existing managed list with one kind of record, chosen by the member function pointer.
// The list's item array is made large enough, the records are copied in, and the count is set
// last. Unlike the array calls, it takes the number of elements from the records alone and doesn't
// ask whether the generator is valid.
template<class T>
void FillList(MonoObject* self, MonoObject* list, const dynamic_array<T>& (TextGenerator::*records)() const)
{
    if (list == nullptr)
    {
        ThrowArgumentException("The results list cannot be null");
        return;
    }
    const dynamic_array<T>& source = (Generator(self).*records)();
    ManagedListLayout layout;
    // If the layout can't be read, or no item array can be had further down, the method returns
    // without setting the list's count.
    if (!GetManagedListLayout(list, layout))
        return;
    const int32_t count = static_cast<int32_t>(source.size());
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    if (items == nullptr)
        return;
    // An empty source skips the copy but still reaches the count below, so a list filled earlier
    // becomes empty.
    if (count > 0)
        std::memcpy(ManagedArrayElementAddress(items, 0, sizeof(T)), source.data(), source.size() * sizeof(T));
    // Setting the count after the copy means it never covers slots that are still to be filled.
    SetManagedListCount(list, layout, count);
}
} // namespace

void TextGenerator_Init(MonoObject* self)
{
    // Checked before the allocation, so a null object throws without leaving a generator that
    // nothing owns.
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // The memory label has to agree with the one TextGenerator_Dispose_cpp passes to MORIX_DELETE.
    TextGenerator* generator = MORIX_NEW(TextGenerator, kMemFont);
    SetManagedObjectNativePointer(self, generator);
}

void TextGenerator_Dispose_cpp(MonoObject* self)
{
    if (self == nullptr)
        return;
    TextGenerator* generator = static_cast<TextGenerator*>(GetManagedObjectNativePointer(self));
    // A second Dispose, or one without an Init, finds no generator and ends quietly.
    if (generator == nullptr)
        return;
    // The handle is cleared before the generator is deleted, so the managed object doesn't hold a
    // pointer to freed memory at any point.
    SetManagedObjectNativePointer(self, nullptr);
    MORIX_DELETE(generator, kMemFont);
}

uint8_t TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(MonoObject* self, MonoString* text, MonoObject* font, const ColorRGBA* color,
                                                          int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style,
                                                          uint8_t richText, uint8_t bestFit, int32_t minSize, int32_t maxSize,
                                                          int32_t verticalOverflow, int32_t horizontalOverflow, uint8_t updateBounds,
                                                          int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
                                                          uint8_t generateOutOfBounds, uint8_t alignByGeometry, int32_t* error)
{
    TextGenerator* generator = self != nullptr ? static_cast<TextGenerator*>(GetManagedObjectNativePointer(self)) : nullptr;
    // Generator and font are both resolved before the text is converted, so a call that is going
    // to throw allocates no string.
    Font* native = NativeOfManaged<Font>(font);
    if (generator != nullptr && native != nullptr)
    {
        const String converted = ConvertManagedStringArgument(text);
        TextGeneratorSettings settings;
        // A null colour means opaque white.
        settings.color = color != nullptr ? PackColor(*color) : ColorRGBA32(255, 255, 255, 255);
        settings.fontSize = fontSize;
        settings.style = static_cast<uint32_t>(style);
        settings.scaleFactor = scaleFactor;
        settings.lineSpacing = lineSpacing;
        settings.richText = richText != 0;
        settings.bestFit = bestFit != 0;
        settings.minSize = minSize;
        settings.maxSize = maxSize;
        settings.verticalOverflow = verticalOverflow;
        settings.horizontalOverflow = horizontalOverflow;
        settings.updateBounds = updateBounds != 0;
        settings.anchor = anchor;
        settings.extents = Vector2f(extentsX, extentsY);
        settings.pivot = Vector2f(pivotX, pivotY);
        settings.generateOutOfBounds = generateOutOfBounds != 0;
        settings.alignByGeometry = alignByGeometry != 0;
        // The generator gets the font's record, not the Font. The error pointer is passed through
        // unchecked, and the return value is taken from IsValid.
        generator->Populate(converted, &native->GetRecord(), settings, error);
        // The order of the tests matters: the line list is known to be non-empty before its first
        // entry is read, and a scale above zero makes the division possible. The test switch is
        // consulted last, when all the rest holds.
        if (generator->IsValid() && !generator->GetLines().empty() && scaleFactor > 0.0f &&
            TestFaultTakesEffect(kTestFaultCanvasTextLineLower))
        {
            // The rect's top edge comes down by a line: the block follows it.
            settings.extents.y -= float(generator->GetLines()[0].height) / scaleFactor;
            generator->Populate(converted, &native->GetRecord(), settings, error);
        }
        return generator->IsValid() ? 1 : 0;
    }
    // With both missing, the generator decides the exception: "GetRef" for it, no message for a
    // missing font.
    if (generator == nullptr)
        ThrowNullReferenceException("GetRef");
    ThrowNullReferenceNoMessage();
}

void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* value)
{
    const TextGenerator& generator = Generator(self);
    *value = Rectf(0.0f, 0.0f, generator.GetRectWidth(), generator.GetRectHeight());
}

int32_t TextGenerator_get_vertexCount(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    // A generator that isn't valid reports 0, whatever records it holds. The character and line
    // counts follow the same rule.
    return generator.IsValid() ? generator.GetVertexCount() : 0;
}

int32_t TextGenerator_get_characterCount(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    return generator.IsValid() ? static_cast<int32_t>(generator.GetCharacters().size()) : 0;
}

int32_t TextGenerator_get_lineCount(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    return generator.IsValid() ? static_cast<int32_t>(generator.GetLines().size()) : 0;
}

// Returns the stored size without asking whether the generator is valid.
int32_t TextGenerator_get_fontSizeUsedForBestFit(MonoObject* self) { return Generator(self).GetFontSizeUsedForBestFit(); }

MonoArray* TextGenerator_GetVerticesArray(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    // An invalid generator gives a count of 0 and so an empty array, not null. The vertex count
    // comes from GetVertexCount, where characters and lines use the size of their own records.
    const size_t count = generator.IsValid() ? static_cast<size_t>(generator.GetVertexCount()) : 0;
    return NewArrayOf(classes != nullptr ? classes->uiVertex : nullptr, generator.GetVertices().data(), count);
}

MonoArray* TextGenerator_GetCharactersArray(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    const size_t count = generator.IsValid() ? generator.GetCharacters().size() : 0;
    return NewArrayOf(classes != nullptr ? classes->uiCharInfo : nullptr, generator.GetCharacters().data(), count);
}

MonoArray* TextGenerator_GetLinesArray(MonoObject* self)
{
    const TextGenerator& generator = Generator(self);
    const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    const size_t count = generator.IsValid() ? generator.GetLines().size() : 0;
    return NewArrayOf(classes != nullptr ? classes->uiLineInfo : nullptr, generator.GetLines().data(), count);
}

// In these three calls the pointer to the getter fixes both the records to copy and the element
// type, so the list passed in must hold the matching managed type.
void TextGenerator_GetVerticesInternal(MonoObject* self, MonoObject* list) { FillList(self, list, &TextGenerator::GetVertices); }
void TextGenerator_GetCharactersInternal(MonoObject* self, MonoObject* list) { FillList(self, list, &TextGenerator::GetCharacters); }
void TextGenerator_GetLinesInternal(MonoObject* self, MonoObject* list) { FillList(self, list, &TextGenerator::GetLines); }
} // namespace morix
