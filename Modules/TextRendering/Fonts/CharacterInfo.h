#pragma once
// CharacterInfo: one glyph of a font: its character index, texture and quad rectangles, pen
// advance and the key parts (size, style, render scale) under which the character cache keeps
// it, with the frame it was last used in and whether the atlas stores it rotated.
//
// Stored as "CharacterInfo" version 2: "index" (unsigned), "uv", "vert", "advance", "flipped",
// aligned. size, style, scale and lastUsedFrame are not stored: an element read from a file
// has their defaults.
//
// Any thread (plain data).

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Modules/TextRendering/FontEngine/FontStyle.h"

namespace morix
{
struct CharacterInfo
{
    // The character code after case conversion, minus the font's m_AsciiStartOffset.
    int32_t index = -1;
    // Normalised texture rectangle; the dynamic atlas stores y as the top edge with a negative
    // height.
    Rectf uv;
    // The quad relative to the pen on the baseline, in layout units: x the left edge, y the top
    // edge (positive above the baseline), the width, and a negative height.
    Rectf vert;
    float advance = 0.0f;
    // The font size the entry belongs to; 0 in stored data means the font's own size.
    int32_t size = 0;
    FontStyle style = kFontStyleNormal;
    // Pixels per layout unit the glyph was rasterised at.
    float scale = 1.0f;
    // The rendered-frame count at which the entry was last added or found.
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static constexpr const char* kTypeName = "CharacterInfo";
    static constexpr int kVersion = 2;
    // index, uv, vert, advance, flipped and the padding to four.
    static constexpr size_t kMinimumStoredBytes = 44;
    static constexpr bool kTriviallyRelocatable = true;

    // Defined with the font's stored form (FontTransfer.cpp).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The key the character cache orders and finds entries by.
struct CharacterKey
{
    int32_t index;
    int32_t size;
    FontStyle style;
    float scale;
};

inline CharacterKey KeyOf(const CharacterInfo& info) { return {info.index, info.size, info.style, info.scale}; }

// Index ascending compared unsigned (so -1 sorts after every other), then size ascending
// (signed), then style descending (unsigned), then scale ascending.
inline bool CharacterKeyLess(const CharacterKey& a, const CharacterKey& b)
{
    if (a.index != b.index)
        return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return static_cast<uint32_t>(a.style) > static_cast<uint32_t>(b.style);
    return a.scale < b.scale;
}

inline bool CharacterKeyEqual(const CharacterKey& a, const CharacterKey& b) { return !CharacterKeyLess(a, b) && !CharacterKeyLess(b, a); }
} // namespace morix
