// The tree cells and the per-camera classification of mesh trees: the partition and its bounds,
// insertion up to twice the leaf limit, the mesh / billboard / batch classes of 5,000 trees under
// 30 cameras against a brute-force Python model (Fixtures/tree_cells_reference.py), the
// billboard vertex bytes against NumPy, batch recycling over frames and colour-space switches,
// the mesh-tree shader values across the fade band, the bend without wind and the light arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Terrain/CameraFacingTreeRenderer.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TreeCells.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Modules/Wind/WindZone.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tests run this one script with a first argument naming the calculation: cells, classify,
// vertices, bend or lights. Input goes in as plain text and the answer comes back as lines of
// text, so a change to a text layout here must be made in the script too.
const std::string kModel = std::string(MORIX_TERRAIN_FIXTURES) + "/tree_cells_reference.py";

// Nine significant digits are enough to bring a float back bit for bit from its text, so the model
// calculates with the same values as the engine and not with rounded ones. The longest result,
// such as -1.23456789e-38, takes 15 characters and fits the buffer.
std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
    return text;
}

// The fixture gives each test its own player settings, keeps the IDs of the objects the test
// makes, and turns terrains, cells, batches and cameras into the text that the Python model reads
// or writes. Renderers are locals of the test bodies, so they are gone before TearDown destroys
// the prefabs and terrain data they refer to.
class TreeCellsTest : public testing::Test
{
protected:
    // Puts fresh player settings into the manager slot. A test may then switch the colour space
    // without changing the settings that other tests see, and each one starts in gamma space.
    void SetUp() override
    {
        // Read before the slot is overwritten, since TearDown puts this object back.
        m_PreviousSettings = GetGameManagerByIndexUnchecked(kManagerSlotPlayerSettings);
        m_Settings = static_cast<PlayerSettings*>(ProduceObject(
            PlayerSettings::GetStaticTypeRecord(), PlayerSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotPlayerSettings, m_Settings);
        m_Settings->SetColorSpace(kColorSpaceGamma);
    }
    // Destroys the kept objects from the newest to the oldest, then restores the settings slot.
    void TearDown() override
    {
        // The test comes before the decrement, so the unsigned counter runs from size - 1 down to
        // 0 and an empty list ends at once. Objects are looked up by ID because one may have gone
        // already, with its owner or through the test itself; such an ID is skipped.
        for (size_t k = m_Objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[k], true))
                DestroyObjectImmediate(object);
        // The slot gets its old object back before the test's settings are deleted, so that it
        // does not point at a deleted object in between.
        SetGameManagerByIndex(kManagerSlotPlayerSettings, m_PreviousSettings);
        Object::Delete(m_Settings);
    }
    // Notes the object for TearDown and hands it back, so that a call can wrap the creation in
    // place. The ID is stored and not the pointer, which could not tell later whether the object
    // still exists.
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // A terrain without trees or prototypes. Its size matters most here: it scales the trees'
    // positions, which run from 0 to 1, to world units.
    TerrainData* MakeTerrain(const Vector3f& size)
    {
        auto* data = Keep(test::ProduceForTest<TerrainData>());
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(size);
        return data;
    }
    // A mesh tree prototype whose mesh has the bounds; its billboard record follows from them.
    void SetMeshPrototype(TerrainData& data, const AABB& bounds, float bendFactor = 1.0f)
    {
        // The prefab is built in full first: a mesh with bounds but no vertices, its filter, and a
        // renderer with one material made without a shader. The prototype record is derived from
        // it when the prototypes are set at the end, so later changes to the bounds would come too
        // late.
        GameObject* root = test::MakeHierarchyNode("MeshTree", nullptr);
        m_Objects.push_back(root->GetInstanceID());
        Mesh* mesh = Keep(test::ProduceForTest<Mesh>());
        mesh->SetBounds(bounds);
        static_cast<MeshFilter*>(AddComponentByName(*root, "MeshFilter"))->SetSharedMesh(mesh->GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(*root, "MeshRenderer"));
        renderer->SetMaterialCount(1);
        renderer->SetMaterialID(0, Keep(Material::CreateWithShader(nullptr, kHideFlagNone))->GetInstanceID());
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(root);
        prototype.bendFactor = bendFactor;
        // Replaces the prototype list by this single entry, which is why the test trees use index
        // 0.
        data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    }
    // Position is a fraction of the terrain's size, so 0.5 on a terrain 1000 wide lies at 500 plus
    // the terrain's own position. Scales of 1 keep the prototype's size. The two colours are set
    // by the tests that check them.
    static TreeInstance Instance(const Vector3f& position, float width = 1.0f, float height = 1.0f)
    {
        TreeInstance tree;
        tree.position = position;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = 0;
        return tree;
    }
    // The model's description of the terrain and its trees.
    static std::string Describe(const TreeDatabase& trees, const Vector3f& position, const Vector3f& size)
    {
        std::ostringstream out;
        // The bounds come from the record the engine derived and not from the mesh the test set
        // up, so the model works from the same box as the cells do.
        const AABB& b = trees.GetPrototypeData()[0].localBounds;
        out << Num(position.x) << ' ' << Num(position.y) << ' ' << Num(position.z) << ' ' << Num(size.x) << ' ' << Num(size.y) << ' '
            << Num(size.z) << '\n';
        out << Num(b.GetCenter().x) << ' ' << Num(b.GetCenter().y) << ' ' << Num(b.GetCenter().z) << ' ' << Num(b.GetExtent().x) << ' '
            << Num(b.GetExtent().y) << ' ' << Num(b.GetExtent().z) << '\n';
        // The count goes before the trees so that the reader knows where they end; the
        // classification test appends its cameras to the same text.
        out << trees.GetInstances().size() << '\n';
        for (const TreeInstance& t : trees.GetInstances())
            out << Num(t.position.x) << ' ' << Num(t.position.y) << ' ' << Num(t.position.z) << ' ' << Num(t.widthScale) << ' '
                << Num(t.heightScale) << '\n';
        return out.str();
    }
    // Writes the leaves depth first, front before back, each as its count, its tree numbers and
    // its bounds. The text is compared as a whole, so the order of the leaves and of the trees in
    // them counts as well as their contents. Inner cells write nothing of their own, and a null
    // cell writes nothing at all.
    static void Leaves(const TreeCell* cell, std::ostringstream& out)
    {
        if (cell == nullptr)
            return;
        if (!cell->IsLeaf())
        {
            Leaves(cell->front, out);
            Leaves(cell->back, out);
            return;
        }
        out << "L " << cell->instances.size();
        for (uint64_t i : cell->instances)
            out << ' ' << i;
        // Six significant digits hide the last rounding differences between the engine's floats
        // and the model's numbers, while the tree lists before them must agree exactly.
        char bounds[256];
        std::snprintf(bounds, sizeof(bounds), " | %.6g %.6g %.6g %.6g %.6g %.6g\n", cell->boundsMin.x, cell->boundsMin.y, cell->boundsMin.z,
                      cell->boundsMax.x, cell->boundsMax.y, cell->boundsMax.z);
        out << bounds;
    }
    // The trees of a batch in triangle order.
    static std::vector<uint64_t> BatchOrder(const TreeCell& cell)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        cell.batchMesh->GetIndices(indices, 0, false);
        std::vector<uint64_t> order;
        // Each tree has four vertices and six indices, so the first index of a group of six
        // divided by 4 gives the quad: index 8 is quad 2, hence the cell's third tree. Sorting
        // changes the indices and leaves the quads numbered in list order. Writing k + 5 < size
        // keeps the unsigned comparison right for an empty list.
        for (size_t k = 0; k + 5 < indices.size(); k += 6)
            order.push_back(cell.instances[indices[k] / 4]);
        return order;
    }
    // The mesh trees and billboards; the batches' orders are kept for Canonical.
    static std::string Classes(TreeRenderer& renderer, std::vector<std::vector<uint64_t>>& batches)
    {
        // Gives a line such as "M 3 7 | B 9 | C". It stops after the C on purpose: the batches'
        // part depends on how the model groups its trees, so Canonical appends it once the model's
        // line is known.
        std::ostringstream out;
        out << "M";
        for (uint64_t i : renderer.GetVisibleMeshTrees())
            out << ' ' << i;
        out << " | B";
        for (uint64_t i : renderer.GetLastBillboards())
            out << ' ' << i;
        out << " | C";
        // The renderer's batches change with the next Render, so their orders are copied out now;
        // what an earlier call left in the list is dropped.
        batches.clear();
        for (TreeCell* cell : renderer.GetActiveBatches())
            batches.push_back(BatchOrder(*cell));
        return out.str();
    }
    // The batches written as the model groups them: each group of the model's line takes as many
    // trees of the engine's order, in ascending order (a wrong order shows as other groups).
    static std::string Canonical(const std::vector<std::vector<uint64_t>>& batches, const std::string& modelLine)
    {
        const size_t at = modelLine.find("| C");
        std::vector<std::vector<size_t>> sizes;
        if (at != std::string::npos)
        {
            // Skips the three characters of "| C". From " 2,4 7;5" the loops below read two
            // batches, the first with groups of 2 and 1 trees and the second with one group of 1:
            // a semicolon ends a batch, a space ends a group, and a group has one tree more than
            // it has commas.
            std::istringstream in(modelLine.substr(at + 3));
            std::string cells;
            std::getline(in, cells);
            std::istringstream split(cells);
            for (std::string batch; std::getline(split, batch, ';');)
            {
                sizes.emplace_back();
                std::istringstream groups(batch);
                for (std::string group; groups >> group;)
                    sizes.back().push_back(static_cast<size_t>(std::count(group.begin(), group.end(), ',') + 1));
            }
        }
        std::string out;
        for (size_t b = 0; b < batches.size(); ++b)
        {
            // The separators follow the model's line exactly, a space after the C and bare
            // semicolons between batches, since the finished lines are compared as strings.
            out += b == 0 ? " " : ";";
            size_t taken = 0;
            // The model may have fewer batches or groups than the engine, or larger ones, so each
            // limit is tested before its element is read.
            for (size_t g = 0; b < sizes.size() && g < sizes[b].size() && taken < batches[b].size(); ++g)
            {
                std::vector<uint64_t> group(batches[b].begin() + static_cast<std::ptrdiff_t>(taken),
                                            batches[b].begin() +
                                                static_cast<std::ptrdiff_t>(std::min(taken + sizes[b][g], batches[b].size())));
                // Sorting inside the group makes the order of its members irrelevant, but not
                // which trees it holds. Against the model's "2,4 7" an engine order of 4, 2, 7
                // gives the same text, while 4, 7, 2 gives "4,7 2" and fails.
                std::sort(group.begin(), group.end());
                out += g == 0 ? "" : " ";
                for (size_t j = 0; j < group.size(); ++j)
                    out += (j == 0 ? "" : ",") + std::to_string(group[j]);
                taken += sizes[b][g];
            }
            // Trees beyond the model's groups are written one by one, so that a surplus shows up
            // as a difference and is not dropped silently.
            for (; taken < batches[b].size(); ++taken)
                out += " " + std::to_string(batches[b][taken]);
        }
        return out;
    }
    // A perspective camera at the position turned by pitch and yaw (radians).
    static TreeRenderCamera MakeCamera(const Vector3f& position, float pitch, float yaw)
    {
        TreeRenderCamera camera;
        camera.position = position;
        camera.angleX = pitch;
        camera.angleY = yaw;
        const Quaternionf rotation = EulerToQuaternion(Vector3f(pitch, yaw, 0.0f));
        Matrix4x4f placement, view, projection;
        placement.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
        // The inverse of the camera's placement takes world positions into the camera's own space.
        placement.InvertAffine(view);
        // The placement looks along its +z axis, as the forward vector below does, while the
        // projection expects the view along -z. Negating the third row turns one into the other;
        // without it the frustum would lie behind the camera.
        for (int c = 0; c < 4; ++c)
            view.Get(2, c) = -view.Get(2, c);
        projection.SetPerspective(60.0f, 2.0f, 0.3f, 2000.0f);
        camera.worldToClip = projection * view;
        camera.forward = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
        return camera;
    }
    // One line per camera: position, the 16 matrix elements as they lie in memory, then the three
    // distances in the order in which Render takes them. The matrix goes over ready made, so both
    // sides cull with the same one and the model need not rebuild the projection.
    static std::string DescribeCamera(const TreeRenderCamera& camera, float D, float B, float F)
    {
        std::ostringstream out;
        out << Num(camera.position.x) << ' ' << Num(camera.position.y) << ' ' << Num(camera.position.z);
        for (int k = 0; k < 16; ++k)
            out << ' ' << Num(camera.worldToClip.GetPtr()[k]);
        out << ' ' << Num(D) << ' ' << Num(B) << ' ' << Num(F) << '\n';
        return out.str();
    }
    // Blank lines are left out, so the number of lines can be compared directly with the number of
    // records expected.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }

    // 5,000 trees under 30 cameras against the model (facing: the camera-facing variant).
    void CheckClassesAgainstTheModel(bool facing);

    // Instance IDs in order of creation; TearDown goes through them backwards.
    std::vector<InstanceID> m_Objects;
    Object* m_PreviousSettings = nullptr;
    // Owned by the fixture: produced in SetUp, deleted in TearDown, and in the manager slot in
    // between.
    PlayerSettings* m_Settings = nullptr;
};

// Away from the origin on all three axes, so a calculation that forgets the terrain's own position
// gives other results.
const Vector3f kTerrainPosition(-100.0f, 5.0f, 200.0f);

// One renderer draws all 30 cameras in turn, so batches and index orders left by one camera are
// also put to the test by the next. The model runs once over the whole input, after the engine has
// finished, and its lines are then compared camera by camera.
void TreeCellsTest::CheckClassesAgainstTheModel(bool facing)
{
    const Vector3f size(1000.0f, 50.0f, 1000.0f);
    TerrainData* data = MakeTerrain(size);
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    // The fixed seed repeats the same trees and cameras on each run. Both come from this one
    // generator, so changing the number of trees also changes the cameras that follow.
    XorshiftRandom random(442);
    for (int k = 0; k < 5000; ++k)
        trees.GetInstances().push_back(Instance(Vector3f(random.GetFloat(), 0.2f * random.GetFloat(), random.GetFloat()),
                                                0.5f + random.GetFloat(), 0.5f + random.GetFloat()));
    std::unique_ptr<TreeRenderer> made;
    if (facing)
    {
        VRDeviceModuleInterface device;
        device.IsActive = [] { return true; };
        // The device is a local of this block. It stands in the global interface just while the
        // renderer is constructed, which is when the camera-facing imposter is made.
        const VRDeviceModuleInterface* previous = GetVRDeviceInterface();
        SetVRDeviceInterface(&device);
        made = std::make_unique<CameraFacingTreeRenderer>(trees, kTerrainPosition);
        // Put back before the local device goes out of scope, otherwise the global pointer would
        // refer to a dead object.
        SetVRDeviceInterface(previous);
        // Without this imposter the variant draws like the plain renderer, and the comparison
        // would then test the wrong bands.
        ASSERT_NE(static_cast<CameraFacingTreeRenderer&>(*made).GetFacingImposter(), nullptr);
    }
    else
        made = std::make_unique<TreeRenderer>(trees, kTerrainPosition, false);
    TreeRenderer& renderer = *made;
    std::string input = Describe(trees, kTerrainPosition, size);
    input += "30\n";
    struct Distances
    {
        float D, B, F;
    };
    // The edge rows first: billboards beyond the tree distance, a negative and an oversized fade.
    const Distances fixed[] = {{200.0f, 300.0f, 10.0f}, {250.0f, 80.0f, -5.0f}, {180.0f, 120.0f, 500.0f}, {400.0f, 60.0f, 0.0f}};
    std::vector<std::string> engine;
    std::vector<std::vector<std::vector<uint64_t>>> batches;
    for (int k = 0; k < 30; ++k)
    {
        // Cameras stand up to 100 units outside the terrain's edges as well as over it, so there
        // are views from beyond the outermost cells and views from inside a cell.
        const Vector3f position(kTerrainPosition.x + RangedRandom(random, -100.0f, 1100.0f), 30.0f + RangedRandom(random, 0.0f, 40.0f),
                                kTerrainPosition.z + RangedRandom(random, -100.0f, 1100.0f));
        const TreeRenderCamera camera = MakeCamera(position, RangedRandom(random, -0.3f, 0.3f), RangedRandom(random, -3.14f, 3.14f));
        // The first four cameras take the fixed rows and the others random distances. Those
        // overlap too: the second can reach 250 while the first may be as low as 150, and the
        // third may be negative.
        Distances d = k < 4 ? fixed[k]
                            : Distances{RangedRandom(random, 150.0f, 600.0f), RangedRandom(random, 20.0f, 250.0f),
                                        RangedRandom(random, -30.0f, 150.0f)};
        input += DescribeCamera(camera, d.D, d.B, d.F);
        renderer.Render(camera, TreeRenderLights(), 0, d.D, d.B, d.F);
        // The element must exist before Classes is called, since it fills the last one.
        batches.emplace_back();
        engine.push_back(Classes(renderer, batches.back()));
        // In the first row billboards would start at 300, beyond the tree distance of 200, so the
        // billboard list must be empty. The camera-facing variant is left out, as it draws by
        // other bands.
        if (k == 0 && !facing)
        {
            EXPECT_NE(engine.back().find("| B | C"), std::string::npos) << "B > D: no billboards at all";
        }
    }
    const std::vector<std::string> model = Lines(
        test::RunPythonFixture(kModel, {"classify"}, input, facing ? std::vector<std::string>{"facing"} : std::vector<std::string>{}));
    // Stops here on a different number of lines, because the loop reads the model's line for each
    // of the engine's.
    ASSERT_EQ(model.size(), engine.size());
    size_t withBatches = 0, withBillboards = 0;
    for (size_t k = 0; k < engine.size(); ++k)
    {
        // With the model's grouping at hand the line can now be completed; a surplus or missing
        // tree in a batch makes the strings differ.
        engine[k] += Canonical(batches[k], model[k]);
        EXPECT_EQ(engine[k], model[k]) << "camera " << k;
        // A line with batches ends in a tree number, one without ends in the letter C.
        withBatches += engine[k].back() != 'C' ? 1 : 0;
        // The text "| B |" appears just when no number stands between the two marks, that is, when
        // no individual billboard was drawn.
        withBillboards += engine[k].find("| B |") == std::string::npos ? 1 : 0;
    }
    // Two empty results would also be equal, so these counts make sure that enough of the cameras
    // drew batches and single billboards for the comparison to mean something.
    EXPECT_GE(withBatches, 10u) << "the cameras exercise batched cells";
    EXPECT_GE(withBillboards, 10u) << "and individual billboards";
    const std::vector<std::string> threeD = Lines(test::RunPythonFixture(
        kModel, {"classify"}, input, facing ? std::vector<std::string>{"3d", "facing"} : std::vector<std::string>{"3d"}));
    ASSERT_EQ(threeD.size(), engine.size());
    // The same input with distances measured in three dimensions must disagree with the engine for
    // at least 10 cameras; otherwise the scene could not tell the two measures apart and the match
    // above would prove little.
    size_t differing = 0;
    for (size_t k = 0; k < engine.size(); ++k)
        differing += threeD[k] != engine[k] ? 1 : 0;
    EXPECT_GE(differing, 10u) << "the negative control: 3D distances give other classes";
}

// Follows the tree's number to its node and the node to its renderer, whose property store holds
// the values set in the last update. The tree must have a node, since the number is used as an
// index unchecked. The reference belongs to the renderer and must not outlive it.
const ShaderPropertyStore& StoreOf(const TreeRenderer& renderer, size_t instance)
{
    const int32_t node = renderer.GetInstanceNodes()[instance];
    return *static_cast<const TreeNode*>(renderer.GetMeshTreeNodes()[static_cast<size_t>(node)].renderer)->GetSharedProperties();
}
// A missing name gives -99 in all four parts, a value none of the tests expects. It therefore
// fails a comparison, where a vector of zeros could pass for a value that was really set.
Vector4f VectorOf(const ShaderPropertyStore& store, const char* name)
{
    const int32_t at = store.FindEntry(FastPropertyName(name).GetId(), kShaderPropertyVector);
    return at >= 0 ? store.GetVectorAt(at) : Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
}

// 501 spread trees make two leaves, 501 on one spot one leaf of 501; a three-level split of
// 2,000 trees; leaves and bounds as the model partitions them.
TEST_F(TreeCellsTest, CellsPartitionAndBoundAsTheModelDoes)
{
    struct Row
    {
        const char* name;
        int count;
        bool oneSpot;
        size_t leaves;
    };
    // With a leaf limit of 500, 501 spread trees need one split. Trees on one spot cannot be
    // parted by any split, so they stay together above the limit. Four leaves could hold 2,000
    // trees only if each took exactly 500; random places overfill some parts, which split again,
    // giving 6.
    for (const Row& row : {Row{"501 spread", 501, false, 2}, Row{"501 on one spot", 501, true, 1}, Row{"2000 spread", 2000, false, 6}})
    {
        SCOPED_TRACE(row.name);
        const Vector3f size(1000.0f, 50.0f, 600.0f);
        TerrainData* data = MakeTerrain(size);
        SetMeshPrototype(*data, AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.5f)));
        TreeDatabase& trees = data->GetTreeDatabase();
        // The flag adds 1, so the two rows with 501 trees use different seeds.
        XorshiftRandom random(static_cast<uint32_t>(row.count + row.oneSpot));
        for (int k = 0; k < row.count; ++k)
        {
            // On the one spot the scales below still differ from tree to tree, so the leaf's
            // bounds must come from the largest boxes and not just from the position.
            const Vector3f p =
                row.oneSpot ? Vector3f(0.25f, 0.1f, 0.75f) : Vector3f(random.GetFloat(), random.GetFloat(), random.GetFloat());
            trees.GetInstances().push_back(Instance(p, 0.5f + random.GetFloat(), 0.5f + random.GetFloat()));
        }
        // Called without a renderer, so the test owns the cells and hands them to DestroyTreeCells
        // at the end of the row.
        TreeCell* root = BuildTreeCells(trees, kTerrainPosition, size, TreeRenderer::kLeafLimit);
        ASSERT_NE(root, nullptr);
        std::ostringstream engine;
        Leaves(root, engine);
        EXPECT_EQ(Lines(engine.str()).size(), row.leaves);
        // One string comparison covers the leaves' order, their trees in order and the bounds to
        // six digits.
        EXPECT_EQ(engine.str(), test::RunPythonFixture(kModel, {"cells"}, Describe(trees, kTerrainPosition, size)));
        DestroyTreeCells(root);
    }
}

// No kind-1 instance: no cells.
TEST_F(TreeCellsTest, NoMeshTreesMeansNoCells)
{
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 10.0f, 100.0f));
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    // The terrain has a prototype but no instance, so a null root is a normal result that callers
    // must expect.
    EXPECT_EQ(BuildTreeCells(data->GetTreeDatabase(), kTerrainPosition, Vector3f(100.0f, 10.0f, 100.0f), 500), nullptr);
}

// A leaf of 999 takes one more (1000); a leaf of 1000 refuses, and the renderer then rebuilds
// its cells without registering the trees again. Insertion drops the leaf's batch.
TEST_F(TreeCellsTest, InsertionGrowsALeafToTwiceTheLimitThenAsksForARebuild)
{
    const Vector3f size(100.0f, 10.0f, 100.0f);
    TerrainData* data = MakeTerrain(size);
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    // All on one spot, so the partition cannot divide them and the root itself is a leaf of 999,
    // although the limit for splitting is 500.
    for (int k = 0; k < 999; ++k)
        trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, 0.5f)));
    // The cells are built in the constructor from the trees already in the database; the root is
    // there at once, without a Render.
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    TreeCell* root = renderer.GetRootCell();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->IsLeaf());
    ASSERT_EQ(root->instances.size(), 999u);
    // A batch and a sorted zone are set up by hand, so that the checks below can see the insertion
    // throw both away.
    renderer.ActivateCellBatch(*root, renderer.GetImposters());
    ASSERT_NE(root->batchMesh, nullptr);
    root->sortedZone = 3;

    // The insertion takes no tree as an argument: it adds the last one in the database, so the
    // tree must be pushed there first. Its number is then 999.
    trees.GetInstances().push_back(Instance(Vector3f(0.9f, 0.0f, 0.1f), 2.0f, 3.0f));
    EXPECT_TRUE(root->InsertInstance(Vector3f(0.0f, 0.0f, 0.0f), size, TreeRenderer::kLeafLimit));
    EXPECT_EQ(root->instances.size(), 1000u);
    EXPECT_EQ(root->instances.back(), 999u);
    EXPECT_EQ(root->batchState, 0);
    EXPECT_EQ(root->batchMesh, nullptr);
    // Zones run from 0 to 8, so -1 matches none of them and marks the cell's order as not yet
    // sorted.
    EXPECT_EQ(root->sortedZone, -1);
    // Bounds grown by the new tree's placed box: x 90 ± 2, y 0 .. 6, z 10 ± 2.
    EXPECT_FLOAT_EQ(root->boundsMax.x, 92.0f);
    EXPECT_FLOAT_EQ(root->boundsMax.y, 6.0f);
    EXPECT_FLOAT_EQ(root->boundsMin.z, 8.0f);

    // The tree with number 1000 is now in the database but in no cell, because the leaf already
    // holds twice the limit and stays as it was.
    trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, 0.5f)));
    EXPECT_FALSE(root->InsertInstance(Vector3f(0.0f, 0.0f, 0.0f), size, TreeRenderer::kLeafLimit));
    EXPECT_EQ(root->instances.size(), 1000u);

    // Through the renderer: the full leaf makes new cells with all 1002 trees; nodes are added,
    // not registered again.
    trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, 0.5f)));
    // The database now holds 999 + 1 + 1 + 1 = 1002 trees, the cells just 1000. The full leaf
    // refuses again, and building the cells afresh from the database also takes in the tree
    // refused above. The root read earlier may be gone after this, so it is read anew from here
    // on.
    renderer.AddTreeInstance();
    ASSERT_NE(renderer.GetRootCell(), nullptr);
    std::ostringstream leaves;
    Leaves(renderer.GetRootCell(), leaves);
    size_t listed = 0;
    for (const std::string& line : Lines(leaves.str()))
        listed += std::stoul(line.substr(2));
    EXPECT_EQ(listed, 1002u);
    // The rebuild was done within the call and not put off until the next frame.
    EXPECT_FALSE(renderer.IsRebuildPending());
}

// 5,000 trees under 30 cameras and distance triples (B > D, F < 0, F > D - S among them): the
// mesh trees in cull order, the billboards farthest first and each batch's triangle order equal
// the brute-force model's; the model measuring 3D distances disagrees.
TEST_F(TreeCellsTest, ClassesOfEveryTreeMatchTheBruteForceModel) { CheckClassesAgainstTheModel(false); }

// The camera-facing variant likewise: its bands against the model's.
TEST_F(TreeCellsTest, CameraFacingClassesMatchTheBruteForceModel) { CheckClassesAgainstTheModel(true); }

// Batches across frames: a cell drawn again keeps its mesh and its indices (same zone), one no
// longer drawn loses its mesh; a colour-space switch rebuilds every active batch.
TEST_F(TreeCellsTest, BatchesAreRecycledAcrossFramesAndRebuiltOnAColourSpaceSwitch)
{
    const Vector3f size(1000.0f, 50.0f, 1000.0f);
    TerrainData* data = MakeTerrain(size);
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    XorshiftRandom random(7);
    for (int k = 0; k < 4000; ++k)
        trees.GetInstances().push_back(Instance(Vector3f(random.GetFloat(), 0.0f, random.GetFloat())));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    // Looking down from high above the centre: every cell is in the frustum.
    TreeRenderCamera camera = MakeCamera(Vector3f(500.0f, 1500.0f, 500.0f), 1.5707963f, 0.0f);
    // At a height of 1500 half the field of view of 60 degrees covers 1500 * tan 30 = 866 units,
    // more than the 500 to the terrain's edge. Horizontal distances reach at most 707, well within
    // 2000, while billboards start at 10; that leaves several cells to be batched.
    renderer.Render(camera, TreeRenderLights(), 0, 2000.0f, 10.0f, 0.0f);
    // The five billboard vectors: the imposter camera's axes (turned to the viewer's pitch of 90
    // degrees: squash factor 1, view factor 1 - cos 90 = 1), the camera and the tree distance.
    ASSERT_NE(renderer.GetImposters()->GetCamera(), nullptr);
    Matrix4x4f axes;
    renderer.GetImposters()->GetCamera()->GetCameraToWorldMatrix(axes);
    const ShaderPropertyStore& vectors = renderer.GetBillboardProperties();
    const Vector4f right = VectorOf(vectors, "_TreeBillboardCameraRight");
    EXPECT_NEAR(right.x, 1.0f, 1e-5f);
    EXPECT_NEAR(right.y, 0.0f, 1e-5f);
    EXPECT_EQ(right.w, 0.0f);
    const Vector4f up = VectorOf(vectors, "_TreeBillboardCameraUp");
    // The expected values come from the imposter camera's own matrix, whose second column is its
    // up axis and whose third is the front. The shader and the camera that drew the atlas must
    // agree on these.
    EXPECT_NEAR(up.z, axes.Get(2, 1), 1e-6f);
    EXPECT_NEAR(std::fabs(up.z), 1.0f, 1e-5f) << "pitched 90 degrees: up lies along z";
    EXPECT_NEAR(up.w, 1.0f, 1e-5f);
    const Vector4f front = VectorOf(vectors, "_TreeBillboardCameraFront");
    EXPECT_NEAR(std::fabs(front.y), 1.0f, 1e-5f);
    EXPECT_NEAR(front.y, axes.Get(1, 2), 1e-6f);
    const Vector4f position = VectorOf(vectors, "_TreeBillboardCameraPos");
    EXPECT_EQ(Vector3f(position.x, position.y, position.z), camera.position);
    EXPECT_NEAR(position.w, 1.0f, 1e-5f);
    // The distance is passed squared: 2000 * 2000 = 4e6.
    EXPECT_EQ(VectorOf(vectors, "_TreeBillboardDistances"), Vector4f(4e6f, 0.0f, 0.0f, 0.0f));
    // The cells are copied because the renderer changes its list with each Render.
    std::vector<TreeCell*> first(renderer.GetActiveBatches().begin(), renderer.GetActiveBatches().end());
    ASSERT_GE(first.size(), 2u);
    std::vector<Mesh*> meshes;
    // IDs are kept beside the pointers: after a batch is deleted a new mesh may get the same
    // address, but a lookup by ID still tells that the old one is gone.
    std::vector<InstanceID> ids;
    for (TreeCell* cell : first)
    {
        ids.push_back(cell->batchMesh->GetInstanceID());
        EXPECT_EQ(cell->batchState, 1);
        EXPECT_EQ(cell->sortedZone, cell->currentZone) << "a fresh batch gets its indices in the first cull";
        EXPECT_EQ(cell->batchMesh->GetName(), std::string("tree billboard"));
        EXPECT_EQ(cell->batchMesh->GetHideFlags(), 61);
        meshes.push_back(cell->batchMesh);
    }
    renderer.Render(camera, TreeRenderLights(), 0, 2000.0f, 10.0f, 0.0f);
    ASSERT_EQ(renderer.GetActiveBatches().size(), first.size());
    // The camera has not moved, so the cells come in the same order and can be compared by
    // position in the list.
    for (size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ(renderer.GetActiveBatches()[k]->batchMesh, meshes[k]) << "kept, not rebuilt";

    // The vertices carry colours converted for one colour space, so a batch built for the other
    // would show wrong colours and has to be built again.
    m_Settings->SetColorSpace(kColorSpaceLinear);
    renderer.Render(camera, TreeRenderLights(), 0, 2000.0f, 10.0f, 0.0f);
    ASSERT_EQ(renderer.GetActiveBatches().size(), first.size());
    for (size_t k = 0; k < first.size(); ++k)
    {
        EXPECT_EQ(renderer.GetActiveBatches()[k]->batchState, 1);
        EXPECT_EQ(FindInInstanceIDMap(ids[k], true), nullptr) << "the gamma-space batch is gone";
        EXPECT_NE(renderer.GetActiveBatches()[k]->batchMesh, nullptr);
    }

    // Billboards now start beyond the whole terrain: no cell is batched, every old mesh goes.
    renderer.Render(camera, TreeRenderLights(), 0, 2000.0f, 1900.0f, 0.0f);
    // No point of the terrain is farther than 707 units from its centre, where the camera stands,
    // so a start of 1900 is never reached.
    EXPECT_TRUE(renderer.GetActiveBatches().empty());
    // The cells outlive their batches, so the pointers copied earlier can still be asked for their
    // state.
    for (TreeCell* cell : first)
    {
        EXPECT_EQ(cell->batchState, 0);
        EXPECT_EQ(cell->batchMesh, nullptr);
    }
}

// A camera inside a leaf's horizontal extent (zone 4) keeps database order; the zone table.
TEST_F(TreeCellsTest, ViewZonesAndTheUnsortedMiddle)
{
    // The zones form a 3 by 3 grid about the box: 0, 1, 2 for x below, inside and above, plus 0,
    // 3, 6 for z above, inside and below. A camera at x 5, z -1 is thus in 1 + 6 = 7. In the last
    // two rows the lower edge counts as below and the upper edge as inside: x 0, z 10 gives 0 + 3
    // = 3.
    const Vector3f lo(0.0f, 0.0f, 0.0f), hi(10.0f, 5.0f, 10.0f);
    struct Row
    {
        float x, z;
        int zone;
    };
    for (const Row& row : {Row{-1, 11, 0}, Row{5, 11, 1}, Row{11, 11, 2}, Row{-1, 5, 3}, Row{5, 5, 4}, Row{11, 5, 5}, Row{-1, -1, 6},
                           Row{5, -1, 7}, Row{11, -1, 8}, Row{0, 10, 3}, Row{10, 0, 7}})
        EXPECT_EQ(TreeViewZone(Vector3f(row.x, 100.0f, row.z), lo, hi), row.zone) << row.x << ", " << row.z;
    // The nearest point of the box is 3 away in x (13 - 10) and 4 in z (0 + 4), hence 9 + 16 = 25.
    // Inside the box's outline the distance is 0 whatever the height.
    EXPECT_FLOAT_EQ(BoxDistanceSqXZ(Vector3f(13.0f, 100.0f, -4.0f), lo, hi), 25.0f) << "height does not count";
    EXPECT_FLOAT_EQ(BoxDistanceSqXZ(Vector3f(3.0f, -50.0f, 4.0f), lo, hi), 0.0f);

    TerrainData* data = MakeTerrain(Vector3f(100.0f, 10.0f, 100.0f));
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    // Out of order along z on purpose, so that database order, ascending z and descending z are
    // three different results.
    for (float z : {0.9f, 0.1f, 0.5f, 0.3f})
        trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, z)));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    TreeCell& cell = *renderer.GetRootCell();
    // Without imposters the batch still gets its quads, and the order of the indices is what the
    // test reads.
    renderer.ActivateCellBatch(cell, nullptr);
    // A camera within the outline has no farthest side, so the trees stay in list order.
    cell.SortBillboards(4);
    EXPECT_EQ(BatchOrder(cell), (std::vector<uint64_t>{0, 1, 2, 3}));
    cell.SortBillboards(1); // camera at +z: the lowest z (farthest) first
    EXPECT_EQ(BatchOrder(cell), (std::vector<uint64_t>{1, 3, 2, 0}));
    // The camera is now at -z, so the tree at 0.9 is the farthest and comes first: the exact
    // reverse of zone 1.
    cell.SortBillboards(7);
    EXPECT_EQ(BatchOrder(cell), (std::vector<uint64_t>{0, 2, 3, 1}));
}

// The 32-byte vertices of random trees in gamma and linear space (a wide tree squared) and the
// quads' bounds against NumPy; past 16384 trees the mesh takes 32-bit indices.
TEST_F(TreeCellsTest, BillboardVerticesMatchNumPy)
{
    for (const bool linear : {false, true})
    {
        SCOPED_TRACE(linear ? "linear" : "gamma");
        // Must be set before the mesh is built, because the colours are converted while the
        // vertices are written.
        m_Settings->SetColorSpace(linear ? kColorSpaceLinear : kColorSpaceGamma);
        TerrainData* data = MakeTerrain(Vector3f(200.0f, 30.0f, 300.0f));
        // Wider (6) than tall (2): the quad is padded square.
        SetMeshPrototype(*data, AABB(Vector3f(0.0f, 1.5f, 0.0f), Vector3f(3.0f, 1.0f, 3.0f)));
        TreeDatabase& trees = data->GetTreeDatabase();
        XorshiftRandom random(linear ? 11 : 12);
        dynamic_array<uint64_t> list(kMemTempAlloc);
        for (int k = 0; k < 12; ++k)
        {
            TreeInstance tree = Instance(Vector3f(random.GetFloat(), random.GetFloat(), random.GetFloat()), 0.5f + random.GetFloat(),
                                         0.5f + random.GetFloat());
            // Random bits fill all four bytes of both colours, so channels that were swapped or
            // mixed up would show.
            tree.color = random.Get();
            tree.lightmapColor = random.Get();
            trees.GetInstances().push_back(tree);
            list.push_back(static_cast<uint64_t>(k));
        }
        const Vector3f offset(10.0f, -2.0f, 30.0f);
        TreeRenderer renderer(trees, offset, false);
        const TreePrototypeData& p = trees.GetPrototypeData()[0];
        // Makes sure that the prototype takes the path for wide trees; a tall one would pass
        // without testing the padding.
        ASSERT_GT(p.billboardWidth, p.billboardHeight);
        const Rectf area = renderer.GetImposters()->GetAreas()[0];
        Mesh* mesh = Keep(test::ProduceForTest<Mesh>());
        // Built into a mesh of the test's own, so the bytes can be read without cameras, cells or
        // culling.
        renderer.BuildBillboardMesh(*mesh, list, true, renderer.GetImposters());
        // 12 trees with 4 corners each, at 32 bytes a corner.
        ASSERT_EQ(mesh->GetVertexCount(), 48u);
        ASSERT_EQ(mesh->GetVertexData().GetVertexSize(), 32u);

        std::ostringstream input;
        input << (linear ? 1 : 0) << '\n' << list.size() << '\n';
        for (const TreeInstance& t : trees.GetInstances())
        {
            // The foot in world units, from the same method of the renderer, including its offset.
            const Vector3f w = renderer.GetWorldPosition(t);
            // The colours are copied out as bytes in memory order, which is how the model expects
            // them.
            uint8_t c[4], l[4];
            std::memcpy(c, &t.color, 4);
            std::memcpy(l, &t.lightmapColor, 4);
            input << Num(w.x) << ' ' << Num(w.y) << ' ' << Num(w.z);
            // Converted to int because a stream would write a byte of this type as a character and
            // not as a number.
            for (uint8_t v : c)
                input << ' ' << int(v);
            for (uint8_t v : l)
                input << ' ' << int(v);
            input << ' ' << Num(t.widthScale) << ' ' << Num(t.heightScale) << ' ' << Num(p.prefabScale.x) << ' ' << Num(p.prefabScale.y)
                  << ' ' << Num(p.billboardHeight) << ' ' << Num(p.billboardTop) << ' ' << Num(p.billboardWidth) << ' ' << Num(area.x)
                  << ' ' << Num(area.width) << '\n';
        }
        const std::vector<std::string> model = Lines(test::RunPythonFixture(kModel, {"vertices"}, input.str()));
        // 48 lines of vertices and one with the bounds.
        ASSERT_EQ(model.size(), 49u);
        const uint8_t* bytes = mesh->GetVertexData().GetDataPtr();
        for (size_t v = 0; v < 48; ++v)
        {
            // The bytes are compared as hexadecimal text, so each vertex must agree to the last
            // bit and a failure shows which bytes differ. The bounds below are allowed a tolerance
            // instead.
            std::string hex;
            for (size_t b = 0; b < 32; ++b)
            {
                char two[3];
                std::snprintf(two, sizeof(two), "%02x", bytes[32 * v + b]);
                hex += two;
            }
            EXPECT_EQ(hex, model[v]) << "vertex " << v;
        }
        const Vector3f lo = mesh->GetBounds().GetMin(), hi = mesh->GetBounds().GetMax();
        // The first seven characters are the line's label; six numbers follow, the minimum and
        // then the maximum.
        std::istringstream bounds(model[48].substr(7));
        for (float engine : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
        {
            float expected = 0.0f;
            bounds >> expected;
            EXPECT_NEAR(engine, expected, 1e-4f * std::max(1.0f, std::fabs(expected)));
        }
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh->GetIndices(indices, 0, false);
        ASSERT_EQ(indices.size(), 72u);
        // Two triangles per tree sharing the edge between corners 1 and 2, with the numbers raised
        // by 4 for the next tree.
        EXPECT_EQ((std::vector<uint32_t>(indices.begin(), indices.begin() + 12)),
                  (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
        EXPECT_EQ(mesh->GetIndexFormat(), kMeshIndexFormat16);
    }
}

// 16384 trees have 65536 corners, the last numbered 65535, which is the largest value 16 bits can
// hold. One tree more needs 65539, so the format must change exactly between the two counts
// tested.
TEST_F(TreeCellsTest, MoreThan16384BillboardsUse32BitIndices)
{
    TerrainData* data = MakeTerrain(Vector3f(200.0f, 30.0f, 300.0f));
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, 0.5f)));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    for (const size_t count : {size_t(16384), size_t(16385)})
    {
        SCOPED_TRACE(count);
        dynamic_array<uint64_t> list(kMemTempAlloc);
        // A list of zeros names the same tree again and again, so the database needs one tree and
        // not 16385.
        list.resize_initialized(count, 0);
        Mesh* mesh = Keep(test::ProduceForTest<Mesh>());
        renderer.BuildBillboardMesh(*mesh, list, true, nullptr);
        EXPECT_EQ(mesh->GetIndexFormat(), count > 16384 ? kMeshIndexFormat32 : kMeshIndexFormat16);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh->GetIndices(indices, 0, false);
        ASSERT_EQ(indices.size(), 6 * count);
        EXPECT_EQ(indices.back(), static_cast<uint32_t>(4 * count - 1)) << "the last corner, not wrapped to 16 bits";
        // For 16385 trees this is 65536, which would become 0 in 16 bits and draw the last quad
        // from the first tree's corner.
        EXPECT_EQ(indices[indices.size() - 6], static_cast<uint32_t>(4 * count - 4));
    }
}
// The six shader values of mesh trees across the fade band (D 300, B 100, F 10): fade 1 and
// shadows at S, the squash near 0.04 and no shadows just inside S + L, the colour, scale and
// squash plane; the wind and the bend matrix under a directional zone and a spherical one
// reaching some of the trees, both from the NumPy models (the wind zones' own and the
// quaternion bend).
TEST_F(TreeCellsTest, MeshTreePropertiesFollowTheFadeBandAndTheWind)
{
    struct ZoneRow
    {
        int32_t mode;
        Vector3f position;
        float yaw, radius, main, turbulence, magnitude, frequency;
    };
    // The directional zone blows everywhere. The sphere around z 605 with radius 12 covers the
    // trees from 600 to 610, but not the first one at 510, so the results also show whether a
    // zone's reach is respected.
    const ZoneRow zones[] = {{0, Vector3f(0.0f, 0.0f, 0.0f), 0.7f, 20.0f, 1.5f, 0.8f, 0.5f, 0.25f},
                             {1, Vector3f(500.0f, 1.0f, 605.0f), 0.0f, 12.0f, 2.0f, 0.3f, 0.7f, 0.4f}};
    std::ostringstream input;
    input << "bend\n";
    for (const ZoneRow& row : zones)
    {
        GameObject* zone = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        m_Objects.push_back(zone->GetInstanceID());
        zone->QueryTransform()->SetPosition(row.position);
        zone->QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.0f, row.yaw, 0.0f)));
        WindZone& wind = *zone->QueryComponent<WindZone>();
        wind.m_Mode = row.mode;
        wind.m_Radius = row.radius;
        wind.m_WindMain = row.main;
        wind.m_WindTurbulence = row.turbulence;
        wind.m_WindPulseMagnitude = row.magnitude;
        wind.m_WindPulseFrequency = row.frequency;
        // Forward of a turn about y by the yaw.
        input << "zone " << row.mode << ' ' << Num(row.position.x) << ' ' << Num(row.position.y) << ' ' << Num(row.position.z) << ' '
              << Num(std::sin(row.yaw)) << " 0 " << Num(std::cos(row.yaw)) << ' ' << Num(row.radius) << ' ' << Num(row.main) << ' '
              << Num(row.turbulence) << ' ' << Num(row.magnitude) << ' ' << Num(row.frequency) << '\n';
    }

    const Vector3f size(1000.0f, 50.0f, 1000.0f);
    TerrainData* data = MakeTerrain(size);
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)), 0.8f);
    TreeDatabase& trees = data->GetTreeDatabase();
    // Camera and trees share x = 500, so a tree's horizontal distance is its difference in z. The
    // values lie before the fade, at its start of 100, inside it, just before its end at 110, and
    // beyond it.
    const float distances[] = {10.0f, 100.0f, 103.0f, 107.0f, 109.95f, 110.5f, 250.0f};
    XorshiftRandom random(3);
    for (float d : distances)
    {
        TreeInstance tree = Instance(Vector3f(0.5f, 0.0f, (500.0f + d) / 1000.0f), 0.5f + random.GetFloat(), 0.5f + random.GetFloat());
        tree.color = random.Get();
        tree.lightmapColor = random.Get();
        trees.GetInstances().push_back(tree);
    }
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    const TreeRenderCamera camera = MakeCamera(Vector3f(500.0f, 10.0f, 500.0f), 0.1f, 0.0f);
    // Layer 3 is passed to find it again on the nodes below.
    renderer.Render(camera, TreeRenderLights(), 3, 300.0f, 100.0f, 10.0f);
    EXPECT_EQ(std::vector<uint64_t>(renderer.GetVisibleMeshTrees().begin(), renderer.GetVisibleMeshTrees().end()),
              (std::vector<uint64_t>{0, 1, 2, 3, 4}))
        << "beyond S + L = 110 no mesh";
    EXPECT_EQ(std::vector<uint64_t>(renderer.GetLastBillboards().begin(), renderer.GetLastBillboards().end()),
              (std::vector<uint64_t>{6, 5}))
        << "billboards farthest first";

    const TreePrototypeData& p = trees.GetPrototypeData()[0];
    // The bend depends on the time, so the model must get the value the renderer used; without a
    // time manager that is 0.
    const TimeManager* timeManager = TimeManagerInstance();
    const float time = timeManager != nullptr ? static_cast<float>(timeManager->GetTimeSinceLevelLoad()) : 0.0f;
    // The squash factor at a pitch of 0.1 rad (5.7 degrees, under 40): 0.1.
    const float squashScale = 0.1f;
    std::vector<std::vector<float>> matrices;
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(distances[i]);
        const TreeInstance& t = trees.GetInstances()[i];
        const ShaderPropertyStore& store = StoreOf(renderer, i);
        // Taken from the world position and not from the table, because dividing by 1000 and
        // scaling up again rounds a value such as 109.95 slightly.
        const double dist = std::fabs(static_cast<double>(renderer.GetWorldPosition(t).z) - 500.0);
        // x falls from 1 at 100 to 0 at 110, and the cubic below smooths it. At 103 it is 0.7, so
        // the fade is 3 * 0.49 - 2 * 0.343 = 0.784 and the squash amount 0.04 + 0.96 * 0.784 =
        // 0.793.
        const double x = std::clamp((110.0 - dist) / 10.0, 0.0, 1.0);
        const double fade = dist <= 100.0 ? 1.0 : 3.0 * x * x - 2.0 * x * x * x;
        const int32_t squash = store.FindEntry(FastPropertyName("_SquashAmount").GetId(), kShaderPropertyFloat);
        ASSERT_GE(squash, 0);
        EXPECT_NEAR(store.GetFloatAt(squash), 0.04 + 0.96 * fade, 1e-5);
        // Shadows are cast and received just while the mesh is at its full shape; they stop as
        // soon as the fade begins.
        const bool opaque = fade >= 1.0;
        const TreeNode& node =
            *static_cast<const TreeNode*>(renderer.GetMeshTreeNodes()[static_cast<size_t>(renderer.GetInstanceNodes()[i])].renderer);
        EXPECT_EQ(node.GetRenderData().GetShadowCastingMode(), opaque ? 1u : 0u);
        EXPECT_EQ(node.GetRenderData().GetReceiveShadows(), opaque);
        // The shadow mode is held by the renderer and again by its scene node, so both must have
        // been updated.
        EXPECT_EQ(renderer.GetMeshTreeNodes()[static_cast<size_t>(renderer.GetInstanceNodes()[i])].GetShadowCastingMode(),
                  opaque ? 1u : 0u);
        EXPECT_EQ(renderer.GetMeshTreeNodes()[static_cast<size_t>(renderer.GetInstanceNodes()[i])].layer, 3);
        uint8_t c[4], l[4];
        std::memcpy(c, &t.color, 4);
        std::memcpy(l, &t.lightmapColor, 4);
        const Vector4f color = VectorOf(store, "_TreeInstanceColor");
        // Integer arithmetic as in the engine: a lightmap byte of 255 keeps the colour (256 * c /
        // 256), 0 makes it black, and 127 with a colour of 200 gives 128 * 200 / 256 = 100. The
        // quotient is cut to a whole number before the division by 255, so the order of the two
        // matters.
        EXPECT_NEAR(color.x, ((l[0] + 1) * c[0] / 256) / 255.0, 1e-6);
        EXPECT_NEAR(color.y, ((l[1] + 1) * c[1] / 256) / 255.0, 1e-6);
        EXPECT_NEAR(color.z, ((l[2] + 1) * c[2] / 256) / 255.0, 1e-6);
        EXPECT_EQ(color.w, 1.0f) << "no alpha fade for the plain renderer";
        const Vector4f scale = VectorOf(store, "_TreeInstanceScale");
        EXPECT_FLOAT_EQ(scale.x, p.prefabScale.x * t.widthScale);
        EXPECT_FLOAT_EQ(scale.y, p.prefabScale.y * t.heightScale);
        EXPECT_FLOAT_EQ(scale.w, 1.0f);
        const Vector4f plane = VectorOf(store, "_SquashPlaneNormal");
        EXPECT_NEAR(plane.x, camera.forward.x, 1e-6);
        EXPECT_NEAR(plane.z, camera.forward.z, 1e-6);
        // Half the tree's scaled billboard width, reduced by the squash factor for this pitch.
        EXPECT_NEAR(plane.w, p.billboardWidth * t.widthScale * 0.5f * squashScale, 1e-5);
        const Vector4f wind = VectorOf(store, "_Wind");
        EXPECT_GT(std::fabs(wind.x) + std::fabs(wind.z), 0.1f) << "the zone blows";
        // The tree's box: centred on its foot, the prototype's extent scaled (width, height, width).
        const Vector3f centre = renderer.GetWorldPosition(t);
        const Vector3f extent = Scale(p.localBounds.GetExtent(), Vector3f(t.widthScale, t.heightScale, t.widthScale));
        // The bend factor is multiplied by the fade, so a tree sways less and less as it flattens
        // into its billboard, which does not sway.
        input << "tree " << Num(centre.x) << ' ' << Num(centre.y) << ' ' << Num(centre.z) << ' ' << Num(extent.x) << ' ' << Num(extent.y)
              << ' ' << Num(extent.z) << ' ' << Num(static_cast<float>(fade) * p.bendFactor) << ' ' << Num(time) << '\n';
        const int32_t at = store.FindEntry(FastPropertyName("_TerrainEngineBendTree").GetId(), kShaderPropertyMatrix);
        ASSERT_GE(at, 0);
        // A row is the four wind values followed by the 16 floats of the matrix as stored. The
        // vector must be enlarged to 20 before the 64 bytes are copied in behind the wind.
        std::vector<float> m = {wind.x, wind.y, wind.z, wind.w};
        m.resize(20);
        std::memcpy(m.data() + 4, store.GetValueBytes() + store.GetValueOffsetAt(at), 64);
        matrices.push_back(m);
    }
    // The zones were written first and the trees after them, so one run of the model answers for
    // all five trees.
    const std::vector<std::string> model = Lines(test::RunPythonFixture(kModel, {"bend"}, input.str()));
    ASSERT_EQ(model.size(), matrices.size());
    for (size_t i = 0; i < model.size(); ++i)
    {
        std::istringstream in(model[i]);
        for (size_t k = 0; k < 20; ++k)
        {
            double expected = 0.0;
            ASSERT_TRUE(in >> expected) << "tree " << i;
            // The tolerance is absolute for values up to 1 and relative above that, so large
            // elements are not held to more digits than a float has.
            EXPECT_NEAR(matrices[i][k], expected, 1e-5 * std::max(1.0, std::fabs(expected)))
                << "tree " << i << (k < 4 ? " wind " : " bend element ") << (k < 4 ? k : k - 4);
        }
    }
}

// Without any wind zone the wind is zero and the bend the identity.
TEST_F(TreeCellsTest, NoWindBendsNothing)
{
    // The bend factor and time are not zero, so the identity can come just from the absence of
    // wind. The test relies on TearDown having destroyed the zones of the test before.
    const TreeBend bend = ComputeTreeBend(AABB(Vector3f(12.0f, 3.0f, -40.0f), Vector3f(1.0f, 3.0f, 1.0f)), 0.9f, 17.25f);
    EXPECT_EQ(bend.wind, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(bend.matrix.Get(r, c), r == c ? 1.0f : 0.0f);
}

// The light arrays with 0, 3 and 6 lights: the first four, turned forward axes negated, final
// colours, zeros after; the same values reach the global store.
TEST_F(TreeCellsTest, LightArraysTakeTheFirstFourLights)
{
    std::vector<const Light*> lights;
    std::ostringstream input;
    input << "lights\n";
    XorshiftRandom random(98);
    for (int k = 0; k < 6; ++k)
    {
        GameObject* object = CreateGameObject("Light", "Transform", "Light", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        // Turns about all three axes; a direction does not change under roll alone, but a wrong
        // order of the rotations shows.
        const Vector3f angles(RangedRandom(random, -1.5f, 1.5f), RangedRandom(random, -3.0f, 3.0f), RangedRandom(random, -3.0f, 3.0f));
        object->QueryTransform()->SetRotation(EulerToQuaternion(angles));
        Light* light = object->QueryComponent<Light>();
        // Red rises and blue falls by 0.1 from light to light, so a light in the wrong place of
        // the array is noticed.
        light->GetWritableLightData().finalColor = ColorRGBA(0.1f * float(k + 1), 0.5f, 1.0f - 0.1f * float(k), 1.0f);
        lights.push_back(light);
        input << Num(angles.x) << ' ' << Num(angles.y) << ' ' << Num(angles.z) << '\n';
    }
    const std::vector<std::string> model = Lines(test::RunPythonFixture(kModel, {"lights"}, input.str()));
    ASSERT_EQ(model.size(), 6u);
    // No light, fewer than the arrays hold, and more than they hold.
    for (const size_t count : {size_t(0), size_t(3), size_t(6)})
    {
        SCOPED_TRACE(count);
        Vector4f directions[4], colors[4];
        ComputeTreeLightArrays(TreeRenderLights{lights.data(), count}, directions, colors);
        for (size_t i = 0; i < 4; ++i)
        {
            // Unused places must be written as zeros and not left as they were, since a shader
            // reading four lights would otherwise add old ones.
            if (i >= count)
            {
                EXPECT_EQ(directions[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
                EXPECT_EQ(colors[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
                continue;
            }
            // The model's direction already has its sign turned, so the parts are compared as they
            // are.
            std::istringstream in(model[i]);
            float x = 0, y = 0, z = 0;
            in >> x >> y >> z;
            EXPECT_NEAR(directions[i].x, x, 1e-5f);
            EXPECT_NEAR(directions[i].y, y, 1e-5f);
            EXPECT_NEAR(directions[i].z, z, 1e-5f);
            EXPECT_EQ(directions[i].w, 0.0f);
            EXPECT_FLOAT_EQ(colors[i].x, 0.1f * float(i + 1));
            EXPECT_FLOAT_EQ(colors[i].z, 1.0f - 0.1f * float(i));
        }
        SetTreeLightGlobals(TreeRenderLights{lights.data(), count});
        // This part runs when a global store exists; the arrays themselves were checked above in
        // either case.
        if (const ShaderPropertyStore* global = GetGlobalShaderPropertyStore())
        {
            const int32_t at = global->FindEntry(FastPropertyName("_TerrainTreeLightColors").GetId(), kShaderPropertyVector);
            ASSERT_GE(at, 0);
            // Four entries even for 0 or 3 lights, so the array in the shader keeps its length.
            ASSERT_EQ(global->GetArrayCountAt(at), 4);
            Vector4f stored[4];
            // An array's values lie one behind the other in the store's bytes, from the offset of
            // its entry.
            std::memcpy(stored, global->GetValueBytes() + global->GetValueOffsetAt(at), sizeof(stored));
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(stored[i], colors[i]);
        }
    }
}
bool XRActive() { return true; }

// Builds a camera-facing renderer while an XR device reports active (the device is removed
// again right after, as when it goes away).
std::unique_ptr<CameraFacingTreeRenderer> MakeFacingRenderer(TreeDatabase& trees, bool xr)
{
    // A local like this may be registered because it is taken out again before the function
    // returns. The renderer keeps the imposter it made meanwhile.
    VRDeviceModuleInterface device;
    device.IsActive = &XRActive;
    const VRDeviceModuleInterface* previous = GetVRDeviceInterface();
    if (xr)
        SetVRDeviceInterface(&device);
    auto renderer = std::make_unique<CameraFacingTreeRenderer>(trees, Vector3f(0.0f, 0.0f, 0.0f));
    // Done whether or not the device was set; without it the same pointer is written back.
    SetVRDeviceInterface(previous);
    return renderer;
}

// B = 100, F = 10, D = 200: nearer than 90 mesh only, 90 to 110 both, from 110 billboard only;
// the mesh's alpha falls from 1 at 100 to 0 at 110, no squash, shadows on; the three vectors.
TEST_F(TreeCellsTest, CameraFacingBandsDrawBothAndFadeByAlpha)
{
    const Vector3f size(1000.0f, 50.0f, 1000.0f);
    TerrainData* data = MakeTerrain(size);
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    // Two trees before the band, four inside it on both sides of the fade's start at 100, and two
    // behind it.
    const float distances[] = {50.0f, 89.0f, 91.0f, 95.0f, 105.0f, 109.5f, 111.0f, 150.0f};
    for (float d : distances)
        trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, (500.0f + d) / 1000.0f)));
    std::unique_ptr<CameraFacingTreeRenderer> renderer = MakeFacingRenderer(trees, true);
    ASSERT_NE(renderer->GetFacingImposter(), nullptr);
    const TreeRenderCamera camera = MakeCamera(Vector3f(500.0f, 10.0f, 500.0f), 0.1f, 0.0f);
    renderer->Render(camera, TreeRenderLights(), 0, 200.0f, 100.0f, 10.0f);
    // The band reaches the fade length of 10 to either side of the billboard distance of 100,
    // while the mesh begins to fade in the middle of it.
    EXPECT_FLOAT_EQ(renderer->GetBandNear(), 90.0f);
    EXPECT_FLOAT_EQ(renderer->GetBandFar(), 110.0f);
    EXPECT_FLOAT_EQ(renderer->GetFadeStart(), 100.0f);
    EXPECT_EQ(std::vector<uint64_t>(renderer->GetVisibleMeshTrees().begin(), renderer->GetVisibleMeshTrees().end()),
              (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<uint64_t>(renderer->GetLastBillboards().begin(), renderer->GetLastBillboards().end()),
              (std::vector<uint64_t>{2, 3, 4, 5, 6, 7}))
        << "in cull order, not sorted";
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(distances[i]);
        const double dist = std::fabs(static_cast<double>(renderer->GetWorldPosition(trees.GetInstances()[i]).z) - 500.0);
        const ShaderPropertyStore& store = StoreOf(*renderer, i);
        // At 105 the alpha is 0.5 and at 109.5 it is 0.05. From 90 to 100 the mesh is still opaque
        // although its billboard is drawn already, so no gap opens during the change.
        EXPECT_NEAR(VectorOf(store, "_TreeInstanceColor").w, 1.0 - std::clamp((dist - 100.0) / 10.0, 0.0, 1.0), 1e-5);
        const int32_t squash = store.FindEntry(FastPropertyName("_SquashAmount").GetId(), kShaderPropertyFloat);
        ASSERT_GE(squash, 0);
        EXPECT_FLOAT_EQ(store.GetFloatAt(squash), 1.0f) << "no squash";
        // Unlike the plain renderer, this one keeps a mesh's shadows through the whole fade.
        EXPECT_EQ(renderer->GetMeshTreeNodes()[static_cast<size_t>(renderer->GetInstanceNodes()[i])].GetShadowCastingMode(), 1u);
        EXPECT_NEAR(VectorOf(store, "_SquashPlaneNormal").w, trees.GetPrototypeData()[0].billboardWidth * 0.5f, 1e-5)
            << "no imposter squash factor";
    }
    const ShaderPropertyStore& properties = renderer->GetBillboardProperties();
    // The tree distance squared, 200 * 200 = 40000, then the near edge of the band and the length
    // of 10 in the last two parts.
    EXPECT_EQ(VectorOf(properties, "_TreeBillboardDistances"), Vector4f(40000.0f, 0.0f, 90.0f, 10.0f)) << "the individual billboards'";
    EXPECT_EQ(VectorOf(properties, "_TreeBillboardCameraFront"), Vector4f(0.0f, 0.0f, 0.0f, 0.05f));
    EXPECT_EQ(VectorOf(properties, "_TreeBillboardCameraPos"), Vector4f(500.0f, 10.0f, 500.0f, 0.0f));
    // The plain renderer's right vector must be absent: these quads turn to the camera one by one
    // and share no axis.
    EXPECT_EQ(properties.FindEntry(FastPropertyName("_TreeBillboardCameraRight").GetId(), kShaderPropertyVector), -1);
}

// F < 0: the band collapses to B and no tree is drawn twice. A zero fade length with the alpha
// fade on gives alpha 1 below B and 0 from B on (not a division by zero).
TEST_F(TreeCellsTest, CameraFacingWithoutFadeLengthDrawsEachTreeOnce)
{
    const Vector3f size(1000.0f, 50.0f, 1000.0f);
    TerrainData* data = MakeTerrain(size);
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    for (float d : {50.0f, 99.0f, 101.0f, 150.0f})
        trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, (500.0f + d) / 1000.0f)));
    std::unique_ptr<CameraFacingTreeRenderer> renderer = MakeFacingRenderer(trees, true);
    const TreeRenderCamera camera = MakeCamera(Vector3f(500.0f, 10.0f, 500.0f), 0.1f, 0.0f);
    renderer->Render(camera, TreeRenderLights(), 0, 200.0f, 100.0f, -5.0f);
    // Both edges now lie at 100, so the trees at 99 and 101 fall on different sides and neither
    // appears in both lists.
    EXPECT_EQ(std::vector<uint64_t>(renderer->GetVisibleMeshTrees().begin(), renderer->GetVisibleMeshTrees().end()),
              (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(std::vector<uint64_t>(renderer->GetLastBillboards().begin(), renderer->GetLastBillboards().end()),
              (std::vector<uint64_t>{2, 3}));

    // Filled by hand with all four trees, because a Render would not list the two beyond 100 and
    // their alpha would never be calculated.
    renderer->GetVisibleMeshTrees().clear();
    for (uint64_t i : {0, 1, 2, 3})
        renderer->GetVisibleMeshTrees().push_back(i);
    renderer->UpdateMeshTreeProperties(false, false, true, camera.forward, 0.0f, 100.0f, 1e9f, 100.0f);
    const float expected[] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(VectorOf(StoreOf(*renderer, i), "_TreeInstanceColor").w, expected[i]) << i;
}

// Without an XR device at construction the variant has no imposter and draws exactly as the
// plain renderer (billboards sorted farthest first, the plain billboard vectors).
TEST_F(TreeCellsTest, CameraFacingWithoutItsImposterDrawsAsThePlainRenderer)
{
    const Vector3f size(1000.0f, 50.0f, 1000.0f);
    TerrainData* data = MakeTerrain(size);
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    XorshiftRandom random(5);
    // Three times the leaf limit, so there are several cells to cull and batch.
    for (int k = 0; k < 1500; ++k)
        trees.GetInstances().push_back(Instance(Vector3f(random.GetFloat(), 0.0f, random.GetFloat())));
    std::unique_ptr<CameraFacingTreeRenderer> facing = MakeFacingRenderer(trees, false);
    EXPECT_EQ(facing->GetFacingImposter(), nullptr);
    TreeRenderer plain(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    const TreeRenderCamera camera = MakeCamera(Vector3f(300.0f, 20.0f, 400.0f), 0.1f, 0.6f);
    std::vector<std::vector<uint64_t>> a, b;
    // Each renderer has its own cells and batches over the shared database, so neither drawing can
    // influence the other.
    facing->Render(camera, TreeRenderLights(), 0, 400.0f, 120.0f, 20.0f);
    const std::string facingClasses = Classes(*facing, a);
    plain.Render(camera, TreeRenderLights(), 0, 400.0f, 120.0f, 20.0f);
    EXPECT_EQ(facingClasses, Classes(plain, b));
    EXPECT_EQ(a, b);
    // Two empty results would be equal as well; this shows that billboards were really compared.
    EXPECT_FALSE(facing->GetLastBillboards().empty());
    EXPECT_GE(facing->GetBillboardProperties().FindEntry(FastPropertyName("_TreeBillboardCameraRight").GetId(), kShaderPropertyVector), 0);
}
// Each renderer's billboard material: its own shader when listed; otherwise the error naming it
// and "Diffuse" instead. The camera-facing variant's material takes its own atlas.
TEST_F(TreeCellsTest, BillboardMaterialsFindTheirShadersOrFallBackToDiffuse)
{
    Object* previousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
    auto* mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
    // The renderers look their shaders up by name while they are constructed, so the test's own
    // list must be in place before the first one is made.
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    // Makes a shader with one pass and a default for _MainTex, so that a material using it has a
    // texture property to fill, and lists it under its name. The shader itself is destroyed in
    // TearDown.
    const auto makeShader = [&](const char* name) {
        ShaderRuntime* runtime = test::MakeTestRuntime(name, {test::MakeTestSubShader(0, {test::TestPassDesc{}})});
        ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemShader);
        store->SetTextureDefault(TexturePropertyIds(FastPropertyName("_MainTex").GetId()));
        runtime->SetDefaultProperties(store);
        // Gives up the reference from Create; the runtime was given the store just before and goes
        // on using it.
        store->Release();
        Shader* shader = test::MakeTestShader(name, runtime);
        m_Objects.push_back(shader->GetInstanceID());
        mapper->AddShaderWithName(String(name), shader->GetInstanceID());
        return shader;
    };
    Shader* diffuse = makeShader("Diffuse");
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 10.0f, 100.0f));
    SetMeshPrototype(*data, AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetInstances().push_back(Instance(Vector3f(0.5f, 0.0f, 0.5f)));
    // Counts the messages that contain the text, so an error that came twice is noticed as well as
    // a missing one.
    const auto errors = [](const test::LogCapture& log, const std::string& text) {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    };
    const std::string plainError = "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/BillboardTree "
                                   "shader in Graphics settings.";
    const std::string facingError = "Unable to find shaders used for the terrain engine. Please include "
                                    "Nature/Terrain/CameraFacingBillboardTree shader in Graphics settings.";
    // The missing case has to come first, because shaders added to the list stay in it for the
    // rest of the test.
    for (const bool listed : {false, true})
    {
        SCOPED_TRACE(listed ? "listed" : "missing");
        Shader* plainShader = listed ? makeShader("Hidden/TerrainEngine/BillboardTree") : diffuse;
        Shader* facingShader = listed ? makeShader("Hidden/TerrainEngine/CameraFacingBillboardTree") : diffuse;
        // The capture must begin before the renderers are made, since the errors are reported
        // during their construction.
        test::LogCapture log;
        TreeRenderer plain(trees, Vector3f(0.0f, 0.0f, 0.0f), true);
        std::unique_ptr<CameraFacingTreeRenderer> facing = MakeFacingRenderer(trees, true);
        ASSERT_NE(plain.GetBillboardMaterial(), nullptr);
        ASSERT_NE(facing->GetBillboardMaterial(), nullptr);
        // When the shader is not listed the expected one is Diffuse, so the material exists in
        // both cases and differs just in its shader.
        EXPECT_EQ(plain.GetBillboardMaterial()->GetShader(), plainShader);
        EXPECT_EQ(facing->GetBillboardMaterial()->GetShader(), facingShader);
        EXPECT_EQ(plain.GetBillboardMaterial()->GetHideFlags(), 61);
        EXPECT_EQ(facing->GetBillboardMaterial()->GetHideFlags(), 61);
        EXPECT_EQ(errors(log, plainError), listed ? 0 : 1);
        EXPECT_EQ(errors(log, facingError), listed ? 0 : 1);
        static const FastPropertyName kMainTex("_MainTex");
        EXPECT_EQ(plain.GetBillboardMaterial()->GetTexture(kMainTex), plain.GetImposters()->GetTexture());
        EXPECT_EQ(facing->GetBillboardMaterial()->GetTexture(kMainTex), facing->GetFacingImposter()->GetTexture()) << "its own atlas";
    }
    // The earlier list goes back into the slot before the test's own is deleted. The renderers
    // were locals of the loop and are gone by now.
    SetGameManagerByIndex(kManagerSlotScriptMapper, previousMapper);
    Object::Delete(mapper);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
