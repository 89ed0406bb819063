// MorixEngine.Time through the real runtime: scripts read and set the time manager of slot 7,
// times arrive as 32-bit floats, and without a manager the getters answer 0.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Puts a TimeManager driven by a fixed clock into its slot, lets scripts set and read it, and
// compares their boxed answers with the native values. The clock reads a number held by the
// fixture, so real time plays no part and frames advance only when a test calls Update. The steps
// of the main test build on each other: the scale and capture rate set by scripts decide the times
// read later.
template<class T>
T Unbox(const MonoObject* boxed)
{
    // A null result leaves this at zero. Otherwise the value is copied from 16 bytes into the
    // object, past the two pointers of a Mono object header on a 64-bit system.
    T value{};
    if (boxed != nullptr)
        std::memcpy(&value, reinterpret_cast<const char*>(boxed) + 16, sizeof(T));
    return value;
}

double FixedClock(void* userData) { return *static_cast<double*>(userData); }

class TimeBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                          kMemBaseObject, CreationMode::kRegister));
        TimeManagerClock clock;
        clock.now = &FixedClock;
        // The clock keeps the address of the fixture's number, so the fixture must outlive the
        // manager; TearDown deletes the manager first.
        clock.userData = &now;
        manager->SetClock(clock);
        SetGameManagerByIndex(kManagerSlotTimeManager, manager);
    }
    void TearDown() override
    {
        // Emptied before the deletion, so the slot is never left with a deleted manager.
        SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
        Object::Delete(manager);
    }

    double now = 0.0;
    TimeManager* manager = nullptr;
};

TEST_F(TimeBindings, ScriptsSetAndReadTheManager)
{
    {
        test::LogCapture capture;
        // The script also tries a scale outside 0 to 100. That attempt logs the one message
        // expected below and leaves the earlier 2.5 in place.
        EXPECT_EQ(Unbox<float>(test::CallTestMethod("TimeScripts", "SetAndReadTimeScale")), 2.5f);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Time.timeScale is out of range. Needs to be between 0 and 100."});
    }
    EXPECT_EQ(manager->GetTimeScale(), 2.5f);
    EXPECT_EQ(Unbox<float>(test::CallTestMethod("TimeScripts", "SetAndReadFixedDeltaTime")), 20.0f);

    // At capture rate 25 and scale 2.5 every frame advances by exactly 0.1, the first too.
    EXPECT_EQ(Unbox<int32_t>(test::CallTestMethod("TimeScripts", "ReadFrameCount")), 25);
    manager->Update();
    manager->Update();
    // The number joins two values: 25 is the capture rate and the two updates add 2000. At 1/25 of
    // a second per frame and scale 2.5 a frame is 0.1, so the time read next is 0.2.
    EXPECT_EQ(Unbox<int32_t>(test::CallTestMethod("TimeScripts", "ReadFrameCount")), 2025);
    EXPECT_NEAR(Unbox<float>(test::CallTestMethod("TimeScripts", "ReadTime")), 0.2f, 1e-6f);
    EXPECT_FALSE(Unbox<bool>(test::CallTestMethod("TimeScripts", "ReadInFixedTimeStep")));
    // The script flag was False just before; a successful fixed step is what turns it True.
    ASSERT_TRUE(manager->StepFixedTime());
    EXPECT_TRUE(Unbox<bool>(test::CallTestMethod("TimeScripts", "ReadInFixedTimeStep")));
}

TEST(TimeBindingsWithoutManager, AnswerZero)
{
    // Requires that earlier tests have emptied the slot, since the zeros must come from a missing
    // manager.
    ASSERT_EQ(TimeManagerInstance(), nullptr);
    EXPECT_EQ(Unbox<float>(test::CallTestMethod("TimeScripts", "ReadTime")), 0.0f);
    EXPECT_EQ(Unbox<int32_t>(test::CallTestMethod("TimeScripts", "ReadFrameCount")), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
