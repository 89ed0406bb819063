#pragma once
// The rich-text tag scanner, its nesting check and the format stack the tags drive.
//
// Tags: "b", "i", "color", "size", "material" and "quad", opening ("<b>", "<color=red>",
// "<quad size=40 x=0.5>") and closing ("</b>"). A name's letters match a text character by its
// low 8 bits with ASCII capitals lowered. A list that does not nest properly is emptied: the
// whole text is then plain characters. Bad values fail silently (white, 0); nothing here logs.
//
// Any thread; each call works on its own arguments.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Strings/UTF16String.h"
#include "Modules/TextRendering/Markup/TextTag.h"

namespace morix
{
// Empties tags, then fills it from the text in text order. Afterwards the list is empty or
// passes ValidateTagNesting; every record lies inside the text.
void ParseTextTags(const UTF16String& text, TextTagList& tags);

// Opening records push their flags, closing ones must match the top (flags without the
// closing bit); the stack must end empty.
bool ValidateTagNesting(const TextTagList& tags);

// At an "=": the characters after it (low 8 bits each) up to the text's end, a ">" or, when
// spaceEnds, a space; position ends on that character. Otherwise empty and position unchanged.
// Quotes of one kind at both ends are removed from a value of more than two characters.
String ReadTagValue(const UTF16String& text, int32_t& position, bool spaceEnds);

// Reads "color", "size", "material", "x", "y", "width" and "height" attributes into the quad's
// record, from position up to the text's end or a ">" (where position ends).
void ParseQuadAttributes(const UTF16String& text, int32_t& position, TextTag& tag);

// The format stack of a layout or a character request, driven by a tag list: before the
// character at index k, ApplyNextTag(k) applies, one per call, every record not applied yet
// that starts at or before k. The bottom entry is never popped.
class TextFormatStack
{
public:
    // tags may be null (no tags); it must outlive the stack.
    TextFormatStack(const TextFormat& bottom, const TextTagList* tags, MemoryLabel label = kMemTempAlloc);

    // Applies the next record when it starts at or before index and returns it; null when none
    // is due. An opening record pushes a copy of the top with its changes, a closing one pops.
    const TextTag* ApplyNextTag(int32_t index);
    // Applies every record due before the character at index.
    void ApplyTagsUpTo(int32_t index)
    {
        while (ApplyNextTag(index) != nullptr)
        {
        }
    }

    const TextFormat& Top() const { return m_Entries[m_Entries.size() - 1]; }
    size_t Depth() const { return m_Entries.size(); }

private:
    dynamic_array<TextFormat> m_Entries;
    const TextTagList* m_Tags;
    size_t m_NextTag = 0;
};
} // namespace morix
