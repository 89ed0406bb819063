// The 2D physics settings: Reset values and the solver tuning values they write, the setters'
// clamps, the layer matrix, the stored form against an independent writer and the rows of its
// type tree, and old field names through the tolerant read.
#include "Modules/Physics2D/Settings/Physics2DSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A settings object of the test's own, left out of the manager table.
class Physics2DSettingsTest : public testing::Test
{
protected:
    // Each test starts with an object that has been through Reset, so the solver's tuning values
    // are already written when the body begins.
    void SetUp() override { settings = Make(); }
    void TearDown() override
    {
        // Covers the objects a test made for itself too, as long as they were put on the list.
        for (Object* object : made)
            Object::Delete(object);
        // The tuning values are process-wide: the next test starts from the defaults.
        b2ResetTuningValues();
    }
    // Makes a registered object, notes it for TearDown and resets it. Reset writes the
    // process-wide tuning values, so a call in the middle of a test replaces whatever an earlier
    // object had written there.
    Physics2DSettings* Make()
    {
        Object* object = ProduceObject(nullptr, Physics2DSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        made.push_back(object);
        // From here on the name means this local pointer and hides the member list, so the
        // push_back has to stay above this line.
        Physics2DSettings* made = static_cast<Physics2DSettings*>(object);
        made->Reset();
        return made;
    }

    // Not owned through this pointer: the list below holds the same object and TearDown deletes it
    // from there.
    Physics2DSettings* settings = nullptr;
    std::vector<Object*> made;
};

// Turns the engine's array into a std::vector, which googletest can compare and print when two
// streams differ.
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// The stream of the independent writer, with the given fields replaced.
dynamic_array<uint8_t> WrittenStream(const std::string& fields)
{
    // The script prints the stream as hex text. The fields go into the shell command unquoted, so
    // they must be name=value words separated by spaces, with no characters that the shell treats
    // specially. Error output is joined to the same text.
    const std::string command = "/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/SettingsStreamWriter.py " + fields + " 2>&1";
    const std::vector<uint8_t> bytes = test::BytesFromHex(test::CommandOutput(command));
    dynamic_array<uint8_t> result;
    result.assign(bytes.data(), bytes.data() + bytes.size());
    return result;
}

struct TuningRow
{
    const char* name;
    // The address is kept instead of the value, so the row reads the global at the moment it is
    // checked.
    const float* global;
    float expected;
};

TEST_F(Physics2DSettingsTest, ResetGivesTheDefaultsAndWritesTheirTuningValues)
{
    // SetUp has already reset once, so these two are spoiled first. Otherwise the checks could
    // pass on values left from that earlier call.
    b2_polygonRadius = 0.5f;
    b2_maxRotation = 1.0f;
    settings->Reset();
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(settings->GetVelocityIterations(), 8);
    EXPECT_EQ(settings->GetPositionIterations(), 3);
    EXPECT_EQ(settings->GetDefaultMaterialID(), 0);
    EXPECT_TRUE(settings->GetAutoSimulation());
    EXPECT_TRUE(settings->GetQueriesHitTriggers());
    EXPECT_TRUE(settings->GetQueriesStartInColliders());
    EXPECT_FALSE(settings->GetChangeStopsCallbacks());
    EXPECT_TRUE(settings->GetCallbacksOnDisable());
    EXPECT_TRUE(settings->GetAutoSyncTransforms());
    ASSERT_EQ(settings->GetLayerCollisionMatrix().size(), 32u);
    // A set bit means that the two layers collide, so by default every pair does.
    for (uint32_t row : settings->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(settings->GetContactArrowScale(), 0.2f);
    EXPECT_TRUE(settings->GetShowColliderSleep());
    EXPECT_EQ(settings->GetColliderAsleepColor(), ColorRGBA(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f));

    // The Reset column, exact in single precision.
    const TuningRow rows[] = {
        {"polygonRadius", &b2_polygonRadius, 0.01f},
        {"velocityThreshold", &b2_velocityThreshold, 1.0f},
        {"maxLinearCorrection", &b2_maxLinearCorrection, 0.2f},
        {"maxAngularCorrection", &b2_maxAngularCorrection, 0.13962634f},
        {"maxTranslation", &b2_maxTranslation, 100.0f},
        {"maxTranslationSquared", &b2_maxTranslationSquared, 10000.0f},
        {"maxRotation", &b2_maxRotation, 6.2831855f},
        {"maxRotationSquared", &b2_maxRotationSquared, 39.47842f},
        {"baumgarte", &b2_baumgarte, 0.2f},
        {"toiBaumgarte", &b2_toiBaumgarte, 0.75f},
        {"timeToSleep", &b2_timeToSleep, 0.5f},
        {"linearSleepTolerance", &b2_linearSleepTolerance, 0.01f},
        {"angularSleepTolerance", &b2_angularSleepTolerance, 0.034906585f},
    };
    // Compared exactly, not within a tolerance. The angles are in radians: 0.13962634 is 8
    // degrees, 0.034906585 is 2 degrees and 6.2831855 is 360 degrees. The squared entries follow
    // from their neighbours, as 100 gives 10000.
    for (const TuningRow& row : rows)
        EXPECT_EQ(*row.global, row.expected) << row.name;
}

// Goes from the public setters to the solver's globals: what is stored after clamping, and what
// reaches the solver after conversion to radians. The globals are checked after the table has run,
// so they show the last value set for each field.
TEST_F(Physics2DSettingsTest, SettersClampAndWriteEveryTuningValue)
{
    // 180 degrees: pi and its square, both in single precision (3.1415927, 9.869605).
    settings->SetMaxRotationSpeed(180.0f);
    EXPECT_EQ(b2_maxRotation, 3.1415927f);
    EXPECT_EQ(b2_maxRotationSquared, 9.869605f);
    // Another setter writes the whole set again from the fields.
    b2_maxRotation = 0.0f;
    // Setting the sleep time has nothing to do with rotation, yet the spoiled rotation value must
    // come back. That shows that a setter does not write just its own global.
    settings->SetTimeToSleep(2.0f);
    EXPECT_EQ(b2_maxRotation, 3.1415927f);
    EXPECT_EQ(b2_timeToSleep, 2.0f);

    // One setter and its getter, the value passed in and the value expected back after the clamp.
    struct Row
    {
        void (Physics2DSettings::*set)(float);
        float (Physics2DSettings::*get)() const;
        float value;
        float stored;
    };
    // The order matters for the contact offset, which appears twice: 5 is cut to 1, then 0 is
    // raised to 0.0001, and that last value is what the check after the loop finds in the solver.
    // The 5 degrees of the last row lie within the range and stay as they are.
    const Row rows[] = {
        {&Physics2DSettings::SetMaxRotationSpeed, &Physics2DSettings::GetMaxRotationSpeed, 0.0f, 0.0001f},
        {&Physics2DSettings::SetDefaultContactOffset, &Physics2DSettings::GetDefaultContactOffset, 5.0f, 1.0f},
        {&Physics2DSettings::SetDefaultContactOffset, &Physics2DSettings::GetDefaultContactOffset, 0.0f, 0.0001f},
        {&Physics2DSettings::SetVelocityThreshold, &Physics2DSettings::GetVelocityThreshold, 2e6f, 1e6f},
        {&Physics2DSettings::SetBaumgarteTOIScale, &Physics2DSettings::GetBaumgarteTOIScale, -1.0f, 0.0001f},
        {&Physics2DSettings::SetAngularSleepTolerance, &Physics2DSettings::GetAngularSleepTolerance, 5.0f, 5.0f},
    };
    for (const Row& row : rows)
    {
        (settings->*row.set)(row.value);
        EXPECT_EQ((settings->*row.get)(), row.stored) << row.value;
    }
    EXPECT_EQ(b2_polygonRadius, 0.0001f);
    // The getter gives degrees and the global holds radians, so the smallest speed of 0.0001
    // degrees arrives multiplied by pi / 180.
    EXPECT_EQ(b2_maxRotation, 0.0001f * 0.017453292f);
    EXPECT_EQ(b2_angularSleepTolerance, 5.0f * 0.017453292f);
    // The settings convert through the solver's own apply: 10 degrees is 0x3e32b8c2 (NumPy's
    // float32 product with 0.017453292).
    settings->SetMaxAngularCorrection(10.0f);
    uint32_t bits;
    // Copying the bytes gives the exact bit pattern without reading a float through an integer
    // pointer, which the language does not allow.
    std::memcpy(&bits, &b2_maxAngularCorrection, sizeof(bits));
    EXPECT_EQ(bits, 0x3e32b8c2u);

    settings->SetDefaultContactOffset(5.0f);
    EXPECT_EQ(b2_polygonRadius, 1.0f);
    // Iteration counts have a lower limit of 1: both a negative number and zero end there.
    settings->SetVelocityIterations(-3);
    settings->SetPositionIterations(0);
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_EQ(settings->GetPositionIterations(), 1);
    // The arrow scale has an upper limit of 1, so 3 is cut down to it.
    settings->SetContactArrowScale(3.0f);
    EXPECT_FLOAT_EQ(settings->GetContactArrowScale(), 1.0f);
}

TEST_F(Physics2DSettingsTest, TheLayerMatrixKeepsRowsAndRefusesLayersOutsideIt)
{
    // One call clears two bits, bit 5 in row 3 and bit 3 in row 5, so the pair is ignored
    // whichever layer is named first.
    settings->IgnoreLayerCollision(3, 5, true);
    // A reference, not a copy: the checks further down see each later change through it.
    const dynamic_array<uint32_t>& matrix = settings->GetLayerCollisionMatrix();
    EXPECT_EQ(matrix[3], ~(1u << 5));
    EXPECT_EQ(matrix[5], ~(1u << 3));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 3));
    // With both layers the same there is only one bit to clear, the one on the diagonal.
    settings->IgnoreLayerCollision(4, 4, true);
    EXPECT_EQ(matrix[4], ~(1u << 4));
    settings->IgnoreLayerCollision(3, 5, false);
    EXPECT_EQ(matrix[3], 0xFFFFFFFFu);

    // A mask writes one row: the matrix is no longer symmetric.
    settings->SetLayerCollisionMask(2, 0u);
    EXPECT_EQ(settings->GetLayerCollisionMask(2), 0u);
    // The question reads the row of the first layer. Row 2 is now empty, so 2 against 7 is
    // ignored, while row 7 still has bit 2 set, so 7 against 2 is not.
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(2, 7));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(7, 2));

    // The first number past the range and the first one below it.
    for (int32_t layer : {32, -1})
    {
        // Made anew for each layer, so the list compared below holds the messages of this round
        // only.
        test::LogCapture log;
        // A layer outside the matrix is answered as one that collides with everything, the same
        // answer a full row gives.
        EXPECT_EQ(settings->GetLayerCollisionMask(layer), 0xFFFFFFFFu);
        EXPECT_FALSE(settings->GetIgnoreLayerCollision(layer, 0));
        settings->SetLayerCollisionMask(layer, 0u);
        // Here the first layer is valid and only the second is not. The call must refuse as a
        // whole, without touching row 0, which is checked after the loop.
        settings->IgnoreLayerCollision(0, layer, true);
        // The whole list is compared, so each refused call must log exactly one message, in the
        // order of the calls.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                      "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31",
                                      "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31",
                                      "Failed SetLayerCollisionMask : layer numbers must be between 0 and 31",
                                      "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
                                  }));
    }
    EXPECT_EQ(matrix[0], 0xFFFFFFFFu);
}

// An object asked before any Reset or load already holds 32 rows of every bit.
TEST_F(Physics2DSettingsTest, AFreshObjectAnswersFromAFullMatrix)
{
    // Made by hand because Make would call Reset, and this test is about the state before it.
    Object* object = ProduceObject(nullptr, Physics2DSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    made.push_back(object);
    Physics2DSettings& fresh = *static_cast<Physics2DSettings*>(object);
    ASSERT_EQ(fresh.GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(fresh.GetLayerCollisionMask(31), 0xFFFFFFFFu);
    // The two outermost layers: this clears bit 0 of row 31 and bit 31 of row 0. The next line
    // asks from the other side and so reads row 0.
    fresh.IgnoreLayerCollision(31, 0, true);
    EXPECT_TRUE(fresh.GetIgnoreLayerCollision(0, 31));
}

TEST_F(Physics2DSettingsTest, TheStreamMatchesTheIndependentWriter)
{
    // With no fields named the script writes its own defaults, which must agree with what Reset
    // left in the object.
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*settings)), Bytes(WrittenStream("")));

    // Every field distinct, so that no two can trade places unnoticed.
    settings->SetGravity(Vector2f(1.5f, -20.0f));
    settings->SetVelocityIterations(11);
    settings->SetPositionIterations(7);
    settings->SetVelocityThreshold(2.0f);
    settings->SetMaxLinearCorrection(0.3f);
    settings->SetMaxAngularCorrection(9.0f);
    settings->SetMaxTranslationSpeed(101.0f);
    settings->SetMaxRotationSpeed(361.0f);
    settings->SetBaumgarteScale(0.4f);
    settings->SetBaumgarteTOIScale(0.8f);
    settings->SetTimeToSleep(0.6f);
    settings->SetLinearSleepTolerance(0.02f);
    settings->SetAngularSleepTolerance(3.0f);
    settings->SetDefaultContactOffset(0.05f);
    settings->SetAutoSimulation(false);
    // This is the Reset value already, so the command below does not name the field and relies on
    // the script's default.
    settings->SetQueriesHitTriggers(true);
    settings->SetQueriesStartInColliders(false);
    settings->SetChangeStopsCallbacks(true);
    settings->SetCallbacksOnDisable(false);
    settings->SetAutoSyncTransforms(false);
    // Clears bit 30 of row 1, giving bfffffff, and bit 1 of row 30, giving fffffffd. These are the
    // two odd rows in the list built next.
    settings->IgnoreLayerCollision(1, 30, true);
    std::string rows;
    for (int layer = 0; layer < 32; ++layer)
    {
        if (layer != 0)
            rows += ',';
        rows += layer == 1 ? "bfffffff" : (layer == 30 ? "fffffffd" : "ffffffff");
    }
    const dynamic_array<uint8_t> expected = WrittenStream(
        "gravity_x=1.5 gravity_y=-20 velocity_iterations=11 position_iterations=7 velocity_threshold=2 max_linear_correction=0.3 "
        "max_angular_correction=9 max_translation_speed=101 max_rotation_speed=361 baumgarte_scale=0.4 baumgarte_toi_scale=0.8 "
        "time_to_sleep=0.6 linear_sleep_tolerance=0.02 angular_sleep_tolerance=3 default_contact_offset=0.05 auto_simulation=0 "
        "queries_start_in_colliders=0 change_stops_callbacks=1 callbacks_on_disable=0 auto_sync_transforms=0 rows=" +
        rows);
    // Without this check a script that produced nothing would go unnoticed until the comparison,
    // where the cause would be harder to see.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*settings)), Bytes(expected));

    // Read back into a fresh object: the same stream again.
    Physics2DSettings* read = Make();
    // The count of bytes read must equal the length of the stream, so nothing is left over at its
    // end.
    EXPECT_EQ(test::ReadObjectBytes(expected, *read), expected.size());
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*read)), Bytes(expected));
    EXPECT_EQ(read->GetGravity(), Vector2f(1.5f, -20.0f));
}

// A stored matrix of other than 32 rows: missing rows collide with everything, extra rows go.
TEST_F(Physics2DSettingsTest, AStoredMatrixIsBroughtToThirtyTwoRows)
{
    // Row 1 tells whether the stored values were kept and row 31 whether the end of the matrix was
    // filled or cut correctly.
    struct Case
    {
        std::string rows;
        uint32_t row1;
        uint32_t row31;
    };
    std::string long_rows;
    // Forty rows of 5, eight more than the matrix holds.
    for (int layer = 0; layer < 40; ++layer)
        long_rows += layer == 0 ? "5" : ",5";
    // The rows 1,2,3 put 2 at index 1 and leave index 31 to be filled with every bit. Of the forty
    // rows the first 32 stay, so index 31 holds 5.
    const Case cases[] = {{"", 0xFFFFFFFFu, 0xFFFFFFFFu}, {"1,2,3", 2u, 0xFFFFFFFFu}, {long_rows, 5u, 5u}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.rows);
        const dynamic_array<uint8_t> stream = WrittenStream("rows=" + entry.rows);
        Physics2DSettings* read = Make();
        // Even with too many rows the whole stream is consumed: the surplus is read and then
        // dropped, not left lying in the stream.
        EXPECT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
        ASSERT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
        EXPECT_EQ(read->GetLayerCollisionMask(1), entry.row1);
        EXPECT_EQ(read->GetLayerCollisionMask(31), entry.row31);
    }
}

// Compares the tree row by row, in order, with names, types, sizes and flags, so a renamed, moved
// or retyped field fails here.
TEST_F(Physics2DSettingsTest, TheTypeTreeHasTheRowsOfTheStoredForm)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*settings, tree);
    std::vector<test::NodeRow> rows;
    // Lists the tree from the root, with the depth as the first column of each row.
    test::Flatten(tree.Root(), 0, rows);
    const uint32_t kAligned = 0x4000;
    // The columns are depth, name, type, byte size and flags. The size is -1 where it is not
    // fixed, as for the matrix and the root that contains it. The material reference has 12 bytes,
    // 4 for the file and 8 for the path. Of the six one-byte bools only the last carries the
    // alignment flag.
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "Physics2DSettings", -1, 0x8000},
        {1, "m_Gravity", "Vector2f", 8, 0x200000},
        {2, "x", "float", 4, 0x200000},
        {2, "y", "float", 4, 0x200000},
        {1, "m_DefaultMaterial", "PPtr<PhysicsMaterial2D>", 12, 0x800000},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_VelocityIterations", "int", 4, 0},
        {1, "m_PositionIterations", "int", 4, 0},
        {1, "m_VelocityThreshold", "float", 4, 0},
        {1, "m_MaxLinearCorrection", "float", 4, 0},
        {1, "m_MaxAngularCorrection", "float", 4, 0},
        {1, "m_MaxTranslationSpeed", "float", 4, 0},
        {1, "m_MaxRotationSpeed", "float", 4, 0},
        {1, "m_BaumgarteScale", "float", 4, 0},
        {1, "m_BaumgarteTimeOfImpactScale", "float", 4, 0},
        {1, "m_TimeToSleep", "float", 4, 0},
        {1, "m_LinearSleepTolerance", "float", 4, 0},
        {1, "m_AngularSleepTolerance", "float", 4, 0},
        {1, "m_DefaultContactOffset", "float", 4, 0},
        {1, "m_AutoSimulation", "bool", 1, 0},
        {1, "m_QueriesHitTriggers", "bool", 1, 0},
        {1, "m_QueriesStartInColliders", "bool", 1, 0},
        {1, "m_ChangeStopsCallbacks", "bool", 1, 0},
        {1, "m_CallbacksOnDisable", "bool", 1, 0},
        {1, "m_AutoSyncTransforms", "bool", 1, kAligned},
        {1, "m_LayerCollisionMatrix", "vector", -1, 0x1 | kAligned | 0x8000},
        {2, "Array", "Array", -1, 0x1 | kAligned},
        {3, "size", "int", 4, 0x1},
        {3, "data", "unsigned int", 4, 0x1},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(tree.Root().Node().version, Physics2DSettings::kVersion);
}

// Older data under the fields' old names, read through its stored tree.
struct OldSettingsLayout
{
    // The four values differ from what Reset gives, so a field that failed to load under its old
    // name could not pass by keeping its default.
    bool m_DeleteStopsCallbacks = true;
    bool m_RaycastsHitTriggers = false;
    bool m_RaycastsStartInColliders = false;
    float m_MinPenetrationForPenalty = 3.5f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The layout is stored under its own version number, set before any field is transferred.
        transfer.SetVersion(2);
        transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
        transfer.Transfer(m_DeleteStopsCallbacks, "m_DeleteStopsCallbacks");
        transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
        // Aligns once after the three bools, as the bytes would otherwise end on an odd boundary.
        transfer.Align();
    }
};

TEST_F(Physics2DSettingsTest, OldFieldNamesLoadIntoTheCurrentFields)
{
    OldSettingsLayout layout;
    // The image carries the current class name, so only the field names differ from what the
    // reader expects.
    test::StoredLayoutImage<OldSettingsLayout> image(layout, "Physics2DSettings");
    Physics2DSettings* read = Make();
    // Only an upper limit: the reader goes by the stored tree and must not run past the bytes, but
    // it need not report every one of them.
    EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
    EXPECT_TRUE(read->GetChangeStopsCallbacks());
    EXPECT_FALSE(read->GetQueriesHitTriggers());
    EXPECT_FALSE(read->GetQueriesStartInColliders());
    // Stored unchanged, above the range, until the consistency check clamps it.
    EXPECT_EQ(read->GetDefaultContactOffset(), 3.5f);
    // Fields the old data lacks keep their Reset values.
    EXPECT_EQ(read->GetVelocityIterations(), 8);
    EXPECT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
    read->CheckConsistency();
    EXPECT_EQ(read->GetDefaultContactOffset(), 1.0f);
}

// Separates two steps of loading: the check corrects the fields of the object and leaves the
// solver alone, and the awakening then hands the corrected values over.
TEST_F(Physics2DSettingsTest, TheConsistencyCheckRepairsWithoutApplying)
{
    // Every value named here is out of range, the rotation speed and the contact offset above it
    // and the other three below.
    const dynamic_array<uint8_t> stream =
        WrittenStream("velocity_iterations=-2 position_iterations=0 max_rotation_speed=2e7 time_to_sleep=0 default_contact_offset=5");
    Physics2DSettings* read = Make();
    ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
    // A marker that is neither the default nor the stored value. It has to be set after Make,
    // whose Reset would overwrite it.
    b2_timeToSleep = 42.0f;
    read->CheckConsistency();
    EXPECT_EQ(read->GetVelocityIterations(), 1);
    EXPECT_EQ(read->GetPositionIterations(), 1);
    EXPECT_EQ(read->GetMaxRotationSpeed(), 1e6f);
    EXPECT_EQ(read->GetTimeToSleep(), 0.0001f);
    EXPECT_EQ(read->GetDefaultContactOffset(), 1.0f);
    // The marker is still there, so the check has written nothing to the solver.
    EXPECT_EQ(b2_timeToSleep, 42.0f);
    // The awakening applies what is stored.
    read->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(b2_timeToSleep, 0.0001f);
    EXPECT_EQ(b2_polygonRadius, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
