/*
 * Prepares a font's character table when it loads and answers lookups from a sorted cache made out
 * of it. Lookups build their key in MakeCharacterKey, so size, style and case rules are the same
 * for each of them. For a static font the cache mirrors the stored table; for a dynamic one the
 * reset on load empties both, and character requests fill them again. Finding a glyph through
 * FindCachedCharacter stamps it with the frame, which decides what survives an atlas rebuild.
 * Changes are reported through one set of hooks shared by all fonts.
 */
#include "Modules/TextRendering/Fonts/FontRecord.h"

#include <algorithm>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// The slot holds a pointer to the hooks, so the record installed must outlive its use here.
UpCallSlot<const FontChangeHooks*> s_ChangeHooks;
} // namespace

void SetFontChangeHooks(const FontChangeHooks* hooks) { s_ChangeHooks.Set(hooks); }
const FontChangeHooks* GetFontChangeHooks() { return s_ChangeHooks.Get(); }

FontRecord::FontRecord(Font& font, MemoryLabel label)
    : m_KerningValues(label)
    , m_CharacterRects(label)
    , m_FontData(label)
    , m_FontNames(label)
    , m_FallbackFonts(label)
    , m_PlacedRects(label)
    , m_CharacterCache(label)
    , m_Font(&font)
{
    // Gives m_SearchPosition a valid element from the start, before any reset has run.
    m_FreePositions.insert(AtlasPosition{0, 0});
    m_SearchPosition = m_FreePositions.begin();
    m_FaceCache = FontFaceCache::Create();
}

FontRecord::~FontRecord()
{
    // Faces may read the font data in place: they go before anything else the record owns.
    FontFaceCache::Destroy(m_FaceCache);
    m_FaceCache = nullptr;
}

// ---- Life cycle

void FontRecord::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A negative scale marks an unconverted font, and its size is the cell's width in texels. With
    // -16 and a 256 wide texture the scale becomes 0.0625, so each cell is 16 by -16 and an
    // advance of 1 becomes 16. The result is positive, so a second awake does not convert again.
    if (m_PixelScale < 0.0f)
    {
        // A legacy grid font: the cells were made in texture units of one cell per unit.
        Texture* texture = PPtr<Texture>::FromInstanceID(m_Font->GetTexture()).Get();
        const int32_t width = texture != nullptr ? texture->GetDataWidth() : 0;
        // A texture without an image counts as none: the scale would divide by 0.
        m_PixelScale = width > 0 ? -m_PixelScale / static_cast<float>(width) : 1.0f;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            info.advance = info.advance / m_PixelScale;
        }
        m_Font->m_LineSpacing = m_Font->m_LineSpacing / m_PixelScale;
    }
    // This has to follow the conversion, because the cache holds copies of the entries and would
    // keep the old rectangles.
    RebuildCharacterCache();
    const bool defaultMode = mode == kAwakeModeDefault;
    const bool fromFileBit = (static_cast<int32_t>(mode) & 1) != 0;
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            MORIX_LOG_ERROR_OBJECT(m_Font->GetInstanceID(), "Font does not contain font names!");
            m_FontNames.push_back(String("Arial", kMemFont));
        }
        LoadFontData();
        // Empties the table and cache just rebuilt, so a dynamic font starts without glyphs,
        // whatever was stored with it.
        ResetTexture();
        if (defaultMode || fromFileBit)
            NotifyTextureRebuilt();
        else
        {
            // Returning here avoids a second refresh below. With the low mode bit set, only the
            // rebuilt event is sent; the default mode without it sends the event and refreshes;
            // other modes only refresh.
            RefreshAllTextMeshes();
            return;
        }
    }
    if (!fromFileBit)
        RefreshAllTextMeshes();
}

void FontRecord::SetFontNames(const dynamic_array<String>& names)
{
    if (!IsDynamic())
    {
        MORIX_LOG_ERROR("Font.names can only be set for dynamic fonts.");
        return;
    }
    // The comparison goes by position, so the same names in another order count as a change.
    if (names.size() == m_FontNames.size() && std::equal(names.begin(), names.end(), m_FontNames.begin()))
        return;
    dynamic_array<String> copies(m_FontNames.GetLabel());
    copies.reserve(names.size());
    for (const String& name : names)
        copies.push_back(String(name.c_str(), name.length(), kMemFont));
    m_FontNames.swap(copies);
    // Glyphs rendered under the old names must not be found any more, so the atlas is emptied and
    // later requests render them again.
    ResetTexture();
}

// ---- Character lookups

int32_t FontRecord::GetCharacterIndex(uint32_t code) const
{
    if (m_ConvertCase == kFontConvertCaseUpper || m_ConvertCase == kFontConvertCaseLower)
    {
        // Conversion works on the low byte alone: code 0x161 is treated as 0x61, 'a', and upper
        // case gives 'A'.
        uint8_t low = static_cast<uint8_t>(code & 0xFF);
        if (m_ConvertCase == kFontConvertCaseUpper && low >= 'a' && low <= 'z')
            low = static_cast<uint8_t>(low - 32);
        else if (m_ConvertCase == kFontConvertCaseLower && low >= 'A' && low <= 'Z')
            low = static_cast<uint8_t>(low + 32);
        // The byte is sign extended, so 0xE9 gives -23 before the offset is taken off. Stored
        // indices must follow the same rule to be found.
        const int32_t signedLow = static_cast<int8_t>(low);
        return static_cast<int32_t>(static_cast<uint32_t>(signedLow) - static_cast<uint32_t>(m_AsciiStartOffset));
    }
    // Wrapping arithmetic: a hostile offset must not overflow.
    return static_cast<int32_t>(code - static_cast<uint32_t>(m_AsciiStartOffset));
}

CharacterKey FontRecord::MakeCharacterKey(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale) const
{
    CharacterKey key{GetCharacterIndex(code), size == 0 ? m_Font->m_FontSize : size, style, scale};
    key.size = std::min(key.size, kMaxFontSize);
    if (!IsDynamic())
    {
        // A static font of size 16 asked for size 24 in bold gets a key of size 0 and normal
        // style, with both flag bits set. Bits are only added, so the caller has to clear the word
        // beforehand.
        if (key.size != m_Font->m_FontSize)
        {
            key.size = 0;
            if (flags != nullptr)
                *flags |= kFontLookupSizeDropped;
        }
        if (key.style != kFontStyleNormal)
        {
            key.style = kFontStyleNormal;
            if (flags != nullptr)
                *flags |= kFontLookupStyleDropped;
        }
    }
    return key;
}

float FontRecord::GetCharacterAdvance(uint32_t code, int32_t size, FontStyle style) const
{
    return GetCharacterAdvance(code, size, style, nullptr, 1.0f);
}

float FontRecord::GetCharacterAdvance(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale) const
{
    const CharacterInfo* info = m_CharacterCache.Find(MakeCharacterKey(code, size, style, flags, scale));
    // A missing glyph and one whose advance is 0 both give 0; callers that must tell them apart
    // can use FindCharacter.
    return info != nullptr ? info->advance * m_Tracking : 0.0f;
}

const CharacterInfo* FontRecord::FindCharacter(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale) const
{
    return m_CharacterCache.Find(MakeCharacterKey(code, size, style, flags, scale));
}

bool FontRecord::HasCachedCharacter(uint32_t code, int32_t size, FontStyle style, float scale)
{
    return FindCachedCharacter(code, size, style, nullptr, scale);
}

bool FontRecord::FindCachedCharacter(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale)
{
    CharacterInfo* info = m_CharacterCache.Find(MakeCharacterKey(code, size, style, flags, scale));
    if (info == nullptr)
        return false;
    // RequestCharactersWithGrowth compares this stamp with the current frame to choose the glyphs
    // it carries into a rebuilt atlas.
    info->lastUsedFrame = GetCharacterStampFrame();
    return true;
}

void FontRecord::GetCharacterRects(uint32_t code, int32_t size, FontStyle style, float scale, Rectf& vert, Rectf& uv, bool& flipped,
                                   int32_t* flags) const
{
    const CharacterInfo* info = m_CharacterCache.Find(MakeCharacterKey(code, size, style, flags, scale));
    if (info == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

bool FontRecord::HasCharacter(uint32_t code)
{
    // For a dynamic font this does not ask the faces; it only keeps control codes such as a
    // newline, 10, out of the atlas. The static path goes through the cache and stamps the entry.
    if (IsDynamic())
        return code >= 32;
    return HasCachedCharacter(code, 0, kFontStyleNormal, 1.0f);
}

void FontRecord::RebuildCharacterCache()
{
    m_CharacterCache.Clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // An unset index takes the entry's position: entry 5 answers for code 5 +
        // m_AsciiStartOffset. It is written back to the table, so it stays with the entry if the
        // table is reordered later.
        if (info.index == -1)
            info.index = static_cast<int32_t>(i);
        if (info.size == 0)
            info.size = m_Font->m_FontSize;
        m_CharacterCache.Insert(info);
    }
}

// ---- Forms the scripting surface and the text meshes fill in

void FontRecord::NotifyTextureRebuilt()
{
    if (const FontChangeHooks* hooks = s_ChangeHooks.Get(); hooks != nullptr && hooks->textureRebuilt != nullptr)
        hooks->textureRebuilt(*m_Font);
}

void RefreshAllTextMeshes()
{
    if (const FontChangeHooks* hooks = s_ChangeHooks.Get(); hooks != nullptr && hooks->refreshTextMeshes != nullptr)
        hooks->refreshTextMeshes();
}

int32_t GetCharacterStampFrame()
{
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager each stamp is 0, so glyphs stamped that way all count as used in the
    // current frame and a rebuild keeps them.
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}
} // namespace morix
