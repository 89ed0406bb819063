// Text layout: rich-text tags, the layout run and the text mesh cache.
//
// - TextTagsParse: ParseTextTags over a 16,000-character text with a tag every 20 characters
//   (bold, colour and size tags, opened and closed in turn), against a plain loop over the same
//   units that only finds the "<" characters.
// - TextLayoutParagraph (2,000 characters) and TextLayoutParagraph10k (10,000): a paragraph of
//   words wrapped at 300 units, left-aligned, over a static font of 95 glyphs, against a plain
//   greedy line breaker over the same glyphs found with std::lower_bound that writes what the
//   layout writes: the quads with colour and texture coordinates, the cursors, advances, sizes,
//   indices and line records, each finished line moved onto its baseline. The Morix row runs
//   the two in turn, compares their outputs bit for bit and prints vs_peer with the cores and
//   the load.
// - TextMeshGeneratorHit: a request that finds its generator in a cache of 200, against a
//   std::unordered_map lookup keyed by the same settings and text.
// - FontRequestPlaced: a character request of a dynamic font whose 200 characters are all in
//   its atlas already (each only stamped), against 200 std::lower_bound lookups in a sorted
//   std::vector of the same keys. Without DejaVu Sans installed the rows say so and skip.
// - TextMeshRebuild: a text mesh's rebuild of an unchanged 100-character text (its generator a
//   cache hit), against copying the same generator mesh into a mesh under the same transform.
// - TextGeneratorPopulate: the scripting generator's populate of a 200-character label (no best
//   fit, left in a 400 x 100 rectangle) over the static font, against the same layout run and the
//   copies into vertices, characters and lines written out plainly (offset, then y turned up).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextGenerator.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Layout/TextLayout.h"
#include "Modules/TextRendering/Markup/TextTagParser.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kTaggedTextLength = 16000;

std::vector<uint16_t> TaggedUnits()
{
    static const char* const kTags[] = {"<b>", "</b>", "<color=#ff8000>", "</color>", "<size=20>", "</size>"};
    std::string text;
    size_t next = 0;
    while (text.size() < kTaggedTextLength)
    {
        if (text.size() % 20 == 0)
            text += kTags[next++ % 6];
        else
            text += static_cast<char>('a' + text.size() % 26);
    }
    // Every tag closed: the list stays valid.
    while (next % 6 != 0)
        text += kTags[next++ % 6];
    return std::vector<uint16_t>(text.begin(), text.end());
}

UTF16String MakeText(const std::vector<uint16_t>& units)
{
    UTF16String text;
    text.Borrow(units.data(), static_cast<int32_t>(units.size()));
    return text;
}

void TextTagsParseMorix(benchmark::State& state)
{
    const std::vector<uint16_t> units = TaggedUnits();
    const UTF16String text = MakeText(units);
    TextTagList tags(kMemTempAlloc);
    for (auto _ : state)
    {
        ParseTextTags(text, tags);
        benchmark::DoNotOptimize(tags.data());
    }
    if (tags.empty())
        state.SkipWithError("the text's tags did not parse");
}

void TextTagsParsePeer(benchmark::State& state)
{
    const std::vector<uint16_t> units = TaggedUnits();
    std::vector<int32_t> found;
    found.reserve(units.size());
    for (auto _ : state)
    {
        found.clear();
        for (size_t i = 0; i < units.size(); ++i)
        {
            if (units[i] == '<')
                found.push_back(static_cast<int32_t>(i));
        }
        benchmark::DoNotOptimize(found.data());
    }
}
// ---- The layout run

constexpr float kWrapWidth = 300.0f;

float GlyphAdvance(uint32_t code) { return static_cast<float>(4 + code % 7); }

// A static font of the printable ASCII glyphs, advances 4 to 10.
Font* MakeBenchmarkFont()
{
    Font* font = static_cast<Font*>(ProduceObject(&Font::s_TypeRecord, &Font::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    font->Reset();
    font->m_FontSize = 16;
    font->m_LineSpacing = 19.0f;
    FontRecord& record = font->GetRecord();
    record.m_Ascent = 15.0f;
    record.m_Descent = -4.0f;
    for (uint32_t code = 32; code < 127; ++code)
    {
        CharacterInfo info;
        info.index = static_cast<int32_t>(code);
        info.advance = GlyphAdvance(code);
        if (code != 32)
            info.vert = Rectf(0.5f, 12.0f, info.advance - 1.0f, -14.0f);
        record.m_CharacterRects.push_back(info);
    }
    record.RebuildCharacterCache();
    return font;
}

std::vector<uint16_t> ParagraphUnits(size_t length)
{
    std::vector<uint16_t> units;
    uint32_t seed = 7;
    while (units.size() < length)
    {
        seed = seed * 1103515245u + 12345u;
        const size_t word = 2 + (seed >> 16) % 9;
        for (size_t i = 0; i < word && units.size() < length; ++i)
            units.push_back(static_cast<uint16_t>('a' + (seed >> (i % 13)) % 26));
        if (units.size() < length)
            units.push_back(' ');
    }
    return units;
}

// The glyph table a plain program would keep: code, quad and texture rectangles, advance.
struct PlainGlyph
{
    uint32_t code;
    Rectf vert;
    Rectf uv;
    float advance;
};

struct PlainLine
{
    int32_t firstCharacter;
    int32_t height;
    float top;
    float leading;
};

// What a layout run writes: a quad a slot, the cursors, advances, sizes, indices and lines.
struct PlainLayoutOutput
{
    std::vector<UIVertex> vertices;
    std::vector<Vector2f> cursors;
    std::vector<float> advances;
    std::vector<float> sizes;
    std::vector<uint16_t> indices;
    std::vector<PlainLine> lines;
};

std::vector<PlainGlyph> PlainGlyphTable()
{
    std::vector<PlainGlyph> table;
    for (uint32_t code = 32; code < 127; ++code)
    {
        const float advance = GlyphAdvance(code);
        const Rectf vert = code != 32 ? Rectf(0.5f, 12.0f, advance - 1.0f, -14.0f) : Rectf();
        table.push_back({code, vert, Rectf(), advance});
    }
    return table;
}

// A greedy line breaker writing what the layout run writes: each character's quad (position,
// colour and texture coordinate), its cursor position, advance and size, six indices a glyph,
// and a line record; a word that does not fit moves to the start of the next line, and each
// finished line is moved down onto its baseline. One more slot after the last character ends
// the last line.
void PlainLayout(const std::vector<PlainGlyph>& table, const std::vector<uint16_t>& units, PlainLayoutOutput& out)
{
    const size_t n = units.size();
    constexpr float kAscent = 15.0f;
    constexpr float kDescent = -4.0f;
    constexpr float kLineHeight = 19.0f;
    constexpr float kSize = 16.0f;
    const ColorRGBA32 white(255, 255, 255, 255);
    out.vertices.resize(4 * n + 4);
    out.cursors.assign(n + 1, Vector2f(0.0f, 0.0f));
    out.advances.assign(n + 1, 0.0f);
    out.sizes.assign(n + 1, kSize);
    out.indices.clear();
    out.indices.reserve(6 * n);
    out.lines.clear();
    UIVertex* vertices = out.vertices.data();
    Vector2f* cursors = out.cursors.data();
    float x = 0.0f;
    float y = 0.0f;
    size_t lineStart = 0;
    size_t wordStart = 0;
    float wordStartX = 0.0f;
    // Moves a finished line's quads and cursors down onto its baseline; answers the offset.
    const auto finishLine = [&](size_t first, size_t end) {
        const float offset = out.lines.empty() ? kAscent : kLineHeight;
        for (size_t k = first; k < end; ++k)
        {
            for (size_t corner = 0; corner < 4; ++corner)
                vertices[4 * k + corner].position.y += offset;
            cursors[k].y += offset;
        }
        y += offset;
        out.lines.push_back(
            {static_cast<int32_t>(first), static_cast<int32_t>(kLineHeight), y - kAscent, kLineHeight - (kAscent - kDescent)});
        return offset;
    };
    for (size_t i = 0; i < n; ++i)
    {
        const auto found = std::lower_bound(table.begin(), table.end(), static_cast<uint32_t>(units[i]),
                                            [](const PlainGlyph& entry, uint32_t code) { return entry.code < code; });
        const PlainGlyph* glyph = found != table.end() && found->code == units[i] ? &*found : nullptr;
        const float advance = glyph != nullptr ? glyph->advance : 0.0f;
        cursors[i] = Vector2f(x, y - kAscent);
        out.advances[i] = advance;
        UIVertex* v = &vertices[4 * i];
        if (units[i] == ' ')
        {
            for (size_t corner = 0; corner < 4; ++corner)
                v[corner].position = Vector3f(corner == 1 || corner == 2 ? x + advance : x, y, 0.0f);
            wordStart = i + 1;
            wordStartX = x + advance;
            x += advance;
            continue;
        }
        const Rectf vert = glyph != nullptr ? glyph->vert : Rectf();
        const Rectf uv = glyph != nullptr ? glyph->uv : Rectf();
        const float right = vert.x + vert.width;
        const float bottom = vert.y + vert.height;
        v[0].position = Vector3f(x + vert.x, y - vert.y, 0.0f);
        v[1].position = Vector3f(x + right, y - vert.y, 0.0f);
        v[2].position = Vector3f(x + right, y - bottom, 0.0f);
        v[3].position = Vector3f(x + vert.x, y - bottom, 0.0f);
        v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[3].uv0 = Vector2f(uv.x, uv.y);
        for (size_t corner = 0; corner < 4; ++corner)
            v[corner].color = white;
        const uint16_t base = static_cast<uint16_t>(4 * i);
        const uint16_t quad[6] = {static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                  static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3), base};
        out.indices.insert(out.indices.end(), quad, quad + 6);
        if (x + advance > kWrapWidth && wordStartX > 0.0f)
        {
            // The line ends before the word, which moves to the start of the next line.
            const float offset = finishLine(lineStart, wordStart);
            const float shift = wordStartX;
            for (size_t k = wordStart; k <= i; ++k)
            {
                for (size_t corner = 0; corner < 4; ++corner)
                {
                    vertices[4 * k + corner].position.x -= shift;
                    vertices[4 * k + corner].position.y += offset;
                }
                cursors[k].x -= shift;
                cursors[k].y += offset;
            }
            x -= shift;
            wordStartX = 0.0f;
            lineStart = wordStart;
        }
        x += advance;
    }
    // The end slot: a line end at the pen, then the last line.
    cursors[n] = Vector2f(x, y - kAscent);
    for (size_t corner = 0; corner < 4; ++corner)
        vertices[4 * n + corner].position = Vector3f(x, y, 0.0f);
    finishLine(lineStart, n + 1);
}

// False unless the layout run wrote what the plain line breaker wrote, bit for bit.
bool SameLayout(const TextLayout& layout, const std::vector<UIVertex>& vertices, const PlainLayoutOutput& plain)
{
    const size_t slots = plain.cursors.size();
    const auto sameBytes = [](const auto& a, const auto& b, size_t count) {
        return a.size() >= count && b.size() >= count && (count == 0 || std::memcmp(a.data(), b.data(), count * sizeof(a[0])) == 0);
    };
    if (layout.GetVertexCount() != 4 * slots || !sameBytes(vertices, plain.vertices, 4 * slots) ||
        layout.GetCursorPositions().size() != slots || !sameBytes(layout.GetCursorPositions(), plain.cursors, slots) ||
        !sameBytes(layout.GetAdvances(), plain.advances, slots) || !sameBytes(layout.GetSizes(), plain.sizes, slots) ||
        layout.GetIndices(0).size() != plain.indices.size() || !sameBytes(layout.GetIndices(0), plain.indices, plain.indices.size()) ||
        layout.GetLines().size() != plain.lines.size())
        return false;
    for (size_t i = 0; i < plain.lines.size(); ++i)
    {
        const TextLineInfo& line = layout.GetLines()[i];
        const PlainLine& expected = plain.lines[i];
        if (line.firstCharacter != expected.firstCharacter || line.height != expected.height || line.top != expected.top ||
            line.leading != expected.leading)
            return false;
    }
    return true;
}

// The layout run and the plain line breaker in turn (vs_peer, cores and load), outputs compared.
void TextLayoutParagraphMorix(benchmark::State& state)
{
    Font* font = MakeBenchmarkFont();
    const std::vector<uint16_t> units = ParagraphUnits(static_cast<size_t>(state.range(0)));
    UTF16String text;
    text.Borrow(units.data(), static_cast<int32_t>(units.size()));
    std::vector<UIVertex> vertices(4 * units.size() + 4);
    TextLayoutSettings settings;
    settings.extents = Vector2f(kWrapWidth, FLT_MAX);
    const std::vector<PlainGlyph> table = PlainGlyphTable();
    PlainLayoutOutput plain;
    bench::RunPairedRow(
        state,
        [&] {
            TextLayout layout(text, font->GetRecord(), settings, vertices.data(), vertices.size());
            layout.Prepare();
            layout.Layout(nullptr);
            benchmark::DoNotOptimize(layout.GetLines().size());
        },
        [&] {
            PlainLayout(table, units, plain);
            benchmark::DoNotOptimize(plain.vertices.data());
        });
    // Once more, untimed, for the comparison.
    PlainLayout(table, units, plain);
    TextLayout layout(text, font->GetRecord(), settings, vertices.data(), vertices.size());
    layout.Prepare();
    layout.Layout(nullptr);
    if (!SameLayout(layout, vertices, plain))
        state.SkipWithError("the layout run's output differs from the line breaker's");
    Object::Delete(font);
}

void TextLayoutParagraphPeer(benchmark::State& state)
{
    const std::vector<PlainGlyph> table = PlainGlyphTable();
    const std::vector<uint16_t> units = ParagraphUnits(static_cast<size_t>(state.range(0)));
    PlainLayoutOutput plain;
    for (auto _ : state)
    {
        PlainLayout(table, units, plain);
        benchmark::DoNotOptimize(plain.lines.size());
        benchmark::DoNotOptimize(plain.vertices.data());
        benchmark::DoNotOptimize(plain.indices.data());
    }
}

// ---- The text mesh cache

constexpr int kCachedGenerators = 200;

std::string LabelText(int i) { return "label " + std::to_string(i) + " of the benchmark"; }

void TextMeshGeneratorHitMorix(benchmark::State& state)
{
    Font* font = MakeBenchmarkFont();
    TextMeshGenerator::ClearCache();
    std::vector<UTF16String> texts;
    for (int i = 0; i < kCachedGenerators; ++i)
        texts.emplace_back(LabelText(i).c_str(), kMemUTF16String);
    for (const UTF16String& text : texts)
        TextMeshGenerator::Get(text, &font->GetRecord(), 0, 0, false, false, 0.0f, 4.0f, 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 0, 0);
    size_t next = 0;
    for (auto _ : state)
    {
        const UTF16String& text = texts[next];
        next = (next + 37) % texts.size();
        benchmark::DoNotOptimize(TextMeshGenerator::Get(text, &font->GetRecord(), 0, 0, false, false, 0.0f, 4.0f, 1.0f, 1.0f,
                                                        ColorRGBA32(255, 255, 255, 255), 0, 0));
    }
    TextMeshGenerator::ClearCache();
    Object::Delete(font);
}

struct PlainGeneratorKey
{
    int32_t font;
    int32_t anchor;
    int32_t alignment;
    float wrapWidth;
    float tabSize;
    float lineSpacing;
    float pixelsPerUnit;
    int32_t fontSize;
    int32_t fontStyle;
    uint32_t color;
    bool richText;
    bool pixelCorrect;
    std::u16string text;
    bool operator==(const PlainGeneratorKey& other) const = default;
};

struct PlainGeneratorHash
{
    size_t operator()(const PlainGeneratorKey& key) const
    {
        size_t hash = std::hash<std::u16string>()(key.text);
        for (int32_t value : {key.font, key.anchor, key.alignment, key.fontSize, key.fontStyle, static_cast<int32_t>(key.color)})
            hash = hash * 31 + static_cast<size_t>(value);
        return hash;
    }
};

void TextMeshGeneratorHitPeer(benchmark::State& state)
{
    std::unordered_map<PlainGeneratorKey, int, PlainGeneratorHash> cache;
    std::vector<PlainGeneratorKey> keys;
    for (int i = 0; i < kCachedGenerators; ++i)
    {
        const std::string text = LabelText(i);
        PlainGeneratorKey key{1, 0, 0, 0.0f, 4.0f, 1.0f, 1.0f, 0, 0, 0xFFFFFFFFu, false, false, std::u16string(text.begin(), text.end())};
        cache.emplace(key, i);
        keys.push_back(key);
    }
    size_t next = 0;
    for (auto _ : state)
    {
        const PlainGeneratorKey& key = keys[next];
        next = (next + 37) % keys.size();
        benchmark::DoNotOptimize(cache.find(key));
    }
}
// ---- Character requests of placed glyphs

constexpr int kRequestCharacters = 200;

void FontRequestPlacedMorix(benchmark::State& state)
{
    dynamic_array<String> names(kMemTempAlloc);
    names.push_back(String("DejaVu Sans"));
    Font* font = CreateDynamicFont(names, 16);
    std::vector<uint16_t> text;
    for (int i = 0; i < kRequestCharacters; ++i)
        text.push_back(static_cast<uint16_t>(0x21 + i));
    FontRecord& record = font->GetRecord();
    if (!record.RequestCharacters(text.data(), kRequestCharacters, 0, kFontStyleNormal, nullptr, 1.0f) ||
        !record.HasCachedCharacter(0x21, 16, kFontStyleNormal, 1.0f))
        state.SkipWithError("DejaVu Sans is not installed or its glyphs did not place");
    for (auto _ : state)
        benchmark::DoNotOptimize(record.RequestCharacters(text.data(), kRequestCharacters, 0, kFontStyleNormal, nullptr, 1.0f));
    TextMeshGenerator::ClearCache();
    Object::Delete(PPtr<Object>::FromInstanceID(font->m_Texture).Get());
    Object::Delete(PPtr<Object>::FromInstanceID(font->m_DefaultMaterial).Get());
    Object::Delete(font);
}

void FontRequestPlacedPeer(benchmark::State& state)
{
    std::vector<uint64_t> keys;
    for (int i = 0; i < 2000; ++i)
        keys.push_back(uint64_t(0x21 + i) << 32 | 16u);
    std::sort(keys.begin(), keys.end());
    std::vector<uint64_t> wanted;
    for (int i = 0; i < kRequestCharacters; ++i)
        wanted.push_back(uint64_t(0x21 + i) << 32 | 16u);
    for (auto _ : state)
    {
        int found = 0;
        for (uint64_t key : wanted)
        {
            const auto at = std::lower_bound(keys.begin(), keys.end(), key);
            found += at != keys.end() && *at == key ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
// ---- Text mesh rebuilds

const char* HundredCharacters()
{
    return "The quick brown fox jumps over the lazy dog, then naps in the warm sun "
           "until dinner time comes by...";
}

void TextMeshRebuildMorix(benchmark::State& state)
{
    Font* font = MakeBenchmarkFont();
    TextMeshGenerator::ClearCache();
    auto* text =
        static_cast<TextMesh*>(ProduceObject(&TextMesh::s_TypeRecord, &TextMesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    text->Reset();
    text->SetFont(font->GetInstanceID());
    const std::string line = HundredCharacters();
    text->SetText(line.c_str(), line.size());
    for (auto _ : state)
    {
        text->RebuildMesh();
        benchmark::DoNotOptimize(text->GetMeshIfMade());
    }
    text->CleanupBeforeDestroy();
    Object::Delete(text);
    TextMeshGenerator::ClearCache();
    Object::Delete(font);
}

void TextMeshRebuildPeer(benchmark::State& state)
{
    Font* font = MakeBenchmarkFont();
    TextMeshGenerator::ClearCache();
    const UTF16String text(HundredCharacters(), kMemUTF16String);
    TextMeshGenerator* generator =
        TextMeshGenerator::Get(text, &font->GetRecord(), 0, 0, true, false, 0.0f, 4.0f, 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 0, 0);
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->Reset();
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(0.1f, -0.1f, 0.1f));
    for (auto _ : state)
    {
        mesh->CopyTransformed(*generator->mesh, matrix);
        benchmark::DoNotOptimize(mesh);
    }
    Object::Delete(mesh);
    TextMeshGenerator::ClearCache();
    Object::Delete(font);
}
} // namespace

constexpr size_t kLabelLength = 200;

std::string LabelText()
{
    std::string text;
    while (text.size() < kLabelLength)
        text += text.size() % 7 == 6 ? ' ' : static_cast<char>('a' + text.size() % 26);
    return text;
}

void TextGeneratorPopulateMorix(benchmark::State& state)
{
    Font* font = MakeBenchmarkFont();
    const String text(LabelText().c_str());
    TextGeneratorSettings settings;
    settings.extents = Vector2f(400.0f, 100.0f);
    TextGenerator generator;
    for (auto _ : state)
    {
        generator.Populate(text, &font->GetRecord(), settings, nullptr);
        benchmark::DoNotOptimize(generator.GetVertexCount());
    }
    Object::Delete(font);
}

void TextGeneratorPopulatePeer(benchmark::State& state)
{
    Font* font = MakeBenchmarkFont();
    const std::string label = LabelText();
    std::vector<UIVertex> vertices(4 * label.size() + 4);
    std::vector<UICharInfo> characters;
    std::vector<UILineInfo> lines;
    TextLayoutSettings settings;
    settings.extents = Vector2f(400.0001f, 100.0001f);
    settings.pixelsPerUnit = 1.0f;
    settings.tabSize = 4;
    settings.pixelCorrect = true;
    for (auto _ : state)
    {
        UTF16String text(label.c_str(), kMemUTF16String);
        TextLayout layout(text, font->GetRecord(), settings, vertices.data(), vertices.size());
        layout.Prepare();
        layout.Layout(nullptr);
        const Rectf bounds = layout.ComputeBounds();
        // Anchor 0 with pivot (0, 0): the block against the top, the pivot at the bottom, rounded.
        const float dy = std::floor(-bounds.y - 100.0001f + 0.5f);
        for (size_t i = 0; i < layout.GetVertexCount(); ++i)
            vertices[i].position.y = -(vertices[i].position.y + dy);
        characters.clear();
        for (size_t i = 0; i < layout.GetCursorPositions().size(); ++i)
            characters.push_back(
                UICharInfo{Vector2f(layout.GetCursorPositions()[i].x, -(layout.GetCursorPositions()[i].y + dy)), layout.GetAdvances()[i]});
        lines.clear();
        for (const TextLineInfo& line : layout.GetLines())
            lines.push_back(UILineInfo{line.firstCharacter, line.height, -(line.top + dy), line.leading});
        benchmark::DoNotOptimize(characters.data());
        benchmark::DoNotOptimize(lines.data());
    }
    Object::Delete(font);
}

BENCHMARK(TextTagsParseMorix)->Name("TextTagsParse/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextTagsParsePeer)->Name("TextTagsParse/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextLayoutParagraphMorix)->Name("TextLayoutParagraph/Morix")->Arg(2000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(TextLayoutParagraphPeer)->Name("TextLayoutParagraph/Peer")->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextLayoutParagraphMorix)->Name("TextLayoutParagraph10k/Morix")->Arg(10000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(TextLayoutParagraphPeer)->Name("TextLayoutParagraph10k/Peer")->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextMeshGeneratorHitMorix)->Name("TextMeshGeneratorHit/Morix");
BENCHMARK(TextMeshGeneratorHitPeer)->Name("TextMeshGeneratorHit/Peer");
BENCHMARK(FontRequestPlacedMorix)->Name("FontRequestPlaced/Morix");
BENCHMARK(FontRequestPlacedPeer)->Name("FontRequestPlaced/Peer");
BENCHMARK(TextMeshRebuildMorix)->Name("TextMeshRebuild/Morix");
BENCHMARK(TextMeshRebuildPeer)->Name("TextMeshRebuild/Peer");
BENCHMARK(TextGeneratorPopulateMorix)->Name("TextGeneratorPopulate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextGeneratorPopulatePeer)->Name("TextGeneratorPopulate/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
