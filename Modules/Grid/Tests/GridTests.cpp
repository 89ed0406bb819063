// The Grid component in a scene: world conversions under a rotated, scaled hierarchy against
// NumPy's matrix products; who hears "OnGridDimensionsChanged" and in which order; the setters'
// refusals; the stored form against Python's struct module; the load repair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/Registration/GridModule.h"
#include "Modules/Grid/Tests/GridTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Who heard the grid's message, in order (the game object's name).
std::vector<std::string> gHeard;

// Stands on each test node and writes down the node's name when the grid's message arrives, so
// gHeard shows both who was reached and in which order.
class GridMessageRecorder final : public Component
{
public:
    explicit GridMessageRecorder(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The handler table calls a plain function with the receiver as an Object. The cast holds
    // because InitializeGridMessageRecorder registers it for this class's record only.
    static void Hear(Object* object, int, const MessageData&)
    {
        gHeard.emplace_back(static_cast<GridMessageRecorder*>(object)->GetGameObject().GetName());
    }
};

void InitializeGridMessageRecorder()
{
    GetMessageHandlerTable().RegisterHandler(&GridMessageRecorder::s_TypeRecord, kOnGridDimensionsChangedMessage, &GridMessageRecorder::Hear,
                                             nullptr);
}

void RegisterGridTestClasses()
{
    TypeRegistrationDesc recorder = test::MakeClassDesc(&GridMessageRecorder::s_TypeRecord, &Component::s_TypeRecord, "GridMessageRecorder",
                                                        1560493, &ProduceObjectOfClass<GridMessageRecorder>, sizeof(GridMessageRecorder), false);
    // The hook has to be in the description before RegisterType receives it. It is what puts Hear
    // into the handler table; without it gHeard would stay empty.
    recorder.initializeClass = &InitializeGridMessageRecorder;
    GetTypeRegistry().RegisterType(recorder);
}
test::TestClassRegistration s_GridTestClasses(&RegisterGridTestClasses);

class GridSceneTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Last created goes first, so children are destroyed before their parents. Each ID is
        // looked up again, since an object may already be gone with another one. The condition i--
        // > 0 lets the unsigned index end at 0 without wrapping inside the loop.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[i], true))
                DestroyObjectImmediate(object);
        // Comes last because destroying an enabled grid can send the message once more, and names
        // left behind would show up in the next test.
        gHeard.clear();
    }

    // An active game object with a transform and a recorder, under the parent.
    GameObject& Node(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "GridMessageRecorder", static_cast<const char*>(nullptr));
        m_Objects.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
        return *gameObject;
    }

    Grid& AddGrid(GameObject& gameObject)
    {
        Grid* grid = static_cast<Grid*>(AddComponent(gameObject, Grid::GetStaticTypeRecord()));
        EXPECT_NE(grid, nullptr);
        // Drops whatever adding the component made the recorders hear, so a test starts from
        // silence.
        gHeard.clear();
        return *grid;
    }

    std::vector<InstanceID> m_Objects;
};

TEST_F(GridSceneTest, WorldConversionsFollowTheHierarchyAsNumPysMatrixProducts)
{
    GameObject& root = Node("root");
    GameObject& middle = Node("middle", &root);
    GameObject& leaf = Node("leaf", &middle);
    struct Pose
    {
        GameObject* node;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    // None of the quaternions has length 1 as written (the squares of the first sum to 0.9), hence
    // Normalize. Uneven scales under rotated parents give a shear, which a single position,
    // rotation and scale can't express, so the test holds only if whole matrices are multiplied.
    const Pose poses[] = {{&root, {3, -2, 5}, Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f)), {2, 1, 0.5f}},
                          {&middle, {-1, 4, 0.5f}, Normalize(Quaternionf(-0.3f, 0.2f, 0.5f, 0.8f)), {0.75f, 3, 1.5f}},
                          {&leaf, {0.25f, 0, -2}, Normalize(Quaternionf(0.0f, 0.0f, 0.38f, 0.92f)), {1.25f, 0.5f, 2}}};
    // The model reads one line for each transform from the root down (position, quaternion as x y
    // z w, scale), then one for the grid, then one for each cell.
    std::ostringstream input;
    for (const Pose& pose : poses)
    {
        Transform& transform = *pose.node->QueryTransform();
        transform.SetLocalPosition(pose.position);
        transform.SetLocalRotation(pose.rotation);
        transform.SetLocalScale(pose.scale);
        input << test::VectorText(pose.position) << " " << test::FloatText(pose.rotation.x) << " " << test::FloatText(pose.rotation.y) << " "
              << test::FloatText(pose.rotation.z) << " " << test::FloatText(pose.rotation.w) << " " << test::VectorText(pose.scale) << "\n";
    }
    Grid& grid = AddGrid(leaf);
    grid.SetCellSize(Vector3f(0.5f, 2, 1));
    grid.SetCellGap(Vector3f(0.25f, 0, 0.5f));
    grid.SetCellSwizzle(kCellSwizzleYZX);
    // Repeats the three setters above as size, gap and swizzle (YZX is 3). The two have to be
    // changed together.
    input << "0.5 2 1 0.25 0 0.5 3\n";
    std::vector<Vector3Int> cells;
    for (int i = -3; i <= 3; ++i)
        cells.emplace_back(i * 7, -i * 3 + 1, i * i - 4);
    for (const Vector3Int& cell : cells)
        input << cell.x << " " << cell.y << " " << cell.z << "\n";
    std::istringstream model(test::RunGridModel("world", input.str()));
    for (const Vector3Int& cell : cells)
    {
        Vector3f expected;
        model >> expected.x >> expected.y >> expected.z;
        const Vector3f world = grid.CellToWorld(cell);
        // The tolerance is relative with a floor: an expected 40 may be off by 0.0004, a value
        // below 1 by 0.00001. The model's products and the engine's may round differently.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR((&world.x)[axis], (&expected.x)[axis], 1e-5f * std::fmax(1.0f, std::fabs((&expected.x)[axis]))) << cell.x << " " << axis;
        // CellToWorld gives a position on the cell's lower boundary, the hardest point to send
        // back: a rounding error just below it would floor to the cell before. The bias in
        // LocalToCell absorbs such an error, so the cell has to match exactly.
        EXPECT_EQ(grid.WorldToCell(world), cell);
        // Back in local space the errors of two conversions add up, so the tolerance is ten times
        // wider.
        const Vector3f local = grid.WorldToLocal(world);
        const Vector3f back = grid.CellToLocal(cell);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR((&local.x)[axis], (&back.x)[axis], 1e-4f * std::fmax(1.0f, std::fabs((&back.x)[axis])));
    }
}

TEST_F(GridSceneTest, TheMessageReachesTheOwnObjectThenTheSubtreeUpToNestedEnabledGrids)
{
    GameObject& root = Node("root");
    GameObject& a = Node("a", &root);
    Node("a1", &a);
    GameObject& nested = Node("nested", &root);
    Node("nested1", &nested);
    GameObject& off = Node("off", &root);
    Node("off1", &off);
    Node("b", &root);
    Grid& grid = AddGrid(root);
    Grid& inner = AddGrid(nested);
    Grid& disabled = AddGrid(off);
    // Only an enabled nested grid stops the walk, so off and off1 still hear the root's grid.
    disabled.SetEnabled(false);
    gHeard.clear();

    grid.SetCellSize(Vector3f(2, 2, 2));
    // Depth first in child order, the own object in front. nested has an enabled grid, so it is
    // left out together with nested1 below it.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"root", "a", "a1", "off", "off1", "b"}));
    gHeard.clear();
    // The nested grid tells its own subtree.
    inner.SetCellGap(Vector3f(1, 0, 0));
    EXPECT_EQ(gHeard, (std::vector<std::string>{"nested", "nested1"}));
    gHeard.clear();

    // Refused values send nothing.
    grid.SetCellSize(Vector3f(kInf, 1, 1));
    grid.SetCellGap(Vector3f(0, kNaN, 0));
    EXPECT_TRUE(gHeard.empty());
    EXPECT_EQ(grid.GetCellSize(), Vector3f(2, 2, 2));
    EXPECT_EQ(grid.GetCellGap(), Vector3f(0, 0, 0));
    // Layout and swizzle are stored unchecked and notify.
    grid.SetCellLayout(9);
    grid.SetCellSwizzle(-4);
    EXPECT_EQ(grid.GetCellLayout(), 9);
    EXPECT_EQ(grid.GetCellSwizzle(), -4);
    // Two setters, each heard by the six objects in the first list.
    EXPECT_EQ(gHeard.size(), 12u);
}

TEST_F(GridSceneTest, AwakeModesEnablingAndDeactivationNotify)
{
    GameObject& root = Node("root");
    Grid& grid = AddGrid(root);
    struct Row
    {
        AwakeFromLoadMode mode;
        bool notifies;
    };
    // Of the modes listed, only default, clone and animated write notify. The grid is alive
    // already, so AwakeFromLoad is called on its own to see what the mode alone decides.
    const Row rows[] = {{kAwakeModeDefault, true},
                        {kAwakeModeClone, true},
                        {kAwakeModeAnimatedWrite, true},
                        {static_cast<AwakeFromLoadMode>(1), false},
                        {static_cast<AwakeFromLoadMode>(2), false},
                        {kAwakeModeActivation, false},
                        {kAwakeModeLoadedFromFile, false}};
    for (const Row& row : rows)
    {
        gHeard.clear();
        grid.AwakeFromLoad(row.mode);
        EXPECT_EQ(gHeard.size(), row.notifies ? 1u : 0u) << row.mode;
    }
    // Enabling with the value it has still notifies; disabling also leaves the update list.
    gHeard.clear();
    grid.SetEnabled(true);
    EXPECT_EQ(gHeard.size(), 1u);
    gHeard.clear();
    grid.SetEnabled(false);
    EXPECT_EQ(gHeard.size(), 2u);
    gHeard.clear();
    grid.SetEnabled(true);
    EXPECT_EQ(gHeard.size(), 1u) << "joining the update list sends nothing more";
    gHeard.clear();
    root.Deactivate(kDeactivateNormal);
    root.SetActive(false);
    // A lower bound, since Deactivate and SetActive run one after the other and the test does not
    // tell their messages apart.
    EXPECT_GE(gHeard.size(), 1u) << "leaving the update list notifies";
}

TEST_F(GridSceneTest, ADeepHierarchyIsWalkedWithoutRecursion)
{
    GameObject* parent = &Node("root");
    Grid& grid = AddGrid(*parent);
    // A recursive walk would need a stack frame for each level. 3000 nodes below the root, each
    // with a recorder, make 3001 names with the root's.
    for (int depth = 0; depth < 3000; ++depth)
        parent = &Node("deep", parent);
    gHeard.clear();
    grid.SetCellSwizzle(1);
    EXPECT_EQ(gHeard.size(), 3001u);
}

// The stored form: Behaviour's PPtr and enabled byte, then the four fields.
const char* const kStructWriter = R"(
import struct, sys
order = sys.argv[1]
print(struct.pack(order + "iqB3x3f3fii", 0, 0, 1, 0.5, 2.0, -3.25, 0.125, 0.0, 1.5, 0, 4).hex())
)";

TEST(GridStoredForm, BothByteOrdersAgainstPythonsStruct)
{
    Grid* grid = test::ProduceForTest<Grid>();
    grid->Reset();
    // The floats are sums of a few powers of two, so the doubles in the Python script become the
    // same floats without rounding.
    grid->SetCellSize(Vector3f(0.5f, 2, -3.25f));
    grid->SetCellGap(Vector3f(0.125f, 0, 1.5f));
    grid->SetCellSwizzle(4);
    test::TempFolder folder;
    const std::string script = folder.WriteFile("writer.py", kStructWriter);
    const auto hexOf = [](const dynamic_array<uint8_t>& bytes) {
        std::string text;
        char pair[3];
        for (uint8_t b : bytes)
        {
            std::snprintf(pair, sizeof(pair), "%02x", b);
            text += pair;
        }
        return text;
    };
    // The quotes keep the shell from taking the sign as a redirection. In Python an explicit byte
    // order also turns off automatic alignment, which is why the format spells out its padding as
    // 3x: 4 + 8 + 1 + 3 + 24 + 8 = 48 bytes.
    const std::string little = test::CommandOutput("/usr/bin/python3 " + script + " '<'");
    EXPECT_EQ(hexOf(test::WriteObjectBytes(*grid)) + "\n", little);

    const std::string big = test::CommandOutput("/usr/bin/python3 " + script + " '>'");
    dynamic_array<uint8_t> bytes;
    // The output is 96 digits and a newline. At i = 96 the condition 97 < 97 fails, so the newline
    // is never parsed as a digit.
    for (size_t i = 0; i + 1 < big.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(big.substr(i, 2), nullptr, 16)));
    Grid* swapped = test::ProduceForTest<Grid>();
    // A return equal to the size shows that the read used up the whole form, with no bytes left
    // over.
    EXPECT_EQ(test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *swapped, kTransferOptionSwapEndianess), bytes.size());
    EXPECT_EQ(swapped->GetCellSize(), Vector3f(0.5f, 2, -3.25f));
    EXPECT_EQ(swapped->GetCellGap(), Vector3f(0.125f, 0, 1.5f));
    EXPECT_EQ(swapped->GetCellLayout(), 0);
    EXPECT_EQ(swapped->GetCellSwizzle(), 4);
    Object::Delete(swapped);
    Object::Delete(grid);
}

TEST(GridStoredForm, TypeTreeRowsOfTheFourFields)
{
    Grid* grid = test::ProduceForTest<Grid>();
    TypeTree tree;
    test::BuildObjectTypeTree(*grid, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Ten rows for the four fields (two vectors of 1 + 3 rows, two ints) plus Base and
    // m_GameObject. With fewer, the tail taken below would overlap them or start before the
    // beginning.
    ASSERT_GE(rows.size(), 12u);
    EXPECT_EQ(rows[0].name, "Base");
    EXPECT_EQ(rows[0].type, "Grid");
    const std::vector<test::NodeRow> tail(rows.end() - 10, rows.end());
    const std::vector<test::NodeRow> expected = {
        {1, "m_CellSize", "Vector3f", 12, 0x800000}, {2, "x", "float", 4, 0x800000}, {2, "y", "float", 4, 0x800000}, {2, "z", "float", 4, 0x800000},
        {1, "m_CellGap", "Vector3f", 12, 0x800000},  {2, "x", "float", 4, 0x800000}, {2, "y", "float", 4, 0x800000}, {2, "z", "float", 4, 0x800000},
        {1, "m_CellLayout", "int", 4, 0x800001},     {1, "m_CellSwizzle", "int", 4, 0x800000}};
    EXPECT_EQ(tail, expected);
    // Behaviour's fields come first.
    EXPECT_EQ(rows[1].name, "m_GameObject");
    Object::Delete(grid);
}

TEST(GridStoredForm, CheckConsistencyRepairsWhatALoadBrought)
{
    Grid* grid = test::ProduceForTest<Grid>();
    struct Row
    {
        Vector3f size, gap;
        int32_t layout, swizzle;
        Vector3f expectedSize, expectedGap;
        int32_t expectedSwizzle;
    };
    // One bad component replaces the whole vector, but a finite gap beside a bad size is kept: the
    // third row loses its size and not its gap of 0.5. The stored layout becomes 0 in each row.
    // Swizzles 5 and 6 sit on either side of the upper limit.
    const Row rows[] = {
        {{2, 3, 4}, {1, 1, 1}, 3, 9, {2, 3, 4}, {1, 1, 1}, 0},
        {{kNaN, 3, 4}, {1, kInf, 1}, 0, 5, {1, 1, 1}, {0, 0, 0}, 5},
        {{1, -kInf, 1}, {0.5f, 0, 0}, -2, -1, {1, 1, 1}, {0.5f, 0, 0}, 0},
        {{1, 1, 1}, {0, 0, 0}, 0, 6, {1, 1, 1}, {0, 0, 0}, 0},
    };
    for (const Row& row : rows)
    {
        test::PlaceGridFields(*grid, row.size, row.gap, row.layout, row.swizzle);
        grid->CheckConsistency();
        EXPECT_EQ(grid->GetCellSize(), row.expectedSize);
        EXPECT_EQ(grid->GetCellGap(), row.expectedGap);
        EXPECT_EQ(grid->GetCellLayout(), 0);
        EXPECT_EQ(grid->GetCellSwizzle(), row.expectedSwizzle);
    }
    grid->SetCellSize(Vector3f(5, 5, 5));
    grid->SetCellSwizzle(3);
    grid->Reset();
    EXPECT_EQ(grid->GetCellSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(grid->GetCellSwizzle(), 0);
    Object::Delete(grid);
}

// A cell size of 0 across the tile plane is kept (it is legal) but said, once per grid however
// often the load check runs; 0 along z, off the tile plane, and valid sizes say nothing.
TEST(GridStoredForm, ACellSizeOf0AcrossTheTilePlaneIsSaidOncePerGrid)
{
    struct Row
    {
        Vector3f size;
        bool said;
    };
    // -0.0 compares equal to 0 and is reported too. Both axes at 0 still give one message.
    const Row rows[] = {
        {{0, 1, 1}, true},  {{1, 0, 1}, true},  {{0, 0, 0}, true},     {{-0.0f, 2, 1}, true},
        {{1, 1, 0}, false}, {{1, 1, 1}, false}, {{0.5f, 2, 3}, false},
    };
    // The set of messages already said outlives a test, so entries from an earlier one could
    // silence a warning expected here.
    ClearLogMessageOnceSet();
    for (const Row& row : rows)
    {
        Grid* grid = test::ProduceForTest<Grid>();
        test::LogCapture log;
        test::PlaceGridFields(*grid, row.size, Vector3f(0, 0, 0), 0, 0);
        grid->CheckConsistency();
        // The size is kept, so the second check meets the same zero and would say it again if the
        // repeat were not held back.
        grid->CheckConsistency();
        EXPECT_EQ(grid->GetCellSize(), row.size) << "the size is kept";
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), row.said ? 1u : 0u) << test::VectorText(row.size);
        if (row.said)
        {
            EXPECT_EQ(records[0].instanceID, grid->GetInstanceID());
            EXPECT_NE(records[0].mode & kLogModeWarning, 0);
            EXPECT_NE(records[0].message.find("has a cell size of 0 across its tile plane"), std::string::npos) << records[0].message;
        }
        Object::Delete(grid);
    }
}

// What the load check replaces (a size or gap that is not finite, a swizzle naming none) is
// said, each once per grid however often the check runs; a valid grid, a negative or tiny size
// (legal: mirrored or small cells) say nothing.
TEST(GridStoredForm, WhatTheLoadCheckReplacesIsSaidOncePerGrid)
{
    struct Row
    {
        Vector3f size, gap;
        int32_t swizzle;
        std::vector<std::string> said;
    };
    // The texts show the values as loaded, before the replacement. The last row breaks all three
    // fields and fixes the order of the messages: size, gap, swizzle.
    const Row rows[] = {
        {{0.5f, 0.5f, 1}, {0, 0, 0}, 0, {}},
        {{-1, 1e-30f, 1}, {0.1f, -0.1f, 0}, 5, {}},
        {{kNaN, 0.5f, 1}, {0, 0, 0}, 0, {"has a cell size that is not finite (nan, 0.5, 1): it uses (1, 1, 1)"}},
        {{0.5f, -kInf, 1}, {0, 0, 0}, 0, {"has a cell size that is not finite (0.5, -inf, 1): it uses (1, 1, 1)"}},
        {{1, 1, 1}, {0, 0, kInf}, 0, {"has a cell gap that is not finite (0, 0, inf): it uses (0, 0, 0)"}},
        {{1, 1, 1}, {0, 0, 0}, 1048576, {"has a cell swizzle of 1048576, which names none: it uses XYZ"}},
        {{1, 1, 1}, {0, 0, 0}, -1, {"has a cell swizzle of -1, which names none: it uses XYZ"}},
        {{kInf, 1, 1},
         {kNaN, 0, 0},
         6,
         {"has a cell size that is not finite (inf, 1, 1): it uses (1, 1, 1)",
          "has a cell gap that is not finite (nan, 0, 0): it uses (0, 0, 0)", "has a cell swizzle of 6, which names none: it uses XYZ"}},
    };
    ClearLogMessageOnceSet();
    for (const Row& row : rows)
    {
        Grid* grid = test::ProduceForTest<Grid>();
        test::LogCapture log;
        for (int pass = 0; pass < 2; ++pass)
        {
            // Placed anew on each pass, because CheckConsistency has replaced the bad values. A
            // second check alone would meet a valid grid and prove nothing about repeats.
            test::PlaceGridFields(*grid, row.size, row.gap, 0, row.swizzle);
            grid->CheckConsistency();
        }
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), row.said.size()) << test::VectorText(row.size) << " swizzle " << row.swizzle;
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].message, std::string("Grid '") + grid->GetName() + "' " + row.said[i]);
            EXPECT_EQ(records[i].instanceID, grid->GetInstanceID());
            EXPECT_NE(records[i].mode & kLogModeWarning, 0);
        }
        Object::Delete(grid);
    }
}

TEST(GridModule, TheClassesRegisterUnderTheModuleGridWithTheirIDs)
{
    const TypeRecord* grid = FindTypeByName("Grid");
    const TypeRecord* layout = FindTypeByName("GridLayout");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(layout, nullptr);
    // The lookup by name must lead to the very record the class returns, not to a second one with
    // equal contents.
    EXPECT_EQ(grid, Grid::GetStaticTypeRecord());
    EXPECT_EQ(grid->classID, 156049354);
    EXPECT_EQ(layout->classID, 1742807556);
    EXPECT_STREQ(grid->module, "Grid");
    EXPECT_STREQ(layout->module, "Grid");
    EXPECT_TRUE(grid->IsDerivedFrom(layout));
    EXPECT_TRUE(layout->IsDerivedFrom(Behaviour::GetStaticTypeRecord()));
    EXPECT_EQ(layout->isAbstract, 1);
    EXPECT_EQ(grid->isAbstract, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
