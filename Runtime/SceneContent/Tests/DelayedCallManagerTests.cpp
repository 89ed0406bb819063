/*
 * Drives a DelayedCallManager with a hand-set clock and checks which calls it makes, drops or
 * releases, and in what order. Register hands the manager a TestCall as user data; Run sets the
 * time, makes one pass and returns as one string what callbacks and clean-ups wrote to the shared
 * log. The fixture puts a new manager in the global slot, so that code such as
 * DestroyObjectDelayed, which finds the manager there, reaches the one under test. Clock and log
 * are function statics that outlive a test, so SetUp resets both.
 */
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Hands out a reference to one static clock, so a test can move time by plain assignment.
DelayedCallClock& TestClock()
{
    static DelayedCallClock clock;
    return clock;
}

// The manager gets its time through a function pointer, which cannot carry fixture state; this is
// why the clock is static.
DelayedCallClock ReadTestClock() { return TestClock(); }

std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}

// The user data of a recorded call: its name, what its callback answers, and an optional body
// run from inside the callback.
struct TestCall
{
    std::string name;
    int answer = 0;
    std::function<void(Object*)> body;
};

// The name is logged before the body runs, so whatever the body causes, such as the clean-up of a
// call it cancels, comes after it in the log.
int RecordCall(Object* object, void* userData)
{
    TestCall* call = static_cast<TestCall*>(userData);
    CallLog().push_back(call->name);
    if (call->body)
    {
        // Running a local copy keeps the function object alive even if the body assigns a new one
        // to call->body while it runs.
        std::function<void(Object*)> body = call->body;
        body(object);
    }
    return call->answer;
}

// A second callback, so that cancellation by callback can be told apart.
int RecordOtherCall(Object* object, void* userData)
{
    (void)object;
    CallLog().push_back(static_cast<TestCall*>(userData)->name + ":other");
    return 0;
}

// Writes to the log and frees nothing: the TestCall belongs to the fixture's m_Calls and stays
// usable after its clean-up.
void RecordCleanup(void* userData) { CallLog().push_back(static_cast<TestCall*>(userData)->name + ":cleanup"); }

// Match function for HasDelayedCall and CancelCallDelayed: the first argument is the user data of
// a registered call, the second the name to look for. The comparison is by text, not by pointer,
// because one side is a std::string.
bool NameEquals(void* callUserData, void* matchData)
{
    return static_cast<TestCall*>(callUserData)->name == static_cast<const char*>(matchData);
}

// Empties the log as it reads it, so a result covers only what happened since the previous call.
// Entries are separated by one space, and an empty log gives an empty string.
std::string JoinCalls()
{
    std::string joined;
    for (const std::string& call : CallLog())
        joined += (joined.empty() ? "" : " ") + call;
    CallLog().clear();
    return joined;
}

// Holds the manager, the target objects and the TestCalls of one test. A test that deletes the
// manager must set m_Manager to null, or TearDown deletes it a second time.
class DelayedCallManagerTest : public testing::Test
{
public:
    void SetUp() override
    {
        CallLog().clear();
        TestClock() = DelayedCallClock();
        SetDelayedCallClock(&ReadTestClock);
        // The slot is global, so its former content is kept for TearDown to put back.
        m_PreviousManager = GetGameManagerByIndex(kManagerSlotDelayedCallManager);
        m_Manager = static_cast<DelayedCallManager*>(ProduceObject(
            DelayedCallManager::GetStaticTypeRecord(), DelayedCallManager::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
        // A fatal failure here skips the test body, but TearDown still runs and has to cope with a
        // null m_Manager.
        ASSERT_NE(m_Manager, nullptr);
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_Manager);
    }

    void TearDown() override
    {
        // Deleting the manager runs clean-ups that read the TestCalls, so it must happen while
        // m_Calls still exists. It also clears the slot, so the former manager is put back only
        // afterwards.
        if (m_Manager != nullptr)
            Object::Delete(m_Manager);
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_PreviousManager);
        SetDelayedCallClock(nullptr);
        // Targets are kept by instance ID, because a test may already have destroyed some. Looking
        // up such an ID gives null, where a stored pointer would dangle.
        for (InstanceID target : m_Targets)
            if (Object* object = FindInInstanceIDMap(target, false))
                Object::Delete(object);
        // Drops the clean-up entries that deleting the manager may just have written.
        CallLog().clear();
    }

    // A registered object the calls can belong to.
    InstanceID MakeTarget()
    {
        Object* object =
            ProduceObject(GameObject::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Targets.push_back(object->GetInstanceID());
        return object->GetInstanceID();
    }

    static bool Exists(InstanceID instanceID) { return FindInInstanceIDMap(instanceID, false) != nullptr; }

    // The returned reference lets a test set the body after registration, which works because
    // RecordCall reads it only when the call is made.
    TestCall& Register(const char* name, InstanceID target, DelayedCallMode mode, float delay, float repeatRate = 0.0f, int answer = 0)
    {
        TestCall& call = m_Calls.emplace_back();
        call.name = name;
        call.answer = answer;
        m_Manager->CallDelayed(&RecordCall, target, &call, &RecordCleanup, mode, delay, repeatRate);
        return call;
    }

    // One pass at the given time (and frame count, when one is given).
    std::string Run(uint32_t mask, double now, int32_t frame = -1)
    {
        // The time stays set after the pass. Frame time and fixed time are not touched and remain
        // at their reset value unless a test sets them, so moving the current time does not shift
        // the due times of later frame or fixed-step calls.
        TestClock().currentTime = now;
        if (frame >= 0)
            TestClock().frameCount = frame;
        m_Manager->Update(static_cast<DelayedCallMode>(mask));
        return JoinCalls();
    }

    // Calls are kept sorted by due time, so the first entry is the earliest. The list must not be
    // empty, since begin() would then have nothing to read.
    double FirstDueTime() const { return m_Manager->GetCalls().begin()->first; }

    DelayedCallManager* m_Manager = nullptr;
    Object* m_PreviousManager = nullptr;
    std::vector<InstanceID> m_Targets;
    // A deque, because the manager holds pointers to the elements: emplace_back leaves existing
    // elements in place, while a growing vector would move them.
    std::deque<TestCall> m_Calls;
};

TEST_F(DelayedCallManagerTest, ClassIsAConcreteGlobalManagerInSlotEight)
{
    const TypeRecord* type = FindTypeByClassID(98);
    ASSERT_EQ(type, DelayedCallManager::GetStaticTypeRecord());
    EXPECT_STREQ(type->className, "DelayedCallManager");
    EXPECT_EQ(type->base, GlobalGameManager::GetStaticTypeRecord());
    EXPECT_EQ(type->isAbstract, 0);
    EXPECT_NE(type->factory, nullptr);
    EXPECT_EQ(GetManagerContext().managerTypes[kManagerSlotDelayedCallManager], type);
    EXPECT_STREQ(m_Manager->GetName(), "DelayedCallManager");

    EXPECT_EQ(GetDelayedCallManager(), m_Manager);
    // Another class in the slot is not taken for the manager.
    Object* other =
        ProduceObject(GameObject::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    SetGameManagerByIndex(kManagerSlotDelayedCallManager, other);
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
    Object::Delete(other);

    // Deleting the manager clears its slot.
    SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_Manager);
    Object::Delete(m_Manager);
    // Keeps TearDown from deleting the manager again.
    m_Manager = nullptr;
    EXPECT_EQ(GetGameManagerByIndex(kManagerSlotDelayedCallManager), nullptr);
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
}

// Registered in the order c, a1, b, a2, a3 with due times 3, 1, 2, 1, 1. The pass at 2 takes the
// three calls at 1 in the order they came in, then b, and leaves c for later.
TEST_F(DelayedCallManagerTest, DueCallsRunInDueTimeOrderAndEqualTimesInRegistrationOrder)
{
    const InstanceID target = MakeTarget();
    Register("c", target, kDelayedCallRunFrame, 3.0f);
    Register("a1", target, kDelayedCallRunFrame, 1.0f);
    Register("b", target, kDelayedCallRunFrame, 2.0f);
    Register("a2", target, kDelayedCallRunFrame, 1.0f);
    Register("a3", target, kDelayedCallRunFrame, 1.0f);

    EXPECT_EQ(Run(kDelayedCallRunFrame, 0.5), "");
    // Due exactly at the current time counts as due.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 2.0), "a1 a2 a3 b");
    EXPECT_EQ(Run(kDelayedCallRunFrame, 10.0), "c");
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, PassMaskSelectsTheCallsByModeBits)
{
    struct Case
    {
        uint32_t mode;
        uint32_t mask;
        bool runs;
    };
    // A call is selected when its mode and the mask share at least one bit. Mode 10 is 8 + 2, so
    // masks 2 and 8 both select it; mode 0x43 is 64 + 2 + 1, so masks 4 and 32 do not.
    const Case cases[] = {
        // clang-format off
        {1, 1, true},   {1, 2, false},  {2, 2, true},   {2, 4, false}, {4, 4, true},  {16, 16, true}, {16, 2, false},
        {32, 32, true}, {32, 1, false}, {3, 1, true},   {3, 2, true},  {3, 4, false}, {7, 4, true},   {0x43, 1, true},
        {0x43, 2, true}, {0x43, 4, false}, {0x43, 32, false}, {10, 2, true}, {10, 8, true}, {64, 2, false},
        // clang-format on
    };
    const InstanceID target = MakeTarget();
    int32_t frame = 0;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << entry.mode << " mask " << entry.mask);
        // The large negative delay puts the due time far in the past, so only the mask decides
        // whether the call runs.
        Register("call", target, DelayedCallMode(entry.mode), -1000.0f);
        // A new frame for every pass, so that bit 8 does not hold the call back.
        EXPECT_EQ(Run(entry.mask, 0.0, ++frame), entry.runs ? "call" : "");
        // A call the mask did not select is still registered and could run in a later case, so it
        // is cancelled and its clean-up entry thrown away.
        m_Manager->CancelAllCallDelayed(target);
        JoinCalls();
    }
}

// The fixed-step bit wins over the frame bit, and with neither the current time is the base. With
// both bits and a delay of 1 the due time is 15 + 1 = 16, not 20 + 1 = 21. Negative delays are not
// clamped: the end-of-frame case gives 10 - 1 = 9.
TEST_F(DelayedCallManagerTest, ModeBitsChooseTheTimeTheDelayCountsFrom)
{
    struct Case
    {
        uint32_t mode;
        float delay;
        double expectedDueTime;
    };
    // Current time 10, frame time 20, fixed-step time 15.
    const Case cases[] = {
        {kDelayedCallRunFixedStep, 1.0f, 16.0},
        {kDelayedCallRunFrame, 1.0f, 21.0},
        {kDelayedCallRunFixedStep | kDelayedCallRunFrame, 1.0f, 16.0},
        {kDelayedCallRunEarly, 1.0f, 11.0},
        {kDelayedCallRunEndOfFrame, -1.0f, 9.0},
        {kDelayedCallRunFrame | kDelayedCallWaitForNextFrame, 0.0f, 20.0},
        {kDelayedCallRunFixedStep | kDelayedCallRunFrame | kDelayedCallRunEarly, -10.0f, 5.0},
    };
    TestClock().currentTime = 10.0;
    TestClock().frameTime = 20.0;
    TestClock().fixedTime = 15.0;
    const InstanceID target = MakeTarget();
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.mode);
        Register("call", target, DelayedCallMode(entry.mode), entry.delay);
        // Fatal on failure, because FirstDueTime needs an entry to read.
        ASSERT_EQ(m_Manager->GetCallCount(), 1u);
        EXPECT_EQ(FirstDueTime(), entry.expectedDueTime);
        m_Manager->CancelAllCallDelayed(target);
    }
    JoinCalls();
}

TEST_F(DelayedCallManagerTest, CallRegisteredDuringAPassWaitsForTheNextMatchingPass)
{
    const InstanceID target = MakeTarget();
    TestCall& first = Register("first", target, kDelayedCallRunFrame, 0.0f);
    // The pass fixes its next position before it makes a call. Without this entry at 0.2 that
    // position would be the end of the list, and the pass would miss "second" without having to
    // hold it back.
    Register("anchor", target, kDelayedCallRunEarly, 0.2f);
    // Due at 0.5, behind the anchor: the pass reaches it, and must leave it.
    first.body = [this, target](Object*) { Register("second", target, kDelayedCallRunFrame | kDelayedCallRunFixedStep, 0.5f); };

    EXPECT_EQ(Run(kDelayedCallRunFrame, 1.0), "first");
    // The mask passed over the anchor and "second" was held back, so both remain.
    EXPECT_EQ(m_Manager->GetCallCount(), 2u);
    EXPECT_EQ(Run(kDelayedCallRunEarly, 1.0), "anchor");
    EXPECT_EQ(Run(kDelayedCallRunFixedStep, 1.0), "second");
}

TEST_F(DelayedCallManagerTest, NextFrameModeWaitsForTheFollowingFrame)
{
    const InstanceID target = MakeTarget();
    TestClock().frameCount = 7;
    Register("once", target, kDelayedCallRunFrame | kDelayedCallWaitForNextFrame, 0.0f);
    Register("repeat", target, kDelayedCallRunFrame | kDelayedCallWaitForNextFrame, 0.0f, 0.001f);

    // Both calls are already due, so only the frame count holds them back. Two passes in frame 7
    // show that the frame matters, not the number of passes since registration.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 5.0, 7), "");
    EXPECT_EQ(Run(kDelayedCallRunFrame, 5.0, 7), "");
    EXPECT_EQ(Run(kDelayedCallRunFrame, 5.0, 8), "once repeat");
    // Repeated in frame 8: due again, but not before frame 9.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 6.0, 8), "");
    EXPECT_EQ(Run(kDelayedCallRunFrame, 6.0, 9), "repeat");
}

TEST_F(DelayedCallManagerTest, RepeatingCallAdvancesFromItsPreviousDueTime)
{
    const InstanceID target = MakeTarget();
    Register("tick", target, kDelayedCallRunFrame, 1.0f, 1.0f);

    EXPECT_EQ(Run(kDelayedCallRunFrame, 0.5), "");
    EXPECT_EQ(Run(kDelayedCallRunFrame, 1.0), "tick");
    EXPECT_EQ(FirstDueTime(), 2.0);
    // The run at 1 moved the call to 1 + 1 = 2, so nothing is due yet.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 1.5), "");
    // Late by 1.7 seconds: the call runs once and its time moves on by one rate only.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 3.7), "tick");
    // The new time 3 is already behind the clock at 3.7, so the call is still late and the pass at
    // 3.8 makes it again.
    EXPECT_EQ(FirstDueTime(), 3.0);
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    // A repeating call never runs its clean-up after a run.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 3.8), "tick");
}

TEST_F(DelayedCallManagerTest, RescheduledCallBehindTheNextPositionRunsAgainInThePass)
{
    const InstanceID target = MakeTarget();
    Register("tick", target, kDelayedCallRunFrame, 1.0f, 1.0f);
    Register("single", target, kDelayedCallRunFrame, 1.5f);
    // tick at 1 goes to 2, behind "single" (the next position), and is still due at 3.5; its
    // next copy at 3 lands behind the end of the pass.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 3.5), "tick single tick");
    // This copy is also due at 3.5, but it was inserted when the pass had no further position, so
    // it waits for another pass.
    EXPECT_EQ(FirstDueTime(), 3.0);
}

TEST_F(DelayedCallManagerTest, RepeatRateThatDoesNotMoveTheTimeOnRunsOncePerPass)
{
    struct Case
    {
        const char* name;
        float rate;
    };
    // In double precision 5 + 1e-30 is still exactly 5. With rate -1 the time goes back from 5 to
    // 4 and then to 3, so the call remains due.
    const Case cases[] = {{"lost in precision", 1e-30f}, {"negative", -1.0f}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const InstanceID target = MakeTarget();
        Register("a", target, kDelayedCallRunFrame, 5.0f, entry.rate);
        // A second call at the same time is needed: a, put back at 5, lands behind b, and b then
        // lands behind a. Without a limit of one run per pass the two would keep following each
        // other and the pass would not end.
        Register("b", target, kDelayedCallRunFrame, 5.0f, entry.rate);
        EXPECT_EQ(Run(kDelayedCallRunFrame, 6.0), "a b");
        EXPECT_EQ(Run(kDelayedCallRunFrame, 6.0), "a b");
        m_Manager->CancelAllCallDelayed(target);
        EXPECT_EQ(JoinCalls(), "a:cleanup b:cleanup");
    }
}

// For a call that does not repeat, the answer decides about the clean-up: 1 runs it, while 0 and 2
// do not. The call leaves the list in all three cases.
TEST_F(DelayedCallManagerTest, SingleCallRunsItsCleanupOnlyWhenTheCallbackAnswersOne)
{
    struct Case
    {
        int answer;
        const char* expected;
    };
    const Case cases[] = {{0, "call"}, {1, "call call:cleanup"}, {2, "call"}};
    const InstanceID target = MakeTarget();
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.answer);
        Register("call", target, kDelayedCallRunFrame, 0.0f, 0.0f, entry.answer);
        EXPECT_EQ(Run(kDelayedCallRunFrame, 1.0), entry.expected);
        EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    }
}

TEST_F(DelayedCallManagerTest, CallOfAVanishedObjectIsDroppedWithItsCleanupWhenReached)
{
    const InstanceID target = MakeTarget();
    Register("call", target, kDelayedCallRunFrame, 1.0f);
    // Deleting the object leaves its calls registered. The manager notices only when a pass
    // reaches a call that is both due and selected, and then runs the clean-up without the
    // callback.
    Object::Delete(FindInInstanceIDMap(target, false));

    // Not yet due, or not selected by the mask: the call stays.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 0.5), "");
    EXPECT_EQ(Run(kDelayedCallRunFixedStep, 2.0), "");
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    EXPECT_EQ(Run(kDelayedCallRunFrame, 2.0), "call:cleanup");
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, CancellationRemovesMatchingCallsAndRunsTheirCleanups)
{
    const InstanceID target = MakeTarget();
    const InstanceID other = MakeTarget();
    // Lays out five calls. For target: x at 1, y at 2, a repeating x at 3, and z at 1 with the
    // other callback; for other: x at 1. The order at time 1 is target's x, other's x, z.
    auto registerAll = [&]() {
        Register("x", target, kDelayedCallRunFrame, 1.0f);
        Register("y", target, kDelayedCallRunFrame, 2.0f);
        Register("x", target, kDelayedCallRunFrame, 3.0f, 1.0f);
        Register("x", other, kDelayedCallRunFrame, 1.0f);
        TestCall& second = m_Calls.emplace_back();
        second.name = "z";
        m_Manager->CallDelayed(&RecordOtherCall, target, &second, &RecordCleanup, kDelayedCallRunFrame, 1.0f, 0.0f);
    };

    registerAll();
    EXPECT_TRUE(m_Manager->HasDelayedCall(target, &RecordCall, &NameEquals, const_cast<char*>("x")));
    // A call named z exists, but under RecordOtherCall: object, callback and match function must
    // all agree.
    EXPECT_FALSE(m_Manager->HasDelayedCall(target, &RecordCall, &NameEquals, const_cast<char*>("z")));
    // A null match function accepts any user data.
    EXPECT_TRUE(m_Manager->HasDelayedCall(target, &RecordOtherCall, nullptr, nullptr));
    m_Manager->CancelCallDelayed(target, &RecordCall, &NameEquals, const_cast<char*>("x"));
    EXPECT_EQ(JoinCalls(), "x:cleanup x:cleanup");
    EXPECT_FALSE(m_Manager->HasDelayedCall(target, &RecordCall, &NameEquals, const_cast<char*>("x")));
    EXPECT_TRUE(m_Manager->HasDelayedCall(other, &RecordCall, &NameEquals, const_cast<char*>("x")));
    // The rest runs in due order: other's x and z at 1, then y at 2. None of them repeats, so the
    // list is empty before the next round.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 5.0), "x z:other y");

    registerAll();
    m_Manager->CancelCallDelayed(target, &RecordCall, nullptr, nullptr);
    EXPECT_EQ(JoinCalls(), "x:cleanup y:cleanup x:cleanup");
    EXPECT_EQ(m_Manager->GetCallCount(), 2u);
    m_Manager->CancelAllCallDelayed(other);
    m_Manager->CancelAllCallDelayed(target);
    EXPECT_EQ(JoinCalls(), "x:cleanup z:cleanup");

    registerAll();
    // Both callbacks are handled in one sweep: the clean-ups come in due order, with z at 1
    // between x at 1 and y at 2, and are not grouped by callback.
    m_Manager->CancelCallDelayed2(target, &RecordOtherCall, &RecordCall);
    EXPECT_EQ(JoinCalls(), "x:cleanup z:cleanup y:cleanup x:cleanup");
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    EXPECT_FALSE(m_Manager->HasDelayedCall(target, &RecordCall, nullptr, nullptr));
}

TEST_F(DelayedCallManagerTest, CallbacksMayCancelCallsDuringAPass)
{
    const InstanceID target = MakeTarget();
    TestCall& first = Register("first", target, kDelayedCallRunFrame, 1.0f);
    Register("next", target, kDelayedCallRunFrame, 1.0f);
    Register("last", target, kDelayedCallRunFrame, 2.0f);
    // The call right behind is the pass's next position.
    first.body = [this](Object*) { m_Manager->CancelCallDelayed(m_Targets[0], &RecordCall, &NameEquals, const_cast<char*>("next")); };
    // The pass must move its next position past the removed entry, or it would continue from one
    // that no longer exists.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 5.0), "first next:cleanup last");

    // A repeating call that cancels itself runs its clean-up once and stops.
    TestCall& repeating = Register("repeat", target, kDelayedCallRunFrame, 1.0f, 0.5f);
    Register("after", target, kDelayedCallRunFrame, 100.0f);
    repeating.body = [this](Object*) { m_Manager->CancelAllCallDelayed(m_Targets[0]); };
    // The clean-up of the repeating call happens while its own callback is still running. "after"
    // goes too, although it is not due until 100.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 50.0), "repeat repeat:cleanup after:cleanup");
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    // Later than both due times, so a repeating call put back after its cancellation would show up
    // here.
    EXPECT_EQ(Run(kDelayedCallRunFrame, 200.0), "");
}

TEST_F(DelayedCallManagerTest, CallbackThatDestroysTheManagerEndsThePass)
{
    const InstanceID target = MakeTarget();
    TestCall& first = Register("first", target, kDelayedCallRunFrame, 1.0f);
    Register("second", target, kDelayedCallRunFrame, 1.0f);
    // Deletes the manager while its own Update is still running, so the pass must end without
    // touching the manager's members again.
    first.body = [this](Object*) {
        Object::Delete(m_Manager);
        m_Manager = nullptr;
    };
    TestClock().currentTime = 5.0;
    DelayedCallManager* manager = m_Manager;
    manager->Update(kDelayedCallRunFrame);
    // The manager's clearing released the second call; the pass did not come back to it.
    EXPECT_EQ(JoinCalls(), "first second:cleanup");
    EXPECT_EQ(GetGameManagerByIndex(kManagerSlotDelayedCallManager), nullptr);
}

TEST_F(DelayedCallManagerTest, DueTimeThatIsNotANumberNeverRuns)
{
    const InstanceID target = MakeTarget();
    Register("one", target, kDelayedCallRunFrame, 1.0f);
    Register("nan", target, kDelayedCallRunFrame, std::numeric_limits<float>::quiet_NaN());
    // Registered after the NaN to show that numbers still sort correctly around it. Comparisons
    // with a NaN are false both ways, so a plain less-than could not keep the list in order.
    Register("two", target, kDelayedCallRunFrame, 2.0f);
    EXPECT_EQ(Run(kDelayedCallRunFrame, 1e9), "one two");
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    EXPECT_TRUE(std::isnan(FirstDueTime()));
    // A clock that is not a number ends the pass at once.
    Register("three", target, kDelayedCallRunFrame, 0.0f);
    EXPECT_EQ(Run(kDelayedCallRunFrame, std::numeric_limits<double>::quiet_NaN()), "");
    m_Manager->ClearAll();
    // Clearing follows list order, so this also shows that a NaN sorts behind the numbers.
    EXPECT_EQ(JoinCalls(), "three:cleanup nan:cleanup");
}

TEST_F(DelayedCallManagerTest, CallWithoutCallbackIsRefusedAndItsUserDataReleased)
{
    test::ExpectedLogRecords expected({"A delayed call needs a callback; the call is not registered."});
    test::LogCapture capture;
    TestCall& call = m_Calls.emplace_back();
    call.name = "orphan";
    // The manager takes over the user data even when it refuses the call: the clean-up runs at
    // once, and the caller must not release the data again.
    m_Manager->CallDelayed(nullptr, MakeTarget(), &call, &RecordCleanup, kDelayedCallRunFrame, 0.0f, 0.0f);
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    EXPECT_EQ(JoinCalls(), "orphan:cleanup");
    EXPECT_TRUE(capture.Contains("needs a callback"));
}

TEST_F(DelayedCallManagerTest, DelayedDestructionHappensInTheNextFixedOrFramePass)
{
    struct Case
    {
        float delay;
        double passTime;
        uint32_t destroyingMask;
    };
    // In the third case the pass at 3 comes after the delay of 2.5, so time holds nothing back in
    // any case and only the mask separates the passes.
    const Case cases[] = {{0.0f, 0.0, kDelayedCallRunFixedStep}, {0.0f, 0.0, kDelayedCallRunFrame}, {2.5f, 3.0, kDelayedCallRunFrame}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << "delay " << entry.delay << " mask " << entry.destroyingMask);
        TestClock().currentTime = 0.0;
        const InstanceID target = MakeTarget();
        DestroyObjectDelayed(FindInInstanceIDMap(target, false), entry.delay);
        EXPECT_TRUE(Exists(target));
        // A delayed destruction is an ordinary call with its own callback, so it can be queried
        // like others.
        EXPECT_TRUE(m_Manager->HasDelayedCall(target, &DelayedDestroyCallback, nullptr, nullptr));
        Run(kDelayedCallRunEarly, entry.passTime);
        Run(kDelayedCallRunEndOfFrame, entry.passTime);
        Run(kDelayedCallRunAfterAssetCleanup, entry.passTime);
        EXPECT_TRUE(Exists(target));
        Run(entry.destroyingMask, entry.passTime);
        EXPECT_FALSE(Exists(target));
        EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    }
}

TEST_F(DelayedCallManagerTest, DelayedDestructionTakesAGameObjectWithItsComponents)
{
    test::EventLog().clear();
    GameObject* gameObject = static_cast<GameObject*>(
        ProduceObject(GameObject::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    gameObject->Reset();
    // IDs are taken while the objects exist, since the pointers dangle after the destruction.
    // Storing them in m_Targets lets TearDown remove what a failing test leaves behind.
    const InstanceID gameObjectID = gameObject->GetInstanceID();
    m_Targets.push_back(gameObjectID);
    Component* transform = AddComponentUnchecked(*gameObject, Transform::GetStaticTypeRecord());
    ASSERT_NE(transform, nullptr);
    test::RecordingComponent* component =
        static_cast<test::RecordingComponent*>(AddComponentUnchecked(*gameObject, test::RecordingComponent::GetStaticTypeRecord()));
    ASSERT_NE(component, nullptr);
    component->label = "c";
    const InstanceID transformID = transform->GetInstanceID();
    const InstanceID componentID = component->GetInstanceID();
    m_Targets.push_back(componentID);
    m_Targets.push_back(transformID);
    // Drops the events of building the object, so that what follows comes from the destruction
    // alone.
    test::EventLog().clear();

    DestroyObjectDelayed(gameObject, 0.0f);
    Run(kDelayedCallRunEarly, 0.0);
    EXPECT_TRUE(Exists(gameObjectID));
    EXPECT_TRUE(test::EventLog().empty());
    Run(kDelayedCallRunFrame, 0.0);
    EXPECT_FALSE(Exists(gameObjectID));
    EXPECT_FALSE(Exists(transformID));
    EXPECT_FALSE(Exists(componentID));
    // Checks that the component was told of its destruction, whatever else was logged around it.
    EXPECT_NE(std::find(test::EventLog().begin(), test::EventLog().end(), "c WillDestroy"), test::EventLog().end());
    test::EventLog().clear();
}

TEST_F(DelayedCallManagerTest, DelayedDestructionIsNeverMadeInTheRegisteringPass)
{
    const InstanceID victim = MakeTarget();
    const InstanceID target = MakeTarget();
    TestCall& trigger = Register("trigger", target, kDelayedCallRunFrame, 0.0f);
    // Both calls are registered while the frame time is 0, so they are due at 0 and 0.5. After the
    // clock change below, the anchor would be due at 0.8 + 0.5 = 1.3 and the pass at 1 would not
    // reach it.
    Register("anchor", target, kDelayedCallRunFrame, 0.5f);
    trigger.body = [victim](Object*) { DestroyObjectDelayed(FindInInstanceIDMap(victim, false), 0.0f); };
    // The destruction becomes due at 0.8, behind the anchor, so the pass reaches it.
    TestClock().frameTime = 0.8;
    TestClock().fixedTime = 0.8;

    EXPECT_EQ(Run(kDelayedCallRunFrame, 1.0), "trigger anchor");
    EXPECT_TRUE(Exists(victim));
    // Another pass at the same time is enough; neither the time nor the frame count has to move
    // on.
    Run(kDelayedCallRunFixedStep, 1.0);
    EXPECT_FALSE(Exists(victim));
}

TEST_F(DelayedCallManagerTest, DelayedDestructionOfNullOrWithoutManagerDestroysNothing)
{
    test::ExpectedLogRecords expected({"An object cannot be destroyed after a delay while no DelayedCallManager is loaded."});
    // Null is accepted and becomes a call for instance ID 0. No object is found under that ID, so
    // the pass drops the call.
    DestroyObjectDelayed(nullptr, 0.0f);
    EXPECT_TRUE(m_Manager->HasDelayedCall(0, &DelayedDestroyCallback, nullptr, nullptr));
    Run(kDelayedCallRunFrame, 1.0);
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);

    test::LogCapture capture;
    const InstanceID target = MakeTarget();
    // Empties the slot while m_Manager still exists. Its count of 0 below shows that the request
    // looked in the slot and did not reach this manager.
    SetGameManagerByIndex(kManagerSlotDelayedCallManager, nullptr);
    DestroyObjectDelayed(FindInInstanceIDMap(target, false), 0.0f);
    EXPECT_TRUE(capture.Contains("no DelayedCallManager"));
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, ClearingMakesPendingDestructionsAndReleasesEveryCall)
{
    const InstanceID doomed = MakeTarget();
    const InstanceID gone = MakeTarget();
    const InstanceID keeper = MakeTarget();
    DestroyObjectDelayed(FindInInstanceIDMap(doomed, false), 100.0f);
    Register("plain", keeper, kDelayedCallRunFrame, 1.0f);
    Register("onclear", keeper, kDelayedCallRunFrame | kDelayedCallRunOnClear, 50.0f);
    Register("onclear-gone", gone, kDelayedCallRunOnClear, 1.0f);
    Object::Delete(FindInInstanceIDMap(gone, false));

    // Clearing has two steps. First, calls with the on-clear bit whose object exists are made, due
    // or not: "onclear" runs and doomed is destroyed long before its 100 seconds. Then the calls
    // are released in due order: "plain" and "onclear-gone" at 1, "onclear" at 50. Unlike in a
    // normal pass, "onclear" gets its clean-up although it answers 0.
    m_Manager->ClearAll();
    EXPECT_FALSE(Exists(doomed));
    EXPECT_TRUE(Exists(keeper));
    EXPECT_EQ(JoinCalls(), "onclear plain:cleanup onclear-gone:cleanup onclear:cleanup");
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    EXPECT_EQ(Run(kDelayedCallRunFrame, 1000.0), "");
}

TEST_F(DelayedCallManagerTest, CallsRegisteredWhileClearingAreReleasedNotMade)
{
    const InstanceID target = MakeTarget();
    TestCall& first = Register("first", target, kDelayedCallRunOnClear, 1.0f);
    // "late" has the on-clear bit and lands behind "first", yet is not made. Otherwise a callback
    // that keeps registering such calls could keep the clearing from ending.
    first.body = [this, target](Object*) { Register("late", target, kDelayedCallRunOnClear, 2.0f); };
    m_Manager->ClearAll();
    EXPECT_EQ(JoinCalls(), "first first:cleanup late:cleanup");
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, DestroyingTheManagerDestroysObjectsWithPendingDestruction)
{
    const InstanceID doomed = MakeTarget();
    DestroyObjectDelayed(FindInInstanceIDMap(doomed, false), 10.0f);
    Register("plain", MakeTarget(), kDelayedCallRunFrame, 1.0f);
    // Deleting the manager has the same effect as ClearAll: doomed is destroyed ahead of its time,
    // while "plain", which lacks the on-clear bit, is released without being made.
    Object::Delete(m_Manager);
    m_Manager = nullptr;
    EXPECT_FALSE(Exists(doomed));
    EXPECT_EQ(JoinCalls(), "plain:cleanup");
    EXPECT_EQ(GetGameManagerByIndex(kManagerSlotDelayedCallManager), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
