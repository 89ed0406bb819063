/*
 * Checks how old field names are registered and found again by type and current name. Local tables
 * cover the table's own rules: order, duplicates, null arguments and ownership of the strings. The
 * later tests go through the global table, which outlives each of them, so what one test registers
 * there is still present for the next. The last test builds a small class hierarchy to see which
 * classes a rename on a base class reaches.
 */
#include "Runtime/Serialization/FieldRenames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Turns a set into strings so that results compare by content rather than by pointer. A null set
// gives an empty list, so a failed lookup shows up as a mismatch instead of a crash.
std::vector<std::string> Names(const FieldRenameSet* set)
{
    std::vector<std::string> names;
    if (set != nullptr)
        for (const char* name : set->oldNames)
            names.emplace_back(name);
    return names;
}

TEST(FieldRenames, SetsHoldEachOldNameOnceInByteOrder)
{
    // With false the names passed in are string literals, which outlive the table; the test that
    // passes true lets its buffers die first.
    FieldRenameTable table(false);
    table.Register("Light", "m_Zeta", "m_Current");
    table.Register("Light", "m_Alpha", "m_Current");
    table.Register("Light", "m_Zeta", "m_Current");
    table.Register("Light", "m_Beta", "m_Other");
    table.Register("Camera", "m_Alpha", "m_Current");
    table.Register(nullptr, "m_Alpha", "m_Current");
    // An entry is one pair of type and current name, however many old names it holds:
    // Light/m_Current, Light/m_Other and Camera/m_Current. The repeated m_Zeta and the null type
    // add nothing.
    EXPECT_EQ(table.GetEntryCount(), 3u);
    EXPECT_EQ(Names(table.Find("Light", "m_Current")), (std::vector<std::string>{"m_Alpha", "m_Zeta"}));
    EXPECT_EQ(Names(table.Find("Light", "m_Other")), std::vector<std::string>{"m_Beta"});
    EXPECT_EQ(Names(table.Find("Camera", "m_Current")), std::vector<std::string>{"m_Alpha"});
    EXPECT_EQ(table.Find("Camera", "m_Other"), nullptr);
    EXPECT_EQ(table.Find("Projector", "m_Current"), nullptr);
    EXPECT_EQ(FindFieldRenames(nullptr, "Light", "m_Current"), nullptr);
    // The free function hands back the very same set as the table's own lookup, and accepts a null
    // table as one without renames.
    EXPECT_EQ(FindFieldRenames(&table, "Light", "m_Current"), table.Find("Light", "m_Current"));
    EXPECT_TRUE(table.Find("Light", "m_Current")->Contains("m_Zeta"));
    EXPECT_FALSE(table.Find("Light", "m_Current")->Contains("m_Current"));
}

TEST(FieldRenames, ATableKnowsWhichTypesHaveOldNames)
{
    FieldRenameTable table(false);
    EXPECT_FALSE(table.HasType("Light")) << "an empty table";
    table.Register("Light", "m_Zeta", "m_Current");
    table.Register("Camera", "m_Alpha", "m_Current");
    // Types sorting before, between and after the registered ones, and their prefixes.
    for (const char* type : {"Camera", "Light"})
        EXPECT_TRUE(table.HasType(type)) << type;
    // "Cameras" and "Lights" extend a registered name while "Cam" and "Ligh" cut one short, so a
    // comparison that looks only at the common length would wrongly match them.
    for (const char* type : {"", "A", "Cam", "Cameras", "Kilo", "Ligh", "Lights", "Zulu"})
        EXPECT_FALSE(table.HasType(type)) << type;
    EXPECT_FALSE(FieldRenamesHaveType(nullptr, "Light"));
    EXPECT_TRUE(FieldRenamesHaveType(&table, "Light"));
    EXPECT_FALSE(table.HasType(nullptr));
}

TEST(FieldRenames, TableOfOneTransferKeepsItsOwnCopies)
{
    FieldRenameTable table(true);
    {
        std::string type = "Probe";
        std::string oldName = "m_OldName";
        std::string current = "m_NewName";
        table.Register(type.c_str(), oldName.c_str(), current.c_str());
        table.Register(type.c_str(), oldName.c_str(), current.c_str());
        // The caller's buffers change and go away.
        type.assign(type.size(), '#');
        // Assigning the same length overwrites the characters in place, so a table that had kept
        // the pointers would now see '#' instead of the names.
        oldName.assign(oldName.size(), '#');
        current.assign(current.size(), '#');
    }
    const FieldRenameSet* set = table.Find("Probe", "m_NewName");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Names(set), std::vector<std::string>{"m_OldName"});
}

TEST(FieldRenames, GlobalTableTakesTheRowsOfOneClass)
{
    EXPECT_EQ(RegisterBuiltinFieldRenames("PhysicsManager"), 4u);
    const FieldRenameTable* global = GetGlobalFieldRenames();
    ASSERT_NE(global, nullptr);
    // Byte order puts the "Count" name first: the two names agree up to "Iteration", and then 'C'
    // sorts before 's'.
    EXPECT_EQ(Names(FindFieldRenames(global, "PhysicsManager", "m_DefaultSolverVelocityIterations")),
              (std::vector<std::string>{"m_SolverVelocityIterationCount", "m_SolverVelocityIterations"}));
    EXPECT_EQ(Names(FindFieldRenames(global, "PhysicsManager", "m_BounceThreshold")), std::vector<std::string>{"m_BounceTreshold"});
    // Another class's rows wait for that class.
    EXPECT_EQ(FindFieldRenames(global, "PlatformEffector2D", "m_UseOneWay"), nullptr);
    EXPECT_EQ(RegisterBuiltinFieldRenames("NoSuchClass"), 0u);
    // Every row names a type, an old and a current name, all different from each other.
    size_t count = 0;
    const BuiltinFieldRename* rows = GetBuiltinFieldRenames(count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_STRNE(rows[i].oldName, rows[i].currentName) << rows[i].typeName;
        // Compares each row with the later ones only, which covers every pair once. Rows may share
        // one or two of the three names; only a full match counts as a repeat.
        for (size_t j = i + 1; j < count; ++j)
            EXPECT_FALSE(std::strcmp(rows[i].typeName, rows[j].typeName) == 0 && std::strcmp(rows[i].oldName, rows[j].oldName) == 0 &&
                         std::strcmp(rows[i].currentName, rows[j].currentName) == 0)
                << "row " << i << " repeated";
    }
}

// Base (abstract) -> {Hinge, Slider (abstract) -> {Wheel}}: the rename goes to Hinge and
// Wheel only.
TypeRecord s_JointBase;
// The records are at namespace scope, so they outlive the registry that is local to the test.
TypeRecord s_Hinge;
TypeRecord s_Slider;
TypeRecord s_Wheel;
TypeRecord s_Unrelated;

TEST(FieldRenames, DerivedClassRegistrationReachesEveryNonAbstractDescendant)
{
    TypeRegistry registry;
    struct Row
    {
        TypeRecord* record;
        TypeRecord* base;
        const char* name;
        int32_t classID;
        bool isAbstract;
    };
    // A base stands above the rows that derive from it, so the loop registers it first.
    const Row rows[] = {
        {&s_JointBase, nullptr, "RenameJointBase", 96001, true},  {&s_Hinge, &s_JointBase, "RenameHinge", 96002, false},
        {&s_Slider, &s_JointBase, "RenameSlider", 96003, true},   {&s_Wheel, &s_Slider, "RenameWheel", 96004, false},
        {&s_Unrelated, nullptr, "RenameUnrelated", 96005, false},
    };
    for (const Row& row : rows)
    {
        TypeRegistrationDesc desc;
        desc.type = row.record;
        desc.init.base = row.base;
        desc.init.className = row.name;
        desc.init.classID = row.classID;
        desc.init.isAbstract = row.isAbstract ? 1 : 0;
        registry.RegisterType(desc);
    }
    // Runs once all five types are in, and before the rename has to find the descendants.
    registry.AssignTypeIndices();
    EXPECT_TRUE(RegisterFieldRenameForDerivedClasses(registry, "RenameJointBase", "m_CollideConnected", "m_EnableCollision"));
    // An unknown base class name is answered with false.
    EXPECT_FALSE(RegisterFieldRenameForDerivedClasses(registry, "RenameMissing", "m_CollideConnected", "m_EnableCollision"));
    const FieldRenameTable* global = GetGlobalFieldRenames();
    for (const char* reached : {"RenameHinge", "RenameWheel"})
        EXPECT_EQ(Names(FindFieldRenames(global, reached, "m_EnableCollision")), std::vector<std::string>{"m_CollideConnected"}) << reached;
    // Abstract classes get no entry, not even the base that was named. RenameSlider is skipped
    // itself but still passes the rename on to RenameWheel below it.
    for (const char* skipped : {"RenameJointBase", "RenameSlider", "RenameUnrelated"})
        EXPECT_EQ(FindFieldRenames(global, skipped, "m_EnableCollision"), nullptr) << skipped;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
