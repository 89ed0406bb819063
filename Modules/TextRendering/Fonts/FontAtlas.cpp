// The dynamic font atlas: glyphs rendered on demand are packed corner first into square pages
// of the font's Alpha 8 texture; a request that does not fit grows the texture, resets it and
// places everything again, then tells text meshes and scripts that the texture was rebuilt.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Markup/TextTagParser.h"

namespace morix
{
namespace
{
// Active RefreshAllTextMeshes calls made by character requests: only the outermost notifies.
int32_t s_RefreshNesting = 0;

// The smallest power of two not below v, on 32 bits (0 gives 0).
uint32_t NextPowerOfTwo(uint32_t v)
{
    // Starting from v - 1 lets an exact power map to itself: 128 becomes 127 and comes back as
    // 128. For 104, 103 is filled with ones up to 127, which gives 128.
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Picks one of two write paths. When true, glyph bytes go into the texture's CPU image and show on
// the device only after UploadTexture; when false, UploadRegion writes each region on the device
// at once.
bool UpdatesThroughImage() { return GraphicsCapabilitiesInstance().updatesDynamicTexturesThroughImage; }

// The device's largest texture side, at most 4096.
uint32_t TextureSizeLimit() { return static_cast<uint32_t>(std::clamp(GraphicsCapabilitiesInstance().maxTextureSize, 1, 4096)); }

// A region of the font texture written on the device (format code 61, one byte a pixel).
void UploadRegion(Texture2D& texture, const uint8_t* pixels, uint64_t bytes, int32_t x, int32_t y, int32_t width, int32_t height)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    // Without a device or a device texture the write is dropped silently, and the caller still
    // records the glyph as placed.
    if (device == nullptr || texture.GetTextureID() == 0)
        return;
    GfxTextureUpload upload;
    upload.dimension = kTexDim2D;
    upload.data = pixels;
    upload.dataSize = bytes;
    upload.width = width;
    upload.height = height;
    upload.format = kFormatAlpha8_UNorm;
    device->UploadTextureSubData2D(texture.GetTextureID(), upload, RectInt(x, y, width, height));
}

// The bytes through the texture's CPU image at (x, y).
void WriteImageRegion(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ImageBuffer image;
    if (!texture.GetWritableImage(image, 0, 0))
        return;
    ImageBuffer source;
    // The view is only read, as the source of the blit, so the cast does not lead to a write. Rows
    // are taken as exactly width bytes apart.
    source.InitView(width, height, width, kTexFormatAlpha8, const_cast<uint8_t*>(pixels));
    const ImageBuffer target = ImageBuffer::ClipView(image, x, y, width, height);
    ImageBuffer::Blit(source, target, kBlitModeCopy);
}

// A byte buffer of the size asked, on the stack when small.
class ScratchBytes
{
public:
    explicit ScratchBytes(size_t size, bool zero)
    {
        // Up to 2000 bytes stay inside the object. A 256 by 256 atlas needs 65536 and takes the
        // temporary allocation, and callers test Data() for null before using it.
        m_Data = size <= sizeof(m_Inline) ? m_Inline : static_cast<uint8_t*>(MORIX_MALLOC(kMemTempAlloc, size));
        if (zero && m_Data != nullptr)
            std::memset(m_Data, 0, size);
    }
    ~ScratchBytes()
    {
        if (m_Data != m_Inline)
            MORIX_FREE(kMemTempAlloc, m_Data);
    }
    // A copied m_Data would point into the other object's inline buffer or be freed twice.
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    uint8_t* Data() { return m_Data; }

private:
    uint8_t m_Inline[2000];
    uint8_t* m_Data;
};

// The request list: unique keys in the cache's order, with the largest size and the sum of
// size squared over the keys added.
struct RequestList
{
    explicit RequestList(MemoryLabel label) : keys(label) {}

    void Add(const CharacterKey& key)
    {
        // The list stays sorted, so one binary search finds both a duplicate and the insertion
        // point. A duplicate returns before the totals change.
        CharacterKey* at = std::lower_bound(keys.begin(), keys.end(), key, &CharacterKeyLess);
        if (at != keys.end() && CharacterKeyEqual(*at, key))
            return;
        keys.insert(at, key);
        maxSize = std::max(maxSize, key.size);
        // Size squared stands for the texels a glyph takes: keys of size 16 and 32 add 256 + 1024
        // = 1280. The growth estimate divides this sum by a density.
        sizeSum += static_cast<double>(key.size) * key.size;
    }
    bool Contains(const CharacterKey& key) const
    {
        const CharacterKey* at = std::lower_bound(keys.begin(), keys.end(), key, &CharacterKeyLess);
        return at != keys.end() && CharacterKeyEqual(*at, key);
    }

    dynamic_array<CharacterKey> keys;
    int32_t maxSize = 0;
    double sizeSum = 0.0;
};
} // namespace

bool FontRecord::ResetTexture()
{
    if (!IsDynamic())
        return true;
    const uint32_t limit = TextureSizeLimit();
    // GrowTexture may pass the limit by one doubling, and this is where such a size is refused.
    // The test comes before the table and cache are cleared, so a refusal leaves their entries in
    // place.
    if (m_TextureWidth > limit || m_TextureHeight > limit)
    {
        MORIX_LOG_ERROR("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max size %i). "
                        "Try using less text or a smaller font size.",
                        m_Font->GetName(), static_cast<int>(limit));
        // Clamping brings both sides back within the limit, so the next reset gets past this test.
        m_TextureWidth = std::min(m_TextureWidth, limit);
        m_TextureHeight = std::min(m_TextureHeight, limit);
        return false;
    }
    // Table and cache are emptied together because their entries hold texture coordinates of the
    // old layout. With both empty, a request finds nothing cached and renders all its glyphs
    // again.
    m_CharacterRects.ReleaseStorage();
    m_CharacterCache.Clear();
    Texture2D* texture = PPtr<Texture2D>::FromInstanceID(m_Font->GetTexture()).Get();
    if (texture == nullptr)
        return false;
    const bool throughImage = UpdatesThroughImage();
    if (throughImage)
        texture->SetIsReadable(true);
    else
        texture->SetMadeUnreadable(true);
    const int32_t width = static_cast<int32_t>(m_TextureWidth);
    const int32_t height = static_cast<int32_t>(m_TextureHeight);
    GfxDevice* device = CurrentOrMainGfxDevice();
    const GfxDeviceRenderer kind = device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None;
    const bool glKind = kind == GfxDeviceRenderer::OpenGLES20 || kind == GfxDeviceRenderer::OpenGLES3x || kind == GfxDeviceRenderer::Metal ||
                        kind == GfxDeviceRenderer::OpenGLCore;
    // Glyphs are sampled texel for texel from a texture without mips: anisotropy gains nothing
    // there, and a level forced by the quality settings blurs them where the filter spreads even
    // a one-to-one footprint (llvmpipe's and lavapipe's do). Level 0 keeps the atlas out of it.
    const bool anisoChanged = texture->GetSettings().aniso != 0;
    texture->GetSettingsForWrite().aniso = 0;
    // The OpenGL kinds and Metal get a new texture at every reset. Others keep the existing one if
    // its size matches and it is uploaded; then a changed anisotropy has to be applied on its own.
    if (glKind || texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded())
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, kTexture2DCreateNone, 1, -1, 0))
            return false;
        texture->UploadTexture(false);
    }
    else if (anisoChanged)
        texture->ApplySettings();
    const size_t bytes = static_cast<size_t>(m_TextureWidth) * m_TextureHeight;
    ScratchBytes zeros(bytes, true);
    if (zeros.Data() != nullptr)
    {
        // Glyph writes cover only the bitmap, not the padding and spacing around it. This clear is
        // what keeps texels of an earlier layout out of those gaps.
        if (!throughImage)
            UploadRegion(*texture, zeros.Data(), bytes, 0, 0, width, height);
        else
        {
            WriteImageRegion(*texture, zeros.Data(), 0, 0, width, height);
            texture->UploadTexture(false);
        }
    }
    ResetPacking();
    m_PageIndex = 0;
    // A font of size 0 or 1 would walk one-pixel pages: pages are at least 16 wide.
    const int32_t pageFloor = std::min(16, width);
    // Pages start at eight times the font size, rounded up: size 13 gives 104, then 128. Size 40
    // gives 320, then 512, which a 256 wide texture cuts to 256. Taking the old m_PageSize into
    // the maximum keeps pages enlarged by GrowTexture from shrinking back here.
    m_PageSize = std::min(width, std::max(static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(8 * std::max(m_Font->m_FontSize, 0)))),
                                          std::max(m_PageSize, pageFloor)));
    return true;
}

void FontRecord::ResetPacking()
{
    m_PlacedRects.clear();
    m_FreePositions.clear();
    // Clearing the set invalidates the old iterator, so m_SearchPosition has to be set anew, here
    // to the page's only free corner.
    m_SearchPosition = m_FreePositions.insert(AtlasPosition{0, 0}).first;
}

void FontRecord::GrowTexture(int32_t glyphPixelSize)
{
    // Sides double in turn: 256 by 256 becomes 256 by 512, then 512 by 512. Only the numbers
    // change here; ResetTexture must follow before anything is placed.
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    // A page holds at least four glyph sizes a side where the width allows: 20 gives 80, rounded
    // up to 128. Clamping uses the width after doubling.
    const uint32_t quadruple = static_cast<uint32_t>(std::max(glyphPixelSize, 0)) * 4u;
    m_PageSize = std::min(static_cast<int32_t>(m_TextureWidth), std::max(static_cast<int32_t>(NextPowerOfTwo(quadruple)), m_PageSize));
}

bool FontRecord::CanPlaceRect(const RectInt& rect) const
{
    // The sums are made in 64 bits so that a large rectangle cannot overflow past the test. A
    // rectangle ending exactly on the page edge is accepted.
    if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > m_PageSize || int64_t(rect.y) + rect.height > m_PageSize)
        return false;
    for (const RectInt& p : m_PlacedRects)
    {
        // Strict comparisons let blocks share an edge: a block from x 0 of width 10 does not
        // collide with one starting at x 10.
        if (rect.x < p.x + p.width && rect.y < p.y + p.height && rect.x + rect.width > p.x && rect.y + rect.height > p.y)
            return false;
    }
    return true;
}

void FontRecord::AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size, float advance, float scale,
                                  FontStyle style)
{
    CharacterInfo info;
    // This matches GetCharacterIndex without case conversion, since a dynamic font's m_ConvertCase
    // is neither upper nor lower. The entry is therefore found under the key a lookup makes.
    info.index = static_cast<int32_t>(code - static_cast<uint32_t>(m_AsciiStartOffset));
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    // Size 0 is stored as the font's own size, because MakeCharacterKey makes the same replacement
    // before searching.
    info.size = size == 0 ? m_Font->m_FontSize : size;
    info.style = style;
    info.scale = scale;
    // A new glyph counts as used in this frame, so a rebuild later in the same frame carries it
    // over.
    info.lastUsedFrame = GetCharacterStampFrame();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    m_CharacterCache.Insert(info);
}

bool FontRecord::AddCharacterToTexture(uint32_t code, int32_t size, FontStyle style, float scale)
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // The bitmap lives only until the next render: it is copied below before anything else.
    const uint8_t* rendered = RenderGlyph(scale, code, size, style | m_DefaultStyle, width, height, pitch, vert, advance);
    // A glyph with an area but no pixels is recorded as empty with advance 0, so later requests
    // find it cached and do not render it again. One without an area keeps its advance.
    if (rendered == nullptr && uint64_t(width) * height != 0)
    {
        width = 0;
        height = 0;
        advance = 0.0f;
    }
    return PlaceGlyphBitmap(code, size, style, scale, rendered, width, height, pitch, vert, advance);
}

bool FontRecord::PlaceGlyphBitmap(uint32_t code, int32_t size, FontStyle style, float scale, const uint8_t* rendered, uint32_t width,
                                  uint32_t height, int32_t pitch, Rectf vert, float advance)
{
    // Hostile faces could give huge bitmaps: a glyph never exceeds the largest texture side.
    if (width > 4096 || height > 4096)
        return false;
    // Taken before the sides may be swapped, which leaves the product unchanged. The test above
    // bounds it to 16 MiB.
    const size_t bytes = static_cast<size_t>(width) * height;
    dynamic_array<uint8_t> bitmap(kMemTempAlloc);
    bool flipped = false;
    if (rendered != nullptr)
    {
        bitmap.resize_uninitialized(bytes);
        const uint32_t sourcePitch = static_cast<uint32_t>(std::abs(pitch));
        if (height < width)
        {
            // Pixel (i, j) goes to row width - 1 - i, column height - 1 - j of a bitmap height
            // wide. For a 3 by 2 glyph, the source's first pixel lands at index 5 and its last at
            // index 0.
            for (uint32_t i = 0; i < width; ++i)
            {
                for (uint32_t j = 0; j < height; ++j)
                    bitmap[height * (width - i) - j - 1] = rendered[i + j * sourcePitch];
            }
            // From here on both sides describe the stored bitmap. The vert rectangle keeps the
            // upright shape, so whoever draws the glyph needs the flipped flag to map one onto the
            // other.
            std::swap(width, height);
            flipped = true;
        }
        else
        {
            // Source rows may be wider than the glyph; the copy packs them to width bytes a row,
            // as both write paths expect.
            for (uint32_t j = 0; j < height; ++j)
                std::memcpy(bitmap.data() + j * width, rendered + j * sourcePitch, width);
        }
    }
    // Padding is in texels and vert in units of the size, hence the division: padding 1 at scale 2
    // is 0.5. Height is negative, so y rises and height falls: with pad 1, (0, 10, 8, -10) becomes
    // (-1, 11, 10, -12).
    const float pad = static_cast<float>(m_CharacterPadding) / scale;
    vert.x -= pad;
    vert.y += pad;
    vert.width += 2.0f * pad;
    vert.height -= 2.0f * pad;

    // Spacing is added once and padding on both sides: a width of 10 with spacing 0 and padding 1
    // takes 12 texels.
    const int32_t blockWidth = static_cast<int32_t>(width) + m_CharacterSpacing + 2 * m_CharacterPadding;
    const int32_t blockHeight = static_cast<int32_t>(height) + m_CharacterSpacing + 2 * m_CharacterPadding;
    while (true)
    {
        // Where this pass starts: a pass from the first position has tried the whole set.
        const AtlasPositionSet::iterator start = m_SearchPosition;
        // Corners are tried by ascending x + y, so blocks gather towards the page's origin.
        // Starting at m_SearchPosition skips corners already passed over for earlier glyphs.
        for (AtlasPositionSet::iterator at = m_SearchPosition; at != m_FreePositions.end(); ++at)
        {
            RectInt rect(at->x, at->y, blockWidth, blockHeight);
            if (!CanPlaceRect(rect))
                continue;
            // The block slides left, then towards y 0, until it touches a neighbour or the border,
            // closing gaps a corner leaves. Both loops end because CanPlaceRect refuses negative
            // coordinates.
            while (CanPlaceRect(RectInt(rect.x - 1, rect.y, rect.width, rect.height)))
                --rect.x;
            while (CanPlaceRect(RectInt(rect.x, rect.y - 1, rect.width, rect.height)))
                --rect.y;
            m_PlacedRects.push_back(rect);
            // The next search resumes after the used corner. New corners that sort before that
            // point are reached only once the search wraps around.
            m_SearchPosition = m_FreePositions.erase(at);
            // A 12 by 14 block at (0, 0) opens corners (12, 0) and (0, 14). A corner on the page
            // edge is left out, as nothing fits there.
            if (rect.x + blockWidth < m_PageSize)
                m_FreePositions.insert(AtlasPosition{rect.x + blockWidth, rect.y});
            if (rect.y + blockHeight < m_PageSize)
                m_FreePositions.insert(AtlasPosition{rect.x, rect.y + blockHeight});

            // Pages run left to right, then down. With 128 pages in a 256 wide texture, page 3 has
            // origin 384: 384 % 256 puts it at x 128, and 384 / 256 = 1 puts it at y 128.
            const uint32_t origin = static_cast<uint32_t>(m_PageSize) * static_cast<uint32_t>(m_PageIndex);
            const int32_t tx = rect.x + static_cast<int32_t>(origin % m_TextureWidth);
            const int32_t ty = rect.y + m_PageSize * static_cast<int32_t>(origin / m_TextureWidth);
            if (rendered != nullptr)
            {
                if (Texture2D* texture = PPtr<Texture2D>::FromInstanceID(m_Font->GetTexture()).Get())
                {
                    // The bitmap starts inside the padding, so the spacing is left on the block's
                    // right and far y side.
                    const int32_t x = tx + m_CharacterPadding;
                    const int32_t y = ty + m_CharacterPadding;
                    if (!UpdatesThroughImage())
                        UploadRegion(*texture, bitmap.data(), bytes, x, y, static_cast<int32_t>(width), static_cast<int32_t>(height));
                    else
                        WriteImageRegion(*texture, bitmap.data(), x, y, static_cast<int32_t>(width), static_cast<int32_t>(height));
                }
            }
            const float textureWidth = static_cast<float>(m_TextureWidth);
            const float textureHeight = static_cast<float>(m_TextureHeight);
            const float padded = static_cast<float>(2 * m_CharacterPadding);
            // The rectangle takes in the padding but not the spacing, and starts at the far y edge
            // with a negative height, like vert. A 10 by 12 bitmap at (0, 0) with padding 1 in a
            // 256 square gives (0, 14/256, 12/256, -14/256).
            const Rectf uv(static_cast<float>(tx) / textureWidth, (static_cast<float>(height) + static_cast<float>(ty) + padded) / textureHeight,
                           (padded + static_cast<float>(width)) / textureWidth, -(static_cast<float>(height) + padded) / textureHeight);
            AddCharacterInfo(uv, vert, code, flipped, size, advance, scale, style);
            return true;
        }
        // A pass that began later wraps to the first corner and tries once more, so a page is left
        // only after a full pass. An empty set also lands here, since its begin and end are equal.
        if (m_FreePositions.begin() == start)
        {
            // A 256 by 256 texture with pages of 128 has 2 * 2 = 4, so index 3 is the last.
            // Returning false makes the request rebuild the atlas.
            const int64_t pages = int64_t(m_TextureHeight / static_cast<uint32_t>(m_PageSize)) * (m_TextureWidth / static_cast<uint32_t>(m_PageSize));
            if (int64_t(m_PageIndex) + 1 >= pages)
                return false;
            // Packing state covers the current page alone, so room left in an earlier page is not
            // used again until the next reset.
            ++m_PageIndex;
            ResetPacking();
        }
        else
            m_SearchPosition = m_FreePositions.begin();
    }
}

bool FontRecord::RequestCharacters(const uint16_t* text, int32_t count, int32_t size, FontStyle style, const TextTagList* tags, float scale)
{
    return RequestCharactersWithGrowth(text, count, size, style, tags, scale, scale);
}

bool FontRecord::RequestCharactersWithGrowth(const uint16_t* text, int32_t count, int32_t size, FontStyle style, const TextTagList* tags,
                                             float scale, float growthScale)
{
    if (!IsDynamic())
        return true;
    if (PPtr<Texture>::FromInstanceID(m_Font->GetTexture()).Get() == nullptr && !ResetTexture())
        return false;
    RequestList request(kMemTempAlloc);
    TextFormat bottom;
    bottom.style = style;
    bottom.size = size;
    TextFormatStack formats(bottom, tags != nullptr && !tags->empty() ? tags : nullptr);
    for (int32_t pos = 0; pos < count;)
    {
        bool reachedEnd = false;
        // Several tags can follow each other at one position, so they are applied until none
        // starts there. A tag that ends the text must also end the outer loop, before text[pos] is
        // read.
        while (const TextTag* tag = formats.ApplyNextTag(pos))
        {
            pos += tag->length;
            if (pos >= count)
            {
                reachedEnd = true;
                break;
            }
        }
        if (reachedEnd)
            break;
        const TextFormat& top = formats.Top();
        // Size 0 and the cap are resolved just as MakeCharacterKey does it; otherwise the keys
        // here would not equal those of cached entries.
        const int32_t keySize = std::min(top.size != 0 ? top.size : m_Font->m_FontSize, kMaxFontSize);
        request.Add(CharacterKey{GetCharacterIndex(text[pos]), keySize, static_cast<FontStyle>(top.style), scale});
        ++pos;
    }
    bool rebuilt = false;
    while (true)
    {
        bool placed = false;
        bool failed = false;
        for (const CharacterKey& key : request.keys)
        {
            // Undoes the subtraction in GetCharacterIndex; the 16-bit cast brings a wrapped index
            // back to the character code.
            const uint32_t code = static_cast<uint16_t>(static_cast<uint32_t>(key.index) + static_cast<uint32_t>(m_AsciiStartOffset));
            // The cache test also stamps a glyph it finds, which marks it as used in this frame
            // should a later key force a rebuild.
            if (!HasCharacter(code) || HasCachedCharacter(code, key.size, key.style, key.scale))
                continue;
            if (!AddCharacterToTexture(code, key.size, key.style, key.scale))
            {
                // The remaining keys are not tried, since the reset below empties the atlas and
                // every key is placed again.
                failed = true;
                break;
            }
            placed = true;
        }
        if (!failed)
        {
            // Image writes are sent to the device once for the whole batch, and only if this pass
            // placed something.
            if (placed && UpdatesThroughImage())
            {
                if (Texture2D* texture = PPtr<Texture2D>::FromInstanceID(m_Font->m_Texture).Get())
                    texture->UploadTexture(false);
            }
            if (rebuilt)
            {
                // The refresh may make text request characters and come back here. Lowering the
                // count before notifying lets a request made by the event's listeners count as
                // outermost itself.
                ++s_RefreshNesting;
                RefreshAllTextMeshes();
                const bool outermost = s_RefreshNesting == 1;
                --s_RefreshNesting;
                if (outermost)
                    NotifyTextureRebuilt();
            }
            return true;
        }
        const int32_t growthSize = static_cast<int32_t>(std::floor(static_cast<float>(request.maxSize) * growthScale + 0.5f));
        // A failure after a rebuild means the estimate was too small, so the texture doubles once
        // per pass until everything fits or ResetTexture refuses the size.
        if (rebuilt)
            GrowTexture(growthSize);
        else
        {
            // Density is size squared placed per texel, measured on the current atlas. An empty
            // one gives no measure, so 2.0 is assumed.
            double density = 2.0;
            const dynamic_array<CharacterInfo>& cached = m_CharacterCache.GetEntries();
            if (!cached.empty())
            {
                double total = 0.0;
                const int32_t frame = GetCharacterStampFrame();
                for (const CharacterInfo& info : cached)
                {
                    total += static_cast<double>(info.size) * info.size;
                    const CharacterKey key = KeyOf(info);
                    // Glyphs other text used in this frame join the request and survive the
                    // rebuild. Those with older stamps are dropped, which frees their room.
                    if (info.lastUsedFrame == frame && !request.Contains(key))
                        request.Add(key);
                }
                density = total < 1.0 ? 2.0 : total / (static_cast<double>(m_TextureHeight) * m_TextureWidth);
            }
            // With 25600 placed in 65536 texels the density is about 0.39. A request sum of 51200
            // then needs 131072, or 144179 with the tenth added, and 256 by 256 grows twice to 512
            // by 512.
            const double needed = std::floor(request.sizeSum / density * 1.1 + 0.5);
            // Growth stops once a side passes the largest texture a device takes: the reset below
            // then fails with its message instead of the area wrapping around.
            const uint32_t limit = TextureSizeLimit();
            // If the area is already enough, nothing grows, and the reset gains room just by
            // dropping unused glyphs.
            while (static_cast<double>(m_TextureHeight) * m_TextureWidth < needed && m_TextureWidth <= limit && m_TextureHeight <= limit)
                GrowTexture(growthSize);
        }
        if (!ResetTexture())
            return false;
        rebuilt = true;
    }
}

int32_t FontRecord::CountCharactersThatFit(const uint16_t* text, int32_t count, int32_t size, FontStyle style, float width)
{
    if (IsDynamic() && (PPtr<Texture>::FromInstanceID(m_Font->GetTexture()).Get() != nullptr || ResetTexture()))
    {
        // Every character at the font's own size and style 0, growing by whole sizes.
        RequestCharactersWithGrowth(text, count, 0, kFontStyleNormal, nullptr, 1.0f, 1.0f);
    }
    if (count == 0)
        return 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style);
        // An absent entry and a stored advance of 0 look the same here, and either ends the count
        // with -1.
        if (advance == 0.0f)
            return -1;
        sum += advance;
        // Advances of 5, 5 and 5 in a width of 12 reach 15 at the third, giving 2. A sum equal to
        // the width still fits.
        if (sum > width)
            return i;
    }
    return count;
}

} // namespace morix
