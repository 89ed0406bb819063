// Scripts reach the rest of the mesh's calls: the registered table against a Python transcription
// of the module's lists, the records' layouts, agent type and area lookups, the mesh as
// triangles, data made, placed, added, owned and removed, script links with their owners, the
// build settings' advice and the objects behind sources and markups.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Builder/BuildSourceCollection.h"
#include "Modules/AI/Manager/AIManagedCache.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/Settings/BuildSettingsValidation.h"
#include "Modules/AI/Tests/Bindings/ScriptCalls.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::QueryScript;
using test::ScriptArguments;

// Runs the Python model, parses its output into counts, call lists and an order, then groups the
// C++ rows the same way and compares both per registrar. The three containers are filled in one
// pass, so a registrar's count and its calls may arrive in either order.
TEST(AIBindingTable, TheRegisteredCallsEqualTheTranscriptionOfTheModulesLists)
{
    const test::PythonModelRun run = test::RunPythonModel({MORIX_AI_BINDING_FIXTURES "/ai_binding_table.py"});
    ASSERT_TRUE(run.ran);
    std::map<std::string, size_t> counts;
    std::map<std::string, std::vector<std::string>> listed;
    std::vector<std::string> order;
    for (const std::string& line : test::Split(run.output, '\n'))
    {
        const std::vector<std::string> w = test::Words(line);
        // Only three-word lines count: "registrar", a name and its number of calls, or "call", a
        // registrar and a call's name. Other lines are skipped without a failure, so a change of
        // the model's output format shows up at the size check below.
        if (w.size() == 3 && w[0] == "registrar")
        {
            counts[w[1]] = size_t(std::stoul(w[2]));
            order.push_back(w[1]);
        }
        else if (w.size() == 3 && w[0] == "call")
            listed[w[1]].push_back(w[2]);
    }
    // Must stay an assertion: the loop below indexes order by registrar number, and a shorter list
    // would be read past its end.
    ASSERT_EQ(order.size(), size_t(kAIRegistrarCount));

    size_t rowCount = 0;
    const AIModuleCall* rows = GetAIModuleCalls(rowCount);
    // Rows are appended in table order, so the vector comparison below checks the order of the
    // calls within a registrar as well as their names.
    std::map<std::string, std::vector<std::string>> table;
    for (size_t i = 0; i < rowCount; ++i)
        table[GetAIRegistrarName(rows[i].registrar)].push_back(rows[i].name);
    for (int r = 0; r < kAIRegistrarCount; ++r)
    {
        const std::string name = GetAIRegistrarName(AIBindingRegistrar(r));
        EXPECT_EQ(name, order[size_t(r)]); // the registrars in registration order
        // A registrar the model never printed reads as 0 here, because the map's subscript inserts
        // a zero for a missing name.
        EXPECT_EQ(GetAIRegistrarCallCount(AIBindingRegistrar(r)), counts[name]) << name;
        // Tested with count rather than the subscript, which would insert an empty list and make
        // later lookups take an unlisted registrar for a listed one.
        if (listed.count(name) != 0)
            EXPECT_EQ(table[name], listed[name]) << name;
        else // a component's group: empty until its rows are laid out, then whole
            EXPECT_TRUE(table[name].empty() || table[name].size() == counts[name]) << name;
    }
    // The rows of the three listed groups are all built.
    for (size_t i = 0; i < rowCount; ++i)
    {
        if (listed.count(GetAIRegistrarName(rows[i].registrar)) != 0)
        {
            EXPECT_NE(rows[i].function, nullptr) << rows[i].name;
        }
    }
}

// Fixture for script calls against the one navigation manager. Surfaces recorded in the surfaces
// vector are removed in TearDown, which runs before the members are destroyed, so the manager lets
// go of the data while the assets still own it. A test that adds a surface by another route has to
// remove it itself.
class ScriptData : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = GetNavigationManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        for (int32_t surface : surfaces)
            manager->RemoveNavMeshData(surface);
    }
    // Makes a one-tile floor of 6 by 6 quads, adds it to the manager and records the handle for
    // TearDown. The handle is recorded before it is checked, so surfaces.back() is this floor's
    // handle for the caller. The returned data belongs to assets and must not be deleted by the
    // test.
    NavMeshData* AddedFloor()
    {
        test::GridTileShape shape;
        shape.divisions = 6;
        NavMeshData* data = assets.Make();
        data->GetNavMeshTiles().emplace_back();
        test::SetTileBytes(data->GetNavMeshTiles().back(), test::WriteTileBlob(test::MakeGridTile(shape)));
        surfaces.push_back(manager->AddNavMeshData(data));
        EXPECT_NE(surfaces.back(), 0);
        return data;
    }

    // Declaration order matters: members are destroyed in reverse, so the data assets and project
    // settings go first and the scripting manager, made before them, goes last.
    test::ScopedScriptingManager scripting;
    test::ScopedProjectSettings project;
    test::DataAssets assets;
    NavigationManager* manager = nullptr;
    std::vector<int32_t> surfaces;
};

// Offsets are compared because a record whose fields lie differently on the two sides would be
// read wrongly without any error.
TEST_F(ScriptData, TheScriptRecordsLieAsTheNativeOnes)
{
    const std::vector<size_t> native = {sizeof(NavMeshQueryHit),
                                        offsetof(NavMeshQueryHit, normal),
                                        offsetof(NavMeshQueryHit, distance),
                                        offsetof(NavMeshQueryHit, mask),
                                        offsetof(NavMeshQueryHit, hit),
                                        sizeof(NavMeshLinkParams),
                                        offsetof(NavMeshLinkParams, endPosition),
                                        offsetof(NavMeshLinkParams, costModifier),
                                        offsetof(NavMeshLinkParams, bidirectional),
                                        offsetof(NavMeshLinkParams, width),
                                        offsetof(NavMeshLinkParams, area),
                                        offsetof(NavMeshLinkParams, agentTypeID),
                                        sizeof(NavMeshBuildMarkup),
                                        offsetof(NavMeshBuildMarkup, root)};
    std::string expected;
    for (size_t value : native)
        expected += (expected.empty() ? "" : " ") + std::to_string(value);
    // The literal pins the native side first; comparing the two sides alone would miss a change
    // made to both. For the hit: a normal at 12 after three floats of position, then distance at
    // 24, mask at 28 and hit at 32, which with its four bytes gives the size of 36.
    EXPECT_EQ(expected, "36 12 24 28 32 44 12 24 28 32 36 40 16 12");
    EXPECT_EQ(QueryScript("Layouts"), expected);
}

TEST_F(ScriptData, AgentTypesAndAreasAsTheProjectHoldsThem)
{
    // An unknown ID or index: the default record with agent type -1 and an empty name.
    EXPECT_EQ(QueryScript("UnknownAgentType", ScriptArguments().I(99)), "-1 -1 [] string");
    // Made, found by index and ID, then removed: the count goes back and the ID is unknown.
    EXPECT_EQ(QueryScript("AgentTypes"), "2 True 0.5 [Humanoid] 1 -1");
    // Counted natively as well, so the removal is seen in the settings and not just in the
    // script's answer.
    EXPECT_EQ(project->GetSettingsCount(), 1);
    // Costs by the two names of each call; the project's names ("Jump" 2, "Not Walkable" 1).
    EXPECT_EQ(QueryScript("Areas"), "7.5 2.5 2 1 -1");
    // The costs are read back by area index, which shows that the names used by the script
    // resolved to areas 3 and 4.
    EXPECT_EQ(project->GetAreaCost(3), 7.5f);
    EXPECT_EQ(project->GetAreaCost(4), 2.5f);
}

TEST_F(ScriptData, TheMeshAsTrianglesWithAndWithoutData)
{
    // No data: every array empty, both ways (the two calls that do nothing change nothing).
    EXPECT_EQ(QueryScript("Triangulations"), "0 0 0 0 0");
    // With the floor added, the expected counts follow from its 36 quads: 36 × 4 = 144 vertices,
    // 36 × 2 × 3 = 216 indices and 36 × 2 = 72 areas, one per triangle.
    AddedFloor();
    // 36 quads: 4 vertices of their own each, 2 triangles each.
    EXPECT_EQ(QueryScript("Triangulations"), "144 216 72 144 216");
    NavMeshTriangulationData native;
    manager->Triangulate(native);
    const std::vector<std::string> parts = test::Split(QueryScript("TriangulationText"), '|');
    ASSERT_EQ(parts.size(), 3u);
    const std::vector<std::string> vertices = test::Split(parts[0], ';');
    ASSERT_EQ(vertices.size(), native.vertices.size() + 1); // the text ends with a separator
    for (size_t i = 0; i < native.vertices.size(); ++i)
    {
        const std::vector<std::string> w = test::Words(vertices[i]);
        ASSERT_EQ(w.size(), 3u);
        // Compared exactly, without a tolerance, so the script's text has to carry each float
        // without loss.
        EXPECT_EQ(Vector3f(test::ScriptFloat(w[0]), test::ScriptFloat(w[1]), test::ScriptFloat(w[2])), native.vertices[i]) << i;
    }
    // Each number is followed by a space, the last one too, because the script's text is compared
    // whole and ends the same way.
    std::string indices, areas;
    for (int32_t index : native.indices)
        indices += std::to_string(index) + " ";
    for (int32_t area : native.areas)
        areas += std::to_string(area) + " ";
    EXPECT_EQ(parts[1], indices);
    EXPECT_EQ(parts[2], areas);
    // The first quad is a fan from its vertex 0: triangles 0 1 2 and 0 2 3 share the edge from 0
    // to 2.
    EXPECT_EQ(indices.substr(0, 12), "0 1 2 0 2 3 ");
}

// Follows one object through its life: the script makes it, native code reads its state, the
// script reads the same state back, and then the native half is deleted while the managed half is
// still held.
TEST_F(ScriptData, DataMadeByAScriptIsPlacedAndThrowsOnceGone)
{
    MonoObject* managed = test::CallScriptMethod(test::kAITestScriptsSlot, "", "NavMeshQueryScripts", "MakeData", {});
    NavMeshData* data = NativeOfManaged<NavMeshData>(managed);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->GetInstanceID(), 0);
    // The data has to be registered under its ID like any other object, or references to it by
    // instance ID would not resolve.
    EXPECT_EQ(DereferenceInstanceID(data->GetInstanceID()), data);
    EXPECT_EQ(data->GetAgentTypeID(), 7);
    EXPECT_EQ(data->GetPosition(), Vector3f(1, 2, 3));
    // A rotation of 0.6 about y pairs with the 0.8 in the text below: 0.36 + 0.64 = 1, a unit
    // quaternion.
    EXPECT_EQ(data->GetRotation().y, 0.6f);
    EXPECT_EQ(QueryScript("Placement", ScriptArguments().O(managed)), "1 2 3 0.6 0.8 0 0 0 0 0 0");
    // This data does not come from assets, so the test deletes it itself. From here on the pointer
    // dangles and only the managed object may be used.
    Object::Delete(data);
    EXPECT_EQ(QueryScript("DeadData", ScriptArguments().O(managed)), "get[] set[] box[]");
}

// The three script calls build on each other: RemoveData takes no argument and acts on the
// instance that AddData left on the script's side, so their order is fixed.
TEST_F(ScriptData, DataInstancesAddedOwnedAndRemovedFromAScript)
{
    test::GridTileShape shape;
    NavMeshData* data = assets.Make();
    data->GetNavMeshTiles().emplace_back();
    test::SetTileBytes(data->GetNavMeshTiles().back(), test::WriteTileBlob(test::MakeGridTile(shape)));
    MonoObject* managed = GetOrCreateManagedObject(data);
    const int32_t before = manager->GetDataInstanceCount();
    // Placed a quarter turn about y at (10, 0, 0); no owner yet.
    EXPECT_EQ(QueryScript("AddData", ScriptArguments().O(managed).F(10).F(0).F(0).F(0.70710678f).F(0.70710678f)), "True null");
    ASSERT_EQ(manager->GetDataInstanceCount(), before + 1);
    // The script does not return the handle, so it is taken from the last instance in the
    // manager's list; the count check above makes sure that there is a new one. The 0.70710678
    // passed twice is the sine and cosine of 45 degrees, half of the quarter turn.
    const int32_t surface = manager->GetDataInstances().back().surfaceID;
    EXPECT_EQ(manager->GetDataInstances().back().data, data);
    EXPECT_EQ(QueryScript("SetDataOwner", ScriptArguments().O(managed)), "same");
    EXPECT_EQ(manager->GetDataOwner(surface), data->GetInstanceID());
    EXPECT_EQ(QueryScript("RemoveData"), "removed");
    EXPECT_FALSE(manager->IsValidDataHandle(surface));
    // A null data adds nothing: the handle is 0 and not valid.
    EXPECT_EQ(NavMesh_AddNavMeshDataInternal(nullptr), 0);
}

// Adds a link from a script, checks its end points and owner natively, then removes it. LinkOwner
// and RemoveLink get no handle and work on the link added just before, so they must follow
// AddLink.
TEST_F(ScriptData, ScriptLinksPlacedByTheirPoseWithOwners)
{
    // The floor comes first, since the end points are read from a connection on the mesh. Worked
    // for the first end: (1, 2) in x and z turns to (2, -1), and adding (3, 3) gives (5, 2).
    AddedFloor();
    // Ends (1, 0, 2) and (-1, 0, -2) turned a quarter about y, (x, z) -> (z, -x), then moved by
    // (3, 0, 3): (5, 0, 2) and (1, 0, 4), both on the floor.
    const std::vector<std::string> w =
        test::Words(QueryScript("AddLink", ScriptArguments().F(1).F(2).F(-1).F(-2).I(0).F(3).F(3).F(0.70710678f).F(0.70710678f)));
    ASSERT_EQ(w.size(), 2u);
    const int32_t handle = std::stoi(w[0]);
    EXPECT_EQ(w[1], "True");
    // The version sits above the low 16 bits, so even slot 0 with version 1 gives 0x10000, and a
    // valid handle cannot be mistaken for the 0 of a refused link.
    EXPECT_GE(handle, 0x10000); // versions start at 1
    const NavMeshLinkSlot* slot = manager->GetLinkSlot(handle);
    ASSERT_NE(slot, nullptr);
    Vector3f start, end;
    ASSERT_TRUE(manager->GetOffMeshLinkEndPoints(slot->connection, start, end));
    // A tolerance is needed because the quarter turn is given by a rounded quaternion and does not
    // land exactly on whole numbers.
    EXPECT_NEAR(Magnitude(start - Vector3f(5, 0, 2)), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(end - Vector3f(1, 0, 4)), 0.0f, 1e-5f);

    NavMeshData* owner = assets.Make();
    EXPECT_EQ(QueryScript("LinkOwner", ScriptArguments().O(GetOrCreateManagedObject(owner))), "null same");
    EXPECT_EQ(manager->GetLinkOwner(handle), owner->GetInstanceID());
    EXPECT_EQ(QueryScript("RemoveLink"), "removed");
    EXPECT_FALSE(manager->IsValidLinkHandle(handle));
    // The not-walkable area takes no slot.
    const uint32_t slots = manager->GetLinkSlotCount();
    // Same ends as before, but area 1 instead of 0, and 0 and 1 for the rotation, which is no
    // turn. The slot count was taken after the removal, so an unchanged count means the refused
    // link used nothing.
    EXPECT_EQ(QueryScript("AddLink", ScriptArguments().F(1).F(2).F(-1).F(-2).I(1).F(3).F(3).F(0).F(1)), "0 False");
    EXPECT_EQ(manager->GetLinkSlotCount(), slots);
}

// Feeds the same radius, height and voxel size to the native validation and to the script, and
// compares the messages as one text joined with "|". Ordinary, tiny and oversized values are
// tried.
TEST_F(ScriptData, TheBuildSettingsAdviceEqualsTheValidation)
{
    struct Row
    {
        float radius, height, voxel;
    };
    for (const Row row : {Row{0.5f, 2.0f, 0.1666f}, Row{0.01f, 0.0005f, 0.001f}, Row{5.0f, 2.0f, 3.0f}})
    {
        // A copy, so the row's values never reach the project's own settings. The manual cell size
        // is switched on to make the row's voxel size count.
        NavMeshBuildSettings given = *project->GetSettingsByID(0);
        given.agentRadius = row.radius;
        given.agentHeight = row.height;
        given.manualCellSize = 1;
        given.cellSize = row.voxel;
        // Filled by the call but not looked at; only the messages are compared here.
        NavMeshBuildSettings validated;
        dynamic_array<String> messages(kMemTempAlloc);
        ValidateBuildSettings(validated, &messages, given, AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)));
        std::string expected;
        for (const String& message : messages)
            expected += (expected.empty() ? "" : "|") + std::string(message.c_str());
        EXPECT_EQ(QueryScript("Validation", ScriptArguments().F(row.radius).F(row.height).F(row.voxel)), expected) << row.radius;
        // Keeps the comparison from passing on two empty texts. The equality is exact because both
        // sides come from the same float literal.
        if (row.radius == 0.01f)
        {
            EXPECT_FALSE(expected.empty()); // a tiny agent gets advice
        }
    }
}

// One native object is looked up by ID through calls that each expect a certain class. An ID of
// the wrong class has to give null like an unknown one, not an object under a false type.
TEST_F(ScriptData, ObjectsBehindSourcesAndMarkupsAreOfTheirClass)
{
    NavMeshData* data = assets.Make();
    const int32_t id = data->GetInstanceID();
    // Pointer equality holds because an object keeps one managed wrapper, which the call and the
    // test both get.
    EXPECT_EQ(NavMeshBuildSource_InternalGetObject(id), GetOrCreateManagedObject(data));
    EXPECT_EQ(NavMeshBuildSource_InternalGetComponent(id), nullptr); // data is no component
    EXPECT_EQ(NavMeshBuildMarkup_InternalGetRootGO(id), nullptr);    // nor a transform
    EXPECT_EQ(NavMeshBuildSource_InternalGetObject(0), nullptr);
    EXPECT_EQ(NavMeshBuildSource_InternalGetObject(0x7FFFFFF0), nullptr);
    // Owners by instance ID: a surface without owner has none.
    AddedFloor();
    EXPECT_EQ(NavMesh_InternalGetOwner(surfaces.back()), nullptr);
    // The data serves as the owner of the surface too; an owner is just an instance ID, so any
    // live object will do.
    ASSERT_TRUE(manager->SetDataOwner(surfaces.back(), id));
    EXPECT_EQ(NavMesh_InternalGetOwner(surfaces.back()), GetOrCreateManagedObject(data));
}

// Compares how many sources each side collects, not the sources themselves: the first word of the
// script's text is the count with bounds and markup, and the number after "/ " is the count
// without either.
TEST_F(ScriptData, CollectedSourcesEqualTheNativeCollection)
{
    dynamic_array<NavMeshBuildSource> native(kMemTempAlloc);
    NavMeshBuildMarkup markup;
    markup.overrideArea = 1;
    markup.area = 4;
    CollectBuildSources(-1, AABB(Vector3f(0, 0, 0), Vector3f(50, 50, 50)), nullptr, true, 0, 0, &markup, 1, native);
    dynamic_array<NavMeshBuildSource> everything(kMemTempAlloc);
    CollectBuildSources(-1, AABB(), nullptr, false, 0, 0, nullptr, 0, everything);
    const std::string text = QueryScript("Collect", ScriptArguments().I(4));
    EXPECT_EQ(text.substr(0, text.find(' ')), std::to_string(native.size()));
    EXPECT_EQ(text.substr(text.find("/ ") + 2), std::to_string(everything.size()));
}

// Counts class lookups to tell a kept cache from a rebuilt one: none while the cache lives, some
// when it has to be made again. Each block has its own counter, so lookups of one stage do not
// leak into the next.
TEST_F(ScriptData, ADomainsUnloadFreesTheManagedCacheAndTheNextDomainMakesItAgain)
{
    using ClassLookups = test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_class_from_name>;
    // Makes sure the cache exists before counting starts; otherwise the first block could count
    // the lookups of its first use.
    ASSERT_NE(GetAIManagedCache(), nullptr);
    {
        ClassLookups lookups;
        EXPECT_NE(GetAIManagedCache(), nullptr);
        EXPECT_EQ(lookups.Calls(), 0); // kept while the domain lives
    }
    // A scratch table is enough to run the callbacks and leaves the table in use alone.
    CorlibClassTable scratch{};
    ClearCorlibClassTable(scratch); // the unloading callbacks
    {
        ClassLookups lookups;
        EXPECT_NE(GetAIManagedCache(), nullptr);
        EXPECT_GT(lookups.Calls(), 0); // freed: the next use looks its handles up again
    }
    // Cleared once more because the block above made the cache again. Without this, the zero
    // lookups expected below could come from that leftover cache instead of the created callback.
    ClearCorlibClassTable(scratch);
    SetupCorlibClassTable(scratch); // the created callbacks make it anew
    {
        ClassLookups lookups;
        const AIManagedCache* cache = GetAIManagedCache();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(lookups.Calls(), 0); // made by the new domain's callback already
        EXPECT_NE(cache->navMeshPreUpdate, nullptr);
        EXPECT_NE(cache->navMeshBuildSource, nullptr);
        EXPECT_NE(cache->navMeshTriangulation, nullptr);
    }
    EXPECT_EQ(QueryScript("Triangulations"), "0 0 0 0 0");
}

// Sources collected from a script under a root, a markup painting one subtree, against the native
// collection of the same scene: the records copied unchanged, the objects behind them found.
class ScriptCollection : public test::RendererTestWorld
{
protected:
    // Makes a renderer with the shared mesh at x relative to its parent, so "inside" at 3 under
    // "painted" at 2 under a root at 0 ends up at x = 5. A null parent makes a root.
    MeshRenderer& Make(const char* name, Transform* parent, float x)
    {
        MeshRenderer& renderer = MakeRenderer(name);
        renderer.SetMeshID(mesh->GetInstanceID());
        Transform& transform = *renderer.GetGameObject().QueryTransform();
        if (parent != nullptr)
        {
            transform.SetParent(parent, kSetParentKeepLocalPose);
            // Without this the fixture would destroy the child a second time after its root had
            // already taken it.
            Forget(&renderer.GetGameObject()); // the root's destruction takes it along
        }
        transform.SetLocalPosition(Vector3f(x, 0, 0));
        return renderer;
    }
    static Transform& T(MeshRenderer& renderer) { return *renderer.GetGameObject().QueryTransform(); }
    void SetUp() override
    {
        // The base has to set up its world first, because the mesh is made through it.
        RendererTestWorld::SetUp();
        mesh = &MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    }
    test::ScopedScriptingManager scripting;
    Mesh* mesh = nullptr;
};

// Works out the order and areas by hand for the native collection, turns that collection into
// text, and holds the script's answer to it, so a fault on either side can be told apart.
TEST_F(ScriptCollection, SourcesCollectedByAScriptEqualTheNativeCollection)
{
    MeshRenderer& root = Make("root", nullptr, 0);
    MeshRenderer& plain = Make("plain", &T(root), 1);
    MeshRenderer& painted = Make("painted", &T(root), 2);
    MeshRenderer& inside = Make("inside", &T(painted), 3);
    // Switches the area override on, sets it to 6 and names the painted transform as the markup's
    // root.
    const NavMeshBuildMarkup markup{1, 6, 0, T(painted).GetInstanceID()};
    dynamic_array<NavMeshBuildSource> native(kMemTempAlloc);
    ASSERT_TRUE(CollectBuildSources(-1, AABB(), &T(root), false, kNavMeshCollectRenderMeshes, 2, &markup, 1, native));

    // Depth first; the default area 2, the painted subtree 6.
    const InstanceID order[] = {root.GetInstanceID(), plain.GetInstanceID(), painted.GetInstanceID(), inside.GetInstanceID()};
    // The markup covers its root as well as what lies below it: "painted" and "inside" get 6,
    // while "root" and "plain" keep the default.
    const int32_t areas[] = {2, 2, 6, 6};
    // Has to stop the test on a mismatch, since the loop indexes two arrays of four by the native
    // size.
    ASSERT_EQ(native.size(), 4u);
    std::string expected = "4";
    for (size_t i = 0; i < native.size(); ++i)
    {
        EXPECT_EQ(native[i].componentID, order[i]);
        EXPECT_EQ(native[i].area, areas[i]);
        // One entry per source, shape:area:component ID:class:mesh ID. The class name shows that
        // the script got a MeshRenderer back from the component's ID and not just a number.
        expected += " " + std::to_string(native[i].shape) + ":" + std::to_string(native[i].area) + ":" +
                    std::to_string(native[i].componentID) + ":MeshRenderer:" + std::to_string(native[i].sourceObjectID);
    }
    EXPECT_EQ(native[0].sourceObjectID, mesh->GetInstanceID());
    const std::string script =
        QueryScript("CollectUnder", ScriptArguments().O(GetOrCreateManagedObject(&T(root))).O(GetOrCreateManagedObject(&T(painted))).I(6));
    EXPECT_EQ(script, expected + " root");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
