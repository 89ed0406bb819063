// MorixEngine.Mesh and MorixEngine.StaticBatchingHelper from C# scripts (MeshScripts.cs) on real
// Mono: meshes built, read back and compared, the edge rows of the surface, every refusal by
// exception class and exact text (blend-shape data unchanged after each), the length re-checks
// of arrays the managed side hands over, combining and static batching, and the registration
// of every internal call the two classes declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Tests go through static methods of the C# class MeshScripts. Run gives the method's answer back
// as text, MeshFrom gives back the native mesh behind the returned wrapper, and Private passes a
// named call an object[] of arguments. Expected strings are therefore as much the script's print
// format as the engine's values.
class MeshBindingsTest : public test::ObjectModelBindingTest
{
protected:
    // Meshes are remembered by instance ID instead of by pointer, because some tests destroy their
    // mesh themselves. For those the lookup finds nothing and the loop moves on, where a kept
    // pointer would dangle.
    ~MeshBindingsTest() override
    {
        for (InstanceID id : m_Meshes)
            if (Object* mesh = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(mesh);
    }

    // Every argument must be a pointer: a managed object for a reference type, or the address of a
    // local for a value type, as in &merge.
    template<class... Arguments>
    static std::string Run(const char* method, Arguments... arguments)
    {
        return ScriptOf("MeshScripts", method, arguments...);
    }
    template<class... Arguments>
    Mesh* MeshFrom(const char* method, Arguments... arguments)
    {
        // The trailing nullptr keeps the array from having zero length when there are no
        // arguments, as in Quad(). It is not counted, because the count passed on comes from the
        // parameter pack.
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        Mesh* mesh = NativeOfManaged<Mesh>(test::CallTestMethod("MeshScripts", method, list, static_cast<int>(sizeof...(Arguments))));
        // A null result is handed back untracked, so the caller has to assert on it before using
        // the mesh.
        if (mesh != nullptr)
            m_Meshes.push_back(mesh->GetInstanceID());
        return mesh;
    }
    Mesh* Quad() { return MeshFrom("Quad"); }

    static MonoArray* Vector3Array(const std::vector<Vector3f>& values) { return test::NewArrayOf(GetEngineClass(kEngineClassVector3), values); }

    // A private call's outcome with boxed or object arguments.
    static std::string Private(Mesh* mesh, const char* name, std::vector<MonoObject*> arguments)
    {
        // The array is an object[], so its stride is the size of a reference and value arguments
        // have to be boxed first, which is what Int and Bool are for.
        MonoClass* objectClass = g_ScriptingRuntime.mono_get_object_class();
        MonoArray* array = NewManagedArray(objectClass, sizeof(void*), arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i)
            SetManagedArrayObjectElement(array, static_cast<int32_t>(i), arguments[i]);
        return ScriptOf("MeshScripts", "PrivateOutcome", M(mesh), S(name), array);
    }
    static MonoObject* Int(int32_t value) { return BoxManagedValue(g_ScriptingRuntime.mono_get_int32_class(), &value); }
    static MonoObject* Bool(bool value) { return BoxManagedValue(g_ScriptingRuntime.mono_get_boolean_class(), &value); }

    std::vector<InstanceID> m_Meshes;
};

TEST_F(MeshBindingsTest, EveryChannelIndexFormSkinAndBoundsReadsBackAsWritten)
{
    EXPECT_EQ(Run("WriteAndReadBack"), "") << "the mismatches of the script";
    EXPECT_TRUE(test::TakeScriptLog().empty());
}

TEST_F(MeshBindingsTest, ColoursReadThroughTheOtherElementAreConverted)
{
    Mesh* mesh = MeshFrom("Quad");
    // The values cover both ends of the byte range, steps that come out even (51 / 255 is 0.2) and
    // steps that do not (128 / 255), so a wrong divisor such as 256 would show.
    const ColorRGBA32 bytes[4] = {{0, 128, 255, 1}, {255, 255, 255, 255}, {51, 102, 153, 204}, {7, 0, 0, 0}};
    // Picked around the clamp and the rounding: 1.2 becomes 255 and -0.1 becomes 0. 0.998 gives
    // 254.99 after the added half and truncates to 254, 0.001 gives 0.755 and so 0, while 0.002
    // gives 1.01 and so 1.
    const ColorRGBA floats[4] = {{0.5f, 1.2f, -0.1f, 1.0f}, {0.25f, 0.75f, 0.0f, 0.998f}, {0.001f, 0.002f, 1.0f, 0.5f}, {0, 0, 0, 0}};
    MonoArray* byteArray = test::NewArrayOf(GetEngineClass(kEngineClassColor32), std::vector<ColorRGBA32>(bytes, bytes + 4));
    MonoArray* floatArray = test::NewArrayOf(GetEngineClass(kEngineClassColor), std::vector<ColorRGBA>(floats, floats + 4));

    // Expected values computed here: bytes / 255 as floats; floats clamped, * 255 + 0.5, truncated.
    const std::string result = Run("ColorConversions", M(mesh), byteArray, floatArray);
    // The script answers with both conversions in one string: the bytes read as floats before the
    // bar, the floats read as bytes after it.
    const size_t bar = result.find('|');
    ASSERT_NE(bar, std::string::npos) << result;
    // The float half parsed back and compared as numbers (the script prints the shortest form).
    std::istringstream floatsRead(result.substr(0, bar));
    // Extraction splits at white space, so each item is one colour with its four components joined
    // by commas.
    for (const ColorRGBA32& c : bytes)
    {
        std::string item;
        floatsRead >> item;
        float read[4] = {};
        ASSERT_EQ(std::sscanf(item.c_str(), "%g,%g,%g,%g", &read[0], &read[1], &read[2], &read[3]), 4) << item;
        const uint8_t written[4] = {c.r, c.g, c.b, c.a};
        // Exact equality is intended: the shortest form that identifies a float parses back to
        // that same float, so printing adds no error to allow for.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(read[k], static_cast<float>(written[k]) / 255.0f) << item;
    }
    std::string bytesExpected;
    for (const ColorRGBA& c : floats)
    {
        // The separator goes before each colour, so the expected text starts with a space, as the
        // script's does. The first two colours give " 128,255,0,255 64,191,0,254".
        bytesExpected += " ";
        const float values[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k)
        {
            // Clamping has to come before scaling: 1.2 * 255 + 0.5 is 306.5, which no byte can
            // hold.
            const float clamped = values[k] < 0 ? 0 : values[k] > 1 ? 1 : values[k];
            bytesExpected += std::to_string(static_cast<int>(clamped * 255.0f + 0.5f)) + (k < 3 ? "," : "");
        }
    }
    EXPECT_EQ(result.substr(bar + 1), bytesExpected);
}

TEST_F(MeshBindingsTest, EdgeRowsOfTheSurface)
{
    Mesh* mesh = Quad();
    test::LogCapture log;
    const std::string rows = Run("EdgeRows", M(mesh));
    // One string holds all rows, split by " / ", so a change to the script's row order has to be
    // made here too. The range in the buffer message is half open: with no buffers it is [0,0),
    // which is empty, and even index 0 is refused.
    EXPECT_EQ(rows, "False / False / 0,1,2,0,2,3,2,1,0 / 1:3,2,1 / 1 / "
                    "System.ArgumentException|Invalid buffer index - got 0, should be [0,0) / null / True / True,True / 0,0");
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "subMeshCount can't be set to negative value"), 1);
    // rfind with start position 0 can match only at the beginning, so this counts messages by
    // prefix and leaves the rest of their text open.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.rfind("Sub-mesh index", 0) == 0; }), 2)
        << "both sub-mesh queries outside the range log";
    EXPECT_EQ(Run("Uv0AsVector3", M(mesh)), "0.5,2,0 3,4,0 5,6,0 7,8,0") << "the same format pads with zeros";
}

TEST_F(MeshBindingsTest, EveryInstanceCallOnADestroyedMeshThrowsWithoutAMessage)
{
    Mesh* mesh = Quad();
    // The wrapper has to be fetched while the mesh is alive; after the destroy the native pointer
    // may no longer be used to find it.
    MonoObject* managed = M(mesh);
    DestroyObjectImmediate(mesh);
    EXPECT_EQ(Run("CallsOnDeadMesh", managed), "");
}

TEST_F(MeshBindingsTest, AnUnreadableMeshLogsTheAccessErrorPerChannelAndReadsEmpty)
{
    Mesh* mesh = Quad();
    mesh->SetName("Rock");
    mesh->SetIsReadable(false);
    test::LogCapture log;
    EXPECT_EQ(Run("ReadUnreadable", M(mesh)), "0,0,0,0,0");
    std::vector<std::string> expected;
    // The order is that of the script's reads, and the whole message list is compared below, so a
    // missing, repeated or additional message fails as well.
    for (const char* property : {"vertices", "normals", "colors", "uv2", "tangents"})
        expected.push_back(std::string("Not allowed to access ") + property +
                           " on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)");
    EXPECT_EQ(log.Messages(), expected);
}

TEST_F(MeshBindingsTest, CountsAndLengthsAboveTheArraysThrowAndChangeNothing)
{
    Mesh* mesh = Quad();
    // Two vectors where the quad has four vertices. The values 5 and 6 occur nowhere in the quad,
    // so a copy in either direction would be visible afterwards.
    MonoObject* shortVectors = reinterpret_cast<MonoObject*>(Vector3Array({{5, 5, 5}, {6, 6, 6}}));
    // Three indices where the quad's sub-mesh has six.
    MonoObject* shortInts = reinterpret_cast<MonoObject*>(test::IntArray({0, 1, 2}));
    struct Row
    {
        const char* call;
        std::vector<MonoObject*> arguments;
    };
    // The write rows claim more elements than the array holds (4 against 2, 6 against 3) or a
    // negative count. The read rows offer an array too small for what the mesh would copy out. In
    // both directions the native side has to compare against the array's real length, since
    // trusting the count would run past its end.
    const Row rows[] = {
        {"SetArrayForChannelImpl", {Int(0), Int(0), Int(3), shortVectors, Int(4)}},
        {"SetArrayForChannelImpl", {Int(3), Int(0), Int(4), shortVectors, Int(4)}},
        {"SetArrayForChannelImpl", {Int(0), Int(0), Int(3), shortVectors, Int(-1)}},
        {"SetIndicesImpl", {Int(0), Int(0), shortInts, Int(6), Bool(true), Int(0)}},
        {"GetArrayFromChannelImpl", {Int(0), Int(0), Int(3), shortVectors}},
        {"GetTrianglesNonAllocImpl", {shortInts, Int(0), Bool(true)}},
        {"GetIndicesNonAllocImpl", {shortInts, Int(0), Bool(true)}},
    };
    for (const Row& row : rows)
    {
        const std::string outcome = Private(mesh, row.call, row.arguments);
        // Only the exception class is fixed here; the message after the bar may be anything.
        EXPECT_EQ(outcome.rfind("System.ArgumentException|", 0), 0u) << row.call << ": " << outcome;
    }
    std::vector<Vector3f> positions(4);
    mesh->GetVertices(positions.data());
    // Had the refused write gone through, this corner would now read (5, 5, 5).
    EXPECT_EQ(positions[0], Vector3f(0, 0, 0));
    EXPECT_EQ(positions[2], Vector3f(1, 1, 0));
    // A refused write must not leave its channel allocated either.
    EXPECT_FALSE(mesh->GetAvailableChannels() & (1u << kShaderChannelTexCoord0));
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 6u);
    EXPECT_EQ(test::ElementsOf<Vector3f>(shortVectors)[0], Vector3f(5, 5, 5)) << "nothing written into a short array";
    EXPECT_EQ(test::ElementsOf<int32_t>(shortInts), (std::vector<int32_t>{0, 1, 2}));

    // Skin read into short arrays.
    const BoneWeights4 weights[4] = {};
    // With four weights stored, the one-element array below is three short.
    mesh->SetBoneWeights(weights, 4);
    // The second argument is the element size in bytes and has to agree with the managed struct,
    // as 64 does below for a matrix of sixteen floats.
    MonoArray* oneWeight = NewManagedArray(GetEngineClass(kEngineClassBoneWeight), 32, 1);
    EXPECT_EQ(Private(mesh, "GetBoneWeightsNonAllocImpl", {reinterpret_cast<MonoObject*>(oneWeight)}).rfind("System.ArgumentException|", 0), 0u);
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindposes(poses, 2);
    MonoArray* onePose = NewManagedArray(GetEngineClass(kEngineClassMatrix4x4), 64, 1);
    EXPECT_EQ(Private(mesh, "GetBindposesNonAllocImpl", {reinterpret_cast<MonoObject*>(onePose)}).rfind("System.ArgumentException|", 0), 0u);
}

TEST_F(MeshBindingsTest, TwoQuadsCombineMergedOrOnePerSubMesh)
{
    bool merge = true;
    Mesh* merged = MeshFrom("CombineTwoQuads", &merge);
    ASSERT_NE(merged, nullptr);
    // The second quad's vertices follow the first four, so its indices 0,1,2,0,2,3 are raised by 4
    // to 4,5,6,4,6,7. Its corners lie 2 higher along y.
    EXPECT_EQ(Run("Describe", M(merged)), "8 vertices, 1 sub-meshes: [0,1,2,0,2,3,4,5,6,4,6,7] 0,0,0 1,0,0 1,1,0 0,1,0 0,2,0 1,2,0 1,3,0 0,3,0");
    // The script received the address of this variable, so changing the value is enough for the
    // second call.
    merge = false;
    Mesh* separate = MeshFrom("CombineTwoQuads", &merge);
    ASSERT_NE(separate, nullptr);
    // Vertices and indices equal the merged result; only the split into sub-meshes differs. The
    // second list still counts from the start of the shared vertices, not from 0.
    EXPECT_EQ(Run("Describe", M(separate)), "8 vertices, 2 sub-meshes: [0,1,2,0,2,3] [4,5,6,4,6,7] 0,0,0 1,0,0 1,1,0 0,1,0 0,2,0 1,2,0 1,3,0 0,3,0");
    // The corners span 0 to 1 in x and 0 to 3 in y, so this centre shows that the bounds take in
    // both quads.
    EXPECT_EQ(separate->GetBounds().GetCenter(), Vector3f(0.5f, 1.5f, 0.0f));
}

TEST_F(MeshBindingsTest, StaticBatchingMakesOneUnreadableMeshOfTheQuadsSubMeshes)
{
    Mesh* batch = MeshFrom("StaticBatch", S("Combined Mesh (root: scene)"));
    ASSERT_NE(batch, nullptr);
    EXPECT_STREQ(batch->GetName(), "Combined Mesh (root: scene)");
    EXPECT_FALSE(batch->GetIsReadable());
    EXPECT_TRUE(batch->GetKeepIndices());
    // No positions follow the index lists because the batch is unreadable. The indices can still
    // be read, which goes with the keep-indices flag checked above.
    EXPECT_EQ(Run("Describe", M(batch)), "8 vertices, 2 sub-meshes: [0,1,2,0,2,3] [4,5,6,4,6,7]");

    // The first step alone leaves the placed vertices readable, and a null name is the empty one.
    Mesh* vertices = MeshFrom("StaticBatchVertices", S(nullptr));
    ASSERT_NE(vertices, nullptr);
    EXPECT_STREQ(vertices->GetName(), "");
    // The empty brackets are the one sub-mesh without indices: this step places vertices only. The
    // second quad starts at 3 along x.
    EXPECT_EQ(Run("Describe", M(vertices)), "8 vertices, 1 sub-meshes: [] 0,0,0 1,0,0 1,1,0 0,1,0 3,0,0 4,0,0 4,1,0 3,1,0");
}

// A snapshot of the blend-shape arrays, to show that a refused call changed nothing.
std::string ShapeState(const Mesh& mesh)
{
    const BlendShapeData& data = mesh.GetBlendShapeData();
    // The text opens with the number of stored delta vertices and the number of frames over all
    // shapes. Each channel then adds its name, first frame and frame count, and the frame weights
    // come last.
    std::string text = std::to_string(data.vertices.size()) + "/" + std::to_string(data.shapes.size()) + "/";
    // The name pointer is tested first, because building a std::string from a null pointer is
    // undefined.
    for (const MeshBlendShapeChannel& channel : data.channels)
        text += std::string(channel.name.c_str() != nullptr ? channel.name.c_str() : "") + ":" + std::to_string(channel.frameIndex) + "+" +
                std::to_string(channel.frameCount) + " ";
    for (float weight : data.fullWeights)
        text += std::to_string(weight) + " ";
    return text;
}

TEST_F(MeshBindingsTest, BlendShapeCallsAnswerOrRefuseWithTheirMessagesAndARefusalChangesNothing)
{
    Mesh* mesh = Quad();
    struct Row
    {
        const char* call;
        const char* name;
        float weight;
        int32_t shape, frame, length;
        const char* expected;
    };
    const char* kIndex = "System.ArgumentException|Blend shape index out of range.";
    const char* kFrame = "System.ArgumentException|Blend shape frame index out of range.";
    const char* kOutput = "System.ArgumentException|GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
    const char* kInput = "System.ArgumentException|AddBlendShape() input arrays size must match mesh vertex count";
    // The rows form one sequence on one mesh, so their order matters. Smile gets frames at 0.5 and
    // 1, after which an equal or lower weight is refused. Once Blink follows, Smile is no longer
    // the last shape and can take no further frame, even at weight 2. The null name becomes shape
    // 2 with an empty name, which is why looking up null answers 2. Rows with several bad values
    // fix the order of the checks: shape index, then frame index, then array length.
    const Row rows[] = {
        {"Name", nullptr, 0, 0, 0, 0, kIndex},
        {"Add", "Smile", 0.5f, 0, 0, 4, "returned"},
        {"Add", "Smile", 1.0f, 0, 0, 4, "returned"},
        {"Add", "Smile", 1.0f, 0, 0, 4, "System.ArgumentException|Blend shape frame weight must be greather than previous frame weight"},
        {"Add", "Smile", 0.25f, 0, 0, 4, "System.ArgumentException|Blend shape frame weight must be greather than previous frame weight"},
        {"Add", "Blink", 1.0f, 0, 0, 4, "returned"},
        {"Add", "Smile", 2.0f, 0, 0, 4, "System.ArgumentException|Blend shape name already exists"},
        {"Add", "Frown", 1.0f, 0, 0, 3, kInput},
        {"Add", "Frown", 1.0f, 0, 0, 5, kInput},
        {"AddWithShortNormals", "Frown", 1.0f, 0, 0, 3, kInput},
        {"Add", nullptr, 1.0f, 0, 0, 4, "returned"},
        {"Name", nullptr, 0, -1, 0, 0, kIndex},
        {"Name", nullptr, 0, 3, 0, 0, kIndex},
        {"Name", nullptr, 0, 1, 0, 0, "Blink"},
        {"Name", nullptr, 0, 2, 0, 0, ""},
        {"Index", "Blink", 0, 0, 0, 0, "1"},
        {"Index", "blink", 0, 0, 0, 0, "-1"},
        {"Index", nullptr, 0, 0, 0, 0, "2"},
        {"FrameCount", nullptr, 0, 0, 0, 0, "2"},
        {"FrameCount", nullptr, 0, 3, 0, 0, kIndex},
        {"Weight", nullptr, 0, 0, 1, 0, "1"},
        {"Weight", nullptr, 0, 1, 0, 0, "1"},
        {"Weight", nullptr, 0, 0, 2, 0, kFrame},
        {"Weight", nullptr, 0, 0, -1, 0, kFrame},
        {"Weight", nullptr, 0, 5, 9, 0, kIndex},
        {"Vertices", nullptr, 0, 0, 1, 4, "returned"},
        {"Vertices", nullptr, 0, 0, 1, 3, kOutput},
        {"Vertices", nullptr, 0, 0, 7, 3, kFrame},
        {"Vertices", nullptr, 0, -1, 7, 3, kIndex},
        {"VerticesWithShortTangents", nullptr, 0, 0, 0, 3, kOutput},
    };
    for (const Row& row : rows)
    {
        // Taken anew before each call, because the accepted rows change the state that later
        // refusals are compared with.
        const std::string before = ShapeState(*mesh);
        float weight = row.weight;
        // The row is const, and the argument list needs addresses that convert to void*, so the
        // values are copied into locals.
        int32_t shape = row.shape, frame = row.frame, length = row.length;
        const std::string outcome = Run("BlendShapeOutcome", M(mesh), S(row.call), S(row.name), &weight, &shape, &frame, &length);
        EXPECT_EQ(outcome, row.expected) << row.call << " " << (row.name != nullptr ? row.name : "null") << " " << row.shape << "," << row.frame;
        // Refusals start with the exception's class name; plain answers such as "returned" or "-1"
        // skip the comparison.
        if (outcome.rfind("System.", 0) == 0)
        {
            EXPECT_EQ(ShapeState(*mesh), before) << row.call << ": a refusal changes nothing";
        }
    }
    // Four frames of four vertices give the 16. Smile owns frames 0 and 1, Blink frame 2 and the
    // unnamed shape frame 3, so each channel starts where the one before it ends.
    EXPECT_EQ(ShapeState(*mesh), "16/4/Smile:0+2 Blink:2+1 :3+1 0.500000 1.000000 1.000000 1.000000 ");
    // The frames' deltas read back: vertex i moved by i + 1 along x, no normals or tangents.
    int32_t smile = 0, second = 1;
    EXPECT_EQ(Run("FrameDeltas", M(mesh), &smile, &second), "1,0,0 2,0,0 3,0,0 4,0,0 |0,0,0 0,0,0 0,0,0 0,0,0 |0,0,0 0,0,0 0,0,0 0,0,0 |");

    // The script method has one parameter list for all its calls, so Clear is given valid
    // addresses for values it has no use for.
    float unused = 0;
    int32_t zero = 0;
    EXPECT_EQ(Run("BlendShapeOutcome", M(mesh), S("Clear"), S(nullptr), &unused, &zero, &zero, &zero), "returned");
    // Nothing follows the second slash, so the channels and weights went together with the
    // vertices and frames.
    EXPECT_EQ(ShapeState(*mesh), "0/0/");
}

// The registry check: every InternalCall method the two managed classes declare is registered
// once, in the surface's order, by the mesh registrar alone, and the registrar is marked built.
TEST_F(MeshBindingsTest, EveryDeclaredInternalCallIsRegisteredOnceByTheMeshRegistrar)
{
    std::vector<std::string> declared;
    std::istringstream lines(Run("InternalCallNames"));
    for (std::string line; std::getline(lines, line);)
        declared.push_back(line);
    ASSERT_EQ(declared.size(), 53u);

    // Registrars are numbered from 1 here, which leaves 0 to mean that none carries this class
    // list.
    size_t number = 0;
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        if (std::strcmp(GetCoreBindingRegistrars()[i].classes, "Mesh, StaticBatchingHelper") == 0)
            number = i + 1;
    ASSERT_NE(number, 0u);
    const std::vector<std::string> registered = test::RecordCoreRegistrarNames(number);
    EXPECT_EQ(registered.size(), 53u) << "51 Mesh calls and the two static-batching calls";
    // Sorted copies are compared because reflection promises no particular order. The recorded
    // list itself stays unsorted for the order checks below.
    std::vector<std::string> sortedDeclared = declared, sortedRegistered = registered;
    std::sort(sortedDeclared.begin(), sortedDeclared.end());
    std::sort(sortedRegistered.begin(), sortedRegistered.end());
    EXPECT_EQ(sortedDeclared, sortedRegistered);
    test::ExpectRegisteredOnceInOrder(registered);
    EXPECT_EQ(registered.front(), "MorixEngine.Mesh::Internal_Create");
    // Positions 0 to 50 are the 51 Mesh calls, so this is the last of them and the static-batching
    // calls begin right after it.
    EXPECT_EQ(registered[50], "MorixEngine.Mesh::CombineMeshesImpl");
    EXPECT_EQ(registered[51], "MorixEngine.StaticBatchingHelper::InternalCombineVertices");
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "MorixEngine.PropertyNameUtils::PropertyNameFromString_Injected"), 0);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
