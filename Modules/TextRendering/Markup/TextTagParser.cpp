/*
 * Turns the markup in a UTF-16 text into tag records, then replays those records as a stack of
 * formats. ParseTextTags walks the text, reading values through ReadTagValue and quad attributes
 * through ParseQuadAttributes, and keeps its records only if ValidateTagNesting accepts them all.
 * The readers share a position that moves forward and stops on the ending character, from which
 * each tag's length is computed. TextFormatStack is then driven by character index, pushing a
 * format for an opening record and popping one for a closing record.
 */
#include "Modules/TextRendering/Markup/TextTagParser.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "Foundation/Math/Gradient.h"
#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
// The names in the order they are tried.
enum TagName
{
    // The order matters twice: it indexes kTagNames, and ParseTextTags treats names up to kTagQuad
    // as tags with a kind of their own.
    kTagB,
    kTagI,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagNameCount,
};

struct TagNameText
{
    const char* letters;
    int32_t length;
};

constexpr TagNameText kTagNames[kTagNameCount] = {
    {"b", 1}, {"i", 1}, {"color", 5}, {"size", 4}, {"material", 8}, {"quad", 4}, {"x", 1}, {"y", 1}, {"width", 5}, {"height", 6},
};

// The name's letters at position, each against a character's low 8 bits with capitals lowered.
bool NameMatchesAt(const uint16_t* units, int32_t count, int32_t position, const TagNameText& name)
{
    if (position < 0 || count - position < name.length)
        return false;
    for (int32_t j = 0; j < name.length; ++j)
    {
        uint8_t c = static_cast<uint8_t>(units[position + j] & 0xFF);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<uint8_t>(c + ('a' - 'A'));
        if (c != static_cast<uint8_t>(name.letters[j]))
            return false;
    }
    return true;
}

// The first name at position whose following character is acceptable; -1 when none.
int FindTagName(const uint16_t* units, int32_t count, int32_t position, bool closing)
{
    for (int k = 0; k < kTagNameCount; ++k)
    {
        const TagNameText& name = kTagNames[k];
        // A character must follow the name, so "<b" at the very end of the text is not a tag.
        if (!NameMatchesAt(units, count, position, name) || position + name.length >= count)
            continue;
        const uint16_t after = units[position + name.length];
        // The check on the following character keeps "<bold>" from being taken for "b". Only a
        // quad may have a space here, since its attributes come after one.
        if ((after == '=' && !closing) || after == '>' || (after == ' ' && k == kTagQuad))
            return k;
    }
    return -1;
}

// The colour of a value; white when it does not parse.
ColorRGBA32 ParseTagColor(const String& value)
{
    ColorRGBA32 color;
    if (!ParseHtmlColor(value.c_str(), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

// "%f" as the C library reads it in the "C" locale, whatever locale the process runs under: a
// comma-decimal locale would read "0.5" as 0.
bool ReadCFloat(const char* text, float& out)
{
    // Created on the first call and kept for the process, so later calls only switch to it.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr))
        return std::sscanf(text, "%f", &out) == 1;
    // uselocale changes the calling thread only, and the previous locale is put back before
    // returning, so other number formatting is not affected.
    const locale_t previous = uselocale(cLocale);
    float value = 0.0f;
    const bool read = std::sscanf(text, "%f", &value) == 1;
    uselocale(previous);
    // A failed read leaves out as it was, so a quad attribute that does not parse keeps the
    // record's default.
    if (read)
        out = value;
    return read;
}
} // namespace

// Expects position on the "="; otherwise it returns an empty string and does not move. Afterwards
// position is on the ending ">" or space, or equals the text's length.
String ReadTagValue(const UTF16String& text, int32_t& position, bool spaceEnds)
{
    String value;
    const uint16_t* units = text.GetUnits();
    const int32_t count = text.GetLength();
    if (position < 0 || position >= count || units[position] != '=')
        return value;
    ++position;
    while (position < count)
    {
        const uint16_t c = units[position];
        if (c == '>' || (spaceEnds && c == ' '))
            break;
        value.push_back(static_cast<char>(c & 0xFF));
        ++position;
    }
    const size_t length = value.length();
    // One matching pair of quotes is stripped: 'red' in quotes, five characters, gives the inner
    // three. A value of just two quotes is too short and stays as it is.
    if (length > 2 && value[0] == value[length - 1] && (value[0] == '\'' || value[0] == '"'))
    {
        String unquoted(value.c_str() + 1, length - 2);
        value.swap(unquoted);
    }
    return value;
}

void ParseQuadAttributes(const UTF16String& text, int32_t& position, TextTag& tag)
{
    const uint16_t* units = text.GetUnits();
    const int32_t count = text.GetLength();
    // Ends on the closing ">" or at the text's length, as the caller's length computation expects.
    // Every pass advances at least one character, so the loop terminates.
    while (position >= 0 && position < count && units[position] != '>')
    {
        int found = -1;
        for (int k = 0; k < kTagNameCount && found < 0; ++k)
        {
            const TagNameText& name = kTagNames[k];
            if (NameMatchesAt(units, count, position, name) && position + name.length < count && units[position + name.length] == '=')
                found = k;
        }
        if (found < 0)
        {
            ++position;
            continue;
        }
        // Now on the "=", where ReadTagValue has to start.
        position += kTagNames[found].length;
        switch (found)
        {
            case kTagColor:
                tag.flags |= kTextTagColor;
                tag.color = ParseTagColor(ReadTagValue(text, position, true));
                break;
            case kTagSize:
                tag.flags |= kTextTagSize;
                tag.size = ParseInt32(ReadTagValue(text, position, true).c_str());
                break;
            case kTagMaterial:
                tag.flags |= kTextTagMaterial;
                tag.material = ParseInt32(ReadTagValue(text, position, true).c_str());
                break;
            case kTagX: ReadCFloat(ReadTagValue(text, position, true).c_str(), tag.quadX); break;
            case kTagY: ReadCFloat(ReadTagValue(text, position, true).c_str(), tag.quadY); break;
            case kTagWidth: ReadCFloat(ReadTagValue(text, position, true).c_str(), tag.quadWidth); break;
            case kTagHeight: ReadCFloat(ReadTagValue(text, position, true).c_str(), tag.quadHeight); break;
            default:
                // "b", "i" and "quad" carry no value: the scan goes on from the "=".
                break;
        }
    }
}

void ParseTextTags(const UTF16String& text, TextTagList& tags)
{
    tags.clear();
    const uint16_t* units = text.GetUnits();
    const int32_t count = text.GetLength();
    int32_t i = 0;
    while (i < count)
    {
        // A "<" in last place cannot open a tag, and skipping it keeps the read of the next
        // character in range.
        if (units[i] != '<' || i == count - 1)
        {
            ++i;
            continue;
        }
        const bool closing = units[i + 1] == '/';
        const int32_t nameStart = i + (closing ? 2 : 1);
        const int name = FindTagName(units, count, nameStart, closing);
        if (name < 0)
        {
            // Step over the "<" alone, so that in "<<b>" the second one is still tried.
            ++i;
            continue;
        }
        int32_t p = nameStart + kTagNames[name].length;
        TextTag tag;
        // Stays in place only for attribute names used as tags. ValidateTagNesting can never match
        // a closing record without a kind, because opening records always have a kind bit, so one
        // such tag discards the whole list.
        tag.flags = kTextTagClosing;
        switch (name)
        {
            case kTagB: tag.flags = kTextTagBold; break;
            case kTagI: tag.flags = kTextTagItalic; break;
            case kTagColor:
                tag.flags = kTextTagColor;
                if (!closing)
                    tag.color = ParseTagColor(ReadTagValue(text, p, false));
                break;
            case kTagSize:
                tag.flags = kTextTagSize;
                if (!closing)
                    tag.size = ParseInt32(ReadTagValue(text, p, false).c_str());
                break;
            case kTagMaterial:
                tag.flags = kTextTagMaterial;
                if (!closing)
                    tag.material = ParseInt32(ReadTagValue(text, p, false).c_str());
                break;
            case kTagQuad:
                tag.flags = kTextTagQuad;
                if (!closing)
                    ParseQuadAttributes(text, p, tag);
                break;
            default:
                // "x", "y", "width" and "height" as tag names: a closing record of no kind.
                break;
        }
        if (closing && name <= kTagQuad)
            tag.flags |= kTextTagClosing;
        // For "<b>hi</b>" the opening record has start 0 and length 3, the closing one start 5 and
        // length 4.
        tag.start = i;
        // A value read to the text's end leaves p on the length: the record stops at the text.
        tag.length = std::min(p + 1, count) - i;
        tags.push_back(tag);
        if (name == kTagQuad)
        {
            // Copied from the quad so that the attribute bits are repeated: ValidateTagNesting
            // compares all flags, not just the kind. It has the same start and no length, so it
            // covers no characters and comes due at the same index.
            TextTag closer = tag;
            closer.flags |= kTextTagClosing;
            closer.length = 0;
            tags.push_back(closer);
        }
        i = p + 1;
    }
    // All or nothing: crossed tags as in "<b><i>x</b></i>" empty the list, and the text is then
    // treated as having no markup.
    if (!ValidateTagNesting(tags))
        tags.clear();
}

bool ValidateTagNesting(const TextTagList& tags)
{
    // The depth never exceeds the record count; one small array serves the walk.
    dynamic_array<uint32_t> open(kMemTempAlloc);
    for (const TextTag& tag : tags)
    {
        if ((tag.flags & kTextTagClosing) == 0)
        {
            open.push_back(tag.flags);
            continue;
        }
        // A closing record must match the most recently opened one, so tags have to close in
        // reverse order. The closing bit is masked off before comparing.
        if (open.empty() || open[open.size() - 1] != (tag.flags & ~uint32_t(kTextTagClosing)))
            return false;
        open.pop_back();
    }
    // Anything still open, as in "<b>x", makes the list invalid; an empty list is valid.
    return open.empty();
}

// Keeps a pointer to the list, which must outlive the stack and stay unchanged while in use. A
// null list means no tags.
TextFormatStack::TextFormatStack(const TextFormat& bottom, const TextTagList* tags, MemoryLabel label) : m_Entries(label), m_Tags(tags)
{
    m_Entries.push_back(bottom);
}

// Applies at most one record per call, so a caller repeats it for the same index until it returns
// null; a quad and its closer need two calls. Looking only at the next record is enough because
// the list is in text order.
const TextTag* TextFormatStack::ApplyNextTag(int32_t index)
{
    if (m_Tags == nullptr || m_NextTag >= m_Tags->size())
        return nullptr;
    const TextTag& tag = (*m_Tags)[m_NextTag];
    if (tag.start > index)
        return nullptr;
    ++m_NextTag;
    if ((tag.flags & kTextTagClosing) != 0)
    {
        // The bottom entry is never popped, so there is always a current format.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return &tag;
    }
    // Starting from a copy of the top makes nested tags add up: italic inside bold gives style 3,
    // while colour, size and material replace the outer value. Closing needs no undo, since
    // popping brings the outer entry back.
    TextFormat entry = Top();
    if ((tag.flags & kTextTagBold) != 0)
        entry.style |= 1;
    if ((tag.flags & kTextTagItalic) != 0)
        entry.style |= 2;
    if ((tag.flags & kTextTagColor) != 0)
        entry.color = tag.color;
    if ((tag.flags & kTextTagSize) != 0)
        entry.size = tag.size;
    if ((tag.flags & kTextTagMaterial) != 0)
        entry.material = tag.material;
    m_Entries.push_back(entry);
    return &tag;
}
} // namespace morix
