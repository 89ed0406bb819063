// Element depths, order, batches, sub-batches, shader values and draw records against the
// independent Python model (Tests/canvas_batch_model.py) over seeded random element sets, the
// model's own negative controls, and the hand-written edge cases.

#include "Modules/UI/Batching/CanvasBatchBuilder.h"
#include "Modules/UI/Batching/CanvasSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes a rect at z = 0. One rect's packedA is below another's packedB in all four components
// exactly when each starts before the other ends on both axes; touching edges give equal values
// and fail. Code that moves the bounds has to rewrite both vectors. Indices are counted for quads:
// 4 vertices give 6, 40000 give 60000.
RenderElement Element(float minX, float minY, float maxX, float maxY, int32_t material = 1, int32_t texture = 1, uint32_t vertices = 4)
{
    RenderElement e;
    e.materialID = material;
    e.textureID = texture;
    e.boundsMin = Vector3f(minX, minY, 0);
    e.boundsMax = Vector3f(maxX, maxY, 0);
    e.packedA = Vector4f(minX, minY, -maxX, -maxY);
    e.packedB = Vector4f(maxX, maxY, -minX, -minY);
    e.subMesh.vertexCount = vertices;
    e.subMesh.indexCount = vertices / 4 * 6;
    return e;
}

// Nine significant digits carry a float to the model unchanged, and whole numbers below 1e9 print
// in full, so lines can be compared as text.
std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

struct EngineResult
{
    std::vector<int32_t> depths;
    std::vector<int32_t> order;
    CanvasBatchOutput output;
    std::vector<BatchDrawRecord> records;
};

// Depth assignment, sort and batch build are three separate calls. The keys of the first are read
// for their depths only; the sort gets the elements and cell size again, so both calls need the
// same cell for depths and order to belong together.
void RunEngine(std::vector<RenderElement>& elements, int32_t cell, const ColorRGBA& tint, bool linear, EngineResult& result)
{
    // Sorting moves the elements, so each is stamped with its input position first; the order is
    // read back from that stamp.
    for (size_t i = 0; i < elements.size(); ++i)
        elements[i].index = static_cast<int32_t>(i);
    std::vector<ElementSortKey> keys(elements.size());
    AssignElementDepths(elements.data(), elements.size(), cell, keys.data());
    for (const ElementSortKey& key : keys)
        result.depths.push_back(key.depth);
    std::vector<RenderElement> sorted(elements.size());
    SortRenderElements(elements.data(), elements.size(), sorted.data(), cell);
    for (const RenderElement& e : sorted)
        result.order.push_back(e.index);
    result.records.assign(elements.size(), BatchDrawRecord());
    result.output.Reset();
    BuildCanvasBatchesInSpace(result.output, sorted.data(), result.records.data(), sorted.size(), tint, linear);
}

// Writes a header line (cell size, tint, linear flag), then 26 fields per element. An element's
// index is not written; its line position stands for it. The field order is a contract with the
// model script, so both have to change together.
std::string ModelInput(const std::vector<RenderElement>& elements, int32_t cell, const ColorRGBA& tint, bool linear)
{
    std::ostringstream text;
    text << cell << " " << Number(tint.r) << " " << Number(tint.g) << " " << Number(tint.b) << " " << Number(tint.a) << " " << (linear ? 1 : 0)
         << "\n";
    for (const RenderElement& e : elements)
    {
        text << e.materialID << " " << e.textureID << " " << int(e.alpha8) << " " << int(e.rectClipping);
        for (int k = 0; k < 4; ++k)
            text << " " << Number(e.clipRect[k]);
        text << " " << int(e.nestedCanvas) << " " << int(e.flat) << " " << int(e.valid);
        for (int k = 0; k < 3; ++k)
            text << " " << Number(e.boundsMin[k]);
        for (int k = 0; k < 3; ++k)
            text << " " << Number(e.boundsMax[k]);
        text << " " << Number(e.color.r) << " " << Number(e.color.g) << " " << Number(e.color.b) << " " << Number(e.color.a) << " "
             << Number(e.inheritedAlpha) << " " << e.subMesh.vertexCount << " " << e.subMesh.indexCount << " " << e.subMesh.firstVertex << " "
             << e.subMesh.firstByte << "\n";
    }
    return text.str();
}

// Runs the Python model and returns its output by lines. Error output is merged in, so a script
// that fails shows up as differing lines, and its last line becomes the message in Compare.
std::vector<std::string> RunModel(const std::string& input, const std::string& options = "")
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("elements.txt", input);
    const std::string output =
        test::CommandOutput("timeout 120 /usr/bin/python3 " MORIX_UI_TEST_MODELS "/canvas_batch_model.py " + options + " " + path + " 2>&1");
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The engine's result in the model's line form, for a line-by-line comparison (colours
// compared within 1e-6 separately).
std::vector<std::string> EngineLines(const EngineResult& r, std::vector<std::vector<double>>& colors)
{
    std::vector<std::string> lines;
    std::string depths = "depths";
    for (int32_t d : r.depths)
        depths += " " + std::to_string(d);
    lines.push_back(depths);
    std::string order = "order";
    for (int32_t i : r.order)
        order += " " + std::to_string(i);
    lines.push_back(order);
    for (const CanvasDrawBatch& b : r.output.batches)
        lines.push_back("batch " + std::to_string(int(b.kind)) + " " + std::to_string(b.materialID) + " " + std::to_string(b.firstSubBatch) + " " +
                        std::to_string(b.subBatchCount));
    static FastPropertyName clipRect("_ClipRect");
    static FastPropertyName useClip("_UseClipRect");
    static FastPropertyName sampleAdd("_TextureSampleAdd");
    // Only the used count is walked: sub-batch records and their stores outlive a Reset for reuse,
    // so the array may be longer than the last build needed.
    for (int32_t s = 0; s < r.output.usedSubBatches; ++s)
    {
        const CanvasSubBatch& sub = r.output.subBatches[static_cast<size_t>(s)];
        const ShaderPropertyStore& store = *sub.properties;
        const Vector4f clip = store.GetVectorAt(store.FindEntry(clipRect.GetId(), kShaderPropertyVector));
        const float use = store.GetFloatAt(store.FindEntry(useClip.GetId(), kShaderPropertyFloat));
        const Vector4f add = store.GetVectorAt(store.FindEntry(sampleAdd.GetId(), kShaderPropertyVector));
        lines.push_back("sub " + Number(sub.firstByte) + " " + Number(sub.indexCount) + " " + Number(sub.baseVertex) + " " + Number(sub.vertexCount) +
                        " " + Number(use) + " " + Number(clip.x) + " " + Number(clip.y) + " " + Number(clip.z) + " " + Number(clip.w) + " " +
                        Number(add.x));
    }
    for (const BatchDrawRecord& rec : r.records)
    {
        // The word and six numbers are the seven parts Compare keeps of a model record. Colours go
        // aside, one entry per record even when invalid, so entry n belongs to record line n.
        lines.push_back("record " + Number(rec.valid ? 1 : 0) + " " + Number(rec.firstVertex) + " " + Number(rec.vertexCount) + " " +
                        Number(rec.firstByte) + " " + Number(rec.indexCount) + " " + Number(rec.subBatchBaseVertex));
        colors.push_back({rec.color.r, rec.color.g, rec.color.b, rec.color.a});
    }
    lines.push_back("bounds " + Number(r.output.boundsMin.x) + " " + Number(r.output.boundsMin.y) + " " + Number(r.output.boundsMin.z) + " " +
                    Number(r.output.boundsMax.x) + " " + Number(r.output.boundsMax.y) + " " + Number(r.output.boundsMax.z));
    return lines;
}

// Compares; returns the number of differing lines (colours within 1e-6).
int Compare(const std::vector<std::string>& engine, const std::vector<std::vector<double>>& colors, const std::vector<std::string>& model,
            bool report)
{
    int differences = engine.size() == model.size() ? 0 : 1;
    // Without report the differences are only counted, which lets a negative control disagree
    // without failing the test.
    if (report)
    {
        EXPECT_EQ(engine.size(), model.size()) << (model.empty() ? std::string() : model.back());
    }
    size_t record = 0;
    for (size_t i = 0; i < std::min(engine.size(), model.size()); ++i)
    {
        std::string expected = model[i];
        // Searching backwards from position 0 tests for a prefix. A model record has its colours
        // from part 7 on, so it is cut to its first seven parts to match the engine's text.
        if (expected.rfind("record ", 0) == 0)
        {
            std::istringstream fields(expected);
            std::string word;
            std::vector<std::string> parts;
            while (fields >> word)
                parts.push_back(word);
            expected = parts[0];
            for (size_t k = 1; k < 7 && k < parts.size(); ++k)
                expected += " " + parts[k];
            // Part 7 is compared with colour component 0, part 10 with component 3, and only for
            // valid records. The tolerance is needed because the engine's colours are floats while
            // Python computes in doubles.
            for (size_t k = 7; k < parts.size() && record < colors.size() && parts[1] == "1"; ++k)
            {
                const double value = std::stod(parts[k]);
                const bool near = std::fabs(colors[record][k - 7] - value) <= 1e-6;
                differences += near ? 0 : 1;
                if (report)
                {
                    EXPECT_TRUE(near) << "record " << record << " colour " << (k - 7) << ": " << colors[record][k - 7] << " vs " << value;
                }
            }
            ++record;
        }
        differences += engine[i] == expected ? 0 : 1;
        if (report)
        {
            EXPECT_EQ(engine[i], expected) << "line " << i;
        }
    }
    return differences;
}

// Rects on a small grid (overlaps and shared edges are frequent), 2-4 materials and textures,
// some clipped with rects 1e-6 and 2e-6 apart, some non-flat or nested, vertex counts near 65535.
std::vector<RenderElement> RandomElements(uint32_t seed, int32_t& cell, ColorRGBA& tint, bool& linear)
{
    std::mt19937 random(seed);
    auto uniform = [&random](int lo, int hi) { return lo + static_cast<int>(random() % uint32_t(hi - lo + 1)); };
    cell = uniform(4, 12);
    tint = ColorRGBA(float(uniform(0, 100)) / 80.0f, float(uniform(0, 100)) / 100.0f, 1.0f, float(uniform(0, 255)) / 255.0f);
    linear = (seed % 3) == 0;
    const int materials = uniform(2, 4);
    const int textures = uniform(2, 4);
    const int count = uniform(1, 60);
    std::vector<RenderElement> elements;
    for (int i = 0; i < count; ++i)
    {
        const float x = float(uniform(0, 30));
        const float y = float(uniform(0, 30));
        // The width may be 0 while the height is at least 1, so some rects have no area. Texture
        // IDs run from -1 to textures - 1: with 2 that is -1, 0 and 1.
        RenderElement e = Element(x, y, x + float(uniform(0, 12)), y + float(uniform(1, 12)), uniform(1, materials), uniform(0, textures) - 1);
        // One draw picks the special cases: 0 to 2 nested and not flat, 3 to 5 only not flat, 99
        // invalid, the rest ordinary.
        const int kind = uniform(0, 99);
        e.flat = kind >= 6;
        e.nestedCanvas = kind < 3;
        e.valid = kind != 99;
        e.alpha8 = uniform(0, 9) == 0;
        if (uniform(0, 3) == 0)
        {
            e.rectClipping = true;
            // Floats near 1 are about 1.2e-7 apart, so steps of 1e-6 survive the addition.
            const float jitter = float(uniform(0, 2)) * 1e-6f;
            e.clipRect = Vector4f(1.0f + jitter, 2.0f, 20.0f, 20.0f);
        }
        const int size = uniform(0, 19);
        // One element in twenty gets 30000 to 36000 vertices, so that two of them may fit the
        // limit (60000) or pass it (72000). Another one in twenty gets 70000, over the limit
        // alone. The rest get 4 to 100.
        e.subMesh.vertexCount = size == 0 ? 30000u + uint32_t(uniform(0, 6000)) : (size == 1 ? 70000u : 4u * uint32_t(uniform(1, 25)));
        e.subMesh.indexCount = e.subMesh.vertexCount / 4 * 6;
        e.subMesh.firstVertex = uint32_t(uniform(0, 100));
        e.subMesh.firstByte = uint32_t(uniform(0, 100)) * 2;
        // Green sits on the breakpoint of the sRGB curve, 0.04045, and blue runs from 0.9 to 1.5,
        // so the linear-space seeds convert values on both sides of 1.
        e.color = ColorRGBA(float(uniform(0, 100)) / 100.0f, 0.04045f, float(uniform(90, 150)) / 100.0f, float(uniform(0, 100)) / 100.0f);
        e.inheritedAlpha = float(uniform(0, 4)) / 4.0f;
        elements.push_back(e);
    }
    return elements;
}

// Each set goes through the engine once and the model three times: unchanged, where every line has
// to agree, and with one rule altered by --touching or --plus-one. The altered runs show that the
// sets can tell the rules apart; if those agreed as well, the match would prove little.
TEST(CanvasBatching, SeededSetsMatchTheModelAndItsNegativeControlsDisagree)
{
    int touchingDisagreements = 0;
    int plusOneDisagreements = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE(seed);
        int32_t cell = 0;
        ColorRGBA tint;
        bool linear = false;
        std::vector<RenderElement> elements = RandomElements(seed, cell, tint, linear);
        const std::string input = ModelInput(elements, cell, tint, linear);
        EngineResult engine;
        RunEngine(elements, cell, tint, linear, engine);
        std::vector<std::vector<double>> colors;
        const std::vector<std::string> lines = EngineLines(engine, colors);
        EXPECT_EQ(Compare(lines, colors, RunModel(input), true), 0);
        touchingDisagreements += Compare(lines, colors, RunModel(input, "--touching"), false) != 0 ? 1 : 0;
        plusOneDisagreements += Compare(lines, colors, RunModel(input, "--plus-one"), false) != 0 ? 1 : 0;
        // Checked on the engine alone, so a limit that engine and model both got wrong would still
        // be caught.
        for (int32_t s = 0; s < engine.output.usedSubBatches; ++s)
            EXPECT_LE(engine.output.subBatches[static_cast<size_t>(s)].vertexCount, 65535);
    }
    EXPECT_GT(touchingDisagreements, 0) << "touching edges counted as overlap must change some result";
    EXPECT_GT(plusOneDisagreements, 0) << "always going one above must change some result";
}

struct CaseResult
{
    std::vector<int32_t> depths;
    std::vector<int32_t> order;
};

CaseResult Depths(std::vector<RenderElement> elements, int32_t cell = 10)
{
    CaseResult result;
    EngineResult engine;
    RunEngine(elements, cell, ColorRGBA(1, 1, 1, 1), false, engine);
    result.depths = engine.depths;
    result.order = engine.order;
    return result;
}

TEST(CanvasBatching, TheEdgeCasesByHand)
{
    // Apart, different materials: one depth, ordered by material.
    CaseResult apart = Depths({Element(0, 0, 5, 5, 7), Element(20, 20, 25, 25, 3)});
    EXPECT_EQ(apart.depths, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(apart.order, (std::vector<int32_t>{1, 0}));
    // Overlapping, same material and texture: A's depth; another texture: one above.
    EXPECT_EQ(Depths({Element(0, 0, 10, 10), Element(5, 5, 15, 15)}).depths, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Depths({Element(0, 0, 10, 10), Element(5, 5, 15, 15, 1, 2)}).depths, (std::vector<int32_t>{0, 1}));
    // Shared edges do not overlap (inside one cell, and across a cell border).
    EXPECT_EQ(Depths({Element(0, 0, 5, 5), Element(5, 0, 9, 5, 1, 2)}).depths, (std::vector<int32_t>{0, 0}));
    // The pair above meets at x = 5, this one at y = 5, so both axes are tested inside one cell.
    EXPECT_EQ(Depths({Element(0, 2, 5, 5), Element(1, 5, 4, 9, 1, 2)}).depths, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Depths({Element(0, 0, 10, 10), Element(10, 0, 20, 10, 1, 2)}).depths, (std::vector<int32_t>{0, 0}));
    // A barrier goes above everything before it, and what follows above it.
    RenderElement tilted = Element(0, 0, 10, 10);
    tilted.flat = false;
    EXPECT_EQ(Depths({Element(0, 0, 10, 10), Element(5, 5, 15, 15, 1, 2), tilted, Element(50, 50, 55, 55)}).depths,
              (std::vector<int32_t>{0, 1, 2, 3}));
    // Two barriers in a row, then a flat element in a new, empty section.
    RenderElement nested = Element(0, 0, 10, 10);
    nested.nestedCanvas = true;
    // A barrier with nothing before it still gets 1, not 0; the next gets 2 and the flat element
    // 3.
    EXPECT_EQ(Depths({tilted, nested, Element(0, 0, 10, 10)}).depths, (std::vector<int32_t>{1, 2, 3}));
    // An element touching no cell gets its section's depth.
    EXPECT_EQ(Depths({Element(0, 0, 10, 10), Element(10, 10, 10, 10, 1, 2)}).depths, (std::vector<int32_t>{0, 0}));
    // Huge or broken bounds are barriers instead of walking millions of cells.
    const float inf = std::numeric_limits<float>::infinity();
    // With a cell of 1 the second rect would cover 2e9 cells on each axis.
    EXPECT_EQ(Depths({Element(0, 0, 10, 10), Element(-1e9f, -1e9f, 1e9f, 1e9f, 1, 2), Element(0, 0, 1, inf)}, 1).depths,
              (std::vector<int32_t>{0, 1, 2}));
}

TEST(CanvasBatching, BatchesSplitByMaterialTextureNestingAndVertexLimit)
{
    EngineResult result;
    // Placed away from the others, so the split into three batches comes from the nested flag and
    // not from an overlap.
    RenderElement nested = Element(100, 100, 110, 110);
    nested.nestedCanvas = true;
    std::vector<RenderElement> elements = {Element(0, 0, 5, 5, 1, 1), Element(10, 0, 15, 5, 1, 2), nested, Element(20, 0, 25, 5, 1, 1, 40000),
                                           Element(30, 0, 35, 5, 1, 1, 30000)};
    // Clip rects 1e-6 apart are equal, 2e-6 apart are not.
    RenderElement clipA = Element(40, 0, 45, 5, 1, 1);
    RenderElement clipB = clipA;
    RenderElement clipC = clipA;
    clipA.rectClipping = clipB.rectClipping = clipC.rectClipping = true;
    // Floats near 10 are about 9.5e-7 apart, so the literals round: B lies about 0.95e-6 from A, C
    // about 2.9e-6 from A and 1.9e-6 from B. C is split off whichever of the two it is compared
    // with.
    clipA.clipRect = Vector4f(10, 2, 20, 20);
    clipB.clipRect = Vector4f(10.000001f, 2, 20, 20);
    clipC.clipRect = Vector4f(10.000003f, 2, 20, 20);
    elements.push_back(clipA);
    elements.push_back(clipB);
    elements.push_back(clipC);
    RunEngine(elements, 10, ColorRGBA(1, 1, 1, 1), false, result);
    ASSERT_EQ(result.output.batches.size(), 3u);
    EXPECT_EQ(result.output.batches[0].subBatchCount, 2) << "equal material, two textures";
    EXPECT_EQ(result.output.batches[1].kind, kCanvasDrawBatchNestedCanvas);
    // After the nested canvas: 40000 + 30000 vertices split; then the clipped ones, B with A, C alone.
    EXPECT_EQ(result.output.batches[2].subBatchCount, 4);
    const CanvasSubBatch& restarted = result.output.subBatches[static_cast<size_t>(result.output.batches[2].firstSubBatch + 1)];
    // The 8 are the 4 + 4 vertices of the first batch; the nested element adds none. Likewise 12
    // indices come first, then 40000 / 4 * 6 = 60000, at two bytes each: byte 120024.
    EXPECT_EQ(restarted.baseVertex, 8 + 40000);
    EXPECT_EQ(restarted.vertexCount, 30000);
    EXPECT_EQ(restarted.firstByte, 2 * (12 + 60000));
    const CanvasSubBatch& clipped = result.output.subBatches[static_cast<size_t>(result.output.batches[2].firstSubBatch + 2)];
    // A and B share a sub-batch, 4 + 4. With the 30000 before them they would still fit the limit,
    // so it is the clipping that separates them.
    EXPECT_EQ(clipped.vertexCount, 8);

    // No elements: no batch, empty bounds.
    EngineResult empty;
    std::vector<RenderElement> none;
    RunEngine(none, 10, ColorRGBA(1, 1, 1, 1), false, empty);
    EXPECT_TRUE(empty.output.batches.empty());
    EXPECT_EQ(empty.output.boundsMin.x, std::numeric_limits<float>::infinity());
}

// Builds twice into one output, with a second reference taken on one of the two stores in between.
// The store that only the output holds is reused; the other has to stay untouched, and the output
// gets a new store for that sub-batch.
TEST(CanvasBatching, PropertyStoresAreReusedAndAStoreHeldElsewhereIsReplaced)
{
    CanvasBatchOutput output;
    std::vector<RenderElement> elements = {Element(0, 0, 5, 5, 1, 4), Element(10, 0, 15, 5, 2, 5)};
    std::vector<BatchDrawRecord> records(2);
    BuildCanvasBatchesInSpace(output, elements.data(), records.data(), 2, ColorRGBA(1, 1, 1, 1), false);
    ASSERT_EQ(output.usedSubBatches, 2);
    ShaderPropertyStore* kept = output.subBatches[0].properties;
    ShaderPropertyStore* held = output.subBatches[1].properties;
    held->Retain();
    static FastPropertyName mainTex("_MainTex");
    const int32_t before = held->FindEntry(mainTex.GetId(), kShaderPropertyTexture);
    // The bytes are copied, since comparing the store with itself later would show nothing.
    const std::vector<uint8_t> heldBytes(held->GetValueBytes(), held->GetValueBytes() + held->GetValueByteCount());

    // Without a new texture the byte comparison below could not tell an overwritten store from an
    // untouched one.
    elements[1].textureID = 9;
    output.Reset();
    BuildCanvasBatchesInSpace(output, elements.data(), records.data(), 2, ColorRGBA(1, 1, 1, 1), false);
    EXPECT_EQ(output.subBatches[0].properties, kept) << "the record keeps its own store";
    EXPECT_NE(output.subBatches[1].properties, held) << "a store held elsewhere is replaced";
    // The output has given up its reference, which leaves the one the test took.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->FindEntry(mainTex.GetId(), kShaderPropertyTexture), before);
    EXPECT_EQ(std::vector<uint8_t>(held->GetValueBytes(), held->GetValueBytes() + held->GetValueByteCount()), heldBytes)
        << "the other holder's values stay";
    held->Release();
}

TEST(CanvasBatching, LinearSpaceConvertsColourButNeverAlpha)
{
    // The tint's and the element's r, g, b through the gamma-to-linear rule at 0.04045, 0.5, 1 and 1.5.
    const float values[] = {0.04045f, 0.5f, 1.0f, 1.5f};
    // One value per case: division by 12.92 up to 0.04045, the 2.4 power curve (0.5 becomes about
    // 0.2140), 1 unchanged, and a plain 2.2 power above 1.
    const double expected[] = {0.04045 / 12.92, std::pow((0.5 + 0.055) / 1.055, 2.4), 1.0, std::pow(1.5, 2.2)};
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(values[k]);
        CanvasBatchOutput output;
        RenderElement element = Element(0, 0, 1, 1);
        element.color = ColorRGBA(values[k], values[k], values[k], 0.5f);
        BatchDrawRecord record;
        BuildCanvasBatchesInSpace(output, &element, &record, 1, ColorRGBA(1, 1, 1, 1), true);
        EXPECT_NEAR(record.color.r, expected[k], 1e-6);
        // Compared exactly: the element's alpha is neither converted nor rounded to 8 bits.
        EXPECT_EQ(record.color.a, 0.5f);
        // The tint: quantised to 8 bits first, then converted.
        BuildCanvasBatchesInSpace(output, &element, &record, 1, ColorRGBA(0.5f, 1, 1, 0.5f), true);
        // 0.5 * 255 + 0.5 = 128, so the tint becomes 128 / 255 = 0.50196 and then about 0.2159.
        // Converting 0.5 without rounding would give 0.2140, far outside the tolerance, so the
        // order of the two steps is tested.
        const double tint = std::pow((std::floor(0.5 * 255 + 0.5) / 255 + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(record.color.r, tint * expected[k], 1e-6);
        // The tint's alpha is rounded but not converted: 0.5 * 0.50196 = 0.25098.
        EXPECT_NEAR(record.color.a, 0.5 * 128.0 / 255.0, 1e-6);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
