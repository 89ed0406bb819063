// The project's navigation settings: Reset values, agent type IDs against a Python
// transcription of their generator, names, lookups and their errors, the stored form against
// bytes written from its field table, and the normalisation after loading.
#include "Modules/AI/Settings/NavMeshProjectSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Asks the Python writer for a "record" or a whole "project" object, with the arguments naming
// what differs from its defaults. Error output ends up in the same text as the hex, so a script
// failure appears as wrong bytes.
dynamic_array<uint8_t> Stream(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " MORIX_AI_SETTINGS_STREAMS "/NavSettingsStreams.py " + arguments + " 2>&1";
    const std::vector<uint8_t> bytes = test::BytesFromHex(test::CommandOutput(command));
    dynamic_array<uint8_t> result;
    result.assign(bytes.data(), bytes.data() + bytes.size());
    return result;
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Raw memory including padding. A null record gives an empty vector, so a failed lookup becomes a
// failed comparison instead of a crash.
std::vector<uint8_t> RecordBytes(const NavMeshBuildSettings* settings)
{
    if (settings == nullptr)
        return {};
    std::vector<uint8_t> bytes(sizeof(*settings));
    std::memcpy(bytes.data(), settings, sizeof(*settings));
    return bytes;
}

// The agent type IDs the generator gives from a seed: each step × 1664525 + 1013904223 modulo
// 2^32, 0, -1 and the taken IDs skipped.
const char* kGeneratorModel = R"(
import sys
words = open(sys.argv[1]).read().split()
last, count = int(words[0]) & 0xFFFFFFFF, int(words[1])
taken = set(int(w) & 0xFFFFFFFF for w in words[2:])
for _ in range(count):
    while True:
        last = (last * 1664525 + 1013904223) & 0xFFFFFFFF
        if last not in (0, 0xFFFFFFFF) and last not in taken:
            break
    print(last - (1 << 32) if last >= (1 << 31) else last)
)";

// Runs the model from a seed and returns the next count IDs as signed values. The taken IDs are
// fixed for the whole run; generated ones are not added. That is enough, as the multiplier is 1
// modulo 4 and the increment is odd, which gives the sequence a full period of 2^32 without
// repeats.
std::vector<int32_t> ModelIDs(int32_t seed, int count, const std::vector<int32_t>& taken = {})
{
    std::string input = std::to_string(seed) + " " + std::to_string(count);
    for (int32_t id : taken)
        input += " " + std::to_string(id);
    std::istringstream output(test::RunPythonReference(kGeneratorModel, input));
    std::vector<int32_t> ids;
    long long id = 0;
    // Extraction stops at the first text that is not a number, so a script error yields a short
    // list. Tests therefore assert the size before they index into it.
    while (output >> id)
        ids.push_back(static_cast<int32_t>(id));
    return ids;
}

// Makes real manager objects and deletes them after each test. Make gives one as Reset leaves it,
// or untouched when asked; Loaded reads a written stream over a reset one, so entries that the
// stream lacks show their Reset values.
class NavMeshProjectSettingsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : made)
            Object::Delete(object);
    }
    NavMeshProjectSettings* Make(bool reset = true)
    {
        // Remembered at once, so the object is deleted even when an assertion ends the test early.
        Object* object = ProduceObject(nullptr, NavMeshProjectSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        made.push_back(object);
        NavMeshProjectSettings* settings = static_cast<NavMeshProjectSettings*>(object);
        if (reset)
            settings->Reset();
        return settings;
    }
    NavMeshProjectSettings* Loaded(const std::string& arguments)
    {
        NavMeshProjectSettings* settings = Make();
        const dynamic_array<uint8_t> stream = Stream("project " + arguments);
        // Without this check a writer that gave nothing could pass the size comparison below as 0
        // against 0.
        EXPECT_FALSE(stream.empty());
        // The whole stream must be consumed; a leftover would mean that the field order or an
        // alignment differs.
        EXPECT_EQ(test::ReadObjectBytes(stream, *settings), stream.size());
        return settings;
    }
    // The names list as stored, not one name for each record: after loading it can be shorter than
    // the records.
    static std::vector<std::string> Names(const NavMeshProjectSettings& settings)
    {
        std::vector<std::string> names;
        for (const String& name : settings.GetSettingNames())
            names.emplace_back(name.c_str());
        return names;
    }

    // Owns the objects made in the test; the pointers handed out are dead after TearDown.
    std::vector<Object*> made;
};

TEST_F(NavMeshProjectSettingsTest, ResetGivesTheDefaultAreasAndTheHumanoidType)
{
    NavMeshProjectSettings* settings = Make();
    // Areas 3, 17 and 31 stand for the unnamed rest: the first, one in the middle and the last.
    const struct
    {
        int32_t area;
        const char* name;
        float cost;
    } areas[] = {{0, "Walkable", 1.0f}, {1, "Not Walkable", 1.0f}, {2, "Jump", 2.0f}, {3, "", 1.0f}, {17, "", 1.0f}, {31, "", 1.0f}};
    for (const auto& area : areas)
    {
        EXPECT_STREQ(settings->GetAreaData(area.area)->name.c_str(), area.name) << area.area;
        EXPECT_EQ(settings->GetAreaCost(area.area), area.cost) << area.area;
    }
    EXPECT_EQ(settings->GetSettingsCount(), 1);
    // The default type differs from a freshly constructed record only in its climb, and its ID is
    // 0.
    EXPECT_EQ(RecordBytes(settings->GetSettingsByIndex(0)), Bytes(Stream("record agentClimb=0.75")));
    EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid"}));
    // kResetLastAgentTypeID as a signed number: 0xCB1AB31F is 3407524639, and less 2^32 that is
    // -887442657.
    EXPECT_EQ(settings->GetLastAgentTypeID(), -887442657);
    // An empty name is matched like any other, and area 3 is the first one without a name.
    EXPECT_EQ(settings->GetAreaFromName(String("")), 3);
    EXPECT_EQ(settings->GetAreaFromName(String("Jump")), 2);
    // The comparison is case-sensitive, and no match gives -1.
    EXPECT_EQ(settings->GetAreaFromName(String("jump")), -1);
    const dynamic_array<String> names = settings->GetAreaNames();
    // Only named areas are listed: 3 out of 32. A position in this list is therefore not an area
    // index in general.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[2].c_str(), "Jump");

    // Reset cuts longer lists to one and leaves names of areas 3..31 alone.
    settings->CreateSettings();
    settings->SetAreaCost(5, 9.0f);
    NavMeshProjectSettings* loaded = Loaded("areas=32");
    loaded->Reset();
    EXPECT_EQ(loaded->GetSettingsCount(), 1);
    EXPECT_EQ(Names(*loaded), std::vector<std::string>({"Humanoid"}));
    // The name from the stream survives Reset while the cost goes back to 1.
    EXPECT_STREQ(loaded->GetAreaData(5)->name.c_str(), "Area 5");
    EXPECT_EQ(loaded->GetAreaCost(5), 1.0f);
}

TEST_F(NavMeshProjectSettingsTest, CreatedTypesTakeGeneratedIDsAndTheFirstFreeName)
{
    NavMeshProjectSettings* settings = Make();
    // Four IDs for the four types created below; the removal in between does not turn the sequence
    // back.
    const std::vector<int32_t> ids = ModelIDs(-887442657, 4);
    ASSERT_EQ(ids.size(), 4u);
    // A literal, so the Python model is itself pinned to a known value.
    EXPECT_EQ(ids[0], -1372625422);
    // The ID is copied straight from the returned pointer, because the next CreateSettings may
    // move the records.
    const int32_t first = settings->CreateSettings()->agentTypeID;
    const int32_t second = settings->CreateSettings()->agentTypeID;
    EXPECT_EQ(first, ids[0]);
    EXPECT_EQ(second, ids[1]);
    // The first free name is the bare "New Agent"; numbers start at 1 once it is taken.
    EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid", "New Agent", "New Agent 1"}));
    // A created record has the defaults (the climb 0.4, not the default type's 0.75).
    NavMeshBuildSettings expected;
    // Everything but the ID is left as constructed, so the comparison covers all defaults and the
    // padding.
    expected.agentTypeID = second;
    EXPECT_EQ(RecordBytes(settings->GetSettingsByID(second)), RecordBytes(&expected));

    // A freed name is taken again; the scan restarts on each match.
    settings->RemoveSettings(first);
    EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid", "New Agent 1"}));
    settings->CreateSettings();
    EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid", "New Agent 1", "New Agent"}));
    settings->CreateSettings();
    // Here the restart matters. "New Agent" matches at position 2 and the candidate becomes "New
    // Agent 1", which sits at position 1, already passed. Going on from position 2 would miss it
    // and give a duplicate; scanning again finds it and moves on to "New Agent 2".
    EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid", "New Agent 1", "New Agent", "New Agent 2"}));
    // The freed ID is not given out again: the fourth creation takes the fourth value of the
    // sequence.
    EXPECT_EQ(settings->GetLastAgentTypeID(), ids[3]);
}

// Calls the generator directly, a thousand times. A slip in the 32-bit wrap-around or in the
// signed conversion would throw off the values that follow it, so a long run leaves little room
// for chance agreement.
TEST_F(NavMeshProjectSettingsTest, TheIDSequenceFollowsTheGeneratorForAThousandSteps)
{
    NavMeshProjectSettings* settings = Make();
    const std::vector<int32_t> expected = ModelIDs(-887442657, 1000);
    ASSERT_EQ(expected.size(), 1000u);
    std::vector<int32_t> ids;
    for (int i = 0; i < 1000; ++i)
        ids.push_back(settings->NewAgentTypeID());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(settings->GetLastAgentTypeID(), expected.back());
}

TEST_F(NavMeshProjectSettingsTest, TheGeneratorSkipsTakenIDsAndStepsPastThem)
{
    // Stored data where two records share ID 9 and the generator's next value is 9.
    // Seed s with s * 1664525 + 1013904223 = 9 (mod 2^32): 1664525 is odd, so it has an inverse.
    std::istringstream seedText(test::RunPythonReference("print(((9 - 1013904223) * pow(1664525, -1, 1 << 32)) % (1 << 32))\n", "x"));
    // The script prints an unsigned value that can exceed the int32_t range, hence the wider type.
    // Its input "x" is a filler that it never reads.
    long long seed = 0;
    ASSERT_TRUE(static_cast<bool>(seedText >> seed));
    // Going through uint32_t keeps the 32-bit pattern; a seed of 2^31 or more becomes the negative
    // number with the same bits.
    const int32_t seed32 = static_cast<int32_t>(static_cast<uint32_t>(seed));
    NavMeshProjectSettings* settings = Loaded("last=" + std::to_string(seed32) + " types=0:Humanoid,9:A,9:B");
    EXPECT_EQ(settings->GetSettingsCount(), 3);
    // Two records share the ID, and the lookup gives the first of them, at position 1.
    EXPECT_EQ(settings->GetSettingsByID(9), settings->GetSettingsByIndex(1));
    // From this seed the model reaches 9, finds it taken and steps again from 9 itself: 9 ×
    // 1664525 + 1013904223 = 1028884948, which is the expected ID.
    const std::vector<int32_t> expected = ModelIDs(seed32, 1, {9});
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(settings->NewAgentTypeID(), expected[0]);
    // Guards the setup: if the model did not skip 9, the comparison above would prove nothing.
    EXPECT_NE(expected[0], 9);
}

TEST_F(NavMeshProjectSettingsTest, TheStoredFormMatchesTheIndependentWriter)
{
    NavMeshProjectSettings* settings = Make();
    settings->CreateSettings();
    // The script's plain "project" is a reset object with one created type, the state built above,
    // so the last ID is the first generated value.
    const dynamic_array<uint8_t> expected = Stream("project");
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*settings)), Bytes(expected));

    // Made without Reset, so that the values checked below have to come from the stream.
    NavMeshProjectSettings* read = Make(false);
    EXPECT_EQ(test::ReadObjectBytes(expected, *read), expected.size());
    // Writing the object again gives the same bytes, which shows that normalisation leaves data
    // already in normal form alone.
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*read)), Bytes(expected));
    EXPECT_EQ(Names(*read), std::vector<std::string>({"Humanoid", "New Agent"}));
    EXPECT_EQ(read->GetLastAgentTypeID(), -1372625422);
    EXPECT_EQ(read->GetAreaCost(2), 2.0f);
}

TEST_F(NavMeshProjectSettingsTest, TheTypeTreeHasTheStoredFields)
{
    NavMeshProjectSettings* settings = Make();
    TypeTree tree;
    test::BuildObjectTypeTree(*settings, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(tree.Root().Node().version, 2);
    // The rows down to the records' fields (a string's own array and the debug flags below).
    std::vector<test::NodeRow> upper;
    // Depth 4 holds the fields of the array elements, and also the inner array of each string in
    // m_SettingNames, which the second condition drops. The arrays in the area names and the
    // m_Flags row lie at depth 5 and fall to the first.
    for (const test::NodeRow& row : rows)
        if (row.depth <= 4 && !(row.depth == 4 && row.name == "Array"))
            upper.push_back(row);
    // An alignment after a field marks it 0x4000; a node holding one is marked 0x8000.
    const uint32_t kAlignedVector = 0xC000;
    const uint32_t kHolds = 0x8000;
    // A size of -1 stands for a variable length. It spreads upwards: a string makes its area
    // record variable, while the build settings record has only fixed fields and keeps its 53.
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "NavMeshProjectSettings", -1, kHolds},
        {1, "areas", "vector", -1, kAlignedVector},
        {2, "Array", "Array", -1, kAlignedVector},
        {3, "size", "int", 4, 0},
        {3, "data", "NavMeshAreaData", -1, kHolds},
        {4, "name", "string", -1, kHolds},
        {4, "cost", "float", 4, 0},
        {1, "m_LastAgentTypeID", "int", 4, 0},
        {1, "m_Settings", "vector", -1, kAlignedVector},
        {2, "Array", "Array", -1, kAlignedVector},
        {3, "size", "int", 4, 0},
        {3, "data", "NavMeshBuildSettings", 53, kHolds},
        {4, "agentTypeID", "int", 4, 0},
        {4, "agentRadius", "float", 4, 0},
        {4, "agentHeight", "float", 4, 0},
        {4, "agentSlope", "float", 4, 0},
        {4, "agentClimb", "float", 4, 0},
        {4, "ledgeDropHeight", "float", 4, 0},
        {4, "maxJumpAcrossDistance", "float", 4, 0},
        {4, "minRegionArea", "float", 4, 0},
        {4, "manualCellSize", "int", 4, 0},
        {4, "cellSize", "float", 4, 0},
        {4, "manualTileSize", "int", 4, 0},
        {4, "tileSize", "int", 4, 0},
        {4, "accuratePlacement", "int", 4, 0},
        {4, "debug", "NavMeshBuildDebugSettings", 1, kHolds},
        {1, "m_SettingNames", "vector", -1, kAlignedVector},
        {2, "Array", "Array", -1, kAlignedVector},
        {3, "size", "int", 4, 0},
        {3, "data", "string", -1, kHolds},
    };
    EXPECT_EQ(upper, expected);
}

TEST_F(NavMeshProjectSettingsTest, LoadingNormalisesAreaZeroNamesAndTheDefaultType)
{
    // "Default" loads as "Walkable"; the old name still finds area 0, with a warning.
    {
        NavMeshProjectSettings* settings = Loaded("area0=Default");
        EXPECT_STREQ(settings->GetAreaData(0)->name.c_str(), "Walkable");
        // Opened after the load, so the count of one covers the lookup's warning alone.
        test::LogCapture log;
        EXPECT_EQ(settings->GetAreaFromName(String("Default")), 0);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "The area name 'Default' is obsolete, please use 'Walkable' instead.");
        EXPECT_EQ(records[0].mode, 512);
    }
    // No stored types: the one default type, named "Humanoid".
    {
        // The reset object had a type, but the empty stored list replaces it; normalisation then
        // builds the default type again.
        NavMeshProjectSettings* settings = Loaded("types=");
        EXPECT_EQ(settings->GetSettingsCount(), 1);
        EXPECT_EQ(RecordBytes(settings->GetSettingsByIndex(0)), Bytes(Stream("record agentClimb=0.75")));
        EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid"}));
    }
    // An empty first name becomes "Humanoid".
    {
        // Only the first name is filled in; the record keeps its ID 0 and no further type is
        // added.
        NavMeshProjectSettings* settings = Loaded("types=0:,12:Twelve");
        EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid", "Twelve"}));
    }
    // A first type other than 0: a default record goes in front, without a name.
    {
        // Follows one record that the stream gave and one put before it. Names are found by
        // position: record 0 (ID 0) takes names[0], "Five", and record 1 (ID 5) would need
        // names[1], which does not exist.
        NavMeshProjectSettings* settings = Loaded("types=5:Five");
        ASSERT_EQ(settings->GetSettingsCount(), 2);
        EXPECT_EQ(RecordBytes(settings->GetSettingsByIndex(0)), Bytes(Stream("record agentClimb=0.75")));
        EXPECT_EQ(settings->GetSettingsByIndex(1)->agentTypeID, 5);
        EXPECT_EQ(Names(*settings), std::vector<std::string>({"Five"}));
        // Null although the ID exists, so a caller has to test the result even for an ID it got
        // from a record.
        EXPECT_EQ(settings->GetSettingsNameFromID(5), nullptr);
        ASSERT_NE(settings->GetSettingsNameFromID(0), nullptr);
        EXPECT_STREQ(settings->GetSettingsNameFromID(0)->c_str(), "Five");
        settings->SetSettingsName(5, String("Renamed"));
        // No name slot at position 1, so the rename changes nothing and does not lengthen the
        // list.
        EXPECT_EQ(Names(*settings), std::vector<std::string>({"Five"}));
        settings->RemoveSettings(5);
        EXPECT_EQ(settings->GetSettingsCount(), 1);
        // Removing record 1 leaves the names as they were, for the same reason.
        EXPECT_EQ(Names(*settings), std::vector<std::string>({"Five"}));
    }
}

TEST_F(NavMeshProjectSettingsTest, StoredAreasBeyondThirtyTwoAreIgnoredAndMissingOnesKept)
{
    // One more than fits: area 31 is the last one taken, and "Area 32" is read past and dropped.
    NavMeshProjectSettings* many = Loaded("areas=33");
    EXPECT_STREQ(many->GetAreaData(31)->name.c_str(), "Area 31");
    EXPECT_EQ(many->GetAreaCost(31), 31.5f);
    EXPECT_EQ(many->GetAreaFromName(String("Area 32")), -1);

    NavMeshProjectSettings* few = Loaded("areas=10");
    EXPECT_STREQ(few->GetAreaData(9)->name.c_str(), "Area 9");
    EXPECT_EQ(few->GetAreaCost(9), 9.5f);
    // Areas 10 to 31 are not in the stream and keep what Reset gave them.
    EXPECT_STREQ(few->GetAreaData(10)->name.c_str(), "");
    EXPECT_EQ(few->GetAreaCost(10), 1.0f);
    // Area 2 is among the ten stored, so this cost comes from the stream.
    EXPECT_EQ(few->GetAreaCost(2), 2.0f);
}

// A cost change as the manager receives it.
struct AreaCostCall
{
    int32_t area;
    float cost;
};
// A global, since the sink is a plain function pointer with no room for user data. It outlives a
// test, so it is cleared before use.
std::vector<AreaCostCall> s_CostCalls;
void RecordAreaCost(int32_t area, float cost) { s_CostCalls.push_back({area, cost}); }

TEST_F(NavMeshProjectSettingsTest, AreaIndicesOutsideTheTableAreRefused)
{
    NavMeshProjectSettings* settings = Make();
    s_CostCalls.clear();
    // Takes the manager's place as the receiver, so a call that should not happen can be seen.
    SetNavMeshAreaCostSinkForTests(&RecordAreaCost);
    // Taken unsigned, -1 becomes 4294967295, so a single upper bound turns away negative indices
    // too; 32 is the first index past the table.
    for (int32_t area : {32, -1, 1000})
    {
        test::LogCapture log;
        EXPECT_EQ(settings->GetAreaCost(area), 0.0f) << area;
        settings->SetAreaCost(area, 4.0f);
        // One message from the getter and one from the setter.
        EXPECT_EQ(log.Messages(), std::vector<std::string>({"Index out of bounds", "Index out of bounds"})) << area;
        EXPECT_EQ(settings->GetAreaData(area), nullptr);
    }
    // A refused index must stop before the hand-over, not only before the store.
    EXPECT_TRUE(s_CostCalls.empty());
    // Any cost is stored as given, below 1 included, and reaches the manager.
    settings->SetAreaCost(4, 0.5f);
    // Put back before the ASSERT below, which would leave the function on failure and keep the
    // sink in place for later tests.
    SetNavMeshAreaCostSinkForTests(nullptr);
    EXPECT_EQ(settings->GetAreaCost(4), 0.5f);
    ASSERT_EQ(s_CostCalls.size(), 1u);
    EXPECT_EQ(s_CostCalls[0].area, 4);
    EXPECT_EQ(s_CostCalls[0].cost, 0.5f);
    // Without the double the manager takes it (no crowd yet: nothing else changes).
    settings->SetAreaCost(4, 3.0f);
    EXPECT_EQ(settings->GetAreaCost(4), 3.0f);
}

TEST_F(NavMeshProjectSettingsTest, UnknownAndDefaultTypesAreLeftAlone)
{
    NavMeshProjectSettings* settings = Make();
    // Copied as a value; the record it came from may move when the list changes.
    const int32_t id = settings->CreateSettings()->agentTypeID;
    {
        test::LogCapture log;
        settings->RemoveSettings(0);
        // Type 0 is refused with a message, as the rest of the code counts on the first record
        // being the default.
        EXPECT_EQ(log.Messages(), std::vector<std::string>({"Default Agent type cannot be removed"}));
    }
    settings->RemoveSettings(12345);
    // Still the default and the created type: neither removal took a record away.
    EXPECT_EQ(settings->GetSettingsCount(), 2);
    EXPECT_EQ(settings->GetSettingsByID(12345), nullptr);
    EXPECT_EQ(settings->GetSettingsNameFromID(12345), nullptr);
    // With two records, 2 is the first index past the end; -1 is below the start.
    EXPECT_EQ(settings->GetSettingsByIndex(2), nullptr);
    EXPECT_EQ(settings->GetSettingsByIndex(-1), nullptr);

    NavMeshBuildSettings unknown;
    unknown.agentTypeID = 12345;
    unknown.agentRadius = 9.0f;
    // The record is matched by the ID it carries. An unknown ID does not add a type, and the
    // rename after it does not add a name.
    settings->UpdateSettings(unknown);
    settings->SetSettingsName(12345, String("Nobody"));
    EXPECT_EQ(Names(*settings), std::vector<std::string>({"Humanoid", "New Agent"}));

    NavMeshBuildSettings changed;
    changed.agentTypeID = id;
    changed.agentRadius = 1.25f;
    settings->UpdateSettings(changed);
    // The whole record is replaced, not just the radius: the fields that were not set here arrive
    // with their constructed values.
    EXPECT_EQ(RecordBytes(settings->GetSettingsByID(id)), RecordBytes(&changed));
    settings->SetSettingsName(id, String("Big"));
    EXPECT_STREQ(settings->GetSettingsNameFromID(id)->c_str(), "Big");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
