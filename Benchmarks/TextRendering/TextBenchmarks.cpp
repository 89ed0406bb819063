// Text rendering: fonts, their lookups and their stored form.
//
// - FontCharacterAdvance: 1,000,000 seeded codes asked of a cache of 2,000 glyphs through
//   FontRecord::GetCharacterAdvance, against std::lower_bound on a plain sorted std::vector of
//   the same keys (the same order, the advance times the tracking).
// - FontBinaryRead: the binary read of a font of 200 characters and 300 kerning pairs from its
//   stored bytes, against a hand-written reader of the same bytes field by field into a new plain
//   record (the font reads into new arrays too, which reach it only when the read succeeded).
// - FontFaceForCharacter: 100,000 seeded codes (Latin, Greek, Cyrillic; all held by DejaVu Sans)
//   resolved through FontEngine::FindFaceForCharacter on a font named "DejaVu Sans" and "DejaVu
//   Serif" with one fallback font, whose faces are open already, against the glyph-index lookup
//   alone (FT_Get_Char_Index through the engine's wrapper) on the DejaVu Sans face that answers.
//   The installed fonts are the machine's; without DejaVu Sans the rows say so and skip.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/TextRendering/FontEngine/FaceResolution.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// These 2,000 entries cover 500 codes, 32 to 531, as FillCache and the peer both give each code
// four entries.
constexpr int kCacheEntries = 2000;
constexpr int kLookups = 1000000;

// The caller owns the font and ends it with Object::Delete. Reset runs before any field is set, so
// the callers' values go on top of the defaults.
Font* ProduceFont()
{
    Font* font = static_cast<Font*>(ProduceObject(&Font::s_TypeRecord, &Font::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    font->Reset();
    return font;
}

// A dynamic font's cache of 2,000 glyphs: 500 characters at two sizes in two styles.
void FillCache(Font& font)
{
    font.m_FontSize = 16;
    FontRecord& record = font.GetRecord();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.m_Tracking = 1.25f;
    for (int i = 0; i < kCacheEntries; ++i)
    {
        CharacterInfo info;
        // Four consecutive entries share a code: bit 0 of i picks the size and bit 1 the style.
        // For i = 7 that is code 33, size 16, bold, advance 7; for i = 4 it is code 33, size 24,
        // normal, advance 4.
        info.index = 32 + i / 4;
        info.size = (i & 1) != 0 ? 16 : 24;
        info.style = (i & 2) != 0 ? kFontStyleBold : kFontStyleNormal;
        info.advance = static_cast<float>(i % 13);
        record.m_CharacterRects.push_back(info);
    }
    // The entries were pushed straight into m_CharacterRects, so the lookup cache is rebuilt once,
    // after the last of them.
    record.RebuildCharacterCache();
}

struct LookupCode
{
    uint32_t code;
    int32_t size;
    FontStyle style;
};

// The fixed seed gives both rows the same sequence. Codes run from 32 to 551 while the caches end
// at 531, so about 20 in 520 lookups miss and the miss path is measured too. The braces evaluate
// their draws left to right, which keeps code, size and style in a fixed order.
std::vector<LookupCode> SeededCodes()
{
    std::mt19937 random(11u);
    std::vector<LookupCode> codes(kLookups);
    for (LookupCode& code : codes)
        code = {static_cast<uint32_t>(32 + random() % 520), (random() & 1) != 0 ? 16 : 24,
                (random() & 2) != 0 ? kFontStyleBold : kFontStyleNormal};
    return codes;
}

void FontCharacterAdvanceMorix(benchmark::State& state)
{
    Font* font = ProduceFont();
    FillCache(*font);
    const FontRecord& record = font->GetRecord();
    const std::vector<LookupCode> codes = SeededCodes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const LookupCode& code : codes)
            sum += record.GetCharacterAdvance(code.code, code.size, code.style);
        // Hands the sum to the benchmark library as used, so the lookups cannot be optimised away.
        benchmark::DoNotOptimize(sum);
    }
    Object::Delete(font);
}

struct PlainEntry
{
    uint32_t index;
    int32_t size;
    uint32_t style;
    float scale;
    float advance;
};

// Orders by code, then size, then style descending, then scale; the advance takes no part. For
// code 32 the order is 16 bold, 16 normal, 24 bold, 24 normal, which are the entries made from i =
// 3, 1, 2 and 0.
bool PlainLess(const PlainEntry& a, const PlainEntry& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return a.style > b.style;
    return a.scale < b.scale;
}

// The styles are written as 1u and 0u here, while the search keys take theirs from FontStyle, so
// these numbers must equal kFontStyleBold and kFontStyleNormal or no key would match.
void FontCharacterAdvancePeer(benchmark::State& state)
{
    std::vector<PlainEntry> entries;
    for (int i = 0; i < kCacheEntries; ++i)
        entries.push_back(
            {static_cast<uint32_t>(32 + i / 4), (i & 1) != 0 ? 16 : 24, (i & 2) != 0 ? 1u : 0u, 1.0f, static_cast<float>(i % 13)});
    // The fill order is not the search order: i = 0 (size 24, normal) comes last among the entries
    // of code 32. std::lower_bound needs the entries sorted by the same PlainLess.
    std::sort(entries.begin(), entries.end(), PlainLess);
    // Must stay equal to the m_Tracking that FillCache sets, or the two rows sum different values.
    const float tracking = 1.25f;
    const std::vector<LookupCode> codes = SeededCodes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const LookupCode& code : codes)
        {
            const PlainEntry key{code.code, code.size, code.style, 1.0f, 0.0f};
            const auto found = std::lower_bound(entries.begin(), entries.end(), key, PlainLess);
            // lower_bound answers the first entry not less than the key, which may be a later one.
            // The second test accepts it only when neither is less than the other. Code 540 lies
            // past the last entry and gives end(), which adds nothing.
            if (found != entries.end() && !PlainLess(key, *found))
                sum += found->advance * tracking;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// ---- The stored form

constexpr int kCharacters = 200;
constexpr int kKerningPairs = 300;

// Both read rows take their input from here, so they parse the same bytes. The font is written
// through its own VirtualTransfer, and a change to the stored layout must be followed in
// FontBinaryReadPeer.
std::vector<uint8_t> StoredFontBytes()
{
    Font* font = ProduceFont();
    font->SetName("Benchmark Font");
    font->m_FontSize = 16;
    FontRecord& record = font->GetRecord();
    for (int i = 0; i < kCharacters; ++i)
    {
        CharacterInfo info;
        info.index = i;
        info.uv = Rectf(0.01f * static_cast<float>(i), 0.5f, 0.01f, 0.02f);
        info.vert = Rectf(0.0f, 12.0f, 8.0f, -12.0f);
        info.advance = 9.0f;
        record.m_CharacterRects.push_back(info);
    }
    // Gives 15 left codes (65 to 79) with 20 right codes each (65 to 84), so no pair repeats; i =
    // 45 makes the pair 67, 70.
    for (int i = 0; i < kKerningPairs; ++i)
        record.m_KerningValues.push_back(KerningPair{static_cast<uint16_t>(65 + i / 20), static_cast<uint16_t>(65 + i % 20), -0.5f});
    const char data[] = "font file bytes";
    // sizeof counts the closing zero, so 16 bytes are stored.
    record.m_FontData.assign(data, data + sizeof(data));
    record.m_FontNames.push_back(String("Benchmark Sans"));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    font->VirtualTransfer(write);
    // The writer is completed before the bytes are copied out for the caller.
    write.GetCacheWriter().CompleteWriting();
    Object::Delete(font);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void FontBinaryReadMorix(benchmark::State& state)
{
    const std::vector<uint8_t> stored = StoredFontBytes();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.data(), stored.data() + stored.size());
    Font* font = ProduceFont();
    for (auto _ : state)
    {
        // The reader and the transfer are made anew in each pass so that it starts at offset 0;
        // their setup is part of the measured time. The font itself is reused.
        MemoryStreamCacheReader cache(bytes);
        BinaryReadTransfer read;
        read.GetCacheReader().InitRead(cache, 0, bytes.size());
        font->VirtualTransfer(read);
        read.GetCacheReader().EndReading();
        benchmark::DoNotOptimize(font->GetRecord().m_KerningValues.data());
    }
    Object::Delete(font);
}

// Takes 41 bytes in the stored form (4 + 16 + 16 + 4 + 1), which the reader's Align rounds up to
// 44.
struct PlainCharacter
{
    uint32_t index;
    float uv[4];
    float vert[4];
    float advance;
    bool flipped;
};

struct PlainKerning
{
    uint16_t left;
    uint16_t right;
    float value;
};

// The members stand in the order in which FontBinaryReadPeer reads them. The plain numbers have no
// initial value and hold something only once Take has filled them.
struct PlainFont
{
    std::string name;
    float lineSpacing;
    int32_t materialFile;
    int64_t materialPath;
    float fontSize;
    int32_t textureFile;
    int64_t texturePath;
    int32_t asciiStartOffset;
    float tracking;
    int32_t characterSpacing;
    int32_t characterPadding;
    int32_t convertCase;
    std::vector<PlainCharacter> characters;
    std::vector<PlainKerning> kerning;
    float pixelScale;
    std::vector<char> fontData;
    float ascent;
    float descent;
    uint32_t defaultStyle;
    std::vector<std::string> names;
    std::vector<std::pair<int32_t, int64_t>> fallbacks;
    int32_t renderingMode;
    bool legacyBounds;
};

// Walks forward through bytes it does not own: the vector must outlive the reader and must not be
// resized meanwhile.
class PlainReader
{
public:
    explicit PlainReader(const std::vector<uint8_t>& bytes) : m_At(bytes.data()), m_Start(bytes.data()) {}
    template<class T>
    void Take(T& value)
    {
        // A copy rather than a cast, because a field may lie at an offset that does not suit its
        // type. After the 14-character name, materialPath starts at offset 28, which is no
        // multiple of 8.
        std::memcpy(&value, m_At, sizeof(T));
        m_At += sizeof(T);
    }
    // Rounds the position up to a multiple of 4, counted from the start of the data and not from
    // the memory address. Offset 18 moves by 2 to 20; at offset 20 the outer remainder turns 4
    // into 0, without which an aligned position would skip four bytes.
    void Align() { m_At += (4 - (m_At - m_Start) % 4) % 4; }
    // A string is a 32-bit length, its characters without a closing zero, then padding. "Benchmark
    // Font" takes 4 + 14 bytes and 2 of padding.
    void Text(std::string& text)
    {
        int32_t length = 0;
        Take(length);
        text.assign(reinterpret_cast<const char*>(m_At), static_cast<size_t>(length));
        m_At += length;
        Align();
    }

private:
    const uint8_t* m_At;
    const uint8_t* m_Start;
};

// The bytes carry no field names or tags, so the order and width of each Take are the format: one
// field left out or of another size would shift everything after it.
void FontBinaryReadPeer(benchmark::State& state)
{
    const std::vector<uint8_t> stored = StoredFontBytes();
    for (auto _ : state)
    {
        // A new record each time, as a read into a new object fills one.
        PlainFont font;
        PlainReader in(stored);
        in.Text(font.name);
        in.Take(font.lineSpacing);
        in.Take(font.materialFile);
        in.Take(font.materialPath);
        in.Take(font.fontSize);
        in.Take(font.textureFile);
        in.Take(font.texturePath);
        // Moves nothing here, as the fields since the name's padding are 4 or 8 bytes wide.
        in.Align();
        in.Take(font.asciiStartOffset);
        in.Take(font.tracking);
        in.Take(font.characterSpacing);
        in.Take(font.characterPadding);
        in.Take(font.convertCase);
        // One variable serves as the length of each array in turn; it is read right before the
        // resize that uses it.
        int32_t count = 0;
        in.Take(count);
        font.characters.resize(static_cast<size_t>(count));
        for (PlainCharacter& character : font.characters)
        {
            in.Take(character.index);
            for (float& value : character.uv)
                in.Take(value);
            for (float& value : character.vert)
                in.Take(value);
            in.Take(character.advance);
            in.Take(character.flipped);
            // The one-byte flag leaves the position 3 bytes short of a multiple of 4; the next
            // character, or the kerning count, starts after that padding.
            in.Align();
        }
        in.Take(count);
        font.kerning.resize(static_cast<size_t>(count));
        for (PlainKerning& pair : font.kerning)
        {
            in.Take(pair.left);
            in.Take(pair.right);
            in.Take(pair.value);
        }
        in.Take(font.pixelScale);
        in.Take(count);
        font.fontData.resize(static_cast<size_t>(count));
        for (char& byte : font.fontData)
            in.Take(byte);
        // Bytes are stored without gaps, so the padding comes once, after the whole array.
        in.Align();
        in.Take(font.ascent);
        in.Take(font.descent);
        in.Take(font.defaultStyle);
        in.Take(count);
        font.names.resize(static_cast<size_t>(count));
        for (std::string& name : font.names)
            in.Text(name);
        in.Take(count);
        font.fallbacks.resize(static_cast<size_t>(count));
        for (auto& [file, path] : font.fallbacks)
        {
            in.Take(file);
            in.Take(path);
        }
        in.Take(font.renderingMode);
        in.Take(font.legacyBounds);
        benchmark::DoNotOptimize(font.kerning.data());
        // With the kerning pointer handed out above, this makes the compiler treat that memory as
        // read, so the writes to it must really happen.
        benchmark::ClobberMemory();
    }
}
// ---- Faces for characters

constexpr int kFaceLookups = 100000;

// A font named DejaVu Sans and DejaVu Serif with one fallback font, its faces opened by a first
// lookup; deleted with the scope.
struct FaceFonts
{
    FaceFonts()
    {
        // The fallback is made first because the main font's record stores its instance ID.
        fallback = ProduceFont();
        fallback->GetRecord().m_ConvertCase = kFontConvertCaseDynamic;
        fallback->GetRecord().m_FontNames.push_back(String("DejaVu Serif"));
        font = ProduceFont();
        FontRecord& record = font->GetRecord();
        record.m_ConvertCase = kFontConvertCaseDynamic;
        record.m_FontNames.push_back(String("DejaVu Sans"));
        record.m_FontNames.push_back(String("DejaVu Serif"));
        record.m_FallbackFonts.push_back(fallback->GetInstanceID());
        const FontRecord& other = fallback->GetRecord();
        // The answer is dropped; the call is made for its effect of opening the fallback's faces
        // before any timing.
        FontEngine::FindFaceForCharacter(*other.m_FaceCache, other.m_FontNames, other.m_FallbackFonts, kFontStyleNormal, 'A');
        // The face that answers for 'A' becomes the reference for both rows; null makes them skip.
        sans = FontEngine::FindFaceForCharacter(*record.m_FaceCache, record.m_FontNames, record.m_FallbackFonts, kFontStyleNormal, 'A');
    }
    ~FaceFonts()
    {
        Object::Delete(font);
        Object::Delete(fallback);
    }
    // A copy would delete the same two fonts a second time.
    FaceFonts(const FaceFonts&) = delete;
    FaceFonts& operator=(const FaceFonts&) = delete;

    Font* font = nullptr;
    Font* fallback = nullptr;
    FreeTypeFaceHandle sans = nullptr;
};

// Seeded codes from printable ASCII, Greek and Cyrillic that the face holds.
std::vector<uint32_t> FaceCodes(FreeTypeFaceHandle face)
{
    // Both ends are included, which gives 95, 57 and 64 codes. The ranges are drawn equally often,
    // whatever their length.
    constexpr uint32_t kRanges[][2] = {{0x20, 0x7e}, {0x391, 0x3c9}, {0x410, 0x44f}};
    std::mt19937 random(23u);
    std::vector<uint32_t> codes;
    // Draws until enough codes are held, so a gap such as the unassigned 0x3a2 is drawn again and
    // not counted. The loop ends because the face passed in has answered for 'A', which lies in
    // the first range.
    while (codes.size() < static_cast<size_t>(kFaceLookups))
    {
        const auto& range = kRanges[random() % 3];
        const uint32_t code = range[0] + static_cast<uint32_t>(random() % (range[1] - range[0] + 1));
        if (FreeTypeFaceHasGlyph(face, code))
            codes.push_back(code);
    }
    return codes;
}

void FontFaceForCharacterMorix(benchmark::State& state)
{
    FaceFonts fonts;
    // The return matters as much as the message: FaceCodes below would otherwise be given a null
    // face.
    if (fonts.sans == nullptr)
    {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::vector<uint32_t> codes = FaceCodes(fonts.sans);
    FontRecord& record = fonts.font->GetRecord();
    for (auto _ : state)
    {
        size_t found = 0;
        // Counts the codes that resolve to the reference face; the comparison also gives each
        // answer a use.
        for (const uint32_t code : codes)
            found += FontEngine::FindFaceForCharacter(*record.m_FaceCache, record.m_FontNames, record.m_FallbackFonts, kFontStyleNormal,
                                                      code) == fonts.sans;
        benchmark::DoNotOptimize(found);
    }
}

// The same seed and the same kind of face give this row the codes of the other one. It asks one
// known face directly, without names, style or fallbacks, so the difference between the rows is
// the cost of resolving.
void FontFaceForCharacterPeer(benchmark::State& state)
{
    FaceFonts fonts;
    if (fonts.sans == nullptr)
    {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::vector<uint32_t> codes = FaceCodes(fonts.sans);
    for (auto _ : state)
    {
        size_t found = 0;
        // FaceCodes kept only codes this face holds, so the count reaches 100,000 in each pass.
        for (const uint32_t code : codes)
            found += FreeTypeFaceHasGlyph(fonts.sans, code);
        benchmark::DoNotOptimize(found);
    }
}
} // namespace

// The two rows of a pair share the part of the name before the slash, so a filter on it runs both.
// The unit changes only how times are shown.
BENCHMARK(FontCharacterAdvanceMorix)->Name("FontCharacterAdvance/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(FontCharacterAdvancePeer)->Name("FontCharacterAdvance/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(FontBinaryReadMorix)->Name("FontBinaryRead/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(FontBinaryReadPeer)->Name("FontBinaryRead/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(FontFaceForCharacterMorix)->Name("FontFaceForCharacter/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(FontFaceForCharacterPeer)->Name("FontFaceForCharacter/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
