// The playable bindings as scripts call them: the checks' texts in their order (version before
// null, the argument exception first for playables), the restriction queries and the texture
// playables made into a graph and read back.
#include "Runtime/Mono/Services/PlayableChecks.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"

#include <cstring>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Director/CameraPlayable.h"
#include "Runtime/Director/MaterialEffectPlayable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/Director/TexturePlayableOutput.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Handle nodes cross into scripts as 64-bit integers. The pointer goes through intptr_t first, so
// the conversion also holds where pointers are narrower than 64 bits; Parse reverses the same two
// steps.
int64_t Node(const void* node) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(node)); }

// Node and version are taken by value, so their addresses can go into the argument array and stay
// good until the call returns. The result is the script's answer or, when the call throws, the
// exception's type and message joined by '|', so a test compares both outcomes as plain text.
std::string Playables(const char* method, int64_t node, uint32_t version)
{
    void* arguments[] = {&node, &version};
    return test::CallForString("PlayableScripts", method, arguments, 2);
}


// Gives each test a graph of its own plus helpers that call the script methods with raw node and
// version pairs. Passing the pair apart lets a test forge a handle, such as a live node with a
// version one too high, without touching the graph.
class PlayableBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        // A copy of the handle, so tests can build wrong versions from it while the graph keeps
        // its own.
        m_Handle = m_Graph->GetHandle();
    }
    // Playables and outputs a test leaves in the graph are not taken apart one by one; they go
    // with the graph here. A second graph made inside a test is not covered and has to be
    // destroyed there.
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    // The playable a script just made, from its "<node>:<version>" answer.
    static PlayableHandle Parse(const std::string& text)
    {
        // The refusal texts compared in these tests hold no colon, so a failed creation comes back
        // as a default handle and the caller's assertion stops the test. A good answer such as
        // "4096:70" becomes node 4096 with version 70.
        const size_t colon = text.find(':');
        PlayableHandle handle;
        if (colon == std::string::npos)
            return handle;
        // Node produced a signed 64-bit value, so the text is read back as signed before it
        // becomes a pointer again.
        handle.node = reinterpret_cast<PlayableHandleNode*>(static_cast<intptr_t>(std::stoll(text.substr(0, colon))));
        handle.version = static_cast<uint32_t>(std::stoul(text.substr(colon + 1)));
        return handle;
    }

    std::string CreateMixer()
    {
        // Creating a mixer logs that the compositing material could not be found; the capture
        // takes that message for the length of this call. The test that checks the message calls
        // the script method itself.
        test::LogCapture quiet;
        return Playables("CreateMixer", Node(m_Handle.node), m_Handle.version);
    }

    std::string CreateEffect(MonoObject* material, int32_t pass)
    {
        // Numbers are passed by address, so they need locals that can be written to; the material
        // is an object reference and goes into the array as it is, null included.
        int64_t node = Node(m_Handle.node);
        uint32_t version = m_Handle.version;
        void* arguments[] = {&node, &version, material, &pass};
        return test::CallForString("PlayableScripts", "CreateEffect", arguments, 4);
    }

    // Takes the graph's node and version from the caller instead of using m_Handle, so destroyed
    // and never-made graphs can be tried too.
    std::string CreateCamera(int64_t graphNode, uint32_t graphVersion, MonoObject* camera)
    {
        void* arguments[] = {&graphNode, &graphVersion, camera};
        return test::CallForString("PlayableScripts", "CreateCamera", arguments, 3);
    }

    // "null", "same" (the wrapper given as expected) or the text of another camera.
    static std::string GetCamera(const PlayableHandle& playable, MonoObject* expected)
    {
        // The handle is const and the argument array holds plain void pointers, so its two parts
        // are copied into locals first.
        int64_t node = Node(playable.node);
        uint32_t version = playable.version;
        void* arguments[] = {&node, &version, expected};
        return test::CallForString("PlayableScripts", "GetCamera", arguments, 3);
    }

    // Answers "returned" when the call came back without an exception, which alone does not prove
    // that the camera was stored. A null camera clears the reference.
    static std::string SetCamera(const PlayableHandle& playable, MonoObject* camera)
    {
        int64_t node = Node(playable.node);
        uint32_t version = playable.version;
        void* arguments[] = {&node, &version, camera};
        return test::CallForString("PlayableScripts", "SetCamera", arguments, 3);
    }

    PlayableGraph* m_Graph = nullptr;
    PlayableGraphHandle m_Handle;
};

// The expected texts carry the exception's type as well as its message and are compared whole, so
// a change of either one breaks the tests.
constexpr const char kGraphNeverMade[] =
    "System.InvalidOperationException|This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.";
constexpr const char kGraphNull[] =
    "System.NullReferenceException|This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that "
    "they are valid before calling methods on them.";
constexpr const char kGraphDeleted[] = "System.InvalidOperationException|This PlayableGraph is invalid. It may have been deleted.";

// The version is tested before the node: a default handle asks for the Create method.
TEST_F(PlayableBindingsTest, GraphChecksTestVersionThenNullThenLife)
{
    struct Case
    {
        int64_t node;
        uint32_t version;
        const char* expected;
    };
    // Zero and zero fails both early tests, and the message shows that the version is looked at
    // first; a live node does not rescue version zero. With version 69 the null node is what is
    // left to complain about. The last pair has a real node whose version no longer matches, which
    // reads as deleted.
    const Case cases[] = {
        {0, 0, kGraphNeverMade},
        {Node(m_Handle.node), 0, kGraphNeverMade},
        {0, 69, kGraphNull},
        {Node(m_Handle.node), m_Handle.version + 1, kGraphDeleted},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Playables("CreateMixer", c.node, c.version), c.expected) << c.node << ":" << c.version;
        // Asked after each case, so a check that reported its exception only after adding a mixer
        // would show up as a count of one.
        EXPECT_EQ(m_Graph->GetPlayableCount(), 0u) << "a refused creation makes nothing";
    }
}

// Playables use other exception types than graphs for the first two failures: ArgumentException
// and ArgumentNullException in place of InvalidOperationException and NullReferenceException.
// GetPass is called with a mixer's handle because the handle checks run before the playable's kind
// matters.
TEST_F(PlayableBindingsTest, PlayableChecksGiveTheArgumentExceptionFirst)
{
    const PlayableHandle mixer = Parse(CreateMixer());
    // The cases below build on a real node, so the test stops here if the mixer was not made.
    ASSERT_TRUE(mixer.IsValid());
    EXPECT_EQ(Playables("GetPass", 0, 0), "System.ArgumentException|The playable passed as an argument is invalid. To create a valid "
                                          "playable, please use the appropriate Create method");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this exception type.
    EXPECT_EQ(Playables("GetPass", Node(mixer.node), 0).rfind("System.ArgumentException|", 0), 0u);
    // The message is looked for inside the text instead of being compared whole, so anything else
    // the exception's text holds around it does not matter.
    const std::string null = Playables("GetPass", 0, 10);
    EXPECT_EQ(null.rfind("System.ArgumentNullException|", 0), 0u) << null;
    EXPECT_NE(null.find("The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you "
                        "use them."),
              std::string::npos)
        << null;
    EXPECT_EQ(Playables("GetPass", Node(mixer.node), mixer.version + 1),
              "System.InvalidOperationException|The playable passed as an argument is invalid. It may have been deleted.");
    // Version 3 gets past the never-made test, and the second argument then lets the null node
    // through instead of raising the null exception.
    EXPECT_TRUE(CheckPlayableValid(PlayableHandle{nullptr, 3}, true)) << "the allow-null form accepts a null node of a made handle";
}

TEST_F(PlayableBindingsTest, OutputChecksTestVersionThenNullThenLife)
{
    int64_t node = Node(m_Handle.node);
    uint32_t version = m_Handle.version;
    void* arguments[] = {&node, &version, NewManagedString("out")};
    // Parse is used for an output as well, since its text has the same two parts. The result is
    // typed as a playable handle but is not one, so the test looks at the node alone and does not
    // ask IsValid.
    const PlayableHandle output = Parse(test::CallForString("PlayableScripts", "CreateOutput", arguments, 3));
    ASSERT_NE(output.node, nullptr);
    EXPECT_EQ(Playables("GetTarget", 0, 0), "System.InvalidOperationException|This PlayableOutput is invalid. To create a valid "
                                            "PlayableOutput, please use the PlayableGraph.CreateOutput method.");
    EXPECT_EQ(Playables("GetTarget", 0, 4), "System.NullReferenceException|This PlayableOutput is null. Call IsValid() on PlayableOutputs "
                                            "to verify that they are valid before calling methods on them.");
    EXPECT_EQ(Playables("GetTarget", Node(output.node), output.version + 1),
              "System.InvalidOperationException|This PlayableOutput is invalid. It may have been deleted.");
    // The matching version passes the three checks, and "null" is then the real answer: a new
    // output has no target.
    EXPECT_EQ(Playables("GetTarget", Node(output.node), output.version), "null");
}

// An output keeps the object scripts hand it through a strong handle, across collections,
// until another replaces it; the handle checks come first.
TEST_F(PlayableBindingsTest, OutputUserDataIsKeptUntilReplaced)
{
    int64_t node = Node(m_Handle.node);
    uint32_t version = m_Handle.version;
    void* arguments[] = {&node, &version, NewManagedString("out")};
    const PlayableHandle output = Parse(test::CallForString("PlayableScripts", "CreateOutput", arguments, 3));
    ASSERT_NE(output.node, nullptr);
    // Only SetUserData takes the third argument, so the count passed is 3 for it and 2 for
    // GetUserData, where the last array entry is ignored. A null prefix hands the script a null
    // string, which stores null as the user data.
    const auto call = [&](const char* method, const char* prefix, int64_t outputNode, uint32_t outputVersion) {
        void* values[] = {&outputNode, &outputVersion, prefix != nullptr ? NewManagedString(prefix) : nullptr};
        return test::CallForString("PlayableScripts", method, values, std::strcmp(method, "SetUserData") == 0 ? 3 : 2);
    };
    const int64_t live = Node(output.node);
    // The stored object's text is the prefix followed by the output's version, so version 70 would
    // read back as "payload 70".
    const std::string expected = "payload " + std::to_string(output.version);

    EXPECT_EQ(call("GetUserData", nullptr, live, output.version), "null") << "none at first";
    EXPECT_EQ(call("SetUserData", "payload", live, output.version), "returned");
    // Collects up to the oldest generation between the set and the read. The test keeps no
    // reference to the payload itself, so its survival rests on what the output holds.
    CollectManagedGarbage(GetManagedGCMaxGeneration());
    EXPECT_EQ(call("GetUserData", nullptr, live, output.version), expected) << "the output's handle keeps it alive";
    EXPECT_EQ(call("SetUserData", nullptr, live, output.version), "returned");
    EXPECT_EQ(call("GetUserData", nullptr, live, output.version), "null");

    EXPECT_EQ(call("GetUserData", nullptr, 0, 0), "System.InvalidOperationException|This PlayableOutput is invalid. To create a valid "
                                                  "PlayableOutput, please use the PlayableGraph.CreateOutput method.");
    // The refused call uses the live node with a wrong version. The read after it uses the right
    // version, so a write made before the check would be seen as "late" data.
    EXPECT_EQ(call("SetUserData", "late", live, output.version + 1),
              "System.InvalidOperationException|This PlayableOutput is invalid. It may have been deleted.");
    EXPECT_EQ(call("GetUserData", nullptr, live, output.version), "null") << "a refused set changes nothing";
    // Leaves an object stored on purpose, so that TearDown destroys a graph whose output still
    // holds one.
    EXPECT_EQ(call("SetUserData", "kept", live, output.version), "returned") << "the graph's teardown releases it";
}

// A live playable of another live graph is not in this graph, and no exception says so.
TEST_F(PlayableBindingsTest, PlayableInGraphAnswersForTheGraphOfThePlayable)
{
    const PlayableHandle mixer = Parse(CreateMixer());
    // Both graphs are alive and the mixer's handle is valid, so the only thing wrong in the second
    // query is which graph owns the playable.
    PlayableGraph* other = GetDirectorManager()->CreateGraph();
    EXPECT_TRUE(CheckPlayableInGraph(m_Handle, mixer));
    EXPECT_FALSE(CheckPlayableInGraph(other->GetHandle(), mixer));
    // TearDown knows only m_Graph. The checks above do not end the test when they fail, so this
    // line is still reached.
    test::DestroyGraphNow(other);
}

// The three words answer for inputs, weights and destruction, in that order, and True means
// allowed. A new playable has no lock set and gives "True True True".
TEST_F(PlayableBindingsTest, RestrictionQueriesReadTheirBits)
{
    const PlayableHandle mixer = Parse(CreateMixer());
    EXPECT_EQ(Playables("Restrictions", Node(mixer.node), mixer.version), "True True True");
    Playable::FromHandle(mixer)->SetRestrictions(kPlayableWeightsLocked);
    EXPECT_EQ(Playables("Restrictions", Node(mixer.node), mixer.version), "True False True");
    // SetRestrictions replaces the whole set of bits. The weights lock from the call before is
    // gone, so the middle word returns to True while the other two turn False.
    Playable::FromHandle(mixer)->SetRestrictions(kPlayableInputsLocked | kPlayableDestroyLocked);
    EXPECT_EQ(Playables("Restrictions", Node(mixer.node), mixer.version), "False True False");
    EXPECT_EQ(Playables("Restrictions", Node(mixer.node), mixer.version + 1).rfind("System.InvalidOperationException|", 0), 0u);
}

// The material of a null material is null; the pass is kept; only a material-effect playable
// validates as one, and another kind's handle gets the neutral answers.
TEST_F(PlayableBindingsTest, MaterialEffectPlayablesKeepTheirMaterialAndPass)
{
    const PlayableHandle effect = Parse(CreateEffect(nullptr, 3));
    ASSERT_TRUE(effect.IsValid());
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
    // Making an effect playable from a script does not make the graph count as one that runs
    // script code.
    EXPECT_TRUE(m_Graph->IsNativeOnly());
    EXPECT_EQ(Playables("GetMaterial", Node(effect.node), effect.version), "null");
    EXPECT_EQ(Playables("GetPass", Node(effect.node), effect.version), "3");
    EXPECT_EQ(Playables("IsEffect", Node(effect.node), effect.version), "True");

    test::TestObjects objects;
    // A text asset serves as the material because the playable keeps an instance ID, which this
    // test can compare for any object.
    TextAsset* material = objects.Make<TextAsset>();
    {
        // The scripting manager is in place for this block, where a managed wrapper is made for a
        // native object.
        test::ScopedScriptingManager scope;
        int64_t node = Node(effect.node);
        uint32_t version = effect.version;
        void* arguments[] = {&node, &version, GetOrCreateManagedObject(material)};
        EXPECT_EQ(test::CallForString("PlayableScripts", "SetMaterial", arguments, 3), "returned");
        // Reads the native field directly, so the test does not rely on the script getter to prove
        // that the script setter worked.
        EXPECT_EQ(static_cast<MaterialEffectPlayable*>(Playable::FromHandle(effect))->GetMaterialID(), material->GetInstanceID());
        EXPECT_EQ(GetMaterialEffectPlayableMaterial(effect), material);
        int32_t pass = 5;
        void* passArguments[] = {&node, &version, &pass};
        EXPECT_EQ(test::CallForString("PlayableScripts", "SetPass", passArguments, 3), "returned");
        EXPECT_EQ(Playables("GetPass", node, version), "5");
    }

    const PlayableHandle mixer = Parse(CreateMixer());
    EXPECT_EQ(Playables("IsEffect", Node(mixer.node), mixer.version), "False");
    // A mixer has no pass, and -1 cannot be mistaken for the passes used here, 0, 3 and 5.
    EXPECT_EQ(Playables("GetPass", Node(mixer.node), mixer.version), "-1") << "a mixer's handle in an effect is not read as an effect";
}

// A camera playable made without a camera answers null until one is set; the camera is kept
// by instance ID and read back as the same wrapper; null clears it; a destroyed camera reads
// back as null.
TEST_F(PlayableBindingsTest, CameraPlayablesKeepTheirCameraByInstanceID)
{
    const PlayableHandle playable = Parse(CreateCamera(Node(m_Handle.node), m_Handle.version, nullptr));
    ASSERT_TRUE(playable.IsValid());
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
    EXPECT_TRUE(m_Graph->IsNativeOnly()) << "a camera playable runs no script code";
    // The cast itself checks nothing; the assertion on the script class below must hold before the
    // pointer is used as a camera playable.
    CameraPlayable* native = static_cast<CameraPlayable*>(Playable::FromHandle(playable));
    ASSERT_EQ(native->GetScriptClass(), PlayableManagedClass::CameraPlayable);
    // A remainder of 0 means the playable's address is aligned to 16 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(native) % 16, 0u);
    // Instance ID 0 stands for no camera.
    EXPECT_EQ(native->GetCameraID(), 0);
    EXPECT_EQ(GetCamera(playable, nullptr), "null");
    EXPECT_EQ(Playables("IsCamera", Node(playable.node), playable.version), "True");

    test::TestObjects objects;
    Camera* camera = objects.MakeComponent<Camera>(nullptr);
    Camera* other = objects.MakeComponent<Camera>(nullptr);
    {
        test::ScopedScriptingManager scope;
        MonoObject* managed = GetOrCreateManagedObject(camera);
        ASSERT_NE(managed, nullptr);
        EXPECT_EQ(SetCamera(playable, managed), "returned");
        EXPECT_EQ(native->GetCameraID(), camera->GetInstanceID());
        // The same wrapper is passed in as the expected one, and "same" means the script got that
        // very object back, not a second wrapper for the camera.
        EXPECT_EQ(GetCamera(playable, managed), "same");
        EXPECT_EQ(GetCameraPlayableCamera(playable), camera);
        EXPECT_EQ(SetCamera(playable, nullptr), "returned");
        EXPECT_EQ(native->GetCameraID(), 0) << "null clears the reference";
        EXPECT_EQ(GetCamera(playable, managed), "null");

        // The other way to give a camera, at creation. A different camera is used, so its ID
        // cannot come from the first playable.
        const PlayableHandle made = Parse(CreateCamera(Node(m_Handle.node), m_Handle.version, GetOrCreateManagedObject(other)));
        ASSERT_TRUE(made.IsValid());
        EXPECT_EQ(static_cast<CameraPlayable*>(Playable::FromHandle(made))->GetCameraID(), other->GetInstanceID());
        EXPECT_EQ(m_Graph->GetPlayableCount(), 2u);
        // Sets the camera again after it was cleared, so the deletion below leaves the playable
        // holding an ID that has just lost its object.
        EXPECT_EQ(SetCamera(playable, managed), "returned");
    }
    objects.Delete(camera);
    EXPECT_EQ(GetCamera(playable, nullptr), "null") << "an instance ID nothing answers to";
}

// The checks come before anything is made or read: a destroyed graph or a never-made one makes
// nothing, and an all-zero playable handle gets the argument exception in all three calls.
TEST_F(PlayableBindingsTest, CameraPlayableCallsCheckTheirHandlesFirst)
{
    PlayableGraph* destroyed = GetDirectorManager()->CreateGraph();
    // The handle has to be copied before the graph is destroyed, since the graph pointer must not
    // be used afterwards.
    const PlayableGraphHandle dead = destroyed->GetHandle();
    test::DestroyGraphNow(destroyed);
    // The dead handle still has a non-null node and a non-zero version, so it passes the first two
    // checks and is refused by the third.
    EXPECT_EQ(CreateCamera(Node(dead.node), dead.version, nullptr), kGraphDeleted);
    EXPECT_EQ(CreateCamera(0, 0, nullptr), kGraphNeverMade);
    EXPECT_EQ(CreateCamera(Node(m_Handle.node), 0, nullptr), kGraphNeverMade);
    // The third refused call above named the live graph's node, so this graph is the one that
    // could have gained a playable.
    EXPECT_EQ(m_Graph->GetPlayableCount(), 0u);

    const std::string neverMade =
        "System.ArgumentException|The playable passed as an argument is invalid. To create a valid playable, please use the appropriate "
        "Create method";
    EXPECT_EQ(GetCamera(PlayableHandle{}, nullptr), neverMade);
    EXPECT_EQ(SetCamera(PlayableHandle{}, nullptr), neverMade);
    EXPECT_EQ(Playables("IsCamera", 0, 0), neverMade);

    const PlayableHandle playable = Parse(CreateCamera(Node(m_Handle.node), m_Handle.version, nullptr));
    ASSERT_TRUE(playable.IsValid());
    // The right node with the next version, as if the node had already been handed to a later
    // playable.
    const PlayableHandle stale{playable.node, playable.version + 1};
    EXPECT_EQ(GetCamera(stale, nullptr), "System.InvalidOperationException|The playable passed as an argument is invalid. It may have been deleted.");
    EXPECT_EQ(Playables("IsCamera", 0, 7).rfind("System.ArgumentNullException|", 0), 0u);
}

// Only a camera playable validates as one; another kind's handle in a camera playable is neither
// read nor written as a camera.
TEST_F(PlayableBindingsTest, OtherPlayableKindsAreNotCameraPlayables)
{
    const PlayableHandle mixer = Parse(CreateMixer());
    test::TestObjects objects;
    TextAsset* material = objects.Make<TextAsset>();
    Camera* camera = objects.MakeComponent<Camera>(nullptr);
    // Stays in place to the end of the test, because wrappers are made both for the effect's
    // material here and for the camera further down.
    test::ScopedScriptingManager scope;
    const PlayableHandle effect = Parse(CreateEffect(GetOrCreateManagedObject(material), 0));
    ASSERT_TRUE(mixer.IsValid());
    ASSERT_TRUE(effect.IsValid());
    EXPECT_EQ(Playables("IsCamera", Node(mixer.node), mixer.version), "False");
    EXPECT_EQ(Playables("IsCamera", Node(effect.node), effect.version), "False");

    // The effect does hold a live object's ID, so "null" shows that the kind is checked before the
    // ID is used.
    EXPECT_EQ(GetCamera(effect, nullptr), "null") << "the effect's material is not read as a camera";
    // A playable of the wrong kind is no exception: the call returns normally and the camera is
    // dropped. The two checks below prove it by finding the material's ID and pass 0 as they were
    // at creation.
    EXPECT_EQ(SetCamera(effect, GetOrCreateManagedObject(camera)), "returned");
    EXPECT_EQ(static_cast<MaterialEffectPlayable*>(Playable::FromHandle(effect))->GetMaterialID(), material->GetInstanceID());
    EXPECT_EQ(static_cast<MaterialEffectPlayable*>(Playable::FromHandle(effect))->GetPass(), 0);
}

// Mixers get two inputs and look for the compositing material; outputs are appended with the
// CRC-32 of their names.
TEST_F(PlayableBindingsTest, MixersAndTextureOutputsGoIntoTheGraph)
{
    {
        // Kept in a scope of its own and read below. The mixer is made through Playables directly,
        // because the fixture's CreateMixer has a capture of its own that would stand in the way.
        test::LogCapture log;
        const PlayableHandle mixer = Parse(Playables("CreateMixer", Node(m_Handle.node), m_Handle.version));
        ASSERT_TRUE(mixer.IsValid());
        EXPECT_EQ(Playable::FromHandle(mixer)->GetInputCount(), 2);
        EXPECT_TRUE(log.Contains("TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing"));
    }

    std::vector<PlayableHandle> outputs;
    for (const char* name : {"first", "second"})
    {
        int64_t node = Node(m_Handle.node);
        uint32_t version = m_Handle.version;
        void* arguments[] = {&node, &version, NewManagedString(name)};
        outputs.push_back(Parse(test::CallForString("PlayableScripts", "CreateOutput", arguments, 3)));
    }
    std::vector<uint32_t> hashes;
    // The list ends at its End node, not at a null pointer, so the walk compares against End and
    // must not read an output from it.
    for (const PlayableOutputListNode* node = m_Graph->GetOutputs().First(); node != m_Graph->GetOutputs().End(); node = node->next)
        hashes.push_back(node->output->GetNameHash());
    // Comparing the vectors checks count and order at once: outputs put at the front would give
    // "second" before "first".
    EXPECT_EQ(hashes, (std::vector<uint32_t>{HashPlayableOutputName("first"), HashPlayableOutputName("second")}));

    // Rebuilds a properly typed output handle from the node and version that Parse returned as a
    // playable handle.
    const PlayableOutputHandle second{outputs[1].node, outputs[1].version};
    test::TestObjects objects;
    TextAsset* target = objects.Make<TextAsset>();
    // A real target is set first, natively, so the null set by the script below has something to
    // clear and the final ID of 0 means something.
    SetTexturePlayableOutputTarget(second, target);
    EXPECT_EQ(GetTexturePlayableOutputTarget(second), target);
    int64_t node = Node(second.node);
    uint32_t version = second.version;
    void* arguments[] = {&node, &version, nullptr};
    EXPECT_EQ(test::CallForString("PlayableScripts", "SetTarget", arguments, 3), "returned") << "a null target";
    EXPECT_EQ(static_cast<TexturePlayableOutput*>(PlayableOutput::FromHandle(second))->GetTargetID(), 0);
}

// The camera, material effect and texture mixer playables scripts make live in blocks the graph
// recycles: made and destroyed in turn, each kind takes its one block and handle node again with
// a new version (the playable another graph makes between the rounds gets memory and a node of
// its own), the handles of earlier rounds stay invalid, and what the last playable in the block
// was given is gone.
TEST_F(PlayableBindingsTest, MadePlayablesReuseTheirBlocksAndHandleNodesWithFreshVersions)
{
    // One row per kind of playable. The creators take different arguments, so each is wrapped in a
    // lambda without captures, which converts to this common function pointer and fills in null or
    // 0 for the rest.
    struct Kind
    {
        const char* name;
        bool (*make)(const PlayableGraphHandle&, PlayableHandle*);
        PlayableManagedClass managedClass;
    };
    const Kind kinds[] = {
        {"camera", [](const PlayableGraphHandle& graph, PlayableHandle* handle) { return CreateCameraPlayable(graph, nullptr, handle); },
         PlayableManagedClass::CameraPlayable},
        {"material effect",
         [](const PlayableGraphHandle& graph, PlayableHandle* handle) { return CreateMaterialEffectPlayable(graph, nullptr, 0, handle); },
         PlayableManagedClass::MaterialEffectPlayable},
        {"texture mixer", [](const PlayableGraphHandle& graph, PlayableHandle* handle) { return CreateTextureMixerPlayable(graph, handle); },
         PlayableManagedClass::TextureMixerPlayable},
    };
    test::LogCapture quiet; // the texture mixer's missing compositing material
    // Lives through all kinds and rounds. Its playables are not destroyed in between, so by the
    // end it holds nine, three for each kind, and they go with it.
    PlayableGraph* other = GetDirectorManager()->CreateGraph();
    const PlayableGraphHandle otherHandle = other->GetHandle();
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        std::vector<PlayableHandle> stale;
        // Kept for its address only. After the first round the playable it pointed to is
        // destroyed, so it is compared and never read through.
        const Playable* block = nullptr;
        for (int round = 0; round < 3; ++round)
        {
            PlayableHandle handle;
            ASSERT_TRUE(kind.make(m_Handle, &handle));
            Playable* playable = Playable::FromHandle(handle);
            ASSERT_NE(playable, nullptr);
            EXPECT_EQ(playable->GetScriptClass(), kind.managedClass);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(playable) % 16, 0u);
            EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
            // The round before left its block with three more inputs, five for a mixer and three
            // for the others. Finding 2 or 0 again shows that the old ports did not survive.
            EXPECT_EQ(playable->GetInputCount(), kind.managedClass == PlayableManagedClass::TextureMixerPlayable ? 2 : 0)
                << "a recycled block starts with the new playable's ports";
            // The first round fixes the address; later rounds have to come back to it.
            if (round == 0)
                block = playable;
            EXPECT_EQ(playable, block) << round;
            for (const PlayableHandle& old : stale)
            {
                EXPECT_EQ(old.node, handle.node) << "the node stays with the block";
                // Old and new handles share the node, so the version is all that tells them apart.
                // Were it repeated, a handle from an earlier round would reach the new playable.
                EXPECT_NE(old.version, handle.version);
                EXPECT_FALSE(old.IsValid());
                EXPECT_EQ(Playable::FromHandle(old), nullptr);
            }
            // Something to leave behind: an extra input port, which the next round must not see.
            playable->SetInputCount(playable->GetInputCount() + 3);
            // The count and the handle are checked after both calls, when the pending destruction
            // has been carried out, so the next round finds the block and the node free.
            m_Graph->DestroyPlayable(handle);
            m_Graph->DestroyPendingPlayables();
            EXPECT_EQ(m_Graph->GetPlayableCount(), 0u);
            EXPECT_FALSE(handle.IsValid());
            // Stored after its playable is gone, so round 1 compares against one dead handle and
            // round 2 against two.
            stale.push_back(handle);
            // What the heap and the node pool got back would go to this one.
            PlayableHandle elsewhere;
            ASSERT_TRUE(kind.make(otherHandle, &elsewhere));
            // The other graph must not be given the block or the node just freed; both stay with
            // m_Graph for its next playable of this kind.
            EXPECT_NE(Playable::FromHandle(elsewhere), block);
            EXPECT_NE(elsewhere.node, handle.node);
        }
    }
    test::DestroyGraphNow(other);
}

// Needs no graph, so it does not use the fixture. The list fixes both names and order: a binding
// that is added, renamed or moved has to be changed here in the same way.
TEST(PlayableBindings, RegistersEveryCallOnceInOrder)
{
    test::ExpectRegisteredOnceInOrder({
        "MorixEngine.Playables.PlayableHandle::CanChangeInputs_Injected",
        "MorixEngine.Playables.PlayableHandle::CanSetWeights_Injected",
        "MorixEngine.Playables.PlayableHandle::CanDestroy_Injected",
        "MorixEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_GetInternalUserData",
        "MorixEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_SetInternalUserData",
        "MorixEngine.Experimental.Playables.CameraPlayable::GetCameraInternal",
        "MorixEngine.Experimental.Playables.CameraPlayable::SetCameraInternal",
        "MorixEngine.Experimental.Playables.CameraPlayable::InternalCreateCameraPlayable",
        "MorixEngine.Experimental.Playables.CameraPlayable::ValidateType",
        "MorixEngine.Experimental.Playables.MaterialEffectPlayable::InternalCreateMaterialEffectPlayable",
        "MorixEngine.Experimental.Playables.MaterialEffectPlayable::GetMaterialInternal",
        "MorixEngine.Experimental.Playables.MaterialEffectPlayable::SetMaterialInternal",
        "MorixEngine.Experimental.Playables.MaterialEffectPlayable::GetPassInternal",
        "MorixEngine.Experimental.Playables.MaterialEffectPlayable::SetPassInternal",
        "MorixEngine.Experimental.Playables.MaterialEffectPlayable::ValidateType",
        "MorixEngine.Experimental.Playables.TextureMixerPlayable::CreateTextureMixerPlayableInternal",
        "MorixEngine.Experimental.Playables.TexturePlayableGraphExtensions::InternalCreateTextureOutput",
        "MorixEngine.Experimental.Playables.TexturePlayableOutput::InternalGetTarget",
        "MorixEngine.Experimental.Playables.TexturePlayableOutput::InternalSetTarget",
    });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
