#pragma once
// The canvas pictures' quads and their comparison with the NumPy rasterisation of
// Tests/Fixtures/canvas_draw_model.py: only the pixels the model marks as away from every quad's
// edge (alpha 255) compare, each channel within 2 of 255.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
// A renderer under the canvas (destroyed with it) drawing the quad from (x0, y0) to (x1, y1) in
// canvas units, filled into the empty mesh, with the white texture and the material; cut by the
// clip rectangle when one is given.
inline void AddCanvasQuad(Canvas& canvas, Mesh& mesh, Material& material, float x0, float y0, float x1, float y1, const ColorRGBA& color,
                          const Rectf* clip = nullptr)
{
    GameObject& object = *CreateGameObject("quad", "RectTransform", "CanvasRenderer", static_cast<const char*>(nullptr));
    object.QueryTransform()->SetParent(canvas.GetGameObject().QueryTransform(), kSetParentKeepLocalPose);
    const Vector3f positions[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    mesh.SetVertices(positions, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    ASSERT_TRUE(mesh.SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    mesh.RecalculateBounds();
    CanvasRenderer& renderer = *object.QueryComponent<CanvasRenderer>();
    renderer.SetMesh(&mesh);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(&material, 0);
    renderer.SetTexture(BuiltinWhiteTexture());
    renderer.SetColor(color);
    if (clip != nullptr)
        renderer.EnableRectClipping(*clip);
}

// The compared pixels that differ by more than 2 in a channel (the first five reported as
// failures); the number compared in compared.
inline int CanvasPictureMismatches(const GLTestImage& image, const GLTestImage& reference, int& compared)
{
    int wrong = 0;
    compared = 0;
    for (int y = 0; y < reference.GetHeight(); ++y)
        for (int x = 0; x < reference.GetWidth(); ++x)
        {
            const GLTestColor want = reference.At(x, y);
            if (want.a != 255)
                continue;
            ++compared;
            const GLTestColor got = image.At(x, y);
            if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2)
            {
                if (wrong < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " against "
                                  << int(want.r) << " " << int(want.g) << " " << int(want.b);
                ++wrong;
            }
        }
    return wrong;
}
} // namespace morix::test
