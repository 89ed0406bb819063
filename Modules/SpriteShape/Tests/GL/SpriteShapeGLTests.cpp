// A generated sprite shape drawn for real on the OpenGL device (llvmpipe) by a MeshRenderer
// through a camera's frame: a closed square with a fill, bordered edge strips and corners, all
// sub-meshes in one white unlit material over black. The expected picture rasterises the
// generator's triangles here (pixel centres, the edge-function test); pixels within a pixel of a
// triangle edge are left out, every other pixel compares exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/SpriteShape/SpriteShapeMesh.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
SpriteInfo Sprite(float w, float h, float border, int32_t id)
{
    SpriteInfo info;
    info.textureRect[2] = w;
    info.textureRect[3] = h;
    info.textureSize[0] = info.textureSize[2] = w;
    info.textureSize[1] = info.textureSize[3] = h;
    for (float& b : info.border)
        b = border;
    info.pixelsPerUnit = 16.0f;
    info.pivotY = 0.5f;
    info.textureId = id;
    info.uvScale[0] = info.uvScale[1] = 1.0f;
    return info;
}

struct Triangle
{
    float x[3], y[3];
};

// Whether the triangle covers the point (the edge-function signs agree), and the point's
// distance to the triangle's nearest edge segment folded into nearest.
bool Covers(const Triangle& t, double px, double py, double& nearest)
{
    double side[3];
    for (int k = 0; k < 3; ++k)
    {
        const int j = (k + 1) % 3;
        const double ex = double(t.x[j]) - t.x[k], ey = double(t.y[j]) - t.y[k];
        side[k] = ex * (py - t.y[k]) - ey * (px - t.x[k]);
        const double squared = ex * ex + ey * ey;
        const double along = squared > 0.0 ? std::clamp(((px - t.x[k]) * ex + (py - t.y[k]) * ey) / squared, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(px - (t.x[k] + along * ex), py - (t.y[k] + along * ey)));
    }
    return (side[0] >= 0 && side[1] >= 0 && side[2] >= 0) || (side[0] <= 0 && side[1] <= 0 && side[2] <= 0);
}

class SpriteShapeGLTest : public test::GLSceneTest
{
};

TEST_F(SpriteShapeGLTest, GeneratedShapeDrawsItsTriangles)
{
    // The square of side 2 about the origin, counter-clockwise, with corners everywhere.
    SpriteShapeWorkingSet work;
    GenerationSettings& s = work.settings;
    s.closed = true;
    s.openEnded = false;
    s.splineDetail = 8;
    s.cornerAngleThreshold = 10.0f;
    s.useSpriteBorders = true;
    s.hasFillTexture = true;
    s.fillTextureId = 1;
    s.fillTextureSize[0] = s.fillTextureSize[1] = s.fillTextureSize[2] = s.fillTextureSize[3] = 16.0f;
    s.fillTransform[0] = s.fillTransform[5] = s.fillTransform[10] = 1.0f;
    const float xs[] = {-1, 1, 1, -1}, ys[] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        ShapePoint p;
        p.position = ShapeVec{xs[i], ys[i], 0.0f, 0.0f};
        p.corner = 1;
        work.points.push_back(p);
    }
    AngleRange all;
    all.start = -180.0f;
    all.end = 180.0f;
    all.sprites.push_back(0);
    const InstanceID ids[] = {1};
    AngleRangeRecord record;
    ConvertAngleRange(all, ids, record, work.flatSprites);
    work.ranges.push_back(record);
    dynamic_array<SpriteInfo> sprites(kMemTempAlloc);
    sprites.push_back(Sprite(8.0f, 8.0f, 2.0f, 1));
    dynamic_array<SpriteInfo> corners(kMemTempAlloc);
    for (int k = 0; k < 8; ++k)
    {
        SpriteInfo corner = Sprite(8.0f, 8.0f, 0.0f, 10 + k);
        corner.cornerType = k;
        corners.push_back(corner);
    }
    std::unique_ptr<ShapeGenerator> generator = RunShapeGenerator(work, sprites, corners);
    ASSERT_NE(generator, nullptr);
    std::vector<Triangle> triangles;
    for (const SubMeshBuilder& builder : generator->builders)
    {
        for (size_t i = 0; i + 2 < builder.indices.size(); i += 3)
        {
            Triangle t;
            for (int k = 0; k < 3; ++k)
            {
                const ShapeVertex& v = builder.vertices[builder.indices[i + k]];
                t.x[k] = v.x;
                t.y[k] = v.y;
            }
            triangles.push_back(t);
        }
    }
    Mesh& mesh = MakeEmptyMesh();
    dynamic_array<int32_t> result(kMemDynamicArray);
    WriteShapeBuilders(mesh, *generator, result);
    // Fill, the edge sprite and the four counter-clockwise corners.
    ASSERT_EQ(result.size(), 6u);
    mesh.RecalculateBounds();

    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(2.0f);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(30.0f);
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    pass.culling = 0;
    Material& material = MakeMaterial(MakeShader("Test/SpriteShapeUnlit", {pass}), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    MeshRenderer& renderer = MakeRenderer("shape", mesh, material, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
    renderer.SetMaterialCount(static_cast<int32_t>(mesh.GetSubMeshCount()));
    for (uint32_t k = 0; k < mesh.GetSubMeshCount(); ++k)
        renderer.SetMaterialID(static_cast<int32_t>(k), material.GetInstanceID());
    const test::GLTestImage image = RenderAndReadBack();

    // 4 world units over the image's height and width, x to the right and y up.
    const double unitsPerPixel = 4.0 / Height();
    int compared = 0, lit = 0, wrong = 0;
    for (int y = 0; y < Height(); ++y)
    {
        for (int x = 0; x < Width(); ++x)
        {
            const double wx = (x + 0.5) * unitsPerPixel - 2.0;
            const double wy = (y + 0.5) * unitsPerPixel - 2.0;
            bool covered = false;
            double nearest = 1e9;
            for (const Triangle& t : triangles)
                covered = Covers(t, wx, wy, nearest) || covered;
            if (nearest < unitsPerPixel)
                continue;
            ++compared;
            lit += covered ? 1 : 0;
            const test::GLTestColor seen = image.At(x, y);
            const int expected = covered ? 255 : 0;
            if (std::abs(seen.r - expected) > 1 || std::abs(seen.g - expected) > 1 || std::abs(seen.b - expected) > 1)
                ++wrong;
        }
    }
    EXPECT_GT(compared, Width() * Height() / 3);
    EXPECT_GT(lit, 100);
    EXPECT_EQ(wrong, 0) << "of " << compared << " pixels compared";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
