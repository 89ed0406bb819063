#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/SpriteShape/SpriteShapeMesh.h"

namespace morix
{
namespace
{
// Textures take their device ids from the backend device: a null device stands in while a
// test runs, so that sprites and fill textures are usable.
class SpriteShapeBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    }
    void TearDown() override
    {
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
    }

private:
    NullGfxDevice m_Device;
};

std::string Call(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(test::CallScriptMethod(test::kSpriteShapeTestScriptsSlot, "", "SpriteShapeScripts", method, std::move(arguments)));
}

// Every refusal throws an ArgumentException with its message and leaves the mesh's three
// vertices alone.
TEST_F(SpriteShapeBindings, RefusalsThrowAndKeepTheMesh)
{
    test::ScopedScriptingManager manager;
    const std::string expected =
        "row 0 exception System.ArgumentException [metaData array size must match points array size.] vertices=3\n"
        "row 1 exception System.ArgumentException [shapeParams.splineDetail must be within 4 - 32.] vertices=3\n"
        "row 2 exception System.ArgumentException [corners array cannot contain more than 8 elements.] vertices=3\n"
        "row 3 exception System.ArgumentException [mesh must not be null.] vertices=3\n"
        "row 4 exception System.ArgumentException [angleRanges[0] names sprite 1, outside the 1 sprites.] vertices=3\n"
        "row 5 exception System.ArgumentException [shapeParams.splineDetail must be within 4 - 32.] vertices=3\n";
    EXPECT_EQ(Call("Refusals"), expected);
}

// Without a scripting manager there is no int element class for the result: the call throws
// the unmarshal message (after its temporaries are gone).
TEST_F(SpriteShapeBindings, NoElementClassWithoutAManager)
{
    int32_t count = 3;
    const std::string text = Call("OverLimit", {&count});
    EXPECT_EQ(text.rfind("exception System.ArgumentException [Cannot unmarshal. No scripting class type for element!]", 0), 0u) << text;
}

// Past the 16-bit limits the call throws naming the counts, and the mesh keeps its geometry.
TEST_F(SpriteShapeBindings, OversizedShapeIsRefused)
{
    test::ScopedScriptingManager manager;
    int32_t count = 14;
    const std::string text = Call("OverLimit", {&count});
    EXPECT_EQ(text.rfind("exception System.ArgumentException [The sprite shape needs ", 0), 0u) << text;
    EXPECT_NE(text.find("at most 65536 vertices and 65535 indices.] vertices=3"), std::string::npos) << text;
    count = 3;
    EXPECT_EQ(Call("OverLimit", {&count}).rfind("result 1 vertices=", 0), 0u);
}

void ExpectSameMesh(const Mesh& a, const Mesh& b)
{
    ASSERT_EQ(a.GetVertexCount(), b.GetVertexCount());
    ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
    EXPECT_EQ(a.GetAvailableChannels(), b.GetAvailableChannels());
    std::vector<Vector3f> pa(a.GetVertexCount()), pb(b.GetVertexCount());
    a.GetVertices(pa.data());
    b.GetVertices(pb.data());
    std::vector<float> ua(a.GetVertexCount() * 2), ub(b.GetVertexCount() * 2);
    a.GetUVs(0, ua.data(), 2);
    b.GetUVs(0, ub.data(), 2);
    for (uint32_t v = 0; v < a.GetVertexCount(); ++v)
    {
        EXPECT_EQ(pa[v].x, pb[v].x) << v;
        EXPECT_EQ(pa[v].y, pb[v].y) << v;
        EXPECT_EQ(ua[v * 2], ub[v * 2]) << v;
        EXPECT_EQ(ua[v * 2 + 1], ub[v * 2 + 1]) << v;
    }
    for (uint32_t s = 0; s < a.GetSubMeshCount(); ++s)
    {
        EXPECT_EQ(a.GetSubMesh(s).firstByte, b.GetSubMesh(s).firstByte);
        EXPECT_EQ(a.GetSubMesh(s).indexCount, b.GetSubMesh(s).indexCount);
        EXPECT_EQ(a.GetSubMesh(s).vertexCount, b.GetSubMesh(s).vertexCount);
    }
    ASSERT_EQ(a.GetSharedData().indexBuffer.size(), b.GetSharedData().indexBuffer.size());
    EXPECT_EQ(std::memcmp(a.GetSharedData().indexBuffer.data(), b.GetSharedData().indexBuffer.data(), a.GetSharedData().indexBuffer.size()), 0);
}

// A script's closed square with fill, edge sprite and corners writes the mesh that the native
// call writes for the same records: the binding reads the parameters, points, metadata, ranges
// and references where the managed layouts put them.
TEST_F(SpriteShapeBindings, ScriptCallMatchesTheNativeCall)
{
    test::ScopedScriptingManager manager;
    float side = 4.0f;
    int32_t detail = 8;
    MonoArray* objects = reinterpret_cast<MonoArray*>(test::CallScriptMethod(test::kSpriteShapeTestScriptsSlot, "", "SpriteShapeScripts",
                                                                             "FilledSquare", {&side, &detail}));
    ASSERT_NE(objects, nullptr);
    Mesh* scripted = NativeOfManaged<Mesh>(ManagedArrayObjectElement(objects, 0));
    const Sprite* edge = NativeOfManaged<Sprite>(ManagedArrayObjectElement(objects, 1));
    const Sprite* corner = NativeOfManaged<Sprite>(ManagedArrayObjectElement(objects, 2));
    const Texture2D* fill = NativeOfManaged<Texture2D>(ManagedArrayObjectElement(objects, 3));
    ASSERT_TRUE(scripted != nullptr && edge != nullptr && corner != nullptr && fill != nullptr);
    // Fill, the edge sprite and the four counter-clockwise corner types 4 to 7 (builders 6 to 9).
    EXPECT_STREQ(scripted->GetName(), "0,1,6,7,8,9");
    EXPECT_EQ(scripted->GetAvailableChannels(), kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0);
    EXPECT_EQ(scripted->GetIndexFormat(), kMeshIndexFormat16);
    uint32_t running = 0;
    for (uint32_t s = 0; s < scripted->GetSubMeshCount(); ++s)
    {
        EXPECT_EQ(scripted->GetSubMesh(s).firstByte, running * 2);
        running += scripted->GetSubMesh(s).indexCount;
    }
    EXPECT_EQ(running, scripted->GetTotalIndexCount());

    // The edge sprite's record: a 64 x 32 texture wholly used, borders (8, 4, 8, 4), 32 pixels
    // per unit, pivot y 0.5.
    SpriteInfo info;
    ASSERT_TRUE(FetchSpriteInfo(edge->GetInstanceID(), info));
    EXPECT_NE(info.textureId, 0);
    const float size[4] = {64, 32, 64, 32}, offset[2] = {0, 0}, scale[2] = {1, 1}, border[4] = {8, 4, 8, 4}, rect[4] = {0, 0, 64, 32};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(info.textureSize[k], size[k]);
        EXPECT_EQ(info.border[k], border[k]);
        EXPECT_EQ(info.textureRect[k], rect[k]);
    }
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(info.uvOffset[k], offset[k]);
        EXPECT_EQ(info.uvScale[k], scale[k]);
    }
    EXPECT_EQ(info.pixelsPerUnit, 32.0f);
    EXPECT_EQ(info.pivotY, 0.5f);
    SpriteInfo untouched;
    untouched.pivotY = 7.0f;
    EXPECT_FALSE(FetchSpriteInfo(0, untouched));
    EXPECT_FALSE(FetchSpriteInfo(fill->GetInstanceID() + 1000000, untouched));
    EXPECT_EQ(untouched.pivotY, 7.0f);

    SpriteShapeRequest request;
    request.params.transform.SetIdentity();
    request.params.fillTexture = fill->GetInstanceID();
    request.params.fillPixelsPerUnit = 100;
    request.params.splineDetail = detail;
    request.params.cornerAngleThreshold = 10.0f;
    request.params.closed = true;
    request.params.useSpriteBorders = true;
    const float xs[] = {0, side, side, 0};
    const float ys[] = {0, 0, side, side};
    SplinePoint points[4] = {};
    PointMetaData meta[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        points[i].position[0] = xs[i];
        points[i].position[1] = ys[i];
        meta[i].height = 1.0f;
        meta[i].corner = 1;
    }
    AngleRange range;
    range.start = -180.0f;
    range.end = 180.0f;
    range.sprites.push_back(0);
    const InstanceID sprites[] = {edge->GetInstanceID()};
    InstanceID corners[8];
    for (InstanceID& id : corners)
        id = corner->GetInstanceID();
    request.points = points;
    request.pointCount = 4;
    request.metaData = meta;
    request.metaDataCount = 4;
    request.angleRanges = &range;
    request.angleRangeCount = 1;
    request.sprites = sprites;
    request.spriteCount = 1;
    request.corners = corners;
    request.cornerCount = 8;
    Mesh* native = test::ProduceForTest<Mesh>();
    native->Reset();
    dynamic_array<int32_t> result(kMemDynamicArray);
    String error;
    ASSERT_TRUE(GenerateSpriteShape(native, request, result, error)) << error.c_str();
    ASSERT_EQ(result.size(), 6u);
    ExpectSameMesh(*scripted, *native);

    // A second call with other points replaces everything: an open two-point edge, no fill.
    request.params.closed = false;
    request.pointCount = request.metaDataCount = 2;
    result.clear();
    ASSERT_TRUE(GenerateSpriteShape(native, request, result, error));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], 1);
    EXPECT_EQ(native->GetSubMeshCount(), 1u);
    EXPECT_EQ(native->GetSubMesh(0).firstByte, 0u);
    EXPECT_EQ(native->GetVertexCount(), native->GetSubMesh(0).vertexCount);

    // Edges no range covers and no fill: an empty result and a mesh with no sub-mesh or vertex.
    range.start = range.end = 0.0f;
    result.clear();
    ASSERT_TRUE(GenerateSpriteShape(native, request, result, error));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(native->GetSubMeshCount(), 0u);
    EXPECT_EQ(native->GetVertexCount(), 0u);
    DestroyObjectImmediate(native);
}
} // namespace
} // namespace morix
