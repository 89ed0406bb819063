// The blend-shape weight binder as the animation module meets it: a stand-in module in the
// "Animation" slot records registrations and withdrawals and binds curves the way the module
// does (the first registered binder of the target's class or a base that claims the name and
// resolves it). Covered: which curve names bind to which channel, the name hashes against
// Python's zlib, reading and writing weights, the serialized paths both ways with hostile paths
// refused, the binder's life from the class initialisation to its clean-up, and a sampled clip
// driving the weights and, through them, the vertices the processor skinning writes.
#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/SkinnedTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The animation module as far as binders meet it. One at a time is installed; its operations
// reach it through s_Installed. Its lists are reserved up front, so that recording allocates
// nothing while a test counts blocks.
class StandInAnimationModule
{
public:
    // One record serves both as an entry in the log of what happened and as a row of the
    // registration table; rows of the table have withdrawal false.
    struct Event
    {
        bool withdrawal;
        const TypeRecord* type;
        BoundPropertyKind kind;
        // Not owned. Once the binder has been cleaned up, this pointer in a past event is good
        // only for comparing addresses.
        PropertyBinder* binder;
        // Live blocks of the "Animation" allocator at the event.
        int64_t animationBlocks;
    };

    // With offersWithdrawal false the withdrawal entry keeps whatever AnimationModuleInterface
    // starts with, which is how a test stands for a module that can only register.
    explicit StandInAnimationModule(bool offersWithdrawal = true)
    {
        m_Record.RegisterBindingInterface = &Register;
        if (offersWithdrawal)
            m_Record.UnregisterBindingInterface = &Withdraw;
        // Room for 16 entries; a longer run of registrations would make the vectors grow, and so
        // allocate, in the middle of a block count.
        events.reserve(16);
        m_Table.reserve(16);
        // Set before the interface goes into the slot, because Register and Withdraw are static
        // and dereference s_Installed without a check.
        s_Installed = this;
        SetAnimationInterface(&m_Record);
    }
    ~StandInAnimationModule()
    {
        // The reverse of the constructor's order: the slot is emptied first, so no call can come
        // through it once s_Installed is null.
        SetAnimationInterface(nullptr);
        s_Installed = nullptr;
    }
    // The slot points at m_Record inside this object and s_Installed at the object itself, so a
    // copy would not be the one installed and its destructor would empty the slot for the
    // original.
    StandInAnimationModule(const StandInAnimationModule&) = delete;
    StandInAnimationModule& operator=(const StandInAnimationModule&) = delete;

    // Binds a curve of the property on the target; false when no binder takes it.
    bool Bind(Object& target, const char* property, bool objectReference, BoundProperty& bound, GenericBinding* generated = nullptr)
    {
        // Registration order decides: the first binder that accepts the name settles the outcome,
        // whether or not it can then resolve it.
        for (const Event& registration : m_Table)
        {
            if (!target.IsDerivedFrom(registration.type))
                continue;
            GenericBinding binding;
            // The kind and the curve type are filled in before the binder is asked;
            // GenerateBinding adds the attribute.
            binding.customType = static_cast<uint8_t>(registration.kind);
            binding.isPPtrCurve = objectReference ? 1 : 0;
            // A refused name only moves the search on to the next registration, unlike a failed
            // BindValue below, which ends it.
            if (!registration.binder->GenerateBinding(String(property), objectReference, binding))
                continue;
            // Handed out before the value is resolved, so the caller's generated binding can be
            // filled even when Bind returns false.
            if (generated != nullptr)
                *generated = binding;
            // Worked on as a local so that the caller's bound property stays untouched when the
            // target cannot resolve the name.
            BoundProperty candidate;
            candidate.kind = registration.kind;
            candidate.binder = registration.binder;
            candidate.target = &target;
            // A null type record means that the binder knows the name but this target has nothing
            // for it, such as a renderer without a mesh. Later registrations are not tried.
            if (registration.binder->BindValue(target, binding, candidate) == nullptr)
                return false;
            bound = candidate;
            return true;
        }
        return false;
    }

    // Gives the earliest registration of the kind, or null when there was none or it has been
    // withdrawn. Callers that dereference the result at once rely on having registered first.
    PropertyBinder* BinderOfKind(BoundPropertyKind kind) const
    {
        for (const Event& registration : m_Table)
            if (registration.kind == kind)
                return registration.binder;
        return nullptr;
    }

    std::vector<Event> events;

private:
    static void Register(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
    {
        // The block count is taken here, during the call, so that a test can later tell what was
        // allocated at that moment.
        const Event event{false, &type, kind, &binder, test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation)};
        // The table follows what is currently registered and shrinks on withdrawal; events only
        // grows, so its indices stay valid through a test.
        s_Installed->m_Table.push_back(event);
        s_Installed->events.push_back(event);
    }
    static void Withdraw(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
    {
        StandInAnimationModule& module = *s_Installed;
        const Event event{true, &type, kind, &binder, test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation)};
        // The binder must still be alive: a freed one fails here under the address sanitizer.
        BoundProperty none;
        EXPECT_EQ(binder.GetPPtrValue(none), 0);
        module.events.push_back(event);
        // Type, kind and binder must all match for a row to go; a withdrawal that differs in one
        // of them leaves the table as it was, which BinderOfKind then shows.
        std::erase_if(module.m_Table, [&](const Event& r) { return r.type == &type && r.kind == kind && r.binder == &binder; });
    }

    static StandInAnimationModule* s_Installed;
    AnimationModuleInterface m_Record;
    std::vector<Event> m_Table;
};
StandInAnimationModule* StandInAnimationModule::s_Installed = nullptr;

// Describes one channel for MakeShapedMesh. An empty delta list gives a frame of no vertices,
// which is enough for tests that look only at names, indices and weights.
struct ChannelShape
{
    const char* name;
    // Vertex deltas of its one frame (full weight 100), by vertex.
    std::vector<std::pair<uint32_t, Vector3f>> deltas;
};

// The complete CRC-32, including the closing step, over the bytes before the terminating zero.
// MakeShapedMesh stores it as the channel's hash, to agree with the attribute that the binder
// generates.
uint32_t Crc(const char* text) { return Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text))); }

class BlendShapeWeightBindingTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        test::RendererTestWorld::SetUp();
        // Starting without a binder lets the first registration in a test reach that test's own
        // module and keeps its event counts starting at zero.
        UnregisterBlendShapeWeightBinding();
    }
    void TearDown() override
    {
        // The slot is empty by now, so a binder left by the test is freed with no module to
        // withdraw it from.
        UnregisterBlendShapeWeightBinding();
        // The objects go before the base fixture takes down the world they were created in.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        test::RendererTestWorld::TearDown();
    }

    // The strip, with one frame (full weight 100) for each channel.
    Mesh& MakeShapedMesh(const std::vector<ChannelShape>& channels)
    {
        Mesh& mesh = MakeMesh(AABB(Vector3f(1.5f, 0.0f, 0.0f), Vector3f(1.5f, 0.5f, 0.5f)));
        test::FillStripMesh(mesh);
        BlendShapeData shapes;
        for (const ChannelShape& shape : channels)
        {
            MeshBlendShape frame;
            // The deltas of all frames share one array, and a frame is a range in it. The start
            // must be read before this frame's deltas are added: with one delta for the first
            // channel and two for the second, the ranges are start 0, count 1 and start 1, count
            // 2.
            frame.firstVertex = uint32_t(shapes.vertices.size());
            frame.vertexCount = uint32_t(shape.deltas.size());
            for (const auto& [index, delta] : shape.deltas)
            {
                BlendShapeVertex vertex;
                vertex.index = index;
                vertex.vertex = delta;
                shapes.vertices.push_back(vertex);
            }
            MeshBlendShapeChannel channel;
            channel.name.Assign(shape.name, kMemDefault);
            // A generated binding carries the name as a hash in its attribute, so the channel must
            // hold the same hash for a curve to find it.
            channel.nameHash = Crc(shape.name);
            // Taken before the frame is pushed, so channel i points at frame i. The full weights
            // must grow in step with the frames, one entry for each.
            channel.frameIndex = int32_t(shapes.shapes.size());
            channel.frameCount = 1;
            shapes.shapes.push_back(frame);
            shapes.fullWeights.push_back(100.0f);
            shapes.channels.push_back(channel);
        }
        mesh.SetBlendShapeData(shapes);
        return mesh;
    }

    // The object is remembered for TearDown, so callers do not destroy it. A null mesh leaves the
    // renderer without one, for the cases where nothing can be resolved.
    SkinnedMeshRenderer& MakeSkinned(const char* name, Mesh* mesh)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "SkinnedMeshRenderer", nullptr);
        m_Objects.push_back(gameObject);
        SkinnedMeshRenderer& renderer = *gameObject->QueryComponent<SkinnedMeshRenderer>();
        if (mesh != nullptr)
            renderer.SetMesh(mesh);
        return renderer;
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(BlendShapeWeightBindingTest, CurveNamesBindToTheChannelOfTheirNameOnTheRenderersMesh)
{
    StandInAnimationModule module;
    RegisterBlendShapeWeightBinding();
    // "" hashes to 0: the channel the bare prefix finds.
    Mesh& faceMesh = MakeShapedMesh({{"A", {}}, {"Smile", {}}, {"C", {}}});
    Mesh& blankMesh = MakeShapedMesh({{"Brow", {}}, {"", {}}});
    SkinnedMeshRenderer& face = MakeSkinned("Face", &faceMesh);
    SkinnedMeshRenderer& blank = MakeSkinned("Blank", &blankMesh);
    SkinnedMeshRenderer& bare = MakeSkinned("NoMesh", nullptr);
    MeshRenderer& plain = MakeRenderer("Plain");

    struct Row
    {
        const char* property;
        bool objectReference;
        Object* target;
        int channel; // -1: the curve stays unbound
    };
    // The prefix must match exactly, in case and up to the dot. The other refusals are an
    // object-reference curve, a name the mesh lacks, a renderer with no mesh, a target of another
    // class, and a serialized path used as a curve name.
    const Row rows[] = {
        {"blendShape.Smile", false, &face, 1},  {"blendShape.C", false, &face, 2},       {"BlendShape.Smile", false, &face, -1},
        {"blendShapes.Smile", false, &face, -1}, {"blendshape.Smile", false, &face, -1}, {"blendShape.Smile", true, &face, -1},
        {"blendShape.Frown", false, &face, -1},  {"blendShape.", false, &face, -1},      {"blendShape.", false, &blank, 1},
        {"blendShape.Smile", false, &bare, -1},  {"blendShape.Smile", false, &plain, -1}, {"m_BlendShapeWeights.Array.data[1]", false, &face, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.property) + (row.objectReference ? " (object reference) on " : " on ") + row.target->GetName());
        BoundProperty bound;
        // Stops the test on a wrong answer, since the bound property is only meaningful after a
        // successful bind.
        ASSERT_EQ(module.Bind(*row.target, row.property, row.objectReference, bound), row.channel >= 0);
        if (row.channel < 0)
            continue;
        // The slot holds the index itself cast to a pointer, not an address: channel 2 is stored
        // as the pointer value 2. It must not be dereferenced, and channel 0 looks like a null
        // pointer.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bound.value), uintptr_t(row.channel)) << "the channel index in the value slot";
        EXPECT_EQ(bound.kind, kBoundPropertySkinnedMeshRenderer);
    }

    // The value type is the engine's placeholder record, the same one for every bound curve.
    GenericBinding binding;
    BoundProperty bound;
    ASSERT_TRUE(module.Bind(face, "blendShape.Smile", false, bound, &binding));
    PropertyBinder& binder = *module.BinderOfKind(kBoundPropertySkinnedMeshRenderer);
    // Bind keeps only whether the result was null, so the binder is asked again directly, with the
    // binding it generated, to see the type record.
    const TypeRecord* type = binder.BindValue(face, binding, bound);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "[UNREGISTERED]");
    EXPECT_EQ(type->classID, -1);
    EXPECT_EQ(type, &GetPlaceholderTypeRecord());
    // Object references are not this binder's: setting does nothing, getting gives 0.
    face.SetBlendShapeWeight(1, 30.0f);
    binder.SetPPtrValue(bound, 1234);
    EXPECT_EQ(binder.GetPPtrValue(bound), 0);
    // Were 1234 taken for a weight of the bound index 1, it would have replaced the 30 set above.
    EXPECT_EQ(face.GetBlendShapeWeight(1), 30.0f);
}

TEST_F(BlendShapeWeightBindingTest, TheAttributeIsTheCrc32OfTheChannelNameAsZlibComputesIt)
{
    StandInAnimationModule module;
    RegisterBlendShapeWeightBinding();
    PropertyBinder* binder = module.BinderOfKind(kBoundPropertySkinnedMeshRenderer);
    ASSERT_NE(binder, nullptr);
    // The hash runs over bytes, so two names hold multi-byte UTF-8. The octal escapes are needed
    // because a hexadecimal escape before "cheln" would take the c as another digit; an octal one
    // ends after three digits.
    const char* names[] = {"", "Smile", "mouth_open.L", "L\303\244cheln", "\xe7\xac\x91\xe9\xa1\x94"};
    std::string script = "import zlib\nfor n in [";
    for (const char* name : names)
    {
        script += "b'";
        for (const char* c = name; *c != '\0'; ++c)
        {
            char escaped[8];
            // The cast to uint8_t keeps bytes above 127 from being sign-extended: 0xc3 prints as
            // \xc3, not \xffffffc3. Four characters and the terminator fit in the buffer of eight.
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", unsigned(uint8_t(*c)));
            script += escaped;
        }
        script += "',";
    }
    script += "]: print(zlib.crc32(n))\n";
    // The script sits in double quotes for the shell, so it uses only single quotes itself; the
    // shell leaves a backslash before an x as it is, and Python decodes the escapes.
    const std::string output = test::CommandOutput("/usr/bin/python3 -c \"" + script + "\"");
    std::vector<uint32_t> expected;
    for (size_t at = 0; at < output.size();)
    {
        // A last line without a newline gives npos, and substr then takes the rest of the output.
        const size_t end = output.find('\n', at);
        expected.push_back(uint32_t(std::stoul(output.substr(at, end - at))));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    // The check comes before the loop that indexes expected by name, and prints the output so that
    // a failed Python run can be read.
    ASSERT_EQ(expected.size(), std::size(names)) << output;
    for (size_t i = 0; i < std::size(names); ++i)
    {
        GenericBinding binding;
        ASSERT_TRUE(binder->GenerateBinding(String((std::string("blendShape.") + names[i]).c_str()), false, binding));
        EXPECT_EQ(binding.attribute, expected[i]) << "name " << i;
    }
    EXPECT_EQ(expected[0], 0u) << "the bare prefix";
}

TEST_F(BlendShapeWeightBindingTest, BoundWeightsAreReadAndWrittenThroughTheRendererByTheBoundIndex)
{
    StandInAnimationModule module;
    RegisterBlendShapeWeightBinding();
    Mesh& threeChannels = MakeShapedMesh({{"A", {}}, {"B", {}}, {"C", {}}});
    SkinnedMeshRenderer& renderer = MakeSkinned("Face", &threeChannels);
    BoundProperty c;
    ASSERT_TRUE(module.Bind(renderer, "blendShape.C", false, c));
    PropertyBinder& binder = *c.binder;
    binder.SetFloatValue(c, 62.5f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 62.5f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 0.0f) << "only the bound channel";
    EXPECT_EQ(binder.GetFloatValue(c), 62.5f);
    // Negative weights are stored and returned as they are; nothing on this path clamps them.
    renderer.SetBlendShapeWeight(2, -7.0f);
    EXPECT_EQ(binder.GetFloatValue(c), -7.0f) << "read back from the renderer, not kept";

    // An index past the weights reads 0, as the renderer answers.
    BoundProperty beyond = c;
    // The mesh has three channels, so 12 lies well outside the weights. Only the value slot
    // changes; the target is still the same renderer.
    beyond.value = reinterpret_cast<void*>(uintptr_t(12));
    EXPECT_EQ(binder.GetFloatValue(beyond), 0.0f);

    // A mesh change does not rebind: the old index meets the new mesh's range checks.
    Mesh& oneChannel = MakeShapedMesh({{"A", {}}});
    renderer.SetMesh(&oneChannel);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.value), 2u);
    test::LogCapture log;
    // The curve still says channel 2 while the mesh now has only channel 0. The write must be
    // reported and dropped, not redirected to the channel that exists.
    binder.SetFloatValue(c, 10.0f);
    EXPECT_TRUE(log.Contains("Array index (2) is out of bounds (size=1)"));
    EXPECT_EQ(binder.GetFloatValue(c), 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 0.0f) << "nothing written elsewhere";
}

TEST_F(BlendShapeWeightBindingTest, SerializedPathsTranslateBothWaysAndHostilePathsGiveNothing)
{
    StandInAnimationModule module;
    RegisterBlendShapeWeightBinding();
    PropertyBinder& binder = *module.BinderOfKind(kBoundPropertySkinnedMeshRenderer);
    Mesh& mesh = MakeShapedMesh({{"A", {}}, {"B", {}}, {"C", {}}});
    SkinnedMeshRenderer& renderer = MakeSkinned("Face", &mesh);
    SkinnedMeshRenderer& bare = MakeSkinned("NoMesh", nullptr);
    MeshRenderer& plain = MakeRenderer("Plain");

    // An empty attribute in a row means that the path must be refused.
    struct Row
    {
        const char* path;
        Object* target;
        const char* attribute;
    };
    // The large numbers catch a parser that wraps at 32 bits: 4294967296 would become 0 and name
    // channel A, 4294967298 would become 2 and name channel C, and 2147483648 is one past the
    // largest signed value. A leading zero is accepted, but signs, blanks, a missing bracket and
    // trailing text are not.
    const Row rows[] = {
        {"m_BlendShapeWeights.Array.data[0]", &renderer, "blendShape.A"},
        {"m_BlendShapeWeights.Array.data[2]", &renderer, "blendShape.C"},
        {"m_BlendShapeWeights.Array.data[02]", &renderer, "blendShape.C"},
        {"m_BlendShapeWeights.Array.data[3]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[2]", &bare, ""},
        {"m_BlendShapeWeights.Array.data[2]", &plain, ""},
        {"m_BlendShapeWeights.Array.data[-1]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[+2]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[ 2]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[4294967296]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[4294967298]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[2147483648]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[2", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[2]x", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[2]]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[]", &renderer, ""},
        {"m_BlendShapeWeights.Array.data[", &renderer, ""},
        {"m_blendShapeWeights.Array.data[2]", &renderer, ""},
        {"m_Materials.Array.data[0]", &renderer, ""},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(binder.SerializedPathToAttribute(*row.target, String(row.path)).c_str(), row.attribute)
            << row.path << " on " << row.target->GetName();

    BoundProperty bound;
    // No target is set here: this direction writes out the index in the value slot without asking
    // whether such a channel exists, up to the largest signed 32-bit value.
    for (uintptr_t index : {uintptr_t(0), uintptr_t(12), uintptr_t(2147483647)})
    {
        bound.value = reinterpret_cast<void*>(index);
        EXPECT_STREQ(binder.BoundPropertyToSerializedPath(bound).c_str(),
                     ("m_BlendShapeWeights.Array.data[" + std::to_string(index) + "]").c_str());
    }
    // A bound curve's path leads back to its attribute.
    ASSERT_TRUE(module.Bind(renderer, "blendShape.B", false, bound));
    // Channel B has index 1, so the path in between is m_BlendShapeWeights.Array.data[1].
    EXPECT_STREQ(binder.SerializedPathToAttribute(renderer, binder.BoundPropertyToSerializedPath(bound)).c_str(), "blendShape.B");
}

TEST_F(BlendShapeWeightBindingTest, TheClassInitialisationRegistersTheBinderOnlyWithTheModuleAndItsCleanUpWithdrawsIt)
{
    // Without the module nothing is made.
    ASSERT_EQ(GetAnimationInterface(), nullptr);
    SkinnedMeshRenderer::InitializeClass();
    EXPECT_EQ(GetBlendShapeWeightBinding(), nullptr);

    test::LogCapture log;
    {
        // The class comes back as the player has it even when a check below gives up early.
        struct InitializeAgain
        {
            // An ASSERT returns from the test at once, so only a destructor is sure to run. This
            // object is declared before the module and therefore destroyed after it: the slot is
            // empty again when the class is initialised, and no binder is made.
            ~InitializeAgain() { SkinnedMeshRenderer::InitializeClass(); }
        } initializeAgain;
        StandInAnimationModule module;
        SkinnedMeshRenderer::InitializeClass();
        PropertyBinder* binder = GetBlendShapeWeightBinding();
        ASSERT_NE(binder, nullptr);
        EXPECT_EQ(module.BinderOfKind(kBoundPropertySkinnedMeshRenderer), binder);
        // A repeated initialisation must keep the existing binder; a second registration would
        // show up as a second event.
        SkinnedMeshRenderer::InitializeClass();
        ASSERT_EQ(module.events.size(), 1u) << "registered once";
        EXPECT_FALSE(module.events[0].withdrawal);
        EXPECT_EQ(module.events[0].type, SkinnedMeshRenderer::GetStaticTypeRecord());
        EXPECT_EQ(module.events[0].kind, kBoundPropertySkinnedMeshRenderer);

        SkinnedMeshRenderer::CleanupClass();
        ASSERT_EQ(module.events.size(), 2u);
        EXPECT_TRUE(module.events[1].withdrawal);
        EXPECT_EQ(module.events[1].type, SkinnedMeshRenderer::GetStaticTypeRecord());
        EXPECT_EQ(module.events[1].kind, kBoundPropertySkinnedMeshRenderer);
        // The binder has been freed by now, so its address is compared and nothing is called on
        // it.
        EXPECT_EQ(module.events[1].binder, binder);
        EXPECT_EQ(module.BinderOfKind(kBoundPropertySkinnedMeshRenderer), nullptr) << "the module holds no binder";
        EXPECT_EQ(GetBlendShapeWeightBinding(), nullptr);
    }
    // Initialised again without the module: its manager, and no binder.
    EXPECT_NE(SkinnedMeshRendererManager::Get(), nullptr);
    EXPECT_EQ(GetBlendShapeWeightBinding(), nullptr);
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(log.Records().empty()) << log.Messages().front();
}

TEST_F(BlendShapeWeightBindingTest, TheBinderIsOneAlignedAnimationBlockFreedOnlyAfterItsWithdrawal)
{
    StandInAnimationModule module;
    // Taken after the module is built and before the registration, so that the difference is the
    // binder alone.
    const int64_t baseline = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation);
    RegisterBlendShapeWeightBinding();
    PropertyBinder* binder = GetBlendShapeWeightBinding();
    ASSERT_NE(binder, nullptr);
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation), baseline + 1) << "one block under \"Animation\"";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(binder) % 16, 0u);

    UnregisterBlendShapeWeightBinding();
    ASSERT_EQ(module.events.size(), 2u);
    EXPECT_TRUE(module.events[1].withdrawal);
    // Withdraw recorded this count while it was being called. Had the binder been freed first, it
    // would equal the baseline.
    EXPECT_EQ(module.events[1].animationBlocks, baseline + 1) << "withdrawn while still allocated";
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation), baseline) << "freed under \"Animation\"";
    EXPECT_EQ(GetBlendShapeWeightBinding(), nullptr);

    // A second clean-up finds nothing to withdraw or free.
    UnregisterBlendShapeWeightBinding();
    EXPECT_EQ(module.events.size(), 2u);
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation), baseline);
}

TEST_F(BlendShapeWeightBindingTest, ACleanUpFreesTheBinderWhenTheModuleCannotWithdrawOrIsGone)
{
    for (bool moduleStays : {true, false})
    {
        SCOPED_TRACE(moduleStays ? "module without withdrawal" : "module gone");
        // Each pass builds its own module without a withdrawal entry, and its destructor leaves
        // the slot empty for the next pass.
        StandInAnimationModule module(false);
        const int64_t baseline = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation);
        RegisterBlendShapeWeightBinding();
        ASSERT_NE(GetBlendShapeWeightBinding(), nullptr);
        if (!moduleStays)
            SetAnimationInterface(nullptr);
        UnregisterBlendShapeWeightBinding();
        EXPECT_EQ(GetBlendShapeWeightBinding(), nullptr);
        EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation), baseline);
    }
}

// A clip of two weight curves sampled over ten frames through the binder: the renderer's
// weights follow the curves and the processor skinning writes the blended vertices.
class BlendShapeClipTest : public BlendShapeWeightBindingTest
{
protected:
    // As a member it exists before SetUp and outlives TearDown, so it is there for the whole life
    // of the renderers in a test.
    test::HostBufferSpyDevice m_Device;
};

// Linear between keys (time, value), held past the ends.
struct Key
{
    float time;
    float value;
};
// Needs at least one key, with strictly rising times. For the keys (0, 0), (4, 120), (9, 20), time
// 2 gives 60 and time 6 gives 120 - 100 * 0.4 = 80.
float Sample(const std::vector<Key>& keys, float time)
{
    if (time <= keys.front().time)
        return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i)
        if (time <= keys[i].time)
        {
            // Earlier keys have been ruled out, so time lies after key i - 1 and at most at key i.
            // That makes t greater than 0 and at most 1.
            const float t = (time - keys[i - 1].time) / (keys[i].time - keys[i - 1].time);
            return keys[i - 1].value + (keys[i].value - keys[i - 1].value) * t;
        }
    return keys.back().value;
}

TEST_F(BlendShapeClipTest, ASampledClipDrivesTheWeightsAndTheSkinnedVertices)
{
    StandInAnimationModule module;
    RegisterBlendShapeWeightBinding();
    const Vector3f smileDelta(0.0f, 1.0f, 0.0f);
    const Vector3f frownVertex0(0.0f, 0.0f, 2.0f);
    const Vector3f frownVertex3(1.0f, 0.0f, 0.0f);
    // Vertex 3 is moved by both channels, which shows that their deltas add up. Vertex 0 follows
    // Frown alone, and vertices 1 and 2 must stay where they are.
    Mesh& mesh = MakeShapedMesh({{"Smile", {{3, smileDelta}}}, {"Frown", {{0, frownVertex0}, {3, frownVertex3}}}});
    SkinnedMeshRenderer& renderer = MakeSkinned("Face", &mesh);
    // Keeps the skinning from depending on whether the renderer is visible.
    renderer.SetUpdateWhenOffscreen(true);

    // The property is bound once and the result is reused in every frame; this holds because the
    // mesh does not change during the test.
    struct Curve
    {
        const char* property;
        std::vector<Key> keys;
        BoundProperty bound;
    };
    // Smile rises past its full weight (which caps the frame at 1) and falls; Frown falls to 0.
    Curve curves[] = {{"blendShape.Smile", {{0, 0}, {4, 120}, {9, 20}}, {}}, {"blendShape.Frown", {{0, 50}, {9, 0}}, {}}};
    for (Curve& curve : curves)
        ASSERT_TRUE(module.Bind(renderer, curve.property, false, curve.bound)) << curve.property;

    for (int frame = 0; frame < 10; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const float time = float(frame);
        for (Curve& curve : curves)
            curve.bound.binder->SetFloatValue(curve.bound, Sample(curve.keys, time));
        const float smile = Sample(curves[0].keys, time);
        const float frown = Sample(curves[1].keys, time);
        // The stored weight is the raw curve value: at frame 4 it reads 120, although the blending
        // below uses the frame only once in full. Exact comparison works because Sample is given
        // the same keys and time as for the write.
        EXPECT_EQ(renderer.GetBlendShapeWeight(0), smile);
        EXPECT_EQ(renderer.GetBlendShapeWeight(1), frown);
        EXPECT_EQ(curves[1].bound.binder->GetFloatValue(curves[1].bound), frown);

        // Runs after both weights are written and before the positions are read, so that the
        // buffer shows this frame's weights.
        SkinnedMeshUpdateCallback();
        const std::vector<Vector3f> positions = test::SkinnedBufferPositions(renderer);
        ASSERT_EQ(positions.size(), 4u);
        // A weight applies its frame scaled by weight / 100, at most once; 0.0001 and below not at all.
        const auto scale = [](float weight) { return weight > 0.0001f ? std::fmin(weight / 100.0f, 1.0f) : 0.0f; };
        Vector3f expected[4] = {test::kStripPositions[0], test::kStripPositions[1], test::kStripPositions[2], test::kStripPositions[3]};
        // At frame 4 Smile is 120, capped to a scale of 1, and Frown is 50 - 50 * 4 / 9, about
        // 27.78. Vertex 3 thus moves by about (0.278, 1, 0) and vertex 0 by about 0.556 along z.
        // At frame 9 Frown is 0 and only a fifth of Smile remains.
        expected[3] = expected[3] + smileDelta * scale(smile) + frownVertex3 * scale(frown);
        expected[0] = expected[0] + frownVertex0 * scale(frown);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(positions[size_t(i)].x, expected[i].x, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(positions[size_t(i)].y, expected[i].y, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(positions[size_t(i)].z, expected[i].z, 1e-5f) << "vertex " << i;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
