// Lens flares: the stored forms of the flare asset and the lens-flare component, the flare
// registry's slots and camera arrays, the fading of visibility against a physics query of
// boxes, and the vertices written for each element.
#include "Runtime/Rendering/Flares/FlareManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareLayer.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/BoxPhysicsQuery.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks flares from stored bytes through to vertices. Byte tests compare hand-written layouts
// with what the engine writes and reads, while registry tests follow the slot that an enabled
// light or lens flare holds in the flare manager. Visibility tests step that manager frame by
// frame against recorded rays, and the vertex tests skip it, calling the vertex job on draw data
// filled by hand. The manager is state shared by the fixture's tests, so tear-down destroys the
// scene objects holding slots first and the manager last.
class FlareTest : public test::CameraTestWorld
{
protected:
    void TearDown() override
    {
        // The components on these objects hold handles into the flare manager, so they go while it
        // still exists.
        for (GameObject* gameObject : m_Sources)
            DestroyObjectImmediate(gameObject);
        // Visibility tests make their own camera current; clearing it keeps that pointer from
        // outliving the test.
        Manager().SetCurrentCamera(nullptr);
        test::CameraTestWorld::TearDown();
        // Destroying the registry lets the next test count slots from 0 and see its own first
        // error report.
        DestroyFlareManager();
    }
    // The object is recorded in m_Sources at once, so tear-down destroys it even when the test
    // stops at a failed assertion. Callers get a reference and must not destroy the object
    // themselves, or the list would keep a dangling pointer.
    LensFlare& MakeLensFlare(const Vector3f& position, const char* name = "Source")
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "LensFlare", nullptr);
        m_Sources.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject->QueryComponent<LensFlare>();
    }
    Flare& MakeFlare() { return *m_Managers.Make<Flare>(); }

    test::MadeManagers m_Managers;
    // Raw pointers that tear-down destroys. A test that builds its own flare-carrying object, as
    // the light test does, has to add it here.
    std::vector<GameObject*> m_Sources;
};

// One stored element: a 4-byte index, two floats, four colour floats and four one-byte flags, 4 +
// 8 + 16 + 4 = 32 bytes. The four flags together fill a word, so the next element starts aligned
// without padding.
test::HandWrittenBytes ElementBytes(bool bigEndian, uint32_t image, float position, float size, const ColorRGBA& c, bool light, bool rotate,
                                    bool zoom, bool fade)
{
    test::HandWrittenBytes bytes(bigEndian);
    bytes.UInt32(image).Float(position).Float(size).Float(c.r).Float(c.g).Float(c.b).Float(c.a);
    bytes.UInt8(light).UInt8(rotate).UInt8(zoom).UInt8(fade);
    return bytes;
}

TEST_F(FlareTest, TheFlareStoresItsTextureLayoutThenThirtyTwoBytesAnElement)
{
    Flare& flare = MakeFlare();
    // Reset leaves one default element in the array, which is the first of the two expected below;
    // the element pushed later becomes index 1.
    flare.Reset();
    flare.SetTextureLayout(3);
    flare.SetUseFog(false);
    FlareElement second;
    second.m_ImageIndex = 2;
    second.m_Position = 0.75f;
    second.m_Size = 4.0f;
    second.m_Color = ColorRGBA(0.5f, 0.25f, 1.0f, 0.125f);
    second.m_UseLightColor = false;
    second.m_Rotate = true;
    flare.GetElements().push_back(second);
    for (const bool bigEndian : {false, true})
    {
        test::HandWrittenBytes expected(bigEndian);
        // After the name and the reference come the layout, 3, and the element count, 2.
        expected.Text("").Reference(0, 0).Int32(3).Int32(2);
        expected.Append(ElementBytes(bigEndian, 0, 0.0f, 0.5f, ColorRGBA(1, 1, 1, 0), true, false, true, true));
        expected.Append(ElementBytes(bigEndian, 2, 0.75f, 4.0f, second.m_Color, false, true, true, true));
        // The fog flag is the last byte, with no padding after it, which is why the consumed count
        // can be compared exactly.
        expected.Align().UInt8(0);
        // Writing is compared in little-endian order; the big-endian bytes are checked through the
        // swapping reader alone.
        if (!bigEndian)
        {
            const dynamic_array<uint8_t> written = test::WriteObjectBytes(flare);
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
        }
        // A new asset for each byte order, so values read in the first pass cannot satisfy the
        // checks of the second.
        Flare& read = MakeFlare();
        const uint64_t consumed = bigEndian ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(expected.ToArray(), read)
                                            : test::ReadObjectBytes(expected.ToArray(), read);
        EXPECT_EQ(consumed, expected.Size()) << bigEndian;
        EXPECT_EQ(read.GetTextureLayout(), 3);
        EXPECT_FALSE(read.GetUseFog());
        ASSERT_EQ(read.GetElements().size(), 2u) << bigEndian;
        const FlareElement& e = read.GetElements()[1];
        EXPECT_EQ(e.m_ImageIndex, 2u);
        EXPECT_EQ(e.m_Size, 4.0f);
        EXPECT_EQ(e.m_Color.a, 0.125f);
        EXPECT_FALSE(e.m_UseLightColor);
        EXPECT_TRUE(e.m_Rotate);
    }
}

TEST_F(FlareTest, AFlareReadWithNoElementsHasNoneUntilReset)
{
    test::HandWrittenBytes stored;
    stored.Text("Empty").Reference(0, 0).Int32(0).Int32(0).UInt8(1);
    Flare& flare = MakeFlare();
    // Starting from the default element makes the empty result meaningful: the stored count of 0
    // must clear the array, not merely add nothing.
    flare.Reset();
    EXPECT_EQ(test::ReadObjectBytes(stored.ToArray(), flare), stored.Size());
    EXPECT_TRUE(flare.GetElements().empty());
    flare.Reset();
    ASSERT_EQ(flare.GetElements().size(), 1u);
    const FlareElement& e = flare.GetElements()[0];
    EXPECT_EQ(e.m_Size, 0.5f);
    EXPECT_EQ(e.m_Color.a, 0.0f);
    EXPECT_TRUE(e.m_UseLightColor && e.m_Zoom && e.m_Fade && !e.m_Rotate);

    // A count the bytes left cannot hold reads as no elements.
    test::HandWrittenBytes cut;
    // A count of 1000 would need 32000 bytes of elements, and the data ends right after it.
    cut.Text("Cut").Reference(0, 0).Int32(0).Int32(1000);
    Flare& cutFlare = MakeFlare();
    cutFlare.Reset();
    test::ReadObjectBytes(cut.ToArray(), cutFlare);
    // The bound of one also admits the default element that Reset put there; what must not appear
    // is an array sized by the stored count.
    EXPECT_LE(cutFlare.GetElements().size(), 1u);
}

// The layout of a lens flare whose layer mask has the 16-layer version.
struct OldLensFlareLayout
{
    float brightness = 2.0f;
    struct OldBits
    {
        // Bit 5 alone, in the low half, so the bits added by widening are easy to tell from the
        // stored one.
        uint32_t bits = 0x20u;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(bits, "m_Bits");
        }
    } ignoreLayers;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(brightness, "m_Brightness");
        // The type string stores the nested struct as a BitField instead of under its C++ name,
        // OldBits.
        transfer.TransferWithTypeString(ignoreLayers, "m_IgnoreLayers", "BitField");
    }
};

TEST_F(FlareTest, TheLensFlareStoresItsSettingsWithTheDirectionalFlagLast)
{
    LensFlare& source = MakeLensFlare(Vector3f(0, 0, 0));
    source.SetColor(ColorRGBA(0.5f, 0.25f, 0.75f, 1.0f));
    source.SetBrightness(2.0f);
    source.SetFadeSpeed(6.0f);
    source.SetDirectional(true);
    for (const bool bigEndian : {false, true})
    {
        test::HandWrittenBytes expected(bigEndian);
        // The enabled byte is padded to a word. The mask 6 was not set above, so it is the
        // component's default, layers 1 and 2 (binary 110), and the directional byte closes the
        // data.
        expected.UInt8(1).Align().Reference(0, 0).Float(0.5f).Float(0.25f).Float(0.75f).Float(1.0f).Float(2.0f).Float(6.0f).UInt32(6u).UInt8(1);
        if (!bigEndian)
        {
            const dynamic_array<uint8_t> written = test::WriteObjectBytes(source, kTransferOptionNoComponentLinks);
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
        }
        LensFlare& read = MakeLensFlare(Vector3f(0, 0, 0), "Read");
        // Disabling gives up the flare slot, so the read overwrites the fields of a component that
        // has no entry in the registry.
        read.SetEnabled(false);
        const uint64_t consumed = bigEndian ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(expected.ToArray(), read, kTransferOptionNoComponentLinks)
                                            : test::ReadObjectBytes(expected.ToArray(), read, kTransferOptionNoComponentLinks);
        // Up to three bytes may stay unread, less than one 4-byte alignment step; the flare
        // asset's check above allows none.
        EXPECT_GE(consumed + 3, expected.Size()) << bigEndian;
        EXPECT_EQ(read.GetBrightness(), 2.0f);
        EXPECT_EQ(read.GetFadeSpeed(), 6.0f);
        EXPECT_EQ(read.GetIgnoreLayers(), 6u);
        EXPECT_TRUE(read.GetDirectional());
    }

    OldLensFlareLayout old;
    test::StoredLayoutImage<OldLensFlareLayout> image(old, "LensFlare");
    LensFlare& widened = MakeLensFlare(Vector3f(0, 0, 0), "Old");
    // The stored tree describes the old layout, so the read has to convert the mask instead of
    // copying it.
    test::ReadObjectWithStoredTree(image.tree, image.bytes, widened);
    // The low 16 bits are kept and the 16 new layers are switched on: 0x0020 with 0xFFFF0000 gives
    // 0xFFFF0020. Fields missing from the old layout are not checked here.
    EXPECT_EQ(widened.GetIgnoreLayers(), 0xFFFF0020u);
    EXPECT_EQ(widened.GetBrightness(), 2.0f);
}

TEST_F(FlareTest, FreedSlotsAreReusedWithTheirVisibilityHiddenInEveryCamera)
{
    FlareManager& manager = GetFlareManager();
    Camera& camera = MakeCamera("Camera");
    // This camera has no flare layer component, so the test registers it by hand to get a
    // visibility array.
    manager.AddCamera(&camera);
    const int32_t a = manager.AddFlare();
    const int32_t b = manager.AddFlare();
    const int32_t c = manager.AddFlare();
    EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({0, 1, 2}));
    dynamic_array<float>& values = *manager.GetVisibility(&camera);
    ASSERT_EQ(values.size(), 3u);
    // A non-zero value in the slot about to be freed, so that its reuse has something to clear.
    // Without it the 0 expected below would prove nothing.
    values[1] = 0.7f;
    manager.RemoveFlare(b);
    // Slots 0 and 2 are still in use, so the freed slot 1 is handed out before the array grows.
    EXPECT_EQ(manager.AddFlare(), 1);
    EXPECT_EQ((*manager.GetVisibility(&camera))[1], 0.0f);
    EXPECT_EQ(manager.AddFlare(), 3) << "no free slot: appended";
    EXPECT_EQ(manager.GetVisibility(&camera)->size(), 4u);
    const FlareEntry& appended = manager.GetEntries()[3];
    // An entry added directly starts with every mask bit set. The value 6 seen in the component
    // tests comes from the component's own settings.
    EXPECT_EQ(appended.layerMask, ~0u);
    EXPECT_EQ(appended.ignoreLayers, ~0u);
    EXPECT_EQ(appended.fadeSpeed, 3.0f);

    (*manager.GetVisibility(&camera))[0] = 1.0f;
    manager.AddCamera(&camera);
    EXPECT_EQ((*manager.GetVisibility(&camera))[0], 0.0f) << "a camera added again starts with every flare hidden";
    manager.RemoveCamera(&camera);
    EXPECT_EQ(manager.GetVisibility(&camera), nullptr);
}

TEST_F(FlareTest, ALensFlareHoldsASlotWhileEnabledAndPushesOnlyThen)
{
    Camera& camera = MakeCamera("Camera");
    AddComponentByName(camera.GetGameObject(), "FlareLayer");
    LensFlare& source = MakeLensFlare(Vector3f(0, 0, 5));
    FlareManager& manager = GetFlareManager();
    ASSERT_NE(manager.GetVisibility(&camera), nullptr) << "the flare layer gave its camera an array";
    // The number is kept because the component forgets its handle when disabled, and the released
    // entry is inspected through it afterwards.
    const int32_t handle = source.GetFlareHandle();
    ASSERT_GE(handle, 0);
    EXPECT_EQ(manager.GetEntries()[static_cast<size_t>(handle)].ignoreLayers, 6u);
    source.SetEnabled(false);
    EXPECT_EQ(source.GetFlareHandle(), -1);
    EXPECT_FALSE(manager.GetEntries()[static_cast<size_t>(handle)].used);
    source.SetBrightness(4.0f);
    EXPECT_NE(manager.GetEntries()[static_cast<size_t>(handle)].brightness, 4.0f) << "a disabled lens flare pushes nothing";
    // Enabling takes a slot again and pushes the current settings, so the brightness changed while
    // disabled arrives now. The handle is read anew since nothing here requires it to be the same
    // slot.
    source.SetEnabled(true);
    ASSERT_GE(source.GetFlareHandle(), 0);
    EXPECT_EQ(manager.GetEntries()[static_cast<size_t>(source.GetFlareHandle())].brightness, 4.0f);
}

TEST_F(FlareTest, ALightWithAFlareKeepsAnEntryWhileItIsEnabled)
{
    Flare& flare = MakeFlare();
    GameObject* lightObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    m_Sources.push_back(lightObject);
    Light& light = *lightObject->QueryComponent<Light>();
    light.SetType(LightType::Directional);
    EXPECT_EQ(light.GetFlareHandle(), -1) << "no flare, no entry";
    // Setting the flare on an enabled light takes the entry at once; no toggle or frame update is
    // needed.
    light.SetFlare(&flare);
    const int32_t handle = light.GetFlareHandle();
    ASSERT_GE(handle, 0);
    const FlareEntry& entry = GetFlareManager().GetEntries()[static_cast<size_t>(handle)];
    EXPECT_TRUE(entry.used);
    EXPECT_TRUE(entry.directional);
    EXPECT_EQ(entry.flareID, flare.GetInstanceID());
    EXPECT_EQ(entry.ignoreLayers, 6u);
    EXPECT_EQ(entry.transform, lightObject->QueryTransform());
    light.SetEnabled(false);
    EXPECT_EQ(light.GetFlareHandle(), -1);
    // The entry is fetched again by index instead of through the reference taken before the light
    // was disabled.
    EXPECT_FALSE(GetFlareManager().GetEntries()[static_cast<size_t>(handle)].used);
}

TEST_F(FlareTest, WithoutTheFlareShaderNothingIsDrawnAndOneErrorSaysSo)
{
    // The capture has to exist before the first render call, because the error is reported once
    // and a later capture would miss it.
    test::LogCapture log;
    Matrix4x4f identity;
    identity.SetIdentity();
    GetFlareManager().RenderFlares(identity);
    // The second call is the point of the test: it must stay silent, leaving one report for both.
    GetFlareManager().RenderFlares(identity);
    int reports = 0;
    for (const std::string& message : log.Messages())
        reports += message.find("\"Hidden/Internal-Flare\") is missing") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(GetFlareManager().GetMaterial(), nullptr);
}

// Adds a current camera registered with the manager, and a physics query made of boxes. Tests
// place boxes to block the view and read back the rays that the visibility update cast.
class FlareVisibilityTest : public FlareTest
{
protected:
    void SetUp() override
    {
        FlareTest::SetUp();
        m_Camera = &MakeCamera("Camera");
        // Sources 10 units away lie well within this plane, and the one at 60 lies past it.
        m_Camera->SetFarClipPlane(50.0f);
        Manager().SetCurrentCamera(m_Camera);
        GetFlareManager().AddCamera(m_Camera);
    }
    // The source must be enabled: a disabled one has handle -1, which the cast would turn into a
    // huge index.
    float Value(const LensFlare& source) { return (*GetFlareManager().GetVisibility(m_Camera))[static_cast<size_t>(source.GetFlareHandle())]; }
    // Frames until the value reaches the target (within the rounding of the steps' sum), at
    // most limit.
    int FramesUntil(const LensFlare& source, float target, int limit)
    {
        // Counting from 1 makes the result the number of updates run. At least one update runs
        // even if the value already matches, and -1 means the target was not met within the limit.
        for (int frame = 1; frame <= limit; ++frame)
        {
            GetFlareManager().UpdateVisibility(1.0f / 60.0f);
            if (std::fabs(Value(source) - target) < 1e-5f)
                return frame;
        }
        return -1;
    }
    Camera* m_Camera = nullptr;
    test::BoxPhysicsQuery physics;
};

TEST_F(FlareVisibilityTest, AVisibleSourceFadesInInTwentyFramesAndOutInForty)
{
    LensFlare& source = MakeLensFlare(Vector3f(0, 0, 10));
    // Twenty steps of 1/60 second are a third of a second, a rate of 3 per second or 0.05 a frame.
    EXPECT_EQ(FramesUntil(source, 1.0f, 100), 20);
    ASSERT_FALSE(physics.rays.empty());
    const test::BoxPhysicsQuery::Ray& ray = physics.rays.back();
    EXPECT_NEAR(ray.maxDistance, 10.0f, 1e-4f);
    EXPECT_NEAR(ray.ray.direction.z, 1.0f, 1e-6f);
    // The ray's mask is the complement of the ignored layers, so 6 leaves out layers 1 and 2.
    EXPECT_EQ(ray.layerMask, static_cast<int32_t>(~6u));

    // The box spans z 4 to 5, between the camera at the origin and the source at 10, on layer 0,
    // which the ray's mask includes.
    physics.boxes.push_back({Vector3f(-1, -1, 4), Vector3f(1, 1, 5), 0});
    // Fading out runs at half the speed of fading in: 1 / 40 = 0.025 a frame.
    EXPECT_EQ(FramesUntil(source, 0.0f, 100), 40);

    // A box on an ignored layer hides nothing.
    physics.boxes.back().layer = 2;
    // Layer 2 is bit value 4, which is set in the ignored mask 6, so the ray passes the box and
    // the value climbs back from 0.
    EXPECT_EQ(FramesUntil(source, 1.0f, 100), 20);
}

TEST_F(FlareVisibilityTest, SourcesOnTheViewportEdgeOrPastTheFarPlaneFadeOut)
{
    // An orthographic camera over a 100 x 50 screen: x from -10 to 10 spans the viewport.
    m_Camera->SetOrthographic(true);
    // Half height 5 at an aspect of 2 gives the half width of 10 that the edge positions rely on.
    m_Camera->SetOrthographicSize(5.0f);
    LensFlare& leftEdge = MakeLensFlare(Vector3f(-10, 0, 10), "Left");
    LensFlare& rightEdge = MakeLensFlare(Vector3f(10, 0, 10), "Right");
    LensFlare& far = MakeLensFlare(Vector3f(0, 0, 60), "Far");
    // Its viewport x is (-9.5 + 10) / 20 = 0.025, just inside the edge.
    LensFlare& inside = MakeLensFlare(Vector3f(-9.5f, 0, 10), "Inside");
    // Exact comparisons on purpose: the two edge sources must project to precisely 0 and 1, so
    // that the test shows the edge itself counting as outside.
    EXPECT_EQ(m_Camera->WorldToViewportPoint(Vector3f(-10, 0, 10)).x, 0.0f);
    EXPECT_EQ(m_Camera->WorldToViewportPoint(Vector3f(10, 0, 10)).x, 1.0f);
    // Starting halfway lets a single update show the direction of each fade; from 0 or 1 a clamped
    // value could not move one way.
    for (LensFlare* source : {&leftEdge, &rightEdge, &far, &inside})
        (*GetFlareManager().GetVisibility(m_Camera))[static_cast<size_t>(source->GetFlareHandle())] = 0.5f;
    GetFlareManager().UpdateVisibility(1.0f / 60.0f);
    EXPECT_LT(Value(leftEdge), 0.5f);
    EXPECT_LT(Value(rightEdge), 0.5f);
    EXPECT_LT(Value(far), 0.5f);
    EXPECT_GT(Value(inside), 0.5f);
}

TEST_F(FlareVisibilityTest, ADirectionalSourceCastsTenThousandUnitsTowardsItsLightAndIgnoresTheFarPlane)
{
    // A light shining along -z comes from +z, in front of the camera.
    LensFlare& sun = MakeLensFlare(Vector3f(0, 0, 0));
    // The source sits at the camera's own position, so the ray's direction can come only from its
    // rotation.
    sun.SetDirectional(true);
    sun.SetBrightness(1.0f); // pushes the flag
    // A half turn about y: forward, +z, becomes -z, and the ray towards the light runs the
    // opposite way, along +z.
    sun.GetGameObject().QueryTransform()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    GetFlareManager().UpdateVisibility(1.0f / 60.0f);
    ASSERT_EQ(physics.rays.size(), 1u);
    // This distance is far beyond the camera's far plane of 50, yet the source still fades in.
    EXPECT_EQ(physics.rays[0].maxDistance, 10000.0f);
    EXPECT_NEAR(physics.rays[0].ray.direction.z, 1.0f, 1e-5f);
    EXPECT_GT(Value(sun), 0.0f);
}

// The vertices of one element drawn alone, a square texture of 256 texels.
std::vector<FlareVertex> Vertices(const FlareDrawData& base, const FlareElement& element)
{
    // Working on a copy lets one base serve several elements, and the pointer to the element is
    // used only during this call.
    FlareDrawData data = base;
    data.elementCount = 1;
    data.elements = &element;
    // Four corners an element. The job writes through a plain pointer, so the array must have its
    // full size beforehand.
    std::vector<FlareVertex> vertices(4);
    FlareVertexJob(data, vertices.data());
    return vertices;
}

// With both matrices identity, the given position is also the view-space position. The camera
// looks down negative z here, hence the negative depths in the tests.
FlareDrawData ViewSpaceSource(const Vector3f& position)
{
    FlareDrawData data;
    data.worldToCamera.SetIdentity();
    data.cameraToWorld.SetIdentity();
    data.brightness = 1.0f;
    data.color = ColorRGBA(1, 1, 1, 1);
    data.position = position;
    data.halfTexel[0] = data.halfTexel[1] = 0.5f / 256.0f;
    return data;
}

TEST(FlareVertexJob, TheLayoutsPickTheImageRectanglesInsetByHalfATexel)
{
    const float h = 0.5f / 256.0f;
    const struct
    {
        int32_t layout;
        uint32_t image;
        // Layout 5, image 6 shows the grid rule: with four columns it is column 2, row 1, so u
        // runs 0.5 to 0.75 and v 0.25 to 0.5, each edge moved in by h. Layout 1, image 1 is the
        // exception in the table: its minimum edges are expected without the inset.
        float uMin, vMin, uMax, vMax; // before the flip of v
    } cases[] = {
        {0, 0, h, h, 1 - h, 0.5f - h},
        {0, 2, 0.5f + h, 0.5f + h, 1 - h, 0.75f - h},
        {0, 3, h, 0.75f + h, 0.5f - h, 1 - h},
        {1, 1, 0, 0.5f, 0.5f - h, 0.75f - h},
        {1, 4, 0.75f + h, 0.5f + h, 1.0f - h, 0.625f - h},
        {2, 0, h, h, 1 - h, 1 - h},
        {3, 3, 0.5f + h, 0.5f + h, 1 - h, 1 - h},
        {5, 6, 0.5f + h, 0.25f + h, 0.75f - h, 0.5f - h},
    };
    for (const auto& c : cases)
    {
        FlareDrawData data = ViewSpaceSource(Vector3f(1, 2, -10));
        data.textureLayout = c.layout;
        FlareElement element;
        element.m_ImageIndex = c.image;
        const std::vector<FlareVertex> v = Vertices(data, element);
        // Vertex 0 carries (uMax, vMin), vertex 2 (uMin, vMax), v flipped.
        EXPECT_FLOAT_EQ(v[0].u, c.uMax) << c.layout << " " << c.image;
        // For layout 0, image 0, v from h to 0.5 - h becomes 1 - h at vertex 0 and 0.5 + h at
        // vertex 2.
        EXPECT_FLOAT_EQ(v[0].v, 1.0f - c.vMin) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(v[2].u, c.uMin) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(v[2].v, 1.0f - c.vMax) << c.layout << " " << c.image;
    }
}

TEST(FlareVertexJob, QuadsSitOnTheLineToTheCentreAndScaleWithDepth)
{
    FlareDrawData data = ViewSpaceSource(Vector3f(2, 1, -10));
    FlareElement element;
    element.m_Position = 0.5f;
    element.m_Size = 10.0f;
    // Without zoom the size does not depend on brightness, so the geometry can be checked by
    // itself.
    element.m_Zoom = false;
    std::vector<FlareVertex> v = Vertices(data, element);
    // Half size m = z x size x 0.01 = -1; the centre halfway to the view axis.
    EXPECT_FLOAT_EQ(v[0].x, 1.0f + 1.0f);
    // The centre is (2, 1) x (1 - 0.5) = (1, 0.5). As m is negative, vertex 0 at centre minus m is
    // the upper right corner, (2, 1.5), vertex 1 the upper left and vertex 2 the lower left.
    EXPECT_FLOAT_EQ(v[0].y, 0.5f + 1.0f);
    EXPECT_FLOAT_EQ(v[2].x, 1.0f - 1.0f);
    EXPECT_FLOAT_EQ(v[2].y, 0.5f - 1.0f);
    EXPECT_FLOAT_EQ(v[1].x, 1.0f - 1.0f);
    EXPECT_FLOAT_EQ(v[1].y, 0.5f + 1.0f);
    for (const FlareVertex& vertex : v)
        EXPECT_FLOAT_EQ(vertex.z, -10.0f);

    element.m_Rotate = true;
    v = Vertices(data, element);
    // The angle is that of the source's own offset (2, 1), whose length is the square root of 5.
    const float cosA = 2.0f / std::sqrt(5.0f);
    const float sinA = 1.0f / std::sqrt(5.0f);
    // A rotated corner lies 1.4 half sizes from the centre, not the exact diagonal of 1.41421, a
    // difference the tolerance would catch. Vertex 0 comes to about (2.252, 1.126).
    EXPECT_NEAR(v[0].x, 1.0f + 1.4f * cosA, 1e-5f);
    EXPECT_NEAR(v[0].y, 0.5f + 1.4f * sinA, 1e-5f);
}

TEST(FlareVertexJob, FogAndFadingFollowTheColourRules)
{
    FlareDrawData data = ViewSpaceSource(Vector3f(0, 0, -100));
    data.useFog = true;
    // Density 0.01 over a distance of 100 gives the exponent -1, so brightness 1 drops to about
    // 0.368.
    data.fogDensity = 0.01f;
    data.color = ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f);
    FlareElement element;
    element.m_Color = ColorRGBA(1, 1, 1, 1);
    element.m_Zoom = true;
    // Brightness x exp(-1) through the sRGB curve, then 8 bits.
    const float fogged = std::exp(-1.0f);
    // About 0.640, which gives a red byte of 163 and, with the light's green of 0.5, a green byte
    // of 82.
    const float gamma = 1.055f * std::pow(fogged, 0.4166667f) - 0.055f;
    std::vector<FlareVertex> v = Vertices(data, element);
    EXPECT_EQ(v[0].rgba[0], static_cast<uint8_t>(255.0f * gamma + 0.5f));
    EXPECT_EQ(v[0].rgba[1], static_cast<uint8_t>(255.0f * 0.5f * gamma + 0.5f));
    // Zoom uses the brightness before the sRGB curve: the half size is -100 x 0.5 x 0.01 x 0.368,
    // about -0.184, and the width twice that.
    EXPECT_NEAR(v[2].x - v[0].x, 2.0f * (-100.0f * 0.5f * 0.01f * fogged), 1e-4f) << "zoomed by the fogged brightness";

    // Without the light's colour, brightness 0.5 dims the element to 188 whether or not it fades.
    // With it, an element that does not fade stays at 255, and one that fades goes to 0 at zero
    // brightness.
    const struct
    {
        bool useLightColor;
        bool fade;
        float brightness;
        uint8_t red;
    } rules[] = {
        {false, false, 0.5f, static_cast<uint8_t>(255.0f * (1.055f * std::pow(0.5f, 0.4166667f) - 0.055f) + 0.5f)},
        {false, true, 0.5f, static_cast<uint8_t>(255.0f * (1.055f * std::pow(0.5f, 0.4166667f) - 0.055f) + 0.5f)},
        {true, false, 0.5f, 255},
        {true, true, 0.0f, 0},
    };
    for (const auto& rule : rules)
    {
        FlareDrawData plain = ViewSpaceSource(Vector3f(0, 0, -5));
        plain.brightness = rule.brightness;
        FlareElement e;
        e.m_Color = ColorRGBA(1, 1, 1, 1);
        e.m_UseLightColor = rule.useLightColor;
        e.m_Fade = rule.fade;
        EXPECT_EQ(Vertices(plain, e)[0].rgba[0], rule.red) << rule.useLightColor << rule.fade;
    }

    // In linear colour space the colour bytes are converted back to linear, alpha kept.
    FlareDrawData linear = ViewSpaceSource(Vector3f(0, 0, -5));
    linear.linearColorSpace = true;
    FlareElement half;
    half.m_Color = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    const std::vector<FlareVertex> lv = Vertices(linear, half);
    // The colour is rounded to a byte before the conversion: 0.5 becomes 128, or 0.50196, and back
    // in linear space the byte is 55. Alpha skips this step and stays 128.
    const float gammaByte = std::floor(255.0f * 0.5f + 0.5f) / 255.0f;
    EXPECT_EQ(lv[0].rgba[0], static_cast<uint8_t>(255.0f * std::pow((gammaByte + 0.055f) / 1.055f, 2.4f) + 0.5f));
    EXPECT_EQ(lv[0].rgba[3], 128);
}

TEST(FlareVertexJob, NaNColourChannelsGiveZeroBytes)
{
    // Converting NaN to an integer type is undefined in C++, so the job has to settle such a
    // channel before it makes the byte.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FlareElement element;
    element.m_UseLightColor = true;
    element.m_Fade = false;
    // Ordinary values beside the NaN channels show that one bad channel does not spread to its
    // neighbours.
    element.m_Color = ColorRGBA(nan, 1.0f, nan, 0.5f);
    // Linear colour space adds a conversion step after the first bytes, so NaN has to be handled
    // on both paths.
    for (const bool linear : {false, true})
    {
        FlareDrawData data = ViewSpaceSource(Vector3f(0, 0, -5));
        data.linearColorSpace = linear;
        const std::vector<FlareVertex> v = Vertices(data, element);
        for (const FlareVertex& corner : v)
        {
            EXPECT_EQ(corner.rgba[0], 0) << linear;
            EXPECT_EQ(corner.rgba[1], 255) << linear;
            EXPECT_EQ(corner.rgba[2], 0) << linear;
            EXPECT_EQ(corner.rgba[3], 128) << linear;
        }
    }
    // A NaN light colour behaves the same.
    FlareDrawData data = ViewSpaceSource(Vector3f(0, 0, -5));
    data.color = ColorRGBA(nan, nan, 1.0f, nan);
    // The element goes back to white, so any NaN in the product now comes from the light's colour,
    // this time with alpha among the affected channels.
    element.m_Color = ColorRGBA(1, 1, 1, 1);
    const std::vector<FlareVertex> v = Vertices(data, element);
    EXPECT_EQ(v[0].rgba[0], 0);
    EXPECT_EQ(v[0].rgba[1], 0);
    EXPECT_EQ(v[0].rgba[2], 255);
    EXPECT_EQ(v[0].rgba[3], 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
