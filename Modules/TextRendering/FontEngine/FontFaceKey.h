#pragma once
// FontFaceKey: a family name (exactly as FreeType reports it or a font's name list gives it;
// case matters) and a style, the key of every per-font face cache and of the installed-font
// table. Both are ordered maps under FontFaceKey::Less, so the installed-font names come out
// in this order.
//
// Any thread (no state of its own).

#include <map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Modules/TextRendering/FontEngine/FontStyle.h"

namespace morix
{
struct FontFaceKey
{
    String family{kMemFont};
    FontStyle style = kFontStyleNormal;

    FontFaceKey() = default;
    // A key of its own: the family's characters are copied.
    FontFaceKey(const String& familyName, FontStyle faceStyle) : family(familyName.c_str(), familyName.length(), kMemFont), style(faceStyle)
    {
    }
    // A key for a lookup that refers to the family's characters, which must outlive it; never a
    // key to insert (a copy of it still refers to them).
    static FontFaceKey Borrowing(const String& familyName, FontStyle faceStyle)
    {
        FontFaceKey key;
        key.family = String::Borrow(familyName.c_str(), familyName.length(), kMemFont);
        key.style = faceStyle;
        return key;
    }

    // The family names byte by byte as unsigned bytes over the shorter length (the first
    // difference decides), the shorter name first when one is a prefix of the other, then the
    // style, smaller first.
    static bool Less(const FontFaceKey& a, const FontFaceKey& b);
    bool operator==(const FontFaceKey& other) const { return style == other.style && family == other.family; }
};

struct FontFaceKeyLess
{
    bool operator()(const FontFaceKey& a, const FontFaceKey& b) const { return FontFaceKey::Less(a, b); }
};

// An ordered map keyed by face key, its nodes under "Font".
template<class Value>
using FontFaceKeyMap = std::map<FontFaceKey, Value, FontFaceKeyLess, LabelledAllocator<std::pair<const FontFaceKey, Value>, kMemFont>>;
} // namespace morix
