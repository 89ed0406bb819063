// The navigation data asset's stored form against an independent writer of its field table
// (Python's struct): both byte orders (the tolerant read converting the tiles of the other one),
// the type tree's rows, the first stored form's build parameters, counts past the end and
// damaged height meshes; and the tile replacement after a build against a model of its steps.
#include "Modules/AI/Data/NavMeshData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kWriter = MORIX_AI_DATA_FIXTURES "/nav_data_stream.py";

dynamic_array<uint8_t> Written(const std::string& description, bool big)
{
    const std::string hex =
        test::RunPythonFixture(kWriter, big ? std::vector<std::string>{"stream", "big"} : std::vector<std::string>{"stream"}, description);
    const std::vector<uint8_t> bytes = test::BytesFromHex(hex);
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char digits[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        out += digits;
    }
    return out;
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

std::vector<uint8_t> GridTile(int x, bool otherOrder)
{
    test::GridTileShape shape;
    shape.tileX = x;
    test::TileBlobDescription description = test::MakeGridTile(shape);
    description.otherByteOrder = otherOrder;
    return test::WriteTileBlob(description);
}

class NavMeshDataStoredForm : public testing::Test
{
protected:
    ~NavMeshDataStoredForm() override
    {
        for (int32_t handle : added)
            GetNavigationManager()->RemoveNavMeshData(handle);
    }
    // The filled asset of the description below, in memory.
    NavMeshData* Filled()
    {
        NavMeshData* data = assets.Make({0, 1});
        data->SetName("Baked");
        for (int t = 0; t < 2; ++t)
            for (int b = 0; b < 16; ++b)
                reinterpret_cast<uint8_t*>(&data->GetNavMeshTiles()[t].m_Hash)[b] = uint8_t(16 * t + b + 1);
        NavMeshBuildSettings settings = data->GetNavMeshBuildSettings();
        settings.agentRadius = 0.3f;
        settings.agentHeight = 1.75f;
        settings.agentClimb = 0.25f;
        settings.cellSize = 0.5f;
        settings.tileSize = 256;
        data->SetNavMeshBuildSettings(settings);
        data->GetHeightmaps().push_back(HeightmapData{Vector3f(1, 2, 3), 4321});
        HeightMeshData& mesh = data->GetHeightMeshes().emplace_back();
        for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0), Vector3f(0, 0.25f, 1), Vector3f(1, 1, 1)})
            mesh.m_Vertices.push_back(v);
        for (int32_t i : {0, 1, 2, 1, 3, 2})
            mesh.m_Indices.push_back(i);
        mesh.m_Bounds = AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f));
        mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(1, 1, 1), -3, 0});
        mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(1, 0.5f, 1), 0, 1});
        mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0.25f, 0), Vector3f(1, 1, 1), 1, 1});
        AutoOffMeshLinkData link;
        link.m_Start = Vector3f(1, 0, 1);
        link.m_End = Vector3f(2, -1, 2.5f);
        link.m_Radius = 0.25f;
        link.m_LinkType = 0x1234;
        link.m_Area = 4;
        link.m_LinkDirection = 1;
        data->GetOffMeshLinks().push_back(link);
        data->SetSourceBounds(AABB(Vector3f(1, 1.5f, 1), Vector3f(2, 2.5f, 2)));
        data->SetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
        data->SetPosition(Vector3f(7, 8, 9));
        data->SetAgentTypeID(-5);
        return data;
    }
    // The same asset as the writer's description; tiles in the stored byte order.
    static std::string Description(bool otherOrder)
    {
        std::string text = "name Baked\n";
        for (int t = 0; t < 2; ++t)
        {
            std::vector<uint8_t> hash;
            for (int b = 0; b < 16; ++b)
                hash.push_back(uint8_t(16 * t + b + 1));
            text += "tile " + Hex(GridTile(t, otherOrder)) + " " + Hex(hash) + "\n";
        }
        text += "settings 0.3 1.75 0.25 0.5\n"
                "heightmap 1 2 3 4321 0\n"
                "mesh\nv 0 0 0\nv 1 0.5 0\nv 0 0.25 1\nv 1 1 1\nt 0 1 2\nt 1 3 2\nbounds 0.5 0.5 0.5 0.5 0.5 0.5\n"
                "node 0 0 0 1 1 1 -3 0\nnode 0 0 0 1 0.5 1 0 1\nnode 0 0.25 0 1 1 1 1 1\n"
                "link 1 0 1 2 -1 2.5 0.25 4660 4 1\n"
                "source 1 1.5 1 2 2.5 2\nrotation 0 0.6 0 0.8\nposition 7 8 9\nagent -5\n";
        return text;
    }
    void ExpectFilled(const NavMeshData& back)
    {
        ASSERT_EQ(back.GetNavMeshTiles().size(), 2u);
        for (int t = 0; t < 2; ++t)
        {
            EXPECT_EQ(Bytes(back.GetNavMeshTiles()[t].m_MeshData), GridTile(t, false)) << t;
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(&back.GetNavMeshTiles()[t].m_Hash)[15], uint8_t(16 * t + 16));
        }
        EXPECT_EQ(back.GetNavMeshBuildSettings().agentRadius, 0.3f);
        EXPECT_EQ(back.GetNavMeshBuildSettings().agentHeight, 1.75f);
        EXPECT_EQ(back.GetNavMeshBuildSettings().tileSize, 256);
        ASSERT_EQ(back.GetHeightmaps().size(), 1u);
        EXPECT_EQ(back.GetHeightmaps()[0].position, Vector3f(1, 2, 3));
        EXPECT_EQ(back.GetHeightmaps()[0].terrainData, 4321);
        ASSERT_EQ(back.GetHeightMeshes().size(), 1u);
        const HeightMeshData& mesh = back.GetHeightMeshes()[0];
        ASSERT_EQ(mesh.m_Vertices.size(), 4u);
        EXPECT_EQ(mesh.m_Vertices[2], Vector3f(0, 0.25f, 1));
        ASSERT_EQ(mesh.m_Indices.size(), 6u);
        EXPECT_EQ(mesh.m_Indices[4], 3);
        ASSERT_EQ(mesh.m_Nodes.size(), 3u);
        EXPECT_EQ(mesh.m_Nodes[0].i, -3);
        EXPECT_EQ(mesh.m_Nodes[2].min, Vector3f(0, 0.25f, 0));
        EXPECT_EQ(mesh.m_Bounds, AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f)));
        ASSERT_EQ(back.GetOffMeshLinks().size(), 1u);
        const AutoOffMeshLinkData& link = back.GetOffMeshLinks()[0];
        EXPECT_EQ(link.m_End, Vector3f(2, -1, 2.5f));
        EXPECT_EQ(link.m_Radius, 0.25f);
        EXPECT_EQ(link.m_LinkType, 0x1234);
        EXPECT_EQ(link.m_Area, 4);
        EXPECT_EQ(link.m_LinkDirection, 1);
        EXPECT_EQ(back.GetSourceBounds(), AABB(Vector3f(1, 1.5f, 1), Vector3f(2, 2.5f, 2)));
        EXPECT_EQ(back.GetRotation().y, 0.6f);
        EXPECT_EQ(back.GetRotation().w, 0.8f);
        EXPECT_EQ(back.GetPosition(), Vector3f(7, 8, 9));
        EXPECT_EQ(back.GetAgentTypeID(), -5);
    }
    const TypeTree& OwnTree()
    {
        if (!builtTree)
            test::BuildObjectTypeTree(*assets.Make(), tree);
        builtTree = true;
        return tree;
    }

    test::DataAssets assets;
    std::vector<int32_t> added;
    TypeTree tree;
    bool builtTree = false;
};

// The binary write gives the writer's bytes; both binary reads and the tolerant read in the
// machine's order read them back.
TEST_F(NavMeshDataStoredForm, TheWrittenFormIsTheFieldTable)
{
    const dynamic_array<uint8_t> expected = Written(Description(false), false);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*Filled())), Bytes(expected));

    NavMeshData* binary = assets.Make();
    EXPECT_EQ(test::ReadObjectBytes(expected, *binary), expected.size());
    ExpectFilled(*binary);
    NavMeshData* tolerant = assets.Make();
    EXPECT_EQ(test::ReadObjectWithStoredTree(OwnTree(), expected, *tolerant), expected.size());
    ExpectFilled(*tolerant);
    EXPECT_STREQ(tolerant->GetName(), "Baked");
}

// A default asset: no tiles, zero bounds, identity rotation, zero position and agent type 0.
TEST_F(NavMeshDataStoredForm, ADefaultAssetWritesItsDefaults)
{
    const dynamic_array<uint8_t> expected = Written("name\n", false);
    Object* fresh = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    EXPECT_EQ(Bytes(test::WriteObjectBytes(*fresh)), Bytes(expected));
    Object::Delete(fresh);
}

// The other byte order: the tolerant read with the swap flag converts each tile's header and
// sections, so the mesh accepts the tiles; everything else reads as in the machine's order.
TEST_F(NavMeshDataStoredForm, TheOtherByteOrderLoadsTilesTheMeshAccepts)
{
    const dynamic_array<uint8_t> stored = Written(Description(true), true);
    ASSERT_FALSE(stored.empty());
    NavMeshData* back = assets.Make();
    test::LogCapture capture;
    EXPECT_EQ(test::ReadObjectWithStoredTree(OwnTree(), stored, *back, kTransferOptionSwapEndianess), stored.size());
    EXPECT_TRUE(capture.Messages().empty());
    ExpectFilled(*back);
    back->SetPosition(Vector3f(0, 0, 0));
    back->SetRotation(Quaternionf::identity());
    NavMeshBuildSettings settings = back->GetNavMeshBuildSettings();
    settings.tileSize = 12;
    back->SetNavMeshBuildSettings(settings);
    const int32_t handle = GetNavigationManager()->AddNavMeshData(back);
    ASSERT_NE(handle, 0);
    added.push_back(handle);
    EXPECT_TRUE(capture.Messages().empty());
}

// A tile whose header is damaged logs the header converter's text and stays as read; one whose
// sections do not add up logs the second text. The other tiles still convert.
TEST_F(NavMeshDataStoredForm, AFailedConversionLogsItsTextAndKeepsTheTile)
{
    std::string description = Description(true);
    std::vector<uint8_t> damaged = GridTile(0, true);
    damaged[0] ^= 0xFF; // no longer "DNAV" in either order
    std::vector<uint8_t> cut = GridTile(1, true);
    cut.resize(cut.size() - 4); // the header's counts want four bytes more
    const std::string zeros(32, '0');
    description =
        "tile " + Hex(damaged) + " " + zeros + "\ntile " + Hex(cut) + " " + zeros + "\ntile " + Hex(GridTile(2, true)) + " " + zeros + "\n";
    const dynamic_array<uint8_t> stored = Written(description, true);
    NavMeshData* back = assets.Make();
    test::LogCapture capture;
    EXPECT_EQ(test::ReadObjectWithStoredTree(OwnTree(), stored, *back, kTransferOptionSwapEndianess), stored.size());
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"!NavMeshHeaderSwapEndian(&data[0])", "!NavMeshDataSwapEndian(&data[0], data.size())"}));
    ASSERT_EQ(back->GetNavMeshTiles().size(), 3u);
    EXPECT_EQ(Bytes(back->GetNavMeshTiles()[0].m_MeshData), damaged);
    EXPECT_EQ(Bytes(back->GetNavMeshTiles()[2].m_MeshData), GridTile(2, false));
}

// The binary kinds never convert: the byte-swapping binary read keeps the blob bytes as stored.
TEST_F(NavMeshDataStoredForm, TheBinaryKindsNeverConvertTiles)
{
    const dynamic_array<uint8_t> stored = Written("tile " + Hex(GridTile(0, true)) + " " + std::string(32, '0') + "\n", true);
    NavMeshData* back = assets.Make();
    test::LogCapture capture;
    EXPECT_EQ(test::ReadObjectBytes<SwappedBinaryReadTransfer>(stored, *back), stored.size());
    ASSERT_EQ(back->GetNavMeshTiles().size(), 1u);
    EXPECT_EQ(Bytes(back->GetNavMeshTiles()[0].m_MeshData), GridTile(0, true));
    EXPECT_TRUE(capture.Messages().empty());
}

// The type tree: the fields in the table's order with their type names; every Vector3f and
// Quaternionf node carries 0x200000, the blob's UInt8 is one byte, the arrays are aligned.
TEST_F(NavMeshDataStoredForm, TheTypeTreeHasTheTableRowsAndFlags)
{
    EXPECT_EQ(OwnTree().Root().Node().version, 2);
    std::vector<test::NodeRow> rows;
    test::Flatten(OwnTree().Root(), 0, rows);
    std::vector<std::pair<std::string, std::string>> top;
    int vectorNodes = 0;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const test::NodeRow& row = rows[r];
        if (row.depth == 1)
            top.emplace_back(row.name, row.type);
        if (row.type == "Vector3f" || row.type == "Quaternionf")
        {
            ++vectorNodes;
            EXPECT_EQ(row.metaFlags & 0x200000u, 0x200000u) << row.name << " " << row.type;
        }
        if (row.name == "m_NavMeshTiles" || row.name == "m_MeshData" || row.name == "m_Heightmaps" || row.name == "m_HeightMeshes" ||
            row.name == "m_Vertices" || row.name == "m_Indices" || row.name == "m_Nodes" || row.name == "m_OffMeshLinks")
        {
            EXPECT_EQ(row.metaFlags & 0x4000u, 0x4000u) << row.name;
        }
        if (row.name == "m_MeshData")
        {
            // vector > Array > size, data (UInt8, one byte)
            ASSERT_LT(r + 3, rows.size());
            EXPECT_EQ(rows[r + 3].type, "UInt8");
            EXPECT_EQ(rows[r + 3].byteSize, 1);
        }
    }
    // Each of: m_Center, m_Extent of the source bounds, of each height mesh's bounds; the link's
    // two ends, the heightmap's position, the vertex element, a node's min and max, rotation and
    // position.
    EXPECT_EQ(vectorNodes, 12);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Name", "string"},       {"m_NavMeshTiles", "vector"},  {"m_NavMeshBuildSettings", "NavMeshBuildSettings"},
        {"m_Heightmaps", "vector"}, {"m_HeightMeshes", "vector"},  {"m_OffMeshLinks", "vector"},
        {"m_SourceBounds", "AABB"}, {"m_Rotation", "Quaternionf"}, {"m_Position", "Vector3f"},
        {"m_AgentTypeID", "int"}};
    EXPECT_EQ(top, expected);
    std::vector<std::string> meshFields;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].type == "HeightMeshData")
            for (size_t c = r + 1; c < rows.size() && rows[c].depth > rows[r].depth; ++c)
                if (rows[c].depth == rows[r].depth + 1)
                    meshFields.push_back(rows[c].name);
    EXPECT_EQ(meshFields, (std::vector<std::string>{"m_Vertices", "m_Indices", "m_Bounds", "m_Nodes"}));
}

// The first stored form: "m_NavMeshParams" goes into the build settings after the other fields;
// a float it lacks keeps the settings' value. A later form that happens to hold it ignores it.
struct StoredParams
{
    static constexpr const char* kTypeName = "NavMeshParams";
    float walkableHeight = 1.25f;
    float walkableRadius = 0.3f;
    float cellSize = 0.125f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(walkableHeight, "walkableHeight");
        transfer.Transfer(walkableRadius, "walkableRadius");
        transfer.Transfer(cellSize, "cellSize");
    }
};
struct FirstForm
{
    int version = 1;
    String m_Name;
    StoredParams m_NavMeshParams;
    NavMeshBuildSettings m_NavMeshBuildSettings;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_NavMeshParams, "m_NavMeshParams");
        transfer.Transfer(m_NavMeshBuildSettings, "m_NavMeshBuildSettings");
    }
};

TEST_F(NavMeshDataStoredForm, TheFirstFormCopiesItsParametersIntoTheSettings)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        FirstForm form;
        form.version = version;
        // Stored before the parameters, yet the parameters win: they are copied after.
        form.m_NavMeshBuildSettings.agentRadius = 0.9f;
        form.m_NavMeshBuildSettings.agentClimb = 0.6f;
        test::StoredLayoutImage<FirstForm> image(form, "NavMeshData");
        NavMeshData* back = assets.Make();
        EXPECT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *back), ~uint64_t(0));
        const NavMeshBuildSettings& settings = back->GetNavMeshBuildSettings();
        EXPECT_EQ(settings.agentRadius, version == 1 ? 0.3f : 0.9f);
        EXPECT_EQ(settings.agentHeight, version == 1 ? 1.25f : 2.0f);
        EXPECT_EQ(settings.cellSize, version == 1 ? 0.125f : 1.0f / 6.0f);
        EXPECT_EQ(settings.agentClimb, 0.6f) << "no walkableClimb stored: the settings' value stays";
        EXPECT_EQ(settings.agentSlope, 45.0f);
    }
}

// Stored counts past the end of the bytes (tiles, blob bytes, vertices, nodes): the read stops
// out of bounds and the asset holds nothing.
TEST_F(NavMeshDataStoredForm, CountsPastTheEndLeaveTheAssetEmpty)
{
    const dynamic_array<uint8_t> good = Written(Description(false), false);
    const std::vector<uint8_t> blob = GridTile(0, false);
    // Offsets of the counts: tiles after the 12-byte name, the first blob's size after it; the
    // vertex and node counts are found after the fixed fields.
    const size_t tileCount = 12, blobSize = 16;
    const size_t firstTileEnd = blobSize + 4 + ((blob.size() + 3) & ~size_t(3)) + 16;
    const size_t secondTileEnd = firstTileEnd + 4 + ((GridTile(1, false).size() + 3) & ~size_t(3)) + 16;
    const size_t vertexCount = secondTileEnd + 56 + 4 + 24 + 4;
    const size_t nodeCount = vertexCount + 4 + 48 + 4 + 24 + 24;
    for (size_t at : {tileCount, blobSize, vertexCount, nodeCount})
    {
        SCOPED_TRACE(at);
        for (bool tolerant : {false, true})
        {
            dynamic_array<uint8_t> bad = good;
            ASSERT_LT(at + 4, bad.size());
            const int32_t huge = 0x10000000;
            std::memcpy(&bad[at], &huge, 4);
            NavMeshData* back = assets.Make();
            test::LogCapture capture;
            const uint64_t consumed = tolerant ? test::ReadObjectWithStoredTree(OwnTree(), bad, *back) : test::ReadObjectBytes(bad, *back);
            EXPECT_NE(consumed, bad.size());
            EXPECT_TRUE(back->GetNavMeshTiles().empty());
            EXPECT_TRUE(back->GetHeightMeshes().empty());
            EXPECT_TRUE(back->GetHeightmaps().empty());
            EXPECT_TRUE(back->GetOffMeshLinks().empty());
        }
    }
    // The offsets above are those of the counts: the good stream holds the small ones there.
    int32_t values[4];
    for (int i = 0; const size_t at : {tileCount, blobSize, vertexCount, nodeCount})
        std::memcpy(&values[i++], &good[at], 4);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], int32_t(blob.size()));
    EXPECT_EQ(values[2], 4);
    EXPECT_EQ(values[3], 3);
}

// A stored height mesh with an index past its vertices or a node skip past its array is emptied
// with an error naming the asset; the other meshes and the tiles stay.
TEST_F(NavMeshDataStoredForm, ADamagedHeightMeshIsEmptiedAndTheRestKept)
{
    const std::string good = "mesh\nv 0 0 0\nv 1 0 0\nv 0 0 1\nt 0 1 2\nbounds 0.5 0 0.5 0.5 0 0.5\n";
    const std::vector<std::string> damaged = {
        "mesh\nv 0 0 0\nv 1 0 0\nv 0 0 1\nt 0 1 3\nbounds 0.5 0 0.5 0.5 0 0.5\n",
        "mesh\nv 0 0 0\nv 1 0 0\nv 0 0 1\nt 0 1 2\nbounds 0.5 0 0.5 0.5 0 0.5\nnode 0 0 0 1 0 1 -3 0\nnode 0 0 0 1 0 1 0 1\n"};
    for (const std::string& bad : damaged)
    {
        const dynamic_array<uint8_t> stored =
            Written("name Hills\ntile " + Hex(GridTile(0, false)) + " " + std::string(32, '0') + "\n" + good + bad, false);
        NavMeshData* back = assets.Make();
        test::LogCapture capture;
        EXPECT_EQ(test::ReadObjectBytes(stored, *back), stored.size());
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_NE(capture.Messages()[0].find("'Hills'"), std::string::npos) << capture.Messages()[0];
        ASSERT_EQ(back->GetHeightMeshes().size(), 2u);
        EXPECT_EQ(back->GetHeightMeshes()[0].m_Indices.size(), 3u);
        EXPECT_TRUE(back->GetHeightMeshes()[1].m_Vertices.empty());
        EXPECT_TRUE(back->GetHeightMeshes()[1].m_Indices.empty());
        EXPECT_TRUE(back->GetHeightMeshes()[1].m_Nodes.empty());
        EXPECT_EQ(back->GetNavMeshTiles().size(), 1u);
    }
}

// The remapping pass visits each heightmap's terrain reference and stores the answer back only
// when it writes.
TEST_F(NavMeshDataStoredForm, TheRemapVisitsEachTerrainReference)
{
    NavMeshData* data = Filled();
    data->GetHeightmaps().push_back(HeightmapData{Vector3f(0, 0, 0), 77});
    const InstanceID first = assets.Make()->GetInstanceID();
    const InstanceID second = assets.Make()->GetInstanceID();
    for (bool apply : {false, true})
    {
        test::RecordingRemap remap;
        remap.mapping = {{4321, first}, {77, second}};
        PPtrRemapTransfer transfer(kTransferOptionNone, remap, apply);
        data->VirtualTransfer(transfer);
        ASSERT_EQ(remap.visits.size(), 2u);
        EXPECT_EQ(remap.visits[0].first, 4321);
        EXPECT_EQ(remap.visits[1].first, 77);
        EXPECT_EQ(data->GetHeightmaps()[0].terrainData, apply ? first : 4321);
        EXPECT_EQ(data->GetHeightmaps()[1].terrainData, apply ? second : 77);
    }
}

struct TileCase
{
    std::vector<int> tiles, removed, added;
};

std::string CaseLine(const TileCase& c)
{
    std::ostringstream line;
    line << "tiles";
    for (int t : c.tiles)
        line << " " << t;
    line << " ; removed";
    for (int r : c.removed)
        line << " " << r;
    line << " ; added";
    for (int a : c.added)
        line << " " << a;
    return line.str();
}

// Runs the replacement on tiles whose blob is one byte, the tile's number (0: an empty tile), and
// answers as the model prints it.
std::string Replaced(test::DataAssets& assets, const TileCase& c)
{
    NavMeshData* data = assets.Make();
    for (int t : c.tiles)
    {
        NavMeshTileData& tile = data->GetNavMeshTiles().emplace_back();
        if (t != 0)
            tile.m_MeshData.push_back(uint8_t(t));
        tile.m_Hash = Hash128();
        reinterpret_cast<uint8_t*>(&tile.m_Hash)[0] = uint8_t(t);
    }
    dynamic_array<int32_t> removed(kMemTempAlloc);
    for (int r : c.removed)
        removed.push_back(r);
    dynamic_array<NavMeshTileData> added(kMemTempAlloc);
    for (int a : c.added)
    {
        NavMeshTileData& tile = added.emplace_back();
        tile.m_MeshData.push_back(uint8_t(a));
        reinterpret_cast<uint8_t*>(&tile.m_Hash)[0] = uint8_t(a);
    }
    dynamic_array<int32_t> out(kMemTempAlloc);
    out.push_back(99); // emptied first
    data->UpdateTiles(removed, added, out);
    EXPECT_TRUE(added.empty());
    std::ostringstream line;
    line << "tiles";
    for (const NavMeshTileData& tile : data->GetNavMeshTiles())
    {
        line << " " << (tile.m_MeshData.size() == 1 ? int(tile.m_MeshData[0]) : -1);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&tile.m_Hash)[0], tile.m_MeshData[0]) << "the hash moves with the bytes";
    }
    line << " ; out";
    for (int32_t o : out)
        line << " " << o;
    return line.str();
}

// The two worked examples, then random cases (repeated and outside indices included) against
// the model of the steps.
TEST_F(NavMeshDataStoredForm, UpdateTilesKeepsSurvivorsInOrderAndAppendsTheAdded)
{
    EXPECT_EQ(Replaced(assets, TileCase{{1, 2, 3, 4}, {1, 3}, {5, 6}}), "tiles 1 3 5 6 ; out 2 3");
    EXPECT_EQ(Replaced(assets, TileCase{{1, 0, 3}, {}, {}}), "tiles 1 3 ; out");

    std::mt19937 random(467);
    std::vector<TileCase> cases(1000);
    std::string input;
    for (TileCase& c : cases)
    {
        const int count = int(random() % 9);
        for (int i = 0; i < count; ++i)
            c.tiles.push_back(random() % 4 == 0 ? 0 : int(1 + random() % 200));
        const int removals = int(random() % 6);
        for (int i = 0; i < removals; ++i)
            c.removed.push_back(int(random() % 12) - 2);
        const int additions = int(random() % 5);
        for (int i = 0; i < additions; ++i)
            c.added.push_back(int(1 + random() % 200));
        input += CaseLine(c) + "\n";
    }
    const std::string model = test::RunPythonFixture(kWriter, {"update"}, input);
    std::istringstream lines(model);
    std::string expected;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        ASSERT_TRUE(std::getline(lines, expected)) << "the model answered " << i << " cases";
        ASSERT_EQ(Replaced(assets, cases[i]), expected) << CaseLine(cases[i]);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
