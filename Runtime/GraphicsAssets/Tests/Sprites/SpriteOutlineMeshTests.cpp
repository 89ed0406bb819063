// A sprite's outline and outline mesh from its texture's alpha: the crop, translation and
// uvTransform against a float32 NumPy model (sprite_outline_reference.py) fed the generator's
// own triangulation of the crop, the mesh covering every solid texel (checked in NumPy), the
// extrude and detail rules, given outlines, refused rectangles and unreadable pixels; and the
// boundary of a triangle mesh against a NumPy count of its boundary edges.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Math/SpriteOutline.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshOutline.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/SpriteTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Five minutes at most for one run of the model, after which it is killed and its missing output
// fails the test.
const std::string kOutlineReference = std::string("timeout 300 /usr/bin/python3 ") + MORIX_SPRITE_OUTLINE_REFERENCE;

// For floats of the same sign, neighbouring values have neighbouring bit patterns, so a difference
// of 1 between the patterns is one step: 1.0f is 0x3F800000 and the next float is 0x3F800001. The
// equality test comes first because 0 and -0 are equal yet differ in the sign bit. The subtraction
// is done in 64 bits so that it cannot overflow.
bool WithinOneUlp(float a, float b)
{
    if (a == b)
        return true;
    const int32_t ia = std::bit_cast<int32_t>(a);
    const int32_t ib = std::bit_cast<int32_t>(b);
    return (ia < 0) == (ib < 0) && std::abs(int64_t(ia) - int64_t(ib)) <= 1;
}

// Nine significant digits let the model read back the same float32 the engine used; fewer could
// shift a value before the comparison starts.
std::string Float(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

// Alpha patterns, row 0 at the bottom.
enum class Shape
{
    kDisc,
    kRing,
    kTwoIslands,
    kDiagonalBar,
    kEdgeRectangle,
    kClear,
};

// Only the alpha of a texture, one byte per texel at y * width + x. The tests keep it next to the
// texture so that the model and the generator can be given the same data the engine reads.
struct Image
{
    int width;
    int height;
    std::vector<uint8_t> alpha;
};

// Draws one pattern into an otherwise clear image. The disc and ring scale with the width, while
// the islands and the edge rectangle use fixed texel positions and need an image of about 64 x 64
// to show in full.
Image MakeImage(Shape shape, int width, int height)
{
    Image image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const float cx = float(x) + 0.5f - float(width) * 0.5f;
            const float cy = float(y) + 0.5f - float(height) * 0.5f;
            const float r = std::sqrt(cx * cx + cy * cy);
            bool solid = false;
            switch (shape)
            {
                // Measured from texel centres, as r above: at width 64 the radius is 22.4 texels.
                case Shape::kDisc: solid = r < float(width) * 0.35f; break;
                case Shape::kRing: solid = r < float(width) * 0.42f && r > float(width) * 0.2f; break;
                // Two separate blocks of 16 x 20 and 22 x 26 texels, so the tracing has to return
                // more than one outline.
                case Shape::kTwoIslands: solid = (x >= 4 && x < 20 && y >= 6 && y < 26) || (x >= 36 && x < 58 && y >= 30 && y < 56); break;
                // Up to nine texels in each row, with four clear columns left at either side of
                // the image.
                case Shape::kDiagonalBar: solid = std::abs(x - y) < 5 && x > 3 && x < width - 4; break;
                // There is no upper limit on x, so the block touches the right edge of the texture
                // and the outline cannot grow freely on that side.
                case Shape::kEdgeRectangle: solid = x >= 40 && y >= 10 && y < 50; break;
                case Shape::kClear: break;
            }
            // Partly transparent texels count as solid to the tight mesh (alpha above 0).
            image.alpha[size_t(y) * size_t(width) + size_t(x)] = solid ? uint8_t(30 + (x * 7 + y) % 200) : 0;
        }
    }
    return image;
}

// Two lower-case digits per byte, high half first. The text is compared directly with the model's
// for the uvTransform, so the letter case matters.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A copy of what the engine wrote, kept after the mesh itself has been released so that all cases
// can be compared with the model in one run. A sub-mesh count of 0 means that nothing was written.
struct MeshBytes
{
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    uint32_t subMeshes = 0;
    uint32_t subMeshIndexCount = 0;
};

MeshBytes BytesOf(const MeshSharedData& mesh)
{
    MeshBytes bytes;
    const uint8_t* data = mesh.vertexData.GetDataPtr();
    const size_t size = size_t(mesh.vertexData.GetVertexCount()) * kSpriteVertexStride;
    if (data != nullptr)
        bytes.vertices.assign(data, data + size);
    bytes.indices.assign(mesh.indexBuffer.begin(), mesh.indexBuffer.end());
    bytes.subMeshes = static_cast<uint32_t>(mesh.subMeshes.size());
    // A refused rectangle leaves the sub-mesh list empty, so the first entry may only be read
    // after this check.
    bytes.subMeshIndexCount = mesh.subMeshes.empty() ? 0 : mesh.subMeshes[0].indexCount;
    return bytes;
}

struct MeshCase
{
    const char* what;
    Shape shape;
    int width, height;
    Rectf rect;
    // Pixels from the rectangle's centre to the pivot; the mesh ends up relative to the pivot.
    Vector2f offset;
    float pixelsToUnits;
    int extrude;
    float detail;
    // Passed on as keepFractionalVertices; when false, the vertices are moved to whole pixels.
    bool fractional;
};

// Fixture for comparing the engine with the Python model. Each case becomes one line of text that
// starts with Head, the lines go to Model in one batch, and the answers come back in the same
// order.
class SpriteOutlineMesh : public test::SpriteTest
{
protected:
    // The colour is the same for every texel, so alpha is the only thing in the texture that can
    // shape an outline.
    Texture2D* MakeAlphaTexture(const Image& image)
    {
        Texture2D* texture = MakeTexture(image.width, image.height);
        std::vector<ColorRGBA32> pixels(image.alpha.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = ColorRGBA32(200, 100, 50, image.alpha[i]);
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        return texture;
    }

    // The nine fields that open a line in each of the model's modes: texture size, rectangle,
    // pivot offset and pixels per unit. Changing their order or number would break all the modes
    // at once.
    static std::string Head(const MeshCase& c)
    {
        std::ostringstream line;
        line << c.width << ' ' << c.height << ' ' << Float(c.rect.x) << ' ' << Float(c.rect.y) << ' ' << Float(c.rect.width) << ' '
             << Float(c.rect.height) << ' ' << Float(c.offset.x) << ' ' << Float(c.offset.y) << ' ' << Float(c.pixelsToUnits);
        return line.str();
    }

    // Runs the model in one mode over a batch of lines. Its error output is merged into the
    // result, so a Python failure turns up in the text being parsed and fails the comparison. The
    // temporary folder lives until the output has been collected.
    static std::string Model(const std::string& mode, const std::string& input)
    {
        test::TempFolder folder;
        const std::string path = folder.WriteFile("cases.txt", input);
        return test::CommandOutput(kOutlineReference + " " + mode + " < " + path + " 2>&1");
    }

    // The threshold and hole detection are the same for all cases and must match the values passed
    // to GenerateSpriteOutlines in the mesh test, or the two triangulations would differ for
    // reasons other than the engine's conversion.
    static SpriteOutlineSettings SettingsOf(const MeshCase& c)
    {
        SpriteOutlineSettings settings;
        settings.alphaThreshold = 0;
        settings.detectHoles = true;
        settings.extrude = c.extrude;
        settings.pixelsToUnits = c.pixelsToUnits;
        settings.detail = c.detail;
        settings.keepFractionalVertices = c.fractional;
        return settings;
    }
};

// The five accepted rectangles come first and the two refused ones last. The coverage test takes
// the first five rows and the mesh test expects exactly five comparisons, so a new row has to
// respect this order and those counts. The 64.5-wide rectangle appears twice because the texture's
// width decides: 64 accepts it and 63 does not.
const MeshCase kMeshCases[] = {
    {"a disc, whole texture, centred pivot", Shape::kDisc, 64, 64, Rectf(0, 0, 64, 64), Vector2f(0, 0), 100.0f, 0, -1.0f, false},
    {"a ring with its hole, pivot off centre", Shape::kRing, 64, 64, Rectf(0, 0, 64, 64), Vector2f(-12, 7), 32.0f, 2, 0.25f, false},
    {"two islands, a fractional rectangle", Shape::kTwoIslands, 64, 64, Rectf(1.5f, 2.25f, 60.0f, 58.5f), Vector2f(3.25f, -1.5f), 16.0f,
     0, 1.5f, true},
    {"a diagonal bar, a 64.5-wide rectangle on a 64 x 64 texture", Shape::kDiagonalBar, 64, 64, Rectf(0, 0, 64.5f, 64), Vector2f(0.25f, 0),
     100.0f, 40, -1.0f, false},
    {"a rectangle off a 63 x 64 texture's edge", Shape::kEdgeRectangle, 63, 64, Rectf(8, 4, 55, 56), Vector2f(0, 0), 50.0f, -1, 0.5f,
     true},
    {"the same 64.5-wide rectangle on a 63 x 64 texture: refused", Shape::kDisc, 63, 64, Rectf(0, 0, 64.5f, 64), Vector2f(0, 0), 100.0f, 0,
     -1.0f, false},
    {"a rectangle starting left of the texture: refused", Shape::kDisc, 64, 64, Rectf(-0.5f, 0, 32, 32), Vector2f(0, 0), 100.0f, 0, -1.0f,
     false},
};

// The engine's mesh equals the model's conversion of the generator's own triangulation of the
// crop the model computes; refused rectangles write nothing. Without the reversal the model
// must disagree (negative control).
TEST_F(SpriteOutlineMesh, TheMeshIsTheGeneratorsTriangulationMovedToThePivotAndReversed)
{
    std::string cropInput;
    for (const MeshCase& c : kMeshCases)
        cropInput += Head(c) + "\n";
    // The first of two passes through the model: it names the crop of every case, or "refused",
    // before any mesh is compared. One line is read for each case, in the order of the table.
    std::istringstream crops(Model("crop", cropInput));
    std::string meshInput;
    std::vector<MeshBytes> engine;
    std::vector<bool> refused;
    for (const MeshCase& c : kMeshCases)
    {
        SCOPED_TRACE(c.what);
        std::string line;
        ASSERT_TRUE(std::getline(crops, line)) << "the model stopped";
        const Image image = MakeImage(c.shape, c.width, c.height);
        Texture2D* texture = MakeAlphaTexture(image);
        MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
        // Values that no case here should produce, so an untouched uvTransform can be recognised
        // after a refused rectangle.
        Vector4f uv(-7.0f, -7.0f, -7.0f, -7.0f);
        Polygon2DPathList outlines;
        // The engine runs before the model's answer is looked at, so refused rectangles go through
        // the same call. The outline list is empty, which asks for tracing.
        GenerateSpriteOutline(texture->GetInstanceID(), c.rect, c.offset, SettingsOf(c), &outlines, mesh, nullptr, &uv);
        // Refused cases are stored too, which keeps engine[i], refused[i] and kMeshCases[i] about
        // the same case.
        engine.push_back(BytesOf(*mesh));
        if (line == "refused")
        {
            refused.push_back(true);
            EXPECT_EQ(uv, Vector4f(-7.0f, -7.0f, -7.0f, -7.0f));
            EXPECT_EQ(engine.back().subMeshes, 0u) << "a refused rectangle writes no mesh";
            EXPECT_TRUE(outlines.empty());
            ReleaseMeshSharedData(mesh);
            continue;
        }
        refused.push_back(false);
        std::istringstream fields(line);
        int x0 = 0, y0 = 0, cols = 0, rows = 0;
        std::string uvHex;
        ASSERT_TRUE(fields >> x0 >> y0 >> cols >> rows >> uvHex) << line;
        std::vector<uint8_t> uvBytes(sizeof(Vector4f));
        std::memcpy(uvBytes.data(), &uv, sizeof(uv));
        // Compared bit for bit as 32 hex digits, which is stricter than the one-step tolerance the
        // vertices get below.
        EXPECT_EQ(Hex(uvBytes), uvHex);

        // The generator's own view of the crop the model names.
        std::vector<uint8_t> crop(size_t(cols) * size_t(rows) * 4, 0);
        for (int y = 0; y < rows; ++y)
        {
            for (int x = 0; x < cols; ++x)
            {
                // The crop is packed with its own width while the source is indexed with the
                // texture's. With x0 = 8, y0 = 4 and a width of 63, the first crop texel reads
                // alpha[4 * 63 + 8] = alpha[260].
                const uint8_t a = image.alpha[size_t(y0 + y) * size_t(c.width) + size_t(x0 + x)];
                const size_t at = (size_t(y) * size_t(cols) + size_t(x)) * 4;
                crop[at] = 200;
                crop[at + 1] = 100;
                crop[at + 2] = 50;
                crop[at + 3] = a;
            }
        }
        OutlineGenerator generator;
        // The same generator the engine's result is held against, given only the cropped pixels.
        // The test therefore checks the crop and the conversion around the triangulation, not the
        // triangulation itself.
        GenerateSpriteOutlines(generator, crop.data(), cols, rows, 0, true, c.extrude, c.detail);
        dynamic_array<Vector2f> points(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        // The last argument asks for whole-pixel vertices, the opposite of the case's fractional
        // flag, hence the negation.
        ASSERT_TRUE(generator.TessellateOutlines(points, indices, !c.fractional));
        ASSERT_FALSE(indices.empty());
        EXPECT_EQ(outlines.size(), size_t(generator.GetOutlineCount()));
        // Head, then the point count and coordinates, then the index count and indices. The
        // indices are sent in the generator's own order, because the reversal is part of what the
        // model has to reproduce.
        std::ostringstream meshLine;
        meshLine << Head(c) << ' ' << points.size();
        for (const Vector2f& p : points)
            meshLine << ' ' << Float(p.x) << ' ' << Float(p.y);
        meshLine << ' ' << indices.size();
        for (uint16_t i : indices)
            meshLine << ' ' << i;
        meshInput += meshLine.str() + "\n";
        EXPECT_EQ(engine.back().subMeshes, 1u);
        EXPECT_EQ(engine.back().subMeshIndexCount, indices.size());
        ReleaseMeshSharedData(mesh);
    }

    // Reads one vertex word and one index word for each accepted case. Refused cases were never
    // sent to the model and are skipped without reading, which keeps both sides in step. A case is
    // counted before its words are read, so output that ends early leaves more compared than
    // matching and fails the check.
    const auto compare = [&](const std::string& modelOutput) {
        std::istringstream model(modelOutput);
        int matching = 0;
        size_t compared = 0;
        for (size_t i = 0; i < engine.size(); ++i)
        {
            if (refused[i])
                continue;
            ++compared;
            std::string vertexHex, indexHex;
            if (!(model >> vertexHex >> indexHex))
                break;
            const std::vector<uint8_t> vertices = test::BytesFromHex(vertexHex);
            const std::vector<uint8_t> indices = test::BytesFromHex(indexHex);
            // The indices must agree byte for byte, whereas vertices may differ by one float step,
            // since two implementations can round the last bit differently. The sizes are compared
            // first so that the loop stays inside both arrays.
            bool same = indices == engine[i].indices && vertices.size() == engine[i].vertices.size();
            for (size_t f = 0; same && f < vertices.size() / 4; ++f)
            {
                float a = 0.0f, b = 0.0f;
                std::memcpy(&a, vertices.data() + f * 4, 4);
                std::memcpy(&b, engine[i].vertices.data() + f * 4, 4);
                same = WithinOneUlp(a, b);
            }
            matching += same ? 1 : 0;
        }
        return std::make_pair(matching, compared);
    };
    const auto [matching, compared] = compare(Model("mesh", meshInput));
    EXPECT_EQ(size_t(matching), compared) << "cases differing from the model";
    EXPECT_EQ(compared, 5u);
    // The same input again with the reversal switched off. If any case still matched, the
    // comparison would not be sensitive to the triangles' winding and the result above would prove
    // less.
    const auto [unreversed, total] = compare(Model("mesh --no-reverse", meshInput));
    EXPECT_EQ(unreversed, 0) << "the model without the reversal should match no case";
    // Zero matches would also come from a model that printed nothing, but then the loop would stop
    // after counting one case; reaching 5 shows that the control had output to compare.
    EXPECT_EQ(total, 5u);
}

// Every texel centre with alpha above 0 lies in a triangle, and, where the outline is not
// reduced (detail 1 and above), no vertex lies farther than the extrude plus a pixel along x or
// y from a solid texel (NumPy, in crop pixels found from the rectangle).
TEST_F(SpriteOutlineMesh, ATracedMeshCoversEverySolidTexelAndStaysNearThem)
{
    // Only the accepted rectangles, since a refused one has no mesh that could cover anything.
    std::vector<MeshCase> cases(kMeshCases, kMeshCases + 5);
    for (size_t i = 0; i < 5; ++i)
    {
        // The same five cases with an unreduced outline. A simplified outline may lie farther from
        // the solid texels, so only rows with a detail of 1 or more are held to the distance rule.
        MeshCase full = kMeshCases[i];
        full.detail = 1.0f;
        cases.push_back(full);
    }
    std::string input;
    for (const MeshCase& c : cases)
    {
        const Image image = MakeImage(c.shape, c.width, c.height);
        Texture2D* texture = MakeAlphaTexture(image);
        MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
        // Only the mesh is asked for; the outline list, the bounds and the uvTransform are
        // optional and left null.
        GenerateSpriteOutline(texture->GetInstanceID(), c.rect, c.offset, SettingsOf(c), nullptr, mesh, nullptr, nullptr);
        const uint32_t count = mesh->vertexData.GetVertexCount();
        std::ostringstream line;
        // After Head come the extrude, a flag that switches the distance check on, the alpha of
        // the whole texture in hex and the vertex count. The model gets the uncropped alpha and
        // has to find the crop from the rectangle itself.
        line << Head(c) << ' ' << c.extrude << ' ' << (c.detail >= 1.0f ? 1 : 0) << ' ' << Hex(image.alpha) << ' ' << count;
        for (uint32_t v = 0; v < count; ++v)
        {
            float xy[2];
            std::memcpy(xy, mesh->vertexData.GetDataPtr() + size_t(v) * kSpriteVertexStride, sizeof(xy));
            line << ' ' << Float(xy[0]) << ' ' << Float(xy[1]);
        }
        const uint32_t indexCount = mesh->GetIndexCount();
        line << ' ' << indexCount;
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint16_t index = 0;
            // The index buffer is held as bytes, so the 16-bit index is copied out instead of
            // being read through a cast pointer.
            std::memcpy(&index, mesh->indexBuffer.data() + size_t(i) * 2, 2);
            line << ' ' << index;
        }
        input += line.str() + "\n";
        ReleaseMeshSharedData(mesh);
    }
    std::istringstream model(Model("coverage", input));
    for (const MeshCase& c : cases)
    {
        // Starts empty for each case, so a model that stops early leaves "" here and the
        // comparison with "ok" fails.
        std::string verdict;
        std::getline(model, verdict);
        EXPECT_EQ(verdict, "ok") << c.what;
    }
}

// Without fractional vertices every vertex sits on a whole pixel of the crop: with a centred
// pivot on a whole, even-sized rectangle, position * ppu + size / 2 is a whole number.
TEST_F(SpriteOutlineMesh, WithoutFractionalVerticesEveryVertexIsOnAWholePixel)
{
    Texture2D* texture = MakeAlphaTexture(MakeImage(Shape::kRing, 64, 64));
    SpriteOutlineSettings settings;
    settings.pixelsToUnits = 10.0f;
    // Below 1, so the outline is simplified and the whole-pixel rule is tested on vertices that
    // may have been moved.
    settings.detail = 0.8f;
    MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
    GenerateSpriteOutline(texture->GetInstanceID(), Rectf(0, 0, 64, 64), Vector2f(0, 0), settings, nullptr, mesh, nullptr, nullptr);
    // Keeps the loop below from passing on a mesh with no vertices.
    ASSERT_GT(mesh->vertexData.GetVertexCount(), 3u);
    for (uint32_t v = 0; v < mesh->vertexData.GetVertexCount(); ++v)
    {
        float xy[2];
        std::memcpy(xy, mesh->vertexData.GetDataPtr() + size_t(v) * kSpriteVertexStride, sizeof(xy));
        // Undoes the conversion: times 10 pixels per unit, plus half of 64. A vertex at x = 1.2
        // gives 12 + 32 = 44. The division by 10 is not exact in float32, which is why the check
        // allows 1e-4.
        const double px = double(xy[0]) * 10.0 + 32.0;
        const double py = double(xy[1]) * 10.0 + 32.0;
        EXPECT_NEAR(px, std::round(px), 1e-4) << "vertex " << v;
        EXPECT_NEAR(py, std::round(py), 1e-4) << "vertex " << v;
    }
    ReleaseMeshSharedData(mesh);
}

// Extrude 0 grows as 1, 40 and -1 as 32; detail 1.5 as 1.
TEST_F(SpriteOutlineMesh, TheExtrudeAndDetailFollowTheirLimits)
{
    // An 8 x 4 block in the middle of a 100 x 100 image, with at least 46 clear texels on every
    // side. Growing by 32 pixels therefore never reaches the texture's edge, which would hide part
    // of the growth.
    Image image{100, 100, std::vector<uint8_t>(100 * 100, 0)};
    for (int y = 48; y < 52; ++y)
    {
        for (int x = 46; x < 54; ++x)
            image.alpha[size_t(y) * 100 + size_t(x)] = 255;
    }
    Texture2D* texture = MakeAlphaTexture(image);
    // Traces the block with the given extrude and detail and flattens the outlines into number
    // pairs, so that two results can be compared with ==. A new empty list is passed every time;
    // one that already held outlines would be used instead of tracing.
    const auto outline = [&](int extrude, float detail) {
        SpriteOutlineSettings settings;
        settings.alphaThreshold = 10;
        settings.extrude = extrude;
        settings.detail = detail;
        Polygon2DPathList outlines;
        GenerateSpriteOutline(texture->GetInstanceID(), Rectf(0, 0, 100, 100), Vector2f(0, 0), settings, &outlines, nullptr, nullptr,
                              nullptr);
        std::vector<std::pair<float, float>> points;
        for (const Polygon2DPath& path : outlines)
        {
            for (const Vector2f& p : path)
                points.emplace_back(p.x, p.y);
        }
        return points;
    };
    const auto one = outline(1, 1.0f);
    const auto full = outline(32, 1.0f);
    ASSERT_FALSE(one.empty());
    // A control for the lines below: if extrude made no difference, all the equalities would hold
    // without showing where the limits lie.
    EXPECT_NE(one, full) << "the growth must show in the outline";
    EXPECT_EQ(outline(0, 1.0f), one);
    EXPECT_EQ(outline(40, 1.0f), full);
    EXPECT_EQ(outline(-1, 1.0f), full);
    EXPECT_EQ(outline(1, 1.5f), one);
    // The widest point of the grown outline lies 32 pixels (plus the pixel offset) out.
    float maxX = 0.0f;
    for (const auto& [x, y] : full)
        maxX = std::max(maxX, x);
    // The block reaches 4 pixels from the centre, so a growth of 32 puts the edge at 36 or beyond;
    // the upper limit of 38 rejects the 40 pixels that an unlimited extrude could give.
    EXPECT_GE(maxX, 4.0f + 32.0f);
    EXPECT_LE(maxX, 4.0f + 32.0f + 2.0f);
}

// Given outlines (pixels from the rectangle's centre) are used instead of tracing: a square's
// mesh vertices are its corners moved to pivot-relative units; the outline rectangle is their
// bounds in crop pixels.
TEST_F(SpriteOutlineMesh, GivenOutlinesAreTriangulatedInsteadOfTracing)
{
    // The texture is fully clear, so tracing it would find nothing and every vertex in the mesh
    // must come from the given square.
    Texture2D* texture = MakeAlphaTexture(MakeImage(Shape::kClear, 40, 20));
    Polygon2DPathList given;
    Polygon2DPath square;
    square.push_back(Vector2f(-10, -5));
    square.push_back(Vector2f(10, -5));
    square.push_back(Vector2f(10, 5));
    square.push_back(Vector2f(-10, 5));
    given.push_back(square);
    SpriteOutlineSettings settings;
    settings.pixelsToUnits = 4.0f;
    const Vector2f offset(6.0f, -2.0f);
    MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
    Rectf bounds;
    GenerateSpriteOutline(texture->GetInstanceID(), Rectf(0, 0, 40, 20), offset, settings, &given, mesh, &bounds, nullptr);
    ASSERT_EQ(given.size(), 1u) << "given outlines are not replaced";
    // The rectangle's centre is pixel (20, 10), so the corner (-10, -5) becomes (10, 5) and the
    // size is 20 x 10. The pivot offset plays no part in this rectangle.
    EXPECT_EQ(bounds, Rectf(10, 5, 20, 10));
    std::set<std::pair<float, float>> vertices;
    for (uint32_t v = 0; v < mesh->vertexData.GetVertexCount(); ++v)
    {
        float xy[2];
        std::memcpy(xy, mesh->vertexData.GetDataPtr() + size_t(v) * kSpriteVertexStride, sizeof(xy));
        vertices.emplace(xy[0], xy[1]);
    }
    // The corner (-10, -5) becomes ((-10 - 6) / 4, (-5 + 2) / 4) = (-4, -0.75). Sets are used
    // because the order in which the triangulation lists the corners is not part of the rule; all
    // the values are exact in binary, so no tolerance is needed.
    std::set<std::pair<float, float>> expected;
    for (const Vector2f& p : square)
        expected.emplace((p.x - offset.x) / 4.0f, (p.y - offset.y) / 4.0f);
    EXPECT_EQ(vertices, expected);
    // Two triangles for a square: no points were added and no part was covered twice.
    EXPECT_EQ(mesh->GetIndexCount(), 6u);
    ReleaseMeshSharedData(mesh);
}

// Nothing opaque: no outlines, an empty sub-mesh, the whole crop as the outline rectangle (the
// 64.5-wide rectangle on a 64-wide texture crops to 64 x 64).
TEST_F(SpriteOutlineMesh, AClearTextureGivesNoOutlinesAndAnEmptySubMesh)
{
    Texture2D* texture = MakeAlphaTexture(MakeImage(Shape::kClear, 64, 64));
    MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
    Polygon2DPathList outlines;
    // Starts as a rectangle the call would not produce, so the check below proves that the bounds
    // were written even though no outline was found.
    Rectf bounds(-1, -1, -1, -1);
    GenerateSpriteOutline(texture->GetInstanceID(), Rectf(0, 0, 64.5f, 64), Vector2f(0, 0), SpriteOutlineSettings(), &outlines, mesh, &bounds,
                          nullptr);
    EXPECT_TRUE(outlines.empty());
    EXPECT_EQ(bounds, Rectf(0, 0, 64, 64));
    // One sub-mesh with nothing in it, which differs from a refused rectangle, where the list of
    // sub-meshes stays empty.
    ASSERT_EQ(mesh->subMeshes.size(), 1u);
    EXPECT_EQ(mesh->subMeshes[0].indexCount, 0u);
    EXPECT_EQ(mesh->subMeshes[0].vertexCount, 0u);
    ReleaseMeshSharedData(mesh);
}

// Rectangles that are not finite and textures that are missing write nothing; pixels that
// cannot be read log the error and write nothing.
TEST_F(SpriteOutlineMesh, BadInputWritesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Texture2D* texture = MakeAlphaTexture(MakeImage(Shape::kDisc, 32, 32));
    Texture2D* unreadable = MakeAlphaTexture(MakeImage(Shape::kDisc, 32, 32));
    unreadable->SetIsReadable(false);
    unreadable->UploadTexture(false);
    // If the pixels were still there, the last row below would trace normally and the expected
    // error would never be logged.
    ASSERT_EQ(unreadable->GetImageData(), nullptr) << "the upload should have dropped the pixels of an unreadable texture";
    struct Case
    {
        const char* what;
        InstanceID texture;
        Rectf rect;
        bool logsReadError;
    };
    // 3e9 is finite but larger than the biggest 32-bit int, 2147483647, so it must be turned down
    // before it is converted to a texel position. The last row uses a valid rectangle, which
    // leaves the unreadable pixels as the only cause of failure.
    const Case cases[] = {
        {"NaN x", texture->GetInstanceID(), Rectf(nan, 0, 32, 32), false},
        {"infinite width", texture->GetInstanceID(), Rectf(0, 0, inf, 32), false},
        {"NaN height", texture->GetInstanceID(), Rectf(0, 0, 32, nan), false},
        {"a huge rectangle", texture->GetInstanceID(), Rectf(3e9f, 0, 32, 32), false},
        {"no texture", 0, Rectf(0, 0, 32, 32), false},
        {"a texture that does not resolve", 987654, Rectf(0, 0, 32, 32), false},
        {"pixels that cannot be read", unreadable->GetInstanceID(), Rectf(0, 0, 32, 32), true},
    };
    for (const Case& c : cases)
    {
        // One capture per row, so that an error from one row cannot be counted in another.
        test::LogCapture log;
        MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
        Polygon2DPathList outlines;
        // The -1 rectangle is a marker: still finding it afterwards shows that the optional bounds
        // were not touched.
        Rectf bounds(-1, -1, -1, -1);
        GenerateSpriteOutline(c.texture, c.rect, Vector2f(0, 0), SpriteOutlineSettings(), &outlines, mesh, &bounds, nullptr);
        EXPECT_TRUE(outlines.empty()) << c.what;
        EXPECT_TRUE(mesh->subMeshes.empty()) << c.what;
        EXPECT_EQ(bounds, Rectf(-1, -1, -1, -1)) << c.what;
        // Checked in both directions: the unreadable texture must log this text, and the bad
        // rectangles and missing textures must not.
        EXPECT_EQ(log.Contains("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture "
                               "readable?"),
                  c.logsReadError)
            << c.what;
        ReleaseMeshSharedData(mesh);
    }
}

// The boundary of a mesh: every boundary edge (NumPy: the edges of exactly one triangle) gives
// its first vertex exactly once, chained where edges continue one another.
TEST_F(SpriteOutlineMesh, TheMeshOutlineHoldsEveryBoundaryEdgeOnce)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2f> positions;
        std::vector<uint16_t> indices;
    };
    // An annulus of eight outer and eight inner points, two triangles per sector.
    std::vector<Vector2f> ring;
    std::vector<uint16_t> ringIndices;
    // Outer points get the even indices and inner points the odd ones, at steps of 45 degrees
    // (0.785398 radians).
    for (int i = 0; i < 8; ++i)
    {
        const float a = float(i) * 0.785398f;
        ring.emplace_back(2.0f * std::cos(a), 2.0f * std::sin(a));
        ring.emplace_back(std::cos(a), std::sin(a));
    }
    for (uint16_t i = 0; i < 8; ++i)
    {
        // The remainder closes the ring: for sector 7, o1 = 16 % 16 = 0 and i1 = 17 % 16 = 1, the
        // first pair again.
        const uint16_t o0 = uint16_t(2 * i), i0 = uint16_t(2 * i + 1), o1 = uint16_t((2 * i + 2) % 16), i1 = uint16_t((2 * i + 3) % 16);
        // Both triangles of a sector share the edge between o1 and i0, and neighbouring sectors
        // share their radial edges. Only the 8 outer and 8 inner edges belong to one triangle, 16
        // in all.
        ringIndices.insert(ringIndices.end(), {o0, o1, i0, i0, o1, i1});
    }
    // The quad's triangles share the edge 1-2 and leave 4 boundary edges. The islands have no
    // vertex in common and give 3 + 4 = 7.
    const Case cases[] = {
        {"a quad", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 1, 2, 2, 1, 3}},
        {"an annulus", ring, ringIndices},
        {"two islands", {{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}, {5, 6}, {6, 6}}, {0, 1, 2, 3, 4, 5, 5, 4, 6}},
    };
    for (const Case& c : cases)
    {
        std::ostringstream script;
        // The script lists the three edges of every triangle, sorts the two ends of each so that
        // direction does not matter, and counts the edges that occur exactly once.
        script << "import numpy as np\nt = np.array([";
        for (uint16_t i : c.indices)
            script << i << ',';
        script << "]).reshape(-1, 3)\ne = np.sort(np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]]), axis=1)\n"
                  "u, n = np.unique(e, axis=0, return_counts=True)\nprint(int((n == 1).sum()))\n";
        test::TempFolder folder;
        const std::string path = folder.WriteFile("edges.py", script.str());
        // atoi gives 0 for text that is not a number, so a Python error or a timeout is caught by
        // the assert below and not taken for a count.
        const int boundaryEdges = std::atoi(test::CommandOutput("timeout 60 /usr/bin/python3 " + path).c_str());
        ASSERT_GT(boundaryEdges, 0) << c.what;

        Polygon2DPath outline;
        // The positions are passed as bytes with a stride, so tightly packed points work here as
        // well as interleaved sprite vertices would.
        ExtractMeshOutline(c.indices.data(), uint32_t(c.indices.size()), reinterpret_cast<const uint8_t*>(c.positions.data()),
                           sizeof(Vector2f), uint32_t(c.positions.size()), outline);
        EXPECT_EQ(int(outline.size()), boundaryEdges) << c.what;
        // Each boundary edge's start appears once: on these meshes every boundary vertex starts
        // exactly one boundary edge.
        std::set<std::pair<float, float>> distinct;
        for (const Vector2f& p : outline)
            distinct.emplace(p.x, p.y);
        EXPECT_EQ(distinct.size(), outline.size()) << c.what;
    }
    // The quad's four corners in a connected order: consecutive points share a side.
    Polygon2DPath quad;
    const Vector2f corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};
    ExtractMeshOutline(quadIndices, 6, reinterpret_cast<const uint8_t*>(corners), sizeof(Vector2f), 4, quad);
    ASSERT_EQ(quad.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const Vector2f& a = quad[i];
        const Vector2f& b = quad[(i + 1) % 4];
        // The corners are not stored in walking order: index 1 to index 2 is the diagonal, where
        // this sum is 2. Along a side it is 1, so a path that only followed the indices would
        // fail. The remainder in b also checks the step from the last corner to the first.
        EXPECT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1.0f) << "corner " << i << " and the next are not neighbours";
    }
    // An index past the vertices skips its triangle instead of reading beyond the positions.
    const uint16_t bad[6] = {0, 1, 9, 2, 1, 3};
    Polygon2DPath partial;
    ExtractMeshOutline(bad, 6, reinterpret_cast<const uint8_t*>(corners), sizeof(Vector2f), 4, partial);
    // Only the triangle 2, 1, 3 remains. Its edge 1-2 no longer has a neighbour and counts as
    // boundary, so all three edges give a point.
    EXPECT_EQ(partial.size(), 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
