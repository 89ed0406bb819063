// The grid's 24 internal calls as scripts reach them: C# of the grid test scripts
// (GridScripts.cs) on the real runtime. Every call once against the native answers of the same
// grid; the static swizzles; every instance call on a destroyed grid throwing
// NullReferenceException with an empty message; the GridLayout calls dispatched through the
// virtual slots of a test layout; the registration table.
#include "Modules/Grid/Bindings/GridBindings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Grid/Grid.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A layout whose every answer is zero (and no corner table): the GridLayout calls must reach it
// through the slots.
class ZeroLayout final : public GridLayout
{
public:
    explicit ZeroLayout(MemoryLabel label) : GridLayout(label) {}
    // The registry receives this record in RegisterZeroLayout and both accessors return it, so a
    // lookup by type and one by instance meet at the same address.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    Vector3f GetCellSize() const override { return Vector3f(0, 0, 0); }
    Vector3f GetCellGap() const override { return Vector3f(0, 0, 0); }
    int32_t GetCellLayout() const override { return 0; }
    int32_t GetCellSwizzle() const override { return 0; }
    Vector3f CellToLocal(const Vector3Int&) const override { return Vector3f(0, 0, 0); }
    Vector3Int LocalToCell(const Vector3f&) const override { return Vector3Int(0, 0, 0); }
    Vector3f CellToLocalInterpolated(const Vector3f&) const override { return Vector3f(0, 0, 0); }
    Vector3f LocalToCellInterpolated(const Vector3f&) const override { return Vector3f(0, 0, 0); }
    Vector3f CellToWorld(const Vector3Int&) const override { return Vector3f(0, 0, 0); }
    Vector3Int WorldToCell(const Vector3f&) const override { return Vector3Int(0, 0, 0); }
    Vector3f LocalToWorld(const Vector3f&) const override { return Vector3f(0, 0, 0); }
    Vector3f WorldToLocal(const Vector3f&) const override { return Vector3f(0, 0, 0); }
    AABB GetBoundsLocal(const Vector3Int&) const override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    AABB GetBoundsLocal(const Vector3f&, const Vector3f&) const override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    // The zero count goes with the null table: a caller that walks the corners by count does not
    // touch the pointer.
    int32_t GetLayoutCellVertexCount() const override { return 0; }
    const Vector3f* GetLayoutCellVertices() const override { return nullptr; }
    Vector3f GetLayoutCellCenter() const override { return Vector3f(0, 0, 0); }
};

// Registering the class by name under GridLayout is what lets CreateGameObject add it as
// "ZeroLayout" and QueryComponent find it. The class ID must not collide with that of another
// registered class.
void RegisterZeroLayout()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&ZeroLayout::s_TypeRecord, &GridLayout::s_TypeRecord, "ZeroLayout", 1742807557,
                                                       &ProduceObjectOfClass<ZeroLayout>, sizeof(ZeroLayout), false));
}
test::TestClassRegistration s_ZeroLayoutClass(&RegisterZeroLayout);

// Nine significant digits are enough to tell any two different floats apart in a failure message.
std::string Text(const Vector3f& v)
{
    std::ostringstream text;
    text.precision(9);
    text << v.x << "," << v.y << "," << v.z;
    return text.str();
}

// "a,b,c" of the script's round-trip floats.
Vector3f ParseVector(const std::string& text)
{
    // Each part is read back to the float the script printed, so the tests can compare with
    // EXPECT_EQ and need no tolerance.
    Vector3f v;
    std::istringstream in(text);
    std::string part;
    for (int axis = 0; axis < 3 && std::getline(in, part, ','); ++axis)
        (&v.x)[axis] = std::strtof(part.c_str(), nullptr);
    return v;
}

std::string Cell(const Vector3Int& c) { return std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z); }

class GridBindingsTest : public testing::Test
{
protected:
    // IDs are kept instead of pointers because a test may have destroyed an object itself; an ID
    // that finds nothing is passed over. gtest runs TearDown before the fixture's members are
    // destroyed, so the scripting manager is still there while the objects go.
    void TearDown() override
    {
        for (InstanceID id : m_Objects)
            if (Object* object = FindInInstanceIDMap(id, true))
                DestroyObjectImmediate(object);
    }

    // Runs a method of the script class GridScripts and gives its result as text. The arguments
    // are managed object pointers, so a native grid has to pass through GetOrCreateManagedObject
    // first.
    std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return test::ResultText(test::CallScriptMethod(test::kGridTestScriptsSlot, "", "GridScripts", method, std::move(arguments)));
    }

    // The position, rotation and uneven scale make world and local answers differ, so a binding
    // wired to the wrong one of the two shows up. With an identity transform they would agree. The
    // quaternion is normalised because its squares sum to 0.95, not 1.
    Grid& PlacedGrid()
    {
        GameObject* gameObject = CreateGameObject("grid", "Transform", "Grid", static_cast<const char*>(nullptr));
        // Noted at once, so that TearDown removes the object however the test ends.
        m_Objects.push_back(gameObject->GetInstanceID());
        Transform& transform = *gameObject->QueryTransform();
        transform.SetLocalPosition(Vector3f(1, -2, 3));
        transform.SetLocalRotation(Normalize(Quaternionf(0.2f, 0.3f, 0.1f, 0.9f)));
        transform.SetLocalScale(Vector3f(2, 0.5f, 1.5f));
        return *gameObject->QueryComponent<Grid>();
    }

    test::ScopedScriptingManager scripting;
    std::vector<InstanceID> m_Objects;
};

TEST_F(GridBindingsTest, EveryCallReachesTheNativeOperation)
{
    Grid& grid = PlacedGrid();
    // The script also sets size, gap and swizzle, so the native answers below are taken after the
    // call, from the state it left in the grid.
    const std::string result = Call("EveryCall", {GetOrCreateManagedObject(&grid)});
    std::map<std::string, std::string> items;
    std::istringstream in(result);
    // Items have the form name=value with spaces between them, so a value can hold commas but no
    // space. The cut is at the first equals sign.
    for (std::string item; in >> item;)
        items[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
    // 18 is the four Grid getters and the fourteen GridLayout calls of the table test at the end.
    // Checking the count first matters because the map's operator[] below turns a missing name
    // into an empty string.
    ASSERT_EQ(items.size(), 18u) << result;
    // The refused infinite size and NaN gap left the values set before them.
    EXPECT_EQ(grid.GetCellSize(), Vector3f(0.5f, 2, 1));
    EXPECT_EQ(grid.GetCellGap(), Vector3f(0.25f, 0, 0.5f));
    EXPECT_EQ(grid.GetCellSwizzle(), kCellSwizzleYZX);
    for (const char* size : {"size", "lsize"})
        EXPECT_EQ(ParseVector(items[size]), grid.GetCellSize()) << size;
    for (const char* gap : {"gap", "lgap"})
        EXPECT_EQ(ParseVector(items[gap]), grid.GetCellGap()) << gap;
    EXPECT_EQ(items["layout"], "0");
    EXPECT_EQ(items["llayout"], "0");
    EXPECT_EQ(items["swizzle"], "3");
    EXPECT_EQ(items["lswizzle"], "3");
    const AABB bounds = grid.GetBoundsLocal(Vector3Int(1, 2, 3));
    const std::string& boundsText = items["bounds"];
    // Bounds come as centre/extent, for example "0,0,0/0.5,0.5,0.5", and are split at the slash.
    EXPECT_EQ(ParseVector(boundsText.substr(0, boundsText.find('/'))), bounds.GetCenter());
    EXPECT_EQ(ParseVector(boundsText.substr(boundsText.find('/') + 1)), bounds.GetExtent());
    EXPECT_EQ(ParseVector(items["c2l"]), grid.CellToLocal(Vector3Int(1, 2, 3)));
    EXPECT_EQ(items["l2c"], Cell(grid.LocalToCell(Vector3f(4.0f, -1.3f, 7.7f))));
    EXPECT_EQ(ParseVector(items["c2li"]), grid.CellToLocalInterpolated(Vector3f(0.5f, 1.5f, -2.0f)));
    EXPECT_EQ(ParseVector(items["l2ci"]), grid.LocalToCellInterpolated(Vector3f(4.0f, -1.3f, 7.7f)));
    EXPECT_EQ(ParseVector(items["c2w"]), grid.CellToWorld(Vector3Int(-2, 5, 1))) << Text(grid.CellToWorld(Vector3Int(-2, 5, 1)));
    EXPECT_EQ(items["w2c"], Cell(grid.WorldToCell(Vector3f(3.0f, 9.0f, -4.0f))));
    EXPECT_EQ(ParseVector(items["l2w"]), grid.LocalToWorld(Vector3f(1, 2, 3)));
    EXPECT_EQ(ParseVector(items["w2l"]), grid.WorldToLocal(Vector3f(1, 2, 3)));
    EXPECT_EQ(ParseVector(items["centre"]), Vector3f(0.5f, 0.5f, 0.5f));
}

TEST_F(GridBindingsTest, StaticSwizzlesTreatOutOfRangeValuesAsXYZ)
{
    // The static calls take no grid, so no object is made. One string holds the four answers.
    EXPECT_EQ(Call("Swizzles"), "3,1,2 1,2,3 3,1,2 1,2,3");
}

TEST_F(GridBindingsTest, EveryInstanceCallOnADestroyedGridThrowsNullReference)
{
    Grid& grid = PlacedGrid();
    // The managed object has to be fetched while the grid lives; afterwards there is no native
    // object to ask for. Only the component is destroyed, and TearDown removes its game object.
    MonoObject* managed = GetOrCreateManagedObject(&grid);
    DestroyObjectImmediate(&grid);
    EXPECT_EQ(Call("NullCalls", {managed}), "");
}

TEST_F(GridBindingsTest, LayoutCallsDispatchThroughTheSlots)
{
    GameObject* gameObject = CreateGameObject("layout", "Transform", "ZeroLayout", static_cast<const char*>(nullptr));
    m_Objects.push_back(gameObject->GetInstanceID());
    ZeroLayout* layout = gameObject->QueryComponent<ZeroLayout>();
    ASSERT_NE(layout, nullptr);
    const std::string zero = "0,0,0";
    // Fourteen answers, one for each GridLayout call in the table: size, gap, layout, swizzle,
    // bounds as centre/extent, then nine triples for the eight conversions and the cell centre. A
    // change to what LayoutCalls prints has to be made here too.
    const std::string expected = zero + " " + zero + " 0 0 " + zero + "/" + zero + " " + zero + " " + zero + " " + zero + " " + zero + " " + zero +
                                 " " + zero + " " + zero + " " + zero + " " + zero;
    EXPECT_EQ(Call("LayoutCalls", {GetOrCreateManagedObject(layout)}), expected);
    // The same calls on a real grid do not answer zero.
    EXPECT_NE(Call("LayoutCalls", {GetOrCreateManagedObject(&PlacedGrid())}), expected);
}

TEST(GridBindings, TheTableHoldsTheTwentyFourCallsGridFirst)
{
    size_t count = 0;
    const char* const* names = GetGridBindingNames(count);
    ASSERT_EQ(count, 24u);
    // The comparison covers order as well as spelling: ten Grid calls, then fourteen GridLayout
    // calls. Names ending in _Injected are those that pass vectors or bounds; the calls that pass
    // only an int have the plain name.
    const std::vector<std::string> expected = {"MorixEngine.Grid::get_cellSize_Injected",
                                               "MorixEngine.Grid::set_cellSize_Injected",
                                               "MorixEngine.Grid::get_cellGap_Injected",
                                               "MorixEngine.Grid::set_cellGap_Injected",
                                               "MorixEngine.Grid::get_cellLayout",
                                               "MorixEngine.Grid::set_cellLayout",
                                               "MorixEngine.Grid::get_cellSwizzle",
                                               "MorixEngine.Grid::set_cellSwizzle",
                                               "MorixEngine.Grid::Swizzle_Injected",
                                               "MorixEngine.Grid::InverseSwizzle_Injected",
                                               "MorixEngine.GridLayout::get_cellSize_Injected",
                                               "MorixEngine.GridLayout::get_cellGap_Injected",
                                               "MorixEngine.GridLayout::get_cellLayout",
                                               "MorixEngine.GridLayout::get_cellSwizzle",
                                               "MorixEngine.GridLayout::GetBoundsLocal_Injected",
                                               "MorixEngine.GridLayout::CellToLocal_Injected",
                                               "MorixEngine.GridLayout::LocalToCell_Injected",
                                               "MorixEngine.GridLayout::CellToLocalInterpolated_Injected",
                                               "MorixEngine.GridLayout::LocalToCellInterpolated_Injected",
                                               "MorixEngine.GridLayout::CellToWorld_Injected",
                                               "MorixEngine.GridLayout::WorldToCell_Injected",
                                               "MorixEngine.GridLayout::LocalToWorld_Injected",
                                               "MorixEngine.GridLayout::WorldToLocal_Injected",
                                               "MorixEngine.GridLayout::GetLayoutCellCenter_Injected"};
    EXPECT_EQ(std::vector<std::string>(names, names + count), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
