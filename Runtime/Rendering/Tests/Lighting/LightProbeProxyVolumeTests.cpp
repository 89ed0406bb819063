// Light probe proxy volumes: the grid resolution rules, the texel layout, the grid points, the
// boxes taken from renderers, and the manager's frame update over a probe set whose baked
// harmonics are linear in position, so that every grid point's value is known exactly from its
// position alone.
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An infinite size has two roles in these tests: an oversized axis, which must end at the largest
// grid count, and the mark of a custom box whose size was never set, which is what Reset leaves
// behind.
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(LightProbeProxyVolumeResolution, AutomaticAxisRoundsToTheNearerPowerOfTwoTiesUp)
{
    // Size times density is first rounded to a whole number n, and only then is the nearer power
    // of two chosen. The 2.9 row shows the order: 2.9 rounds to 3, a tie between 2 and 4 that goes
    // up to 4, while 2.9 itself lies nearer to 2. Results stay within 1 to 32, and a NaN or
    // negative size falls to 1.
    const struct
    {
        float size;
        float density;
        uint32_t expected;
    } cases[] = {
        {10.0f, 0.25f, 4},  // n = 3: as far from 2 as from 4, up
        {3.0f, 0.25f, 1},   {5.0f, 0.25f, 1},
        {3.0f, 5.0f, 4},    // density used as 1
        {300.0f, 0.0f, 4},  // density used as 0.01: n = 3
        {3.2f, 1.0f, 4},    {2.9f, 1.0f, 4},    {5.0f, 1.0f, 4},
        {6.0f, 1.0f, 8},    // n = 6: tie between 4 and 8
        {0.0f, 1.0f, 1},    {1000.0f, 1.0f, 32}, {kInf, 1.0f, 32},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1}, {-4.0f, 1.0f, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeAutomaticProxyResolution(c.size, c.density), c.expected) << c.size << " at " << c.density;
    // Custom counts are held to the same 1 to 32 range as the automatic ones, so a stored 0 still
    // leaves one grid point on the axis.
    EXPECT_EQ(ClampCustomProxyResolution(0), 1u);
    EXPECT_EQ(ClampCustomProxyResolution(40), 32u);
    EXPECT_EQ(ClampCustomProxyResolution(8), 8u);
}

TEST(LightProbeProxyVolumeTexels, SlabsHoldTheLinearTermsAndOcclusionInEitherChannelOrder)
{
    // Each coefficient gets its own value, so a texel that reads the wrong index shows up as a
    // wrong number. Channel 1, for example, holds 10 to 18, and its slab must read 13, 11, 12 and
    // 10 - 16 = -6.
    SphericalHarmonicsL2 sh;
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        sh.sh[k] = static_cast<float>(k + 1);
    const float occlusion[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float texels[4][4];
    PackProxyVolumeTexels(sh, occlusion, true, texels);
    // Channel c's nine coefficients start at 9c + 1: (c3, c1, c2, c0 - c6).
    const float expected[4][4] = {{4, 2, 3, 1 - 7}, {13, 11, 12, 10 - 16}, {22, 20, 21, 19 - 25}, {0.1f, 0.2f, 0.3f, 0.4f}};
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(texels[s][i], expected[s][i]) << s << "," << i;
    // With the flag off, the last component moves to the front and the others shift up by one:
    // slab 0 goes from (4, 2, 3, -6) to (-6, 4, 2, 3). The occlusion slab is turned the same way,
    // to (0.4, 0.1, 0.2, 0.3).
    PackProxyVolumeTexels(sh, occlusion, false, texels);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_FLOAT_EQ(texels[s][0], expected[s][3]) << "alpha first, slab " << s;
        for (int i = 1; i < 4; ++i)
            EXPECT_FLOAT_EQ(texels[s][i], expected[s][i - 1]) << s << "," << i;
    }
}

TEST(LightProbeProxyVolumeGrid, CornerPlacementReachesTheFacesAndOnePointSitsAtTheCentre)
{
    // One point on an axis is a case of its own, because the corner formula divides by n - 1. The
    // point then sits at the centre and the extent is not widened; the loop below starts at 2 for
    // the same reason.
    EXPECT_FLOAT_EQ(ProxyVolumeGridPosition(3.0f, 2.0f, 0, 1, true), 3.0f);
    EXPECT_FLOAT_EQ(WidenedProxyExtent(2.0f, 1, true), 2.0f);
    for (uint32_t n : {2u, 4u, 7u})
        for (uint32_t i = 0; i < n; ++i)
        {
            // Centre 3 and extent 2 span 1 to 5. With four points, corner placement gives 1, 2.33,
            // 3.67 and 5, while cell centres give 1.5, 2.5, 3.5 and 4.5, half a cell inside the
            // faces.
            const float corner = 3.0f + 2.0f * (2.0f * static_cast<float>(i) / static_cast<float>(n - 1) - 1.0f);
            EXPECT_NEAR(ProxyVolumeGridPosition(3.0f, 2.0f, i, n, true), corner, 1e-5f) << i << " of " << n;
            const float cellCentre = 1.0f + 4.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
            EXPECT_NEAR(ProxyVolumeGridPosition(3.0f, 2.0f, i, n, false), cellCentre, 1e-5f) << i << " of " << n;
        }
}

// One tetrahedron far around the scene; probe p's coefficient k is a·position + k, linear, so
// blending by any barycentric weights gives the same linear function of the point.
constexpr float kCoefficientSlope[3] = {0.5f, -0.25f, 0.125f};
// The z slope grows with k % 4, so neighbouring coefficients differ in gradient as well as in
// offset. At (1, 2, 3), k = 0 gives 0.5 - 0.5 + 0.375 = 0.375, and k = 3 gives 0.5 - 0.5 + 1.5 + 3
// = 4.5.
float LinearCoefficient(const Vector3f& p, int k)
{
    return kCoefficientSlope[0] * p.x + kCoefficientSlope[1] * p.y + kCoefficientSlope[2] * p.z * static_cast<float>(k % 4 + 1) +
           static_cast<float>(k);
}

// Fixture that puts a one-cell baked probe set behind the global lightmap settings. SetUp records
// the device, the capabilities and the tier switch because EnableVolumes overwrites them for the
// whole process, and TearDown puts them back. Volumes stay off until a test calls EnableVolumes.
class ProxyVolumeWorld : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        ASSERT_NE(GetLightProbeProxyVolumeManagerPtr(), nullptr) << "the lighting's start-up makes the manager";
        m_Settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Probes = static_cast<LightProbes*>(
            ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        LightProbeData data;
        // The cell holds the points whose coordinates are each at least -100 and add up to at most
        // 100, so the small boxes near the origin lie well inside it. The point (1, 2, 3) gets the
        // weights 101/400, 102/400 and 103/400, with the remaining 94/400 going to probe 3. A test
        // that places a box outside this region can no longer expect the plain linear field.
        const Vector3f d(-100, -100, -100);
        const Vector3f corners[4] = {d + Vector3f(400, 0, 0), d + Vector3f(0, 400, 0), d + Vector3f(0, 0, 400), d};
        data.m_Positions.assign(corners, corners + 4);
        Tetrahedron cell;
        for (int i = 0; i < 4; ++i)
            cell.indices[i] = i;
        // The offset from probe 3 to the first three weights: a diagonal of 1/400.
        cell.matrix[0] = cell.matrix[4] = cell.matrix[8] = 1.0f / 400.0f;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        m_Probes->SetData(data);
        SphericalHarmonicsL2 baked[4];
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
                baked[p].sh[k] = LinearCoefficient(corners[p], k);
        m_Probes->SetBakedCoefficients(baked, 4);
        m_Settings->SetLightProbes(m_Probes);
        // The probes are reached through this global slot rather than handed to the volumes, so
        // the settings object has to stay alive for as long as the slot names it.
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Settings);

        // Taken by value, since tests write through the reference that
        // GraphicsCapabilitiesInstance returns. For the tier only the one switch is kept, as it is
        // the only tier field changed here.
        m_Caps = GraphicsCapabilitiesInstance();
        m_PreviousMain = HasMainGfxDevice() ? GetMainGfxDevice() : nullptr;
        m_Tier = &GetGraphicsSettings().GetTierSettings(GraphicsCapabilitiesInstance().activeTier);
        m_TierWas = m_Tier->enableLPPV;
    }
    void TearDown() override
    {
        // The order matters: scene objects go first, while the world and the probes still exist,
        // and the manager slot is emptied before the settings and probes it leads to are deleted.
        // The main device is put back because m_Device is a member and dies with the fixture.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        RendererTestWorld::TearDown();
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        Object::Delete(m_Probes);
        Object::Delete(m_Settings);
        m_Tier->enableLPPV = m_TierWas;
        GraphicsCapabilitiesInstance() = m_Caps;
        SetMainGfxDevice(m_PreviousMain);
    }

    // A device the volumes run on, with the tier's switch on.
    void EnableVolumes()
    {
        // The global device now points into this fixture. The manager takes up these switches in
        // its Update, so call this before the Update that should see them.
        SetMainGfxDevice(&m_Device);
        GraphicsCapabilitiesInstance().has3DTexture = true;
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAFloat] = true;
        m_Tier->enableLPPV = true;
    }

    // An active object with a mesh renderer over the box that asks for a proxy volume, and a
    // volume of the given box mode.
    GameObject& MakeVolumeObject(const AABB& meshBounds, ProxyVolumeBoundingBoxMode mode, const Vector3f& position)
    {
        // The component names form a variable argument list, and the closing nullptr ends it. The
        // object is recorded for TearDown at once, so callers must not destroy it themselves.
        GameObject* gameObject = CreateGameObject("Bar", "Transform", "MeshFilter", "MeshRenderer", "LightProbeProxyVolume", nullptr);
        m_Objects.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(MakeMesh(meshBounds).GetInstanceID());
        gameObject->QueryComponent<MeshRenderer>()->SetLightProbeUsage(kLightProbeUsageProxyVolume);
        gameObject->QueryComponent<LightProbeProxyVolume>()->SetBoundingBoxMode(mode);
        return *gameObject;
    }
    // Dereferences without a check, so pass only objects that carry a volume, such as those from
    // MakeVolumeObject.
    static LightProbeProxyVolume& VolumeOf(GameObject& gameObject) { return *gameObject.QueryComponent<LightProbeProxyVolume>(); }

    // The texels of grid point (x, y, z) against the linear field at the point the test places
    // itself (corner placement over the world box).
    static void ExpectTexelsMatchField(const Texture3D& texture, const uint32_t resolution[3], const AABB& box, bool keepsOrder)
    {
        // The const_cast is there only to reach the non-const accessor; nothing is written.
        // Reading the bytes as floats requires a texture with four floats per texel.
        const float* texels = reinterpret_cast<const float*>(const_cast<Texture3D&>(texture).GetWritableImageData());
        for (uint32_t z = 0; z < resolution[2]; ++z)
            for (uint32_t y = 0; y < resolution[1]; ++y)
                for (uint32_t x = 0; x < resolution[0]; ++x)
                {
                    const uint32_t index[3] = {x, y, z};
                    Vector3f p;
                    for (int a = 0; a < 3; ++a)
                    {
                        const float n = static_cast<float>(resolution[a]);
                        // The position is worked out here instead of through
                        // ProxyVolumeGridPosition, so a mistake in that function can't hide by
                        // appearing on both sides. A single point takes the centre, which also
                        // avoids dividing by n - 1 = 0.
                        p[a] = n == 1.0f ? box.GetCenter()[a]
                                         : box.GetCenter()[a] + box.GetExtent()[a] * (2.0f * static_cast<float>(index[a]) / (n - 1.0f) - 1.0f);
                    }
                    for (uint32_t slab = 0; slab < 3; ++slab)
                    {
                        const int base = static_cast<int>(slab) * 9;
                        float want[4] = {LinearCoefficient(p, base + 3), LinearCoefficient(p, base + 1), LinearCoefficient(p, base + 2),
                                         LinearCoefficient(p, base + 0) - LinearCoefficient(p, base + 6)};
                        // The four slabs lie side by side along x, so a row is 4 * resolution[0]
                        // texels wide. For resolution (16, 4, 2), point (5, 2, 1) in slab 2 is
                        // texel (1 * 4 + 2) * 64 + 2 * 16 + 5 = 421.
                        const size_t texel = (static_cast<size_t>(z) * resolution[1] + y) * 4 * resolution[0] + slab * resolution[0] + x;
                        for (int i = 0; i < 4; ++i)
                        {
                            // In the alpha-first layout want[i] is stored one place later and
                            // want[3] wraps round to place 0.
                            const float stored = texels[texel * 4 + (keepsOrder ? i : (i + 1) % 4)];
                            EXPECT_NEAR(stored, want[i], 2e-3f) << "point " << x << "," << y << "," << z << " slab " << slab << " " << i;
                        }
                    }
                    // Slab 3 needs no reordering here: all four channels are 1, so both layouts
                    // look the same.
                    const size_t occlusionTexel = (static_cast<size_t>(z) * resolution[1] + y) * 4 * resolution[0] + 3 * resolution[0] + x;
                    for (int i = 0; i < 4; ++i)
                        EXPECT_EQ(texels[occlusionTexel * 4 + i], 1.0f) << "no occlusion data";
                }
    }

    // The fixture owns both objects and deletes them by hand in TearDown, after the manager slot
    // has let go of the settings.
    LightmapSettings* m_Settings = nullptr;
    LightProbes* m_Probes = nullptr;
    GraphicsCapabilities m_Caps;
    // Null when no main device existed before the test; TearDown then sets null again.
    GfxDevice* m_PreviousMain = nullptr;
    TierGraphicsSettings* m_Tier = nullptr;
    bool m_TierWas = false;
    // A null device that reports itself as OpenGL Core, so the manager's device check can pass
    // without a real graphics context.
    struct CoreDevice : NullGfxDevice
    {
        CoreDevice() { SetRendererKind(GfxDeviceRenderer::OpenGLCore); }
    } m_Device;
    std::vector<GameObject*> m_Objects;
};

TEST_F(ProxyVolumeWorld, ResetGivesTheDefaultsWithTheUnsetSizeAndConsistencyClamps)
{
    LightProbeProxyVolume& volume = VolumeOf(MakeVolumeObject(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), kProxyBoxAutomaticLocal, {}));
    volume.Reset();
    EXPECT_EQ(volume.GetBoundingBoxMode(), kProxyBoxAutomaticLocal);
    EXPECT_EQ(volume.GetResolutionMode(), kProxyResolutionAutomatic);
    EXPECT_EQ(volume.GetRefreshMode(), kProxyRefreshAutomatic);
    EXPECT_EQ(volume.GetProbePositionMode(), kProxyProbesOnCorners);
    EXPECT_FLOAT_EQ(volume.GetProbeDensity(), 0.25f);
    EXPECT_EQ(volume.GetBoundingBoxSize(), Vector3f(kInf, kInf, kInf));
    EXPECT_EQ(volume.GetBoundingBoxOrigin(), Vector3f(0, 0, 0));
    EXPECT_TRUE(volume.IsDirty());

    // A custom box still unset takes its renderers' local box.
    volume.SetBoundingBoxMode(kProxyBoxCustom);
    // A density of 5 is held to the upper limit of 1. The box size reads (2, 2, 2) because a size
    // is the full width, twice the mesh's extent of 1.
    volume.SetProbeDensity(5.0f);
    volume.CheckConsistency();
    EXPECT_FLOAT_EQ(volume.GetProbeDensity(), 1.0f);
    EXPECT_EQ(volume.GetBoundingBoxSize(), Vector3f(2, 2, 2));
    // NaN belongs in this list because every ordered comparison with it is false: a lower limit
    // written as a plain "less than" test would let it through. All three values must end at the
    // minimum of 0.01.
    for (float stored : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        volume.SetProbeDensity(stored);
        volume.CheckConsistency();
        EXPECT_FLOAT_EQ(volume.GetProbeDensity(), 0.01f) << stored;
    }
}

TEST_F(ProxyVolumeWorld, AWorldBoxOfTenByThreeByFiveAtAQuarterGivesFourByOneByOne)
{
    GameObject& bar = MakeVolumeObject(AABB(Vector3f(0, 0, 0), Vector3f(5, 1.5f, 2.5f)), kProxyBoxAutomaticWorld, Vector3f(1, 2, 3));
    LightProbeProxyVolume& volume = VolumeOf(bar);
    // Bounds come before resolution, since the automatic counts are derived from the box. At
    // density 0.25 the sizes 10, 3 and 5 give 2.5, 0.75 and 1.25, which round to 3, 1 and 1 and so
    // become 4, 1 and 1.
    volume.UpdateBounds();
    volume.UpdateResolution();
    EXPECT_EQ(volume.GetBox().GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(volume.GetBox().GetExtent(), Vector3f(5, 1.5f, 2.5f));
    EXPECT_EQ(volume.GetResolution()[0], 4u);
    EXPECT_EQ(volume.GetResolution()[1], 1u);
    EXPECT_EQ(volume.GetResolution()[2], 1u);
    ASSERT_TRUE(volume.EnsureTextures(false));
    const Texture3D* texture = volume.GetCombinedTexture();
    ASSERT_NE(texture, nullptr);
    // Four slabs of 4 points each make the width 16, while height and depth are the plain y and z
    // counts.
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 1);
    EXPECT_EQ(texture->GetDataDepth(), 1);
    EXPECT_STREQ(texture->GetName(), "LPPV_CombinedSHCoefficients");
    EXPECT_EQ(static_cast<uint32_t>(texture->GetHideFlags()), kProxyVolumeTextureHideFlags);
    EXPECT_EQ(texture->GetSettings().filterMode, kTexFilterBilinear);
    EXPECT_EQ(texture->GetSettings().aniso, 0);
    EXPECT_EQ(texture->GetSettings().wrapW, kTexWrapClamp);
    EXPECT_EQ(volume.GetRealtimeTexture(), nullptr) << "realtime GI is not in use";

    // Custom (0, 40, 8) is used as (1, 32, 8).
    volume.SetResolutionMode(kProxyResolutionCustom);
    volume.SetCustomResolution(0, 40, 8);
    volume.UpdateResolution();
    EXPECT_EQ(volume.GetResolution()[0], 1u);
    EXPECT_EQ(volume.GetResolution()[1], 32u);
    EXPECT_EQ(volume.GetResolution()[2], 8u);
}

TEST_F(ProxyVolumeWorld, RenderersWithoutExtentGiveTheUnitCubeAndOneCell)
{
    GameObject& point = MakeVolumeObject(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), kProxyBoxAutomaticWorld, Vector3f(7, 0, 0));
    LightProbeProxyVolume& volume = VolumeOf(point);
    // A box without volume is replaced by one of size 1 around the object's position. At density
    // 0.25 each axis then yields 0.25, which still gives one grid point because the count never
    // drops below 1.
    volume.UpdateBounds();
    volume.UpdateResolution();
    EXPECT_EQ(volume.GetBox().GetCenter(), Vector3f(7, 0, 0));
    EXPECT_EQ(volume.GetBox().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(volume.GetResolution()[a], 1u);
}

TEST_F(ProxyVolumeWorld, TexelsHoldTheProbesInterpolatedAtTheGridPointsInBothChannelOrders)
{
    GameObject& bar = MakeVolumeObject(AABB(Vector3f(0, 0, 0), Vector3f(8, 2, 1)), kProxyBoxAutomaticLocal, Vector3f(1, 2, 3));
    LightProbeProxyVolume& volume = VolumeOf(bar);
    // Density 1 makes the counts equal to the box sizes 16, 4 and 2, already powers of two, so
    // each axis has several points and the interpolation is checked along all three.
    volume.SetProbeDensity(1.0f);
    volume.UpdateBounds();
    volume.UpdateResolution();
    const uint32_t resolution[3] = {volume.GetResolution()[0], volume.GetResolution()[1], volume.GetResolution()[2]};
    EXPECT_EQ(resolution[0], 16u);
    EXPECT_EQ(resolution[1], 4u);
    EXPECT_EQ(resolution[2], 2u);
    // The texture is fetched again in each pass, because a refill may publish the other texture of
    // the volume's pair and an earlier pointer would show old texels.
    for (bool keepsOrder : {true, false})
    {
        ASSERT_TRUE(volume.EnsureTextures(false));
        volume.UpdateCoefficients(keepsOrder);
        ASSERT_NE(volume.GetCombinedTexture(), nullptr);
        ExpectTexelsMatchField(*volume.GetCombinedTexture(), resolution, volume.GetWorldBox(), keepsOrder);
    }
}

TEST_F(ProxyVolumeWorld, TheManagerFillsDueVolumesPublishesRecordsAndIndexesRenderers)
{
    GameObject& bar = MakeVolumeObject(AABB(Vector3f(0, 0, 0), Vector3f(4, 1, 1)), kProxyBoxAutomaticWorld, Vector3f(0, 0, 0));
    LightProbeProxyVolume& volume = VolumeOf(bar);
    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManagerPtr();
    const RendererCore& renderer = *bar.QueryComponent<MeshRenderer>();
    ASSERT_GE(volume.GetManagerIndex(), 0) << "enabled in an active object: registered";

    manager.Update();
    EXPECT_FALSE(manager.IsEnabled()) << "the null device holds no volumes";
    EXPECT_EQ(manager.GetVolumeIndex(renderer), -1);
    // Records exist for every volume even while the manager is disabled, so indexing by
    // GetManagerIndex stays in range.
    ASSERT_EQ(manager.GetRenderData().size(), manager.GetVolumeCount());
    EXPECT_TRUE(std::isinf(manager.GetRenderData()[volume.GetManagerIndex()].extent.x)) << "the default record before any fill";

    EnableVolumes();
    // With scripted refresh the volume is refilled only when it is dirty, which lets the steps
    // below tell a requested refill from an automatic one.
    volume.SetRefreshMode(kProxyRefreshViaScripting);
    manager.Update();
    ASSERT_TRUE(manager.IsEnabled());
    EXPECT_EQ(manager.GetVolumeIndex(renderer), volume.GetManagerIndex());
    const Texture3D* first = volume.GetCombinedTexture();
    ASSERT_NE(first, nullptr) << "a new volume starts dirty";
    const ProbeVolumeData& record = manager.GetRenderData()[volume.GetManagerIndex()];
    EXPECT_EQ(record.shTexture, static_cast<int32_t>(first->GetTextureID()));
    EXPECT_FLOAT_EQ(record.value, 1.0f / 8.0f) << "resolution (2, 1, 1): texel 1 / (4 x 2)";
    EXPECT_EQ(record.flag, 0) << "a world box";
    // The box runs from -4 to 4 with its two grid points on the faces, but a texture is sampled at
    // texel centres, half a texel inside its edge. Widening the extent to 4 * 2 / 1 = 8 puts the
    // two centres of the -8 to 8 range back at -4 and 4. The y axis has one point and keeps its
    // extent of 1.
    EXPECT_FLOAT_EQ(record.extent.x, 8.0f) << "corner placement widens by n / (n - 1)";
    EXPECT_FLOAT_EQ(record.extent.y, 1.0f);

    // Refresh on request: nothing more until a script asks.
    manager.Update();
    EXPECT_EQ(volume.GetCombinedTexture(), first);
    // The request holds for one refill: the Update that serves it clears the dirty mark, as
    // checked below.
    volume.SetDirty();
    manager.Update();
    EXPECT_NE(volume.GetCombinedTexture(), first) << "the other texture of the pair";
    EXPECT_FALSE(volume.IsDirty());

    // Automatic refresh follows probe changes.
    volume.SetRefreshMode(kProxyRefreshAutomatic);
    manager.Update();
    // The baseline is taken after an Update in the new mode, so a refill caused by the switch
    // itself can't be mistaken for one caused by the probes.
    const Texture3D* settled = volume.GetCombinedTexture();
    // A change to the probe set marks the volume dirty straight away, before the next Update does
    // the refill.
    m_Probes->ResetBakedOcclusion();
    EXPECT_TRUE(volume.IsDirty());
    manager.Update();
    EXPECT_NE(volume.GetCombinedTexture(), settled);

    // The tier's switch off: no renderer gets a volume from the next frame on.
    m_Tier->enableLPPV = false;
    manager.Update();
    EXPECT_EQ(manager.GetVolumeIndex(renderer), -1);
}

TEST_F(ProxyVolumeWorld, ARendererAsksForTheVolumeOfItsOverrideObject)
{
    EnableVolumes();
    GameObject& holder = MakeVolumeObject(AABB(Vector3f(0, 0, 0), Vector3f(4, 1, 1)), kProxyBoxAutomaticWorld, Vector3f(0, 0, 0));
    MeshRenderer& other = MakeRenderer("Other");
    other.SetLightProbeUsage(kLightProbeUsageProxyVolume);
    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManagerPtr();
    manager.Update();
    EXPECT_EQ(manager.GetVolumeIndex(other), -1) << "no volume and no override";
    // No Update follows: the override and the usage are looked at on each query, and only the
    // volume itself had to be taken in by the earlier Update.
    other.SetProbeVolumeOverride(holder.GetInstanceID());
    EXPECT_EQ(manager.GetVolumeIndex(other), VolumeOf(holder).GetManagerIndex());
    other.SetLightProbeUsage(1);
    EXPECT_EQ(manager.GetVolumeIndex(other), -1) << "blending probes";
}
// Render nodes live in reused memory: a node lit through its volume must not keep the probe
// blend an earlier node left there, or its light block adds that stale cell's probe light on
// top of the volume's.
TEST_F(ProxyVolumeWorld, ANodeLitThroughItsVolumeBlendsNoProbesWhateverItsMemoryHeld)
{
    EnableVolumes();
    GameObject& bar = MakeVolumeObject(AABB(Vector3f(0, 0, 0), Vector3f(4, 1, 1)), kProxyBoxAutomaticWorld, Vector3f(0, 0, 0));
    // The manager must have run before the node is filled, as the node stores the volume's index
    // and a disabled manager would answer -1.
    GetLightProbeProxyVolumeManagerPtr()->Update();
    MeshRenderer& renderer = *bar.QueryComponent<MeshRenderer>();
    ProbeSamplingContext probes;
    probes.Init();
    ASSERT_TRUE(probes.HasLightProbes());

    RenderNode node;
    // The node receives a copy of the renderer's data, while its blend is set by hand below to a
    // cell index that is valid in this probe set. Left in place, it would contribute real probe
    // light.
    node.renderData = renderer.GetRenderData();
    // What a node of another renderer left behind: a cell with weights.
    node.lightProbeBlend.tetrahedron = 0;
    for (float& weight : node.lightProbeBlend.weights)
        weight = 0.25f;
    FillRenderNodeProbes(renderer, renderer.GetRenderData(), probes, node);
    ASSERT_EQ(node.lightProbeProxyVolume, VolumeOf(bar).GetManagerIndex());
    EXPECT_EQ(node.renderData.GetLightProbeUsage(), kLightProbeUsageProxyVolume);
    EXPECT_EQ(node.lightProbeBlend.tetrahedron, -1);
    float sh[SphericalHarmonicsL2::kCoefficientCount] = {};
    // AddNodeProbeSH adds to what the array already holds, so an array that starts at zero and
    // stays there shows that the node contributed nothing.
    AddNodeProbeSH(probes, node, kProbeSHAll, sh);
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        EXPECT_EQ(sh[k], 0.0f) << "coefficient " << k;

    // Without its volume the same node blends the probes at its centre.
    m_Tier->enableLPPV = false;
    // The cleared switch takes effect in this Update. The node is then filled again without being
    // reset, so the fill must replace both the old volume index and the -1 cell.
    GetLightProbeProxyVolumeManagerPtr()->Update();
    FillRenderNodeProbes(renderer, renderer.GetRenderData(), probes, node);
    EXPECT_EQ(node.lightProbeProxyVolume, -1);
    EXPECT_EQ(node.lightProbeBlend.tetrahedron, 0);
    EXPECT_TRUE(AddNodeProbeSH(probes, node, kProbeSHAll, sh));
    EXPECT_NEAR(sh[0], LinearCoefficient(Vector3f(0, 0, 0), 0), 1e-4f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
