// The stored form of Font (version 5) with its upgrades, and of CharacterInfo (version 2).
//
// Every read goes into a copy of the stored fields first and reaches the font only when the
// whole read succeeded: a stream that is cut short or damaged is an error for the font, which
// keeps everything it had. Fields a tolerant read does not find keep their values too.
#include "Modules/TextRendering/Fonts/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/Fonts/TextStoredForms.h"

namespace morix
{
namespace
{
// An object reference as the font stores it: {"m_FileID", "m_PathID"}, both parts flagged as
// hidden and not animatable.
template<class T>
struct FontObjectReference
{
    InstanceID instanceID = 0;

    static constexpr bool kIsObjectReference = true;
    static constexpr size_t kMinimumStoredBytes = 12;
    static constexpr bool kTriviallyRelocatable = true;
    static const TypeRecord* GetReferencedTypeRecord() { return T::GetStaticTypeRecord(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The remapping and JSON kinds move references in their own forms.
        if constexpr (kIsReferenceRemapKind<TransferFunction> || std::is_same_v<TransferFunction, JsonWriteTransfer> ||
                      std::is_same_v<TransferFunction, JsonReadTransfer>)
            TransferObjectReference(transfer, instanceID, T::GetStaticTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagNotAnimatable | kMetaFlagHiddenPart, T::GetStaticTypeRecord());
    }
};

using StoredKerningPair = TransferPair<TransferPair<uint16_t, uint16_t>, float>;
using StoredGridKerning = TransferPair<int32_t, float>;

// The largest legacy grid read: more cells than this are no font texture anyone made.
constexpr int64_t kMaxGridCells = 65536;

template<class TransferFunction>
constexpr bool kIsReadKind = TransferFunction::IsReading();

// Must be called straight after the Transfer of the field in question, because the transfer
// answers for its last field alone. Another transfer in between would make the answer belong to
// the wrong field.
template<class TransferFunction>
bool FieldWasRead(TransferFunction& transfer)
{
    // Kinds without DidReadLastField cannot report a missing field, so for them the field counts
    // as read.
    if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    else
        return true;
}


// The stored size, truncated toward zero; a value no int32 holds (NaN, the infinities, beyond
// its range) reads as 0.
int32_t FontSizeFromStored(float stored)
{
    // Converting a float outside the int32 range is undefined, so the bounds are tested before the
    // cast. 2147483648.0f is 2^31, exact as a float but one past the largest int32, hence the >=
    // above; -2^31 is itself a valid int32, hence the plain < below.
    if (!std::isfinite(stored) || stored >= 2147483648.0f || stored < -2147483648.0f)
        return 0;
    // The cast drops the fraction on either side of zero: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int32_t>(stored);
}

// Everything the font stores, moved through one routine for every kind. Scalars start as the
// font's values; arrays start empty and reach the font only when they were read.
struct FontStoredFields
{
    // The character table and the font bytes are swapped into the record, so they are allocated
    // under the font's label. Kerning and fallbacks are copied out element by element and can live
    // in temporary memory.
    explicit FontStoredFields(MemoryLabel label)
        : characterRects(label)
        , kerning(kMemTempAlloc)
        , fontData(label)
        , fontNames(label)
        , fallbackFonts(kMemTempAlloc)
    {
    }

    float lineSpacing = 0.0f;
    FontObjectReference<Material> material;
    // Stored as a float although the font holds an integer; CopyFromFont widens it and
    // FontSizeFromStored brings it back.
    float fontSize = 0.0f;
    FontObjectReference<Texture> texture;
    int32_t asciiStartOffset = 0;
    float tracking = 0.0f;
    int32_t characterSpacing = 0;
    int32_t characterPadding = 0;
    int32_t convertCase = 0;
    dynamic_array<CharacterInfo> characterRects;
    dynamic_array<StoredKerningPair> kerning;
    float pixelScale = 0.0f;
    dynamic_array<char> fontData;
    float ascent = 0.0f;
    float descent = 0.0f;
    uint32_t defaultStyle = 0;
    dynamic_array<String> fontNames;
    dynamic_array<FontObjectReference<Font>> fallbackFonts;
    int32_t renderingMode = 0;
    bool useLegacyBoundsCalculation = false;

    // These stay false until TransferStoredFields has tried the field. CopyToFont needs them
    // because an array that was absent looks the same as one stored empty: the first must leave
    // the font's array alone, the second must clear it.
    bool characterRectsRead = false;
    bool kerningRead = false;
    bool fontDataRead = false;
    bool fontNamesRead = false;
    bool fallbackFontsRead = false;
};

// Writing passes withArrays as true. Reading passes false: the scalars must be seeded, since
// CopyToFont writes them back unconditionally, while the arrays are guarded by their read flags
// and need no copy.
void CopyFromFont(const Font& font, FontStoredFields& fields, bool withArrays)
{
    const FontRecord& record = font.GetRecord();
    fields.lineSpacing = font.m_LineSpacing;
    fields.material.instanceID = font.m_DefaultMaterial;
    fields.fontSize = static_cast<float>(font.m_FontSize);
    fields.texture.instanceID = font.m_Texture;
    fields.asciiStartOffset = record.m_AsciiStartOffset;
    fields.tracking = record.m_Tracking;
    fields.characterSpacing = record.m_CharacterSpacing;
    fields.characterPadding = record.m_CharacterPadding;
    fields.convertCase = record.m_ConvertCase;
    fields.pixelScale = record.m_PixelScale;
    fields.ascent = record.m_Ascent;
    fields.descent = record.m_Descent;
    fields.defaultStyle = record.m_DefaultStyle;
    fields.renderingMode = record.m_FontRenderingMode;
    fields.useLegacyBoundsCalculation = record.m_UseLegacyBoundsCalculation;
    if (!withArrays)
        return;
    // A dynamic font's table lives in its atlas and is never stored.
    if (!record.IsDynamic())
        fields.characterRects.assign(record.m_CharacterRects.begin(), record.m_CharacterRects.end());
    // The record's flat pairs become nested ones, ((left, right), value), the shape in which a map
    // from a pair of characters to a float is stored.
    fields.kerning.resize(record.m_KerningValues.size());
    for (size_t i = 0; i < record.m_KerningValues.size(); ++i)
    {
        const KerningPair& pair = record.m_KerningValues[i];
        fields.kerning[i].first.first = pair.left;
        fields.kerning[i].first.second = pair.right;
        fields.kerning[i].second = pair.value;
    }
    fields.fontData.assign(record.m_FontData.begin(), record.m_FontData.end());
    fields.fontNames.assign(record.m_FontNames.begin(), record.m_FontNames.end());
    fields.fallbackFonts.resize(record.m_FallbackFonts.size());
    for (size_t i = 0; i < record.m_FallbackFonts.size(); ++i)
        fields.fallbackFonts[i].instanceID = record.m_FallbackFonts[i];
}

// Runs only after the whole read succeeded. It swaps arrays out of the fields, which are therefore
// spent afterwards and must not be applied to a second font.
void CopyToFont(FontStoredFields& fields, Font& font)
{
    FontRecord& record = font.GetRecord();
    font.m_LineSpacing = fields.lineSpacing;
    font.m_DefaultMaterial = fields.material.instanceID;
    // A stored 16.7 becomes 16, and the next write stores 16.0.
    font.m_FontSize = FontSizeFromStored(fields.fontSize);
    font.m_Texture = fields.texture.instanceID;
    record.m_AsciiStartOffset = fields.asciiStartOffset;
    record.m_Tracking = fields.tracking;
    record.m_CharacterSpacing = fields.characterSpacing;
    record.m_CharacterPadding = fields.characterPadding;
    record.m_ConvertCase = static_cast<FontConvertCase>(fields.convertCase);
    record.m_PixelScale = fields.pixelScale;
    record.m_Ascent = fields.ascent;
    record.m_Descent = fields.descent;
    record.m_DefaultStyle = static_cast<FontStyle>(fields.defaultStyle);
    record.m_FontRenderingMode = static_cast<FontRenderingMode>(fields.renderingMode);
    record.m_UseLegacyBoundsCalculation = fields.useLegacyBoundsCalculation;
    if (record.IsDynamic())
    {
        // A dynamic font discards the table it reads: its glyphs come from its atlas.
        record.m_CharacterRects.clear();
    }
    else if (fields.characterRectsRead)
        record.m_CharacterRects.swap(fields.characterRects);
    if (fields.kerningRead)
    {
        // The record keeps its own flat pair type, so the pairs are converted one by one instead
        // of swapped.
        record.m_KerningValues.resize(fields.kerning.size());
        for (size_t i = 0; i < fields.kerning.size(); ++i)
            record.m_KerningValues[i] =
                KerningPair{fields.kerning[i].first.first, fields.kerning[i].first.second, fields.kerning[i].second};
        // The layout finds pairs by binary search: keep them in the map's order whatever the
        // stream held.
        const auto pairLess = [](const KerningPair& a, const KerningPair& b) {
            // Orders by left character, then by right: (65, 86) comes before (65, 87), and both
            // before (66, 10).
            return a.left != b.left ? a.left < b.left : a.right < b.right;
        };
        // A list that is already in order skips the sort. The sort is stable, so pairs with the
        // same two characters keep the order in which they were stored.
        if (!std::is_sorted(record.m_KerningValues.begin(), record.m_KerningValues.end(), pairLess))
            std::stable_sort(record.m_KerningValues.begin(), record.m_KerningValues.end(), pairLess);
    }
    if (fields.fontDataRead)
    {
        // Faces opened from the font's own bytes read them in place: they go before the bytes.
        if (record.m_FaceCache != nullptr && record.m_FaceCache->HoldsFontDataFaces())
        {
            // A cache that holds only installed faces does not depend on the bytes and is kept. A
            // discarded one gets its replacement at once, because LoadFontData uses m_FaceCache
            // directly; that method opens the own faces again from the new bytes.
            FontFaceCache::Destroy(record.m_FaceCache);
            record.m_FaceCache = FontFaceCache::Create();
        }
        // The previous bytes move into the temporary fields and are released with them.
        record.m_FontData.swap(fields.fontData);
    }
    if (fields.fontNamesRead)
    {
        // The names are rebuilt as copies under the font memory label instead of being swapped in
        // with the label the fields used.
        record.m_FontNames.clear();
        record.m_FontNames.reserve(fields.fontNames.size());
        for (const String& name : fields.fontNames)
            record.m_FontNames.push_back(String(name.c_str(), name.length(), kMemFont));
    }
    if (fields.fallbackFontsRead)
    {
        record.m_FallbackFonts.resize(fields.fallbackFonts.size());
        for (size_t i = 0; i < fields.fallbackFonts.size(); ++i)
            record.m_FallbackFonts[i] = fields.fallbackFonts[i].instanceID;
    }
}

// A version 3 grid font: cells row by row from the top of the texture, one glyph a cell. Their
// quads and advances are finished by the awake, which knows the texture's width.
void AppendGridCells(const Font& font, FontStoredFields& fields, int32_t countX, int32_t countY,
                     const dynamic_array<StoredGridKerning>& kerning)
{
    // The product is formed in 64 bits, since 65536 by 65536 would overflow an int32. 256 by 256
    // is exactly the limit and passes. A refused grid leaves the fields as they were, and past
    // this test the count fits an int32.
    if (countX <= 0 || countY <= 0 || int64_t(countX) * countY > kMaxGridCells)
    {
        MORIX_LOG_ERROR_OBJECT(font.GetInstanceID(), "Font '%s': its legacy grid of %d by %d cells cannot be read; it has no characters",
                               font.GetName(), countX, countY);
        return;
    }
    // The column count is kept as a negative pixel scale, replacing the value read earlier in the
    // same pass: 16 columns give -16.
    fields.pixelScale = -static_cast<float>(countX);
    const int32_t count = countX * countY;
    const float cw = 1.0f / static_cast<float>(countX);
    const float ch = 1.0f / static_cast<float>(countY);
    // Cells go after the entries already present, so with three entries in the table cell 5 lands
    // at position 8.
    const size_t first = fields.characterRects.size();
    fields.characterRects.resize(first + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t column = i % countX;
        const int32_t row = i / countX;
        const float left = static_cast<float>(column) * cw;
        // Texture coordinates run upwards while rows run downwards, so the top edge starts at 1.
        // In a grid of 16 by 8, cell 18 is column 2 of row 1: left is 0.125, top is 0.875, and the
        // rectangle becomes (0.125, 0.75, 0.0625, 0.125).
        const float top = 1.0f - static_cast<float>(row) * ch;
        CharacterInfo& info = fields.characterRects[first + static_cast<size_t>(i)];
        info = CharacterInfo();
        // The index is the cell's number, without the start offset.
        info.index = i;
        info.uv = Rectf(left, top - ch, (cw + left) - left, top - (top - ch));
        // A unit quad with negative height and an advance of 1 stand in until the awake; an
        // advance from the kerning list below overrides the latter.
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.advance = 1.0f;
    }
    // The last entry naming a cell gives its advance.
    for (const StoredGridKerning& entry : kerning)
    {
        // Entries are keyed with the start offset included: with an offset of 32, key 65 names
        // cell 33. The subtraction is done in 64 bits so that extreme keys cannot wrap into a
        // valid cell, and keys outside the grid are ignored.
        const int64_t cell = int64_t(entry.first) - fields.asciiStartOffset;
        if (cell >= 0 && cell < count)
            fields.characterRects[first + static_cast<size_t>(cell)].advance = entry.second;
    }
}

// The order of the calls is the stored layout, shared by reading and writing, so moving, adding or
// dropping one changes the format. The upgrades are compiled only for type tree reads, the kind
// that is asked here for the stored version.
template<class TransferFunction>
void TransferStoredFields(Font& font, FontStoredFields& fields, TransferFunction& transfer)
{
    constexpr bool kTypeTreeRead = kIsTypeTreeReadKind<TransferFunction>;
    transfer.Transfer(fields.lineSpacing, "m_LineSpacing");
    transfer.Transfer(fields.material, "m_DefaultMaterial");
    if constexpr (kTypeTreeRead)
    {
        // Version 1 held the line spacing one lower, so a stored 15 becomes 16. This has to happen
        // before the descent is derived below, which uses the corrected value.
        if (transfer.IsStoredVersion(1))
            fields.lineSpacing += 1.0f;
    }
    transfer.Transfer(fields.fontSize, "m_FontSize", kMetaFlagHiddenPart);
    transfer.Transfer(fields.texture, "m_Texture", kMetaFlagHiddenPart);
    transfer.Align();
    transfer.Transfer(fields.asciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(fields.tracking, "m_Tracking");
    transfer.Transfer(fields.characterSpacing, "m_CharacterSpacing");
    transfer.Transfer(fields.characterPadding, "m_CharacterPadding");
    transfer.Transfer(fields.convertCase, "m_ConvertCase");
    transfer.Transfer(fields.characterRects, "m_CharacterRects");
    fields.characterRectsRead = FieldWasRead(transfer);
    // Kept as an array but announced as a map. Nothing at this point removes duplicates or sorts;
    // CopyToFont puts the pairs in order.
    transfer.TransferWithTypeString(fields.kerning, "m_KerningValues", "map", kMetaFlagHiddenPart);
    fields.kerningRead = FieldWasRead(transfer);
    transfer.Transfer(fields.pixelScale, "m_PixelScale", kMetaFlagHiddenPart);
    transfer.Align();
    transfer.Transfer(fields.fontData, "m_FontData", kMetaFlagHiddenPart);
    fields.fontDataRead = FieldWasRead(transfer);
    // The font data is a run of single bytes that can end at any offset, so the stream is aligned
    // before the next float.
    transfer.Align();
    transfer.Transfer(fields.ascent, "m_Ascent", kMetaFlagHiddenPart);
    // Kinds other than type tree reads take the current layout, in which the descent is always
    // present.
    bool descentStored = true;
    if constexpr (kTypeTreeRead)
        descentStored = !transfer.IsStoredVersionAtMost(4);
    // Up to version 4 the descent follows from the ascent and the line spacing: 13 and 16 give -3.
    if (descentStored)
        transfer.Transfer(fields.descent, "m_Descent", kMetaFlagHiddenPart);
    else
        fields.descent = fields.ascent - fields.lineSpacing;
    transfer.Transfer(fields.defaultStyle, "m_DefaultStyle", kMetaFlagHiddenPart);
    transfer.Transfer(fields.fontNames, "m_FontNames", kMetaFlagHiddenPart);
    fields.fontNamesRead = FieldWasRead(transfer);
    transfer.Transfer(fields.fallbackFonts, "m_FallbackFonts", kMetaFlagHiddenPart);
    fields.fallbackFontsRead = FieldWasRead(transfer);
    transfer.Align();
    transfer.Transfer(fields.renderingMode, "m_FontRenderingMode");
    if constexpr (kTypeTreeRead)
    {
        if (transfer.IsStoredVersionAtMost(3))
        {
            // Starts as false, so a stream without the field is treated as having no grid.
            bool gridFont = false;
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                // Counts that are not found stay 0, which AppendGridCells refuses.
                int32_t countX = 0;
                int32_t countY = 0;
                dynamic_array<StoredGridKerning> kerning(kMemTempAlloc);
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                transfer.Transfer(kerning, "m_PerCharacterKerning");
                // Without a stored table the grid extends the font's present one, which was not
                // copied into the fields earlier. The flag has to be raised as well, or CopyToFont
                // would leave the new cells behind.
                if (!fields.characterRectsRead)
                {
                    const FontRecord& record = font.GetRecord();
                    fields.characterRects.assign(record.m_CharacterRects.begin(), record.m_CharacterRects.end());
                    fields.characterRectsRead = true;
                }
                AppendGridCells(font, fields, countX, countY, kerning);
            }
        }
    }
    transfer.Transfer(fields.useLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", kMetaFlagHiddenPart);
}
} // namespace

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    // Stored unsigned but held signed; the casts keep the bits, so -1 is stored as 4294967295 and
    // comes back as -1.
    uint32_t storedIndex = static_cast<uint32_t>(index);
    transfer.Transfer(storedIndex, "index");
    index = static_cast<int32_t>(storedIndex);
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    // Padding closes the entry, so that the next one in an array starts aligned.
    transfer.Align();
    // Has to follow the transfers of both vert and advance, as it overwrites one with the width of
    // the other.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Older entries kept their advance as the quad's width.
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
    }
}

// Three paths: remapping touches only the object references and edits them in place; reading fills
// temporary fields and applies them on success; writing copies the whole font into the fields and
// sends them through the same routine.
template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        NamedObject::Transfer(transfer);
        FontObjectReference<Material> material{m_DefaultMaterial};
        FontObjectReference<Texture> texture{m_Texture};
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(texture, "m_Texture");
        m_DefaultMaterial = material.instanceID;
        m_Texture = texture.instanceID;
        // Each fallback is remapped on its own under the list's name, so the list keeps its length
        // and order.
        for (InstanceID& fallback : m_Record->m_FallbackFonts)
        {
            FontObjectReference<Font> reference{fallback};
            transfer.Transfer(reference, "m_FallbackFonts");
            fallback = reference.instanceID;
        }
        return;
    }
    else
    {
        const MemoryLabel label = GetMemoryLabel();
        FontStoredFields fields(label);
        if constexpr (kIsReadKind<TransferFunction>)
        {
            // NamedObject::Transfer reads the name straight into the object, outside the temporary
            // fields, so a copy is taken first to undo that if the read fails.
            const String name(GetName(), kMemTempAlloc);
            NamedObject::Transfer(transfer);
            transfer.SetVersion(kVersion);
            CopyFromFont(*this, fields, false);
            TransferStoredFields(*this, fields, transfer);
            // Checked once after the last field; until then nothing but the name has changed on
            // the font.
            if (TextReaderFailed(transfer))
            {
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Font '%s': the stored font is cut short or damaged; it keeps its values",
                                       name.c_str());
                SetName(name.c_str());
                return;
            }
            CopyToFont(fields, *this);
        }
        else
        {
            NamedObject::Transfer(transfer);
            transfer.SetVersion(kVersion);
            CopyFromFont(*this, fields, true);
            TransferStoredFields(*this, fields, transfer);
        }
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Font);
} // namespace morix
