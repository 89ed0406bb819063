// The effectors' stored forms: Reset streams and streams of distinct values against the
// independent writer (Fixtures/ComponentStreamWriter.py), the base's type-tree rows, the
// consistency repairs, the 16-bit mask widening and the older data the read upgrades.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Effectors/PointEffector2D.h"
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test makes effectors in their Reset state, feeds them bytes and compares the getters or the
// bytes written back. The bytes come either from the independent writer, which gives the current
// layout, or from small layout structs below that transfer older names and versions along with a
// stored type tree. Range repair is a separate step: after reading, a test calls CheckConsistency
// itself before it expects clamped values. The fixture owns every object made through Make and
// deletes them in TearDown, so a test must not delete them.
class EffectorStoredFormTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }
    // A component of no game object.
    Object* Make(const TypeRecord* type)
    {
        Object* object = ProduceObject(nullptr, type, 0, kMemBaseObject, CreationMode::kRegister);
        // Recorded before Reset and before any assertion, so TearDown still deletes the object
        // when an ASSERT leaves the test early.
        m_Made.push_back(object);
        object->Reset();
        return object;
    }
    template<class Kind>
    Kind* Make()
    {
        return static_cast<Kind*>(Make(Kind::GetStaticTypeRecord()));
    }
    // Flattens the object's type tree and drops the first five rows, the root down to m_Enabled,
    // so that a test lists only what the effector adds. The version handed back is the root
    // node's, that is the version of the effector's own layout.
    static std::vector<test::NodeRow> RowsAfterBehaviour(Object& object, int& version)
    {
        TypeTree tree;
        test::BuildObjectTypeTree(object, tree);
        std::vector<test::NodeRow> rows;
        test::Flatten(tree.Root(), 0, rows);
        version = tree.Root().Node().version;
        EXPECT_GE(rows.size(), 5u);
        EXPECT_EQ(rows[4].name, "m_Enabled");
        return std::vector<test::NodeRow>(rows.begin() + 5, rows.end());
    }

private:
    std::vector<Object*> m_Made;
};

// Expected on a bool that is followed by alignment. In a run of bools only the last one carries
// it, because the run is packed first and padded once.
constexpr uint32_t kAligned = 0x4000;

// One kind of effector: the form name the writer knows it by, the fields it adds to the shared
// base, and the byte count of the stream with those fields set.
struct StreamRow
{
    const char* form;
    const TypeRecord* type;
    const char* distinctFields;
    size_t size;
};

// Each kind's Reset stream, and a stream of distinct values read and written back unchanged.
TEST_F(EffectorStoredFormTest, EveryKindsStreamMatchesTheIndependentWriter)
{
    // The fields every kind shares, put in front of each row's own. The two mask values differ
    // from what Reset gives (true and all bits set), so a base field that was skipped on reading
    // would show.
    const std::string base = "enabled=0 use_collider_mask=0 collider_mask=1234567 ";
    // The sizes follow from the layout. For surface, the rows after m_Enabled take 4 for the
    // padded bool, 4 for the mask, 12 for three floats and 4 for three packed bools, 24 in all;
    // the remaining 16 of its 40 bytes come before them. Area has 28 bytes of its own fields in
    // place of surface's 16, hence 52.
    const StreamRow rows[] = {
        {"area", AreaEffector2D::GetStaticTypeRecord(),
         "use_global_angle=1 force_angle=-45 force_magnitude=3.5 force_variation=1.25 force_target=1 drag=0.5 angular_drag=0.75", 52},
        {"point", PointEffector2D::GetStaticTypeRecord(),
         "force_magnitude=4.5 force_variation=-2 distance_scale=0.25 force_source=1 force_target=1 force_mode=2 drag=3 angular_drag=4", 56},
        {"surface", SurfaceEffector2D::GetStaticTypeRecord(),
         "speed=-3 speed_variation=0.5 force_scale=0.75 use_contact_force=1 use_friction=0 use_bounce=0", 40},
        {"buoyancy", BuoyancyEffector2D::GetStaticTypeRecord(),
         "surface_level=1.5 density=3 linear_drag=0.25 angular_drag=0.5 flow_angle=-90 flow_magnitude=7 flow_variation=2", 52},
        {"platform", PlatformEffector2D::GetStaticTypeRecord(),
         "rotational_offset=90 use_one_way=0 use_one_way_grouping=1 surface_arc=45 use_side_friction=1 use_side_bounce=1 side_arc=10", 44},
    };
    for (const StreamRow& row : rows)
    {
        SCOPED_TRACE(row.form);
        Object* object = Make(row.type);
        // Has to come before the read below, which overwrites the Reset values.
        EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*object)), test::Physics2DBytes(test::Physics2DWrittenStream(row.form)));
        const dynamic_array<uint8_t> distinct = test::Physics2DWrittenStream(row.form, base + row.distinctFields);
        EXPECT_EQ(distinct.size(), row.size);
        // The read returns the bytes it consumed, so equality means that no field at the end was
        // left unread.
        EXPECT_EQ(test::ReadObjectBytes(distinct, *object), distinct.size());
        EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*object)), test::Physics2DBytes(distinct));
        const Effector2D& effector = *static_cast<Effector2D*>(object);
        // The byte comparison can't tell which member a value landed in, since a swap made in both
        // reading and writing would cancel out. The getters settle that for the base fields.
        EXPECT_FALSE(effector.GetEnabled());
        EXPECT_FALSE(effector.GetUseColliderMask());
        EXPECT_EQ(effector.GetColliderMask(), 1234567u);
    }
    // The same check by getter for two of the area's own fields, a float and an enum.
    AreaEffector2D* area = Make<AreaEffector2D>();
    ASSERT_GT(test::ReadObjectBytes(test::Physics2DWrittenStream("area", "force_angle=-45 force_target=1"), *area), 0u);
    EXPECT_EQ(area->GetForceAngle(), -45.0f);
    EXPECT_EQ(area->GetForceTarget(), kEffectorForceTargetCollider);
}

TEST_F(EffectorStoredFormTest, ResetValuesAndTheBaseRows)
{
    AreaEffector2D* area = Make<AreaEffector2D>();
    EXPECT_TRUE(area->GetUseColliderMask());
    EXPECT_EQ(area->GetColliderMask(), 0xFFFFFFFFu);
    EXPECT_EQ(area->GetForceMagnitude(), 10.0f);
    PointEffector2D* point = Make<PointEffector2D>();
    EXPECT_EQ(point->GetForceMagnitude(), -10.0f);
    EXPECT_EQ(point->GetDistanceScale(), 1.0f);
    SurfaceEffector2D* surface = Make<SurfaceEffector2D>();
    EXPECT_EQ(surface->GetSpeed(), 1.0f);
    EXPECT_EQ(surface->GetForceScale(), 0.1f);
    EXPECT_TRUE(surface->GetUseFriction());
    EXPECT_TRUE(surface->GetUseBounce());

    int version = 0;
    const std::vector<test::NodeRow> rows = RowsAfterBehaviour(*surface, version);
    // Each row is depth, name, type, byte size and flags. The mask is a nested BitField whose
    // single m_Bits child sits one level deeper. The whole list is compared, so a field added,
    // renamed or moved in the stored form fails here.
    const std::vector<test::NodeRow> expected = {
        {1, "m_UseColliderMask", "bool", 1, kAligned},
        {1, "m_ColliderMask", "BitField", 4, 0},
        {2, "m_Bits", "unsigned int", 4, 0x400001},
        {1, "m_Speed", "float", 4, 0},
        {1, "m_SpeedVariation", "float", 4, 0},
        {1, "m_ForceScale", "float", 4, 0},
        {1, "m_UseContactForce", "bool", 1, 0},
        {1, "m_UseFriction", "bool", 1, 0},
        {1, "m_UseBounce", "bool", 1, kAligned},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(version, 1);
    // Only the version matters here. Area's layout is at 2 because its version 1 data needs the
    // angle upgrade tested in OlderDataUpgrades.
    RowsAfterBehaviour(*area, version);
    EXPECT_EQ(version, 2);
}

TEST_F(EffectorStoredFormTest, TheConsistencyCheckClampsToTheRanges)
{
    AreaEffector2D* area = Make<AreaEffector2D>();
    const dynamic_array<uint8_t> areaStream =
        test::Physics2DWrittenStream("area", "force_angle=400 force_magnitude=-2e6 force_variation=nan force_target=2 drag=-1 angular_drag=3e6");
    ASSERT_EQ(test::ReadObjectBytes(areaStream, *area), areaStream.size());
    area->CheckConsistency();
    // Angles are clamped and not wrapped: 400 becomes 359.9999, not 40. The limit stays just short
    // of a full turn in both directions.
    EXPECT_EQ(area->GetForceAngle(), 359.9999f);
    EXPECT_EQ(area->GetForceMagnitude(), -1e6f);
    // NaN has no nearest limit, so it becomes 0.
    EXPECT_EQ(area->GetForceVariation(), 0.0f);
    EXPECT_EQ(area->GetForceTarget(), kEffectorForceTargetRigidbody);
    EXPECT_EQ(area->GetDrag(), 0.0f);
    EXPECT_EQ(area->GetAngularDrag(), 1e6f);

    // Mode 5 in data becomes 2; a script may still set it.
    PointEffector2D* point = Make<PointEffector2D>();
    const dynamic_array<uint8_t> pointStream = test::Physics2DWrittenStream("point", "distance_scale=0 force_source=7 force_target=3 force_mode=5");
    ASSERT_EQ(test::ReadObjectBytes(pointStream, *point), pointStream.size());
    point->CheckConsistency();
    // The lower limit is a small positive number, so a stored 0 does not survive as 0.
    EXPECT_EQ(point->GetDistanceScale(), 0.0001f);
    EXPECT_EQ(point->GetForceSource(), kEffectorForceSourceRigidbody);
    EXPECT_EQ(point->GetForceTarget(), kEffectorForceTargetRigidbody);
    EXPECT_EQ(point->GetForceMode(), kEffectorForceModeInverseSquared);
    // The setter does not apply the repair's range. PointFalloffModesAndDistanceScale depends on
    // this when it sets mode 5 for its point_unit row.
    point->SetForceMode(static_cast<EffectorForceMode2D>(5));
    EXPECT_EQ(static_cast<int>(point->GetForceMode()), 5);

    SurfaceEffector2D* surface = Make<SurfaceEffector2D>();
    const dynamic_array<uint8_t> surfaceStream = test::Physics2DWrittenStream("surface", "speed=5e6 force_scale=1.5");
    ASSERT_EQ(test::ReadObjectBytes(surfaceStream, *surface), surfaceStream.size());
    surface->CheckConsistency();
    EXPECT_EQ(surface->GetSpeed(), 1e6f);
    EXPECT_EQ(surface->GetForceScale(), 1.0f);

    BuoyancyEffector2D* buoyancy = Make<BuoyancyEffector2D>();
    // Reset values, checked before the stream replaces them.
    EXPECT_EQ(buoyancy->GetDensity(), 2.0f);
    EXPECT_EQ(buoyancy->GetLinearDrag(), 5.0f);
    EXPECT_EQ(buoyancy->GetAngularDrag(), 5.0f);
    const dynamic_array<uint8_t> buoyancyStream =
        test::Physics2DWrittenStream("buoyancy", "surface_level=-2e6 density=-1 linear_drag=inf flow_angle=-720 flow_variation=nan");
    ASSERT_EQ(test::ReadObjectBytes(buoyancyStream, *buoyancy), buoyancyStream.size());
    buoyancy->CheckConsistency();
    EXPECT_EQ(buoyancy->GetSurfaceLevel(), -1e6f);
    EXPECT_EQ(buoyancy->GetDensity(), 0.0f);
    // An infinite drag is clamped to the upper limit, unlike the platform's infinite values below,
    // which become 0.
    EXPECT_EQ(buoyancy->GetLinearDrag(), 1e6f);
    EXPECT_EQ(buoyancy->GetFlowAngle(), -359.9999f);
    EXPECT_EQ(buoyancy->GetFlowVariation(), 0.0f);

    struct PlatformRow
    {
        const char* fields;
        float offset, surfaceArc, sideArc;
    };
    // Non-finite input gives 0 for all three fields, while finite input goes to the nearest limit:
    // an offset of -400 gives -359.9999, a surface arc of 400 gives 360 and a side arc of 200
    // gives 180.
    const PlatformRow platformRows[] = {
        {"rotational_offset=nan surface_arc=-5 side_arc=inf", 0.0f, 0.0f, 0.0f},
        {"rotational_offset=-400 surface_arc=400 side_arc=200", -359.9999f, 360.0f, 180.0f},
        {"rotational_offset=inf surface_arc=nan side_arc=-1", 0.0f, 0.0f, 0.0f},
    };
    for (const PlatformRow& row : platformRows)
    {
        SCOPED_TRACE(row.fields);
        PlatformEffector2D* platform = Make<PlatformEffector2D>();
        const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("platform", row.fields);
        ASSERT_EQ(test::ReadObjectBytes(stream, *platform), stream.size());
        platform->CheckConsistency();
        EXPECT_EQ(platform->GetRotationalOffset(), row.offset);
        EXPECT_EQ(platform->GetSurfaceArc(), row.surfaceArc);
        EXPECT_EQ(platform->GetSideArc(), row.sideArc);
    }
}

// Platform data under the old field names.
struct OldPlatformLayout
{
    // These values are what the old data holds. The bools are the opposite of how a Reset platform
    // behaves, so a name the read failed to match would leave the Reset value and fail the test.
    bool oneWay = false;
    bool sideFriction = true;
    bool sideBounce = true;
    float sideAngleVariance = 12.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(oneWay, "m_OneWay");
        transfer.Transfer(sideFriction, "m_SideFriction");
        transfer.Transfer(sideBounce, "m_SideBounce");
        transfer.Align();
        transfer.Transfer(sideAngleVariance, "m_SideAngleVariance");
    }
};

TEST_F(EffectorStoredFormTest, PlatformDataUnderTheOldNamesLoads)
{
    OldPlatformLayout layout;
    test::StoredLayoutImage<OldPlatformLayout> image(layout, "PlatformEffector2D");
    PlatformEffector2D* read = Make<PlatformEffector2D>();
    // Only an upper bound on the bytes consumed; the getters below show whether the fields were
    // found.
    EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
    EXPECT_FALSE(read->GetUseOneWay());
    EXPECT_TRUE(read->GetUseSideFriction());
    EXPECT_TRUE(read->GetUseSideBounce());
    EXPECT_EQ(read->GetSideArc(), 12.0f);
    // The old layout has no surface arc, so the value from Reset must remain.
    EXPECT_EQ(read->GetSurfaceArc(), 180.0f);
}

// The first mask layout held 16 layers; bit 5 set widens it to the upper half.
struct OldMask
{
    // The stored node needs the same type name as the current mask field, as listed in the base
    // rows above.
    static constexpr const char* kTypeName = "BitField";
    uint32_t bits = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The mask carries its own version, apart from the effector's. It is this one that marks
        // the 16-layer layout, although the bits are stored in 32.
        transfer.SetVersion(1);
        transfer.Transfer(bits, "m_Bits");
    }
};

// Area effector data of version 1: the angle under its old name, meant in world space.
struct OldAreaLayout
{
    // The rows in OlderDataUpgrades fill these members by position, so their order matters.
    int version = 1;
    const char* angleName = "m_ForceDirection";
    uint32_t maskBits = 0;
    bool useGlobalAngle = false;
    float angle = 45.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Taken from the row, so one struct can write both version 1 and version 2 data.
        transfer.SetVersion(version);
        bool useMask = true;
        transfer.Transfer(useMask, "m_UseColliderMask");
        transfer.Align();
        OldMask mask;
        mask.bits = maskBits;
        transfer.Transfer(mask, "m_ColliderMask");
        transfer.Transfer(useGlobalAngle, "m_UseGlobalAngle");
        transfer.Align();
        transfer.Transfer(angle, angleName);
    }
};

TEST_F(EffectorStoredFormTest, OlderDataUpgrades)
{
    struct Row
    {
        const char* name;
        OldAreaLayout layout;
        // The last two members are the expected results; the layout above them is the input.
        bool useGlobalAngle;
        uint32_t mask;
    };
    // The angle upgrade depends on the version, not on the name: both version 1 rows turn the
    // stored false into true. The mask widens on bit 5 alone: 0x21 and 0x20 have it and gain
    // 0xFFFF0000, while 0x1F has only bits 0 to 4 and stays. The last row widens too, since its
    // mask is still in the old layout.
    const Row rows[] = {
        {"version 1 under the old angle name", {1, "m_ForceDirection", 0x21u, false, 45.0f}, true, 0xFFFF0021u},
        {"version 1, a mask without bit 5", {1, "m_ForceAngle", 0x1Fu, false, 45.0f}, true, 0x1Fu},
        {"version 2 keeps a local angle", {2, "m_ForceAngle", 0x20u, false, 45.0f}, false, 0xFFFF0020u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A copy, because the layout's Transfer is not const and the row is.
        OldAreaLayout layout = row.layout;
        test::StoredLayoutImage<OldAreaLayout> image(layout, "AreaEffector2D");
        AreaEffector2D* read = Make<AreaEffector2D>();
        EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
        // The upgrade changes only how the angle is meant; the number itself stays 45.
        EXPECT_EQ(read->GetForceAngle(), 45.0f);
        EXPECT_EQ(read->GetUseGlobalAngle(), row.useGlobalAngle);
        EXPECT_EQ(read->GetColliderMask(), row.mask);
        // Not in the old layout, so it keeps its Reset value.
        EXPECT_EQ(read->GetForceMagnitude(), 10.0f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
