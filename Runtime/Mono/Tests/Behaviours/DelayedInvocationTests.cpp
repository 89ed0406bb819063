// Invoke and its kin on a script component, through the scripts' calls and the delayed-call
// manager's passes of the frame loop: when calls run, which repeat rates are refused, how
// cancelling and asking match names, and what outlives what.
#include "Runtime/Mono/Behaviours/DelayedInvocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class DelayedInvocationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterScriptHooks();
        m_Behaviour = test::AddScriptComponent(m_Objects, m_Objects.MakeGameObject(true), test::ScriptClass("InvokeTarget"));
        test::TakeScriptLog();
    }

    std::string Invoke(const char* name, float time)
    {
        void* arguments[] = {m_Behaviour->GetInstance(), NewManagedString(name), &time};
        return test::CallForString("InvokeScripts", "Invoke", arguments, 3);
    }

    std::string Repeat(const char* name, float time, float rate)
    {
        void* arguments[] = {m_Behaviour->GetInstance(), NewManagedString(name), &time, &rate};
        return test::CallForString("InvokeScripts", "Repeat", arguments, 4);
    }

    bool IsInvoking(const char* name)
    {
        void* arguments[] = {m_Behaviour->GetInstance(), NewManagedString(name)};
        return test::Unboxed<bool>(test::CallTestMethod("InvokeScripts", "IsInvoking", arguments, 2));
    }

    bool IsInvokingAny()
    {
        void* arguments[] = {m_Behaviour->GetInstance()};
        return test::Unboxed<bool>(test::CallTestMethod("InvokeScripts", "IsInvokingAny", arguments, 1));
    }

    void Cancel(const char* name)
    {
        void* arguments[] = {m_Behaviour->GetInstance(), NewManagedString(name)};
        test::CallTestMethod("InvokeScripts", "Cancel", arguments, 2);
    }

    double NextDueTime() { return m_Frames.Calls().GetCalls().empty() ? -1.0 : m_Frames.Calls().GetCalls().begin()->first; }

    test::ScopedScriptingManager m_Scripting;
    test::TestObjects m_Objects;
    test::ScriptFrames m_Frames{false};
    MonoBehaviour* m_Behaviour = nullptr;
};

int OtherCallback(Object*, void*) { return 1; }

// One entry of mode 3 per invoke, run at the manager's next pass rather than at once.
TEST_F(DelayedInvocationTest, InvokeWithTimeZeroRunsAtTheNextPass)
{
    EXPECT_EQ(Invoke("Tick", 0.0f), "returned");
    EXPECT_EQ(test::TakeScriptLog(), "");
    ASSERT_EQ(m_Frames.Calls().GetCallCount(), 1u);
    const DelayedCallManager::DelayedCall& call = m_Frames.Calls().GetCalls().begin()->second;
    EXPECT_EQ(call.mode, kDelayedCallRunFixedStep | kDelayedCallRunFrame);
    EXPECT_EQ(call.instanceID, m_Behaviour->GetInstanceID());
    EXPECT_FALSE(call.repeat);
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "Tick");
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "");
    EXPECT_EQ(m_Frames.Calls().GetCallCount(), 0u);
}

// Rates not above 0.00001 and not exactly 0 (NaN among them) throw and schedule nothing.
TEST_F(DelayedInvocationTest, RepeatRatesAreAboveTheSmallestOrZero)
{
    const std::string refused = "MorixEngine.MorixException|Invoke repeat rate has to be larger than 0.00001F)";
    struct Case
    {
        float rate;
        bool accepted;
    };
    const Case cases[] = {
        {0.00001f, false}, {0.0000101f, true}, {0.0f, true}, {-1.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
        {1e-6f, false},
    };
    for (const Case& c : cases)
    {
        const size_t before = m_Frames.Calls().GetCallCount();
        EXPECT_EQ(Repeat("Tick", 1.0f, c.rate), c.accepted ? "returned" : refused) << c.rate;
        EXPECT_EQ(m_Frames.Calls().GetCallCount(), before + (c.accepted ? 1 : 0)) << c.rate;
    }
    // Rate 0 behaves as one call.
    Cancel("Tick");
    Repeat("Tick", 0.0f, 0.0f);
    m_Frames.RunFrame();
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "Tick");
}

// Each step adds the rate to the previous due time, not to the time the call ran.
TEST_F(DelayedInvocationTest, RepeatingInvokesAreDueAtTThenTPlusMultiplesOfR)
{
    EXPECT_EQ(Repeat("Tick", 0.25f, 0.5f), "returned");
    EXPECT_EQ(NextDueTime(), 0.25);
    std::string ticks;
    for (int frame = 1; frame <= 10; ++frame)
    {
        m_Frames.RunFrame(0.125 + (frame == 2 ? 0.0625 : 0.0));
        if (!test::TakeScriptLog().empty())
            ticks += std::to_string(frame) + " ";
    }
    // Frames end at 0.125, 0.3125, 0.4375, ..., 1.3125: the call ran late at 0.3125, yet the
    // next ones stay due at 0.75 and 1.25.
    EXPECT_EQ(ticks, "2 6 10 ");
    EXPECT_EQ(NextDueTime(), 1.75);
}

// Two invokes of one name are two calls; cancelling by the name removes both, a name that
// differs in case removes nothing; asking ignores other callbacks of the same object.
TEST_F(DelayedInvocationTest, CancelAndAskMatchNamesExactly)
{
    Invoke("Tick", 1.0f);
    Invoke("Tick", 2.0f);
    Invoke("StaticTick", 1.0f);
    EXPECT_EQ(m_Frames.Calls().GetCallCount(), 3u);
    EXPECT_TRUE(IsInvoking("Tick"));
    EXPECT_FALSE(IsInvoking("tick"));
    Cancel("TICK");
    EXPECT_EQ(m_Frames.Calls().GetCallCount(), 3u);
    Cancel("Tick");
    EXPECT_EQ(m_Frames.Calls().GetCallCount(), 1u);
    EXPECT_FALSE(IsInvoking("Tick"));
    EXPECT_TRUE(IsInvokingAny());

    void* arguments[] = {m_Behaviour->GetInstance()};
    test::CallTestMethod("InvokeScripts", "CancelAll", arguments, 1);
    EXPECT_FALSE(IsInvokingAny());
    m_Frames.Calls().CallDelayed(&OtherCallback, m_Behaviour->GetInstanceID(), nullptr, nullptr, kDelayedCallRunFrame, 5.0f, 0.0f);
    EXPECT_FALSE(IsInvokingAny()) << "another system's call of the same object";
    CancelAllInvokes(m_Behaviour);
    EXPECT_EQ(m_Frames.Calls().GetCallCount(), 1u) << "only invokes are cancelled";
}

// A repeating invoke of a method that is not there keeps its entry silently; a throwing one
// logs with the behaviour's instance ID and keeps repeating; static methods are called, methods
// with parameters are not.
TEST_F(DelayedInvocationTest, MissingOrThrowingMethodsKeepTheirInvokes)
{
    test::LogCapture log;
    Repeat("NotThere", 0.0f, 1.0f);
    Repeat("Throws", 0.0f, 1.0f);
    Invoke("StaticTick", 0.0f);
    Invoke("TakesOne", 0.0f);
    m_Frames.RunFrame(0.5);
    m_Frames.RunFrame(0.5);
    EXPECT_EQ(test::TakeScriptLog(), "Throws StaticTick Throws");
    EXPECT_TRUE(IsInvoking("NotThere"));
    EXPECT_TRUE(IsInvoking("Throws"));
    size_t exceptions = 0;
    for (const test::CapturedRecord& record : log.Records())
    {
        EXPECT_EQ(record.type, kLogTypeException) << record.message;
        EXPECT_EQ(record.instanceID, m_Behaviour->GetInstanceID());
        exceptions += record.message.find("invoked method failed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(exceptions, 2u);
}

// Disabling stops nothing; a destroyed behaviour's invokes go at their due time without a call.
TEST_F(DelayedInvocationTest, InvokesOutliveDisablingButNotTheBehaviour)
{
    Invoke("Tick", 0.0f);
    m_Behaviour->SetEnabled(false);
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "Tick");

    Invoke("Tick", 0.0f);
    Repeat("Tick", 0.0f, 0.5f);
    DestroyObjectImmediate(m_Behaviour);
    EXPECT_EQ(m_Frames.Calls().GetCallCount(), 2u) << "kept until due";
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "");
    EXPECT_EQ(m_Frames.Calls().GetCallCount(), 0u);
}

// A null name reaching the native side is the empty name.
TEST_F(DelayedInvocationTest, ANullNameIsTheEmptyName)
{
    InvokeDelayed(m_Behaviour, nullptr, 1.0f, 0.0f);
    EXPECT_TRUE(IsInvokingByName(m_Behaviour, nullptr));
    EXPECT_TRUE(IsInvokingByName(m_Behaviour, NewManagedString("")));
    CancelInvokeByName(m_Behaviour, nullptr);
    EXPECT_FALSE(morix::IsInvokingAny(m_Behaviour));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
