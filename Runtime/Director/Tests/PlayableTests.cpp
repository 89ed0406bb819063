/*
 * Exercises playables without a graph, from their port connections and the pooled records that
 * store the ports to the time step and the frame data copied for scripts. Playable::Connect joins
 * an output to an input, while ConnectInput and ConnectOutput write one end, so the tests read
 * both ends to see that they agree. The ports live in records of growing size classes, which a
 * playable trades up as ports are appended. Those pools keep their records between tests, so the
 * pool tests measure against totals and capacities read at run time.
 */
#include "Runtime/Director/Playable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Director/Tests/Fixtures/RecordingPlayable.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingPlayable;

TEST(Playable, StartsPlayingWithOneEmptyOutputAndTheDocumentedTimeLine)
{
    Playable playable(PlayableType::Script);
    EXPECT_EQ(playable.GetInputCount(), 0);
    ASSERT_EQ(playable.GetOutputCount(), 1);
    EXPECT_EQ(playable.GetOutput(0).destination, nullptr);
    EXPECT_EQ(playable.GetOutput(0).weight, 0.0f);
    EXPECT_EQ(playable.GetLastPreparedFrameId(), ~uint64_t{0});
    EXPECT_EQ(playable.GetDuration(), std::numeric_limits<double>::max());
    EXPECT_EQ(playable.GetSpeed(), 1.0);
    EXPECT_EQ(playable.GetPlayState(), 1);
    // The play state is 1 but the last notified one -1, so a new playable does not count as
    // already told of its state.
    EXPECT_EQ(playable.GetLastNotifiedPlayState(), -1);
    EXPECT_EQ(playable.GetFlags(), kPlayableConnectionsChanged);
    EXPECT_EQ(playable.GetWrapMode(), DirectorWrapMode::None);
    EXPECT_EQ(playable.GetPorts().sizeClass, 0);
}

// Connection rows: the operation, its result, the texts it logs and the ports afterwards.
TEST(Playable, ConnectionsRefuseWhatWouldBreakTheTreeWithTheirTexts)
{
    // The operations are lambdas without captures, so they convert to plain function pointers and
    // carry no state between rows. The messages are the whole expected log in order; an empty list
    // means the operation must stay silent, even when it is refused.
    struct Row
    {
        const char* what;
        bool (*operate)(Playable& a, Playable& b);
        bool result;
        std::vector<std::string> messages;
    };
    const Row rows[] = {
        {"output port -1 means 0", [](Playable& a, Playable& b) { return Playable::Connect(&a, -1, &b, -1); }, true, {}},
        {"missing output port",
         [](Playable& a, Playable& b) { return a.ConnectOutput(&b, 3); },
         false,
         {"attempting to explicitely set an output connection to a non-existing port"}},
        {"no output ports left",
         [](Playable& a, Playable& b) {
             // With no outputs left, -1 still means port 0, which no longer exists, so the text is
             // that of a missing port.
             a.SetOutputCount(0);
             return a.ConnectOutput(&b, -1);
         },
         false,
         {"attempting to explicitely set an output connection to a non-existing port"}},
        {"connected output",
         [](Playable& a, Playable& b) {
             // This first link succeeds silently; the second one finds output 0 taken and logs the
             // single message.
             Playable::Connect(&a, 0, &b, -1);
             return Playable::Connect(&a, 0, &b, -1);
         },
         false,
         {"Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"}},
        {"reserved output may be overwritten",
         [](Playable& a, Playable& b) {
             // The reserved peer fills a port without being a real connection. On the output side
             // a real destination may replace it; the input side refuses, as the reserved input
             // row shows.
             a.ConnectOutput(ReservedPeer(), 0);
             return a.ConnectOutput(&b, 0);
         },
         true,
         {}},
        {"input past the count", [](Playable& a, Playable& b) { return b.ConnectInput(&a, 2); }, false, {}},
        {"reserved input is kept",
         [](Playable& a, Playable& b) {
             // Port 0 has to exist before it can be reserved, since ConnectInput does not create
             // ports for an index past the count.
             b.SetInputCount(1);
             b.ConnectInput(ReservedPeer(), 0);
             return b.ConnectInput(&a, 0);
         },
         false,
         {}},
        {"bad inputs to disconnect",
         [](Playable&, Playable& b) {
             // A new playable has no inputs and one output, so input -1, output 1 and input 0 all
             // lie just outside the range. Each call logs its own text and changes nothing else.
             b.DisconnectInput(-1);
             b.DisconnectOutput(1);
             Playable::DisconnectInputPort(&b, 0);
             return true;
         },
         true,
         {"Attempt to disconnect invalid input (-1)", "Attempt to disconnect invalid output (1)", "Attempt to disconnect invalid input (0)"}},
        {"negative counts",
         [](Playable& a, Playable&) {
             // A negative count is rejected rather than clamped: the outputs stay at 1 and do not
             // drop to 0.
             a.SetInputCount(-1);
             a.SetOutputCount(-2);
             return a.GetInputCount() == 0 && a.GetOutputCount() == 1;
         },
         true,
         // Without a scripting runtime the argument exception is logged.
         {"ArgumentException: Playable Input Count cannot be a negative number.",
          "ArgumentException: Playable Output Count cannot be a negative number."}},
    };
    for (const Row& row : rows)
    {
        // Each row gets a new pair, so ports left connected by one row cannot affect the next. The
        // log capture starts after both are built and therefore holds what the operation logs.
        Playable a(PlayableType::Script), b(PlayableType::Script);
        test::LogCapture log;
        EXPECT_EQ(row.operate(a, b), row.result) << row.what;
        EXPECT_EQ(log.Messages(), row.messages) << row.what;
    }
}

TEST(Playable, ConnectKeepsBothSidesAndAFailedInputClearsTheOutputAgain)
{
    Playable source(PlayableType::Script), mixer(PlayableType::Script);
    mixer.SetInputCount(1);
    // The reserved input makes the input half fail although the source's output is free, so
    // Connect has to undo the output half it has already written.
    mixer.ConnectInput(ReservedPeer(), 0);
    EXPECT_FALSE(Playable::Connect(&source, 0, &mixer, 0));
    EXPECT_EQ(source.GetOutput(0).destination, nullptr) << "no half connection stays";

    Playable other(PlayableType::Script);
    // Input -1 appends: the mixer has one port, so the new one gets index 1 and the count becomes
    // 2.
    ASSERT_TRUE(Playable::Connect(&other, 0, &mixer, -1));
    ASSERT_EQ(mixer.GetInputCount(), 2);
    EXPECT_EQ(mixer.GetInput(1).source, &other);
    EXPECT_EQ(mixer.GetInput(1).weight, 1.0f) << "an appended port has weight 1";
    EXPECT_EQ(other.GetOutput(0).destination, &mixer);
    // An invalid index answers with weight -1 instead of reading a port.
    EXPECT_EQ(mixer.GetInputWeight(-1), -1.0f);

    // Disconnecting empties the port but keeps it, so the indices of the other inputs do not
    // shift.
    Playable::DisconnectInputPort(&mixer, 1);
    EXPECT_EQ(mixer.GetInput(1).source, nullptr);
    EXPECT_EQ(mixer.GetInput(1).weight, 1.0f) << "a disconnected port is {1, null}";
    EXPECT_EQ(other.GetOutput(0).destination, nullptr);
}

// A link through which the destination would feed itself is refused: every walk would recurse
// for ever.
TEST(Playable, ConnectRefusesCycles)
{
    Playable a(PlayableType::Script), b(PlayableType::Script), c(PlayableType::Script);
    // The second output is free when c tries to feed a, so the refusal comes from the loop and not
    // from a taken port.
    c.SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(&a, 0, &b, -1)); // a feeds b
    ASSERT_TRUE(Playable::Connect(&b, 0, &c, -1)); // b feeds c
    test::LogCapture log;
    EXPECT_FALSE(Playable::Connect(&c, 1, &a, -1)) << "c feeds a would close a loop";
    EXPECT_FALSE(Playable::Connect(&a, 0, &a, -1)) << "nor may a playable feed itself";
    EXPECT_EQ(log.Messages().size(), 2u);
    // Both refused links asked for an appended input on a, and neither may leave an empty port
    // behind.
    EXPECT_EQ(a.GetInputCount(), 0);
    EXPECT_EQ(c.GetOutput(1).destination, nullptr);
}

// Dropping ports or replacing a source leaves no peer naming this playable.
TEST(Playable, ShrinkingAndOverwritingDetachThePeers)
{
    Playable first(PlayableType::Script), second(PlayableType::Script), mixer(PlayableType::Script);
    ASSERT_TRUE(Playable::Connect(&first, 0, &mixer, -1));
    // Writes the mixer's end and clears the old source's output; the output of second is still
    // unset.
    ASSERT_TRUE(mixer.ConnectInput(&second, 0));
    EXPECT_EQ(first.GetOutput(0).destination, nullptr) << "the replaced source lets go";
    // Completes the link from the other end, so that the shrink below has a peer to clear.
    second.ConnectOutput(&mixer, 0);
    mixer.SetInputCount(0);
    EXPECT_EQ(second.GetOutput(0).destination, nullptr);

    ASSERT_TRUE(Playable::Connect(&first, 0, &mixer, -1));
    first.SetOutputCount(0);
    // The input port outlives its source: it stays at index 0, just empty.
    EXPECT_EQ(mixer.GetInput(0).source, nullptr);
}

// Appending past a record's room trades it for the next class and keeps every port.
TEST(PlayablePorts, AppendingGrowsThroughTheClassesAndKeepsThePorts)
{
    Playable mixer(PlayableType::Script);
    std::vector<Playable*> sources;
    // 70 sources exceed the 64 ports of a fresh class 4 record, so the appends pass through the
    // smaller classes and can also need growth inside the last one.
    for (int i = 0; i < 70; ++i)
    {
        sources.push_back(MORIX_NEW(Playable, kMemDirector, PlayableType::Script));
        ASSERT_TRUE(Playable::Connect(sources.back(), 0, &mixer, -1));
        // Replaces the default weight 1 with a different value per port, exact in float, so a port
        // lost or moved while growing shows up.
        mixer.SetInputWeight(i, 0.5f + float(i));
    }
    EXPECT_EQ(mixer.GetPorts().sizeClass, 4);
    for (int i = 0; i < 70; ++i)
    {
        EXPECT_EQ(mixer.GetInput(i).source, sources[size_t(i)]);
        EXPECT_EQ(mixer.GetInput(i).weight, 0.5f + float(i));
    }
    // The mixer lives until the end of the test, so it must let go of the sources before they are
    // deleted.
    Playable::DisconnectAllInputs(&mixer);
    for (Playable* source : sources)
        MORIX_DELETE(source, kMemDirector);
}

TEST(PlayablePorts, GrowCopiesIntoTheNextClassAndClassFourDoublesInPlace)
{
    PlayablePorts* record = PlayablePortsPool::Acquire(0);
    ASSERT_NE(record, nullptr);
    record->inputs.push_back(PlayableInputPort{0.25f, ReservedPeer()});
    record->outputs.push_back(PlayableOutputPort{0.75f, nullptr});
    // Grow gives the old record back to its pool, so the caller must carry on with the returned
    // pointer.
    PlayablePorts* grown = PlayablePortsPool::Grow(record);
    EXPECT_EQ(grown->sizeClass, 1);
    EXPECT_GE(grown->inputs.capacity(), 8u);
    ASSERT_EQ(grown->inputs.size(), 1u);
    EXPECT_EQ(grown->inputs[0].weight, 0.25f);
    EXPECT_EQ(grown->outputs[0].weight, 0.75f);
    // The record released last is handed out first, which is how the test recognises it.
    EXPECT_EQ(PlayablePortsPool::Acquire(0), record) << "the old record is back in class 0";
    EXPECT_EQ(record->inputs.size(), 0u) << "an acquired record is empty";
    PlayablePortsPool::Release(record);
    PlayablePortsPool::Release(grown);

    // A fresh class-4 record holds 64; a pooled one keeps what it grew to.
    PlayablePorts* large = PlayablePortsPool::Acquire(4);
    const size_t room = large->inputs.capacity();
    EXPECT_GE(room, 64u);
    // Class 4 is the last class, so the same record comes back with more room: a fresh one goes
    // from 64 to 128 for inputs and outputs alike.
    EXPECT_EQ(PlayablePortsPool::Grow(large), large);
    EXPECT_EQ(large->inputs.capacity(), 2 * room);
    EXPECT_EQ(large->outputs.capacity(), 2 * room);
    EXPECT_EQ(large->sizeClass, 4);
    PlayablePortsPool::Release(large);
}

// A class that ran dry gets as many new records as it had made, at the next top-up only.
TEST(PlayablePorts, TopUpRefillsADryClassOnce)
{
    std::vector<PlayablePorts*> taken;
    const int32_t before = PlayablePortsPool::GetTotal(2);
    // Takes records until the total rises, which happens once the free ones are used up and the
    // pool has to make more.
    do
        taken.push_back(PlayablePortsPool::Acquire(2));
    while (PlayablePortsPool::GetTotal(2) == before);
    const int32_t total = PlayablePortsPool::GetTotal(2);
    EXPECT_TRUE(PlayablePortsPool::HasGrown());
    PlayablePortsPool::TopUp();
    // With a total of 5 after the loop, the top-up brings it to 10; a second top-up leaves it at
    // 10 because the first cleared the grown mark.
    EXPECT_EQ(PlayablePortsPool::GetTotal(2), 2 * total);
    EXPECT_FALSE(PlayablePortsPool::HasGrown());
    PlayablePortsPool::TopUp();
    EXPECT_EQ(PlayablePortsPool::GetTotal(2), 2 * total) << "nothing grew since";
    for (PlayablePorts* record : taken)
        PlayablePortsPool::Release(record);
}

TEST(PlayableTime, AdvanceRowsByWrapMode)
{
    // From time 1.5 a delta of 1 reaches 2.5, past the duration 2. Loop wraps it to 0.5 and marks
    // the frame looped, Hold stops at 2 and marks it held, None stops at 2 and is done. An unknown
    // mode leaves 2.5 as it is. A loop of duration 0 stays at 0 and still counts as looped.
    struct Row
    {
        DirectorWrapMode mode;
        double duration, time, delta, expected;
        uint8_t frameFlags;
        bool done;
    };
    const Row rows[] = {
        {DirectorWrapMode::Loop, 2.0, 1.5, 1.0, 0.5, kPlayableLooped, false},
        {DirectorWrapMode::Loop, 2.0, 0.5, 1.0, 1.5, 0, false},
        {DirectorWrapMode::Loop, 0.0, 0.0, 1.0, 0.0, kPlayableLooped, false},
        {DirectorWrapMode::Hold, 2.0, 1.5, 1.0, 2.0, kPlayableHeld, false},
        {DirectorWrapMode::Hold, 2.0, 0.5, 1.0, 1.5, 0, false},
        {DirectorWrapMode::None, 2.0, 1.5, 1.0, 2.0, 0, true},
        {DirectorWrapMode::None, 2.0, 0.5, 1.0, 1.5, 0, false},
        {static_cast<DirectorWrapMode>(7), 2.0, 1.5, 1.0, 2.5, 0, false},
    };
    for (const Row& row : rows)
    {
        Playable playable(PlayableType::Script);
        playable.SetWrapMode(row.mode);
        playable.SetDuration(row.duration);
        playable.SetTime(row.time);
        // Without this call the row's delta would be swallowed, as the first advance after a set
        // does not move the time.
        playable.AdvanceTime(0.0); // consumes the explicit set
        playable.AdvanceTime(row.delta);
        EXPECT_DOUBLE_EQ(playable.GetTime(), row.expected) << int(row.mode) << " " << row.time;
        // The flags are compared whole, so a row with 0 also proves that no loop or hold was
        // reported.
        EXPECT_EQ(playable.GetFrameFlags(), row.frameFlags) << int(row.mode) << " " << row.time;
        EXPECT_EQ(playable.IsDone(), row.done) << int(row.mode) << " " << row.time;
        EXPECT_TRUE(playable.HasFlag(kPlayableTimeAdvanced));
        EXPECT_DOUBLE_EQ(playable.GetPreviousTime(), row.time);
    }
}

// Two sets before an advance keep the time from before the first; the advance then leaves the
// time alone and reports it as set; with propagation the inputs follow.
TEST(PlayableTime, SetTimeKeepsTheFirstPreviousTimeAndPropagates)
{
    Playable root(PlayableType::Script), child(PlayableType::Script);
    ASSERT_TRUE(Playable::Connect(&child, 0, &root, -1));
    root.SetPropagateSetTime(true);
    root.AdvanceTime(1.0);
    // Records 1 as the previous time; the second set finds a set already pending and keeps it.
    root.SetTime(3.0);
    root.SetTime(4.0);
    EXPECT_EQ(root.GetPreviousTime(), 1.0);
    EXPECT_EQ(child.GetTime(), 4.0);
    // Consumes the pending set: the time stays 4 instead of going to 5, and the advanced flag left
    // by the first advance is cleared.
    root.AdvanceTime(1.0);
    EXPECT_EQ(root.GetTime(), 4.0);
    EXPECT_FALSE(root.HasFlag(kPlayableTimeAdvanced));
    EXPECT_FALSE(root.HasFlag(kPlayableTimeSet));
}

// The managed copy against its layout written out by hand.
TEST(ManagedFrameData, MatchesTheHandWrittenLayout)
{
    FrameData frame;
    // Every byte differs, so a wrong byte order or offset cannot match by chance.
    frame.frameId = 0x0102030405060708ull;
    // Reaches the managed copy as a flag bit, not as a field of its own.
    frame.evaluationType = PlayableEvaluationType::ManualEvaluate;
    frame.inputWeight = 0.5f;
    frame.effectiveWeight = 0.25f;
    frame.effectiveParentDelay = 2.0;
    frame.effectiveParentSpeed = 1.5f;
    frame.effectiveSpeed = 3.0f;
    Playable playable(PlayableType::Script);
    playable.SetWrapMode(DirectorWrapMode::Loop);
    playable.SetDuration(1.0);
    playable.AdvanceTime(1.0); // loops to 0
    PlayableTraversalContext context;
    context.frame = &frame;
    context.playable = &playable;
    // The delta is an argument of its own, not taken from the frame, and lands right after the
    // frame id.
    const ManagedFrameData data = PlayableTraversal::MakeManagedFrameData(context, 0.5);

    // The expected bytes are little-endian, so the test assumes a platform with that byte order.
    test::HandWrittenBytes bytes;
    bytes.Bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});        // frame id
    bytes.Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F});        // delta 0.5
    bytes.Bytes({0x00, 0x00, 0x00, 0x3F}).Bytes({0x00, 0x00, 0x80, 0x3E}); // weight 0.5, effective 0.25
    bytes.Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40});        // parent delay 2
    bytes.Bytes({0x00, 0x00, 0xC0, 0x3F}).Bytes({0x00, 0x00, 0x40, 0x40}); // parent speed 1.5, speed 3
    bytes.Int32(kManagedFrameManualEvaluate | kManagedFrameLooped);
    // The fields add up to 8 + 8 + 4 + 4 + 8 + 4 + 4 + 4 = 44 bytes. The comparison ends there, so
    // padding at the end of the struct would not matter, but padding between fields would fail.
    ASSERT_EQ(bytes.Size(), 44u);
    EXPECT_EQ(std::memcmp(&data, bytes.Get().data(), 44), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
