// The director module's registration through a frame door of the test's own: the positions it
// takes, what its clean-up gives back, and the frame flags the manager reads through the door.
#include "Modules/Director/DirectorModule.h"

#include <gtest/gtest.h>

#include <set>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Director/DirectorManager.h"
#include "Modules/Director/PlayableDirectorBindings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
PlayerLoopCallback s_Positions[kPlayerLoopPositionCount] = {};
bool s_Playing = false;
bool s_Rendering = true;
void WritePosition(PlayerLoopPosition position, PlayerLoopCallback callback) { s_Positions[position] = callback; }
PlayerLoopCallback ReadPosition(PlayerLoopPosition position) { return s_Positions[position]; }
bool Playing() { return s_Playing; }
bool Rendering() { return s_Rendering; }
const ModuleFrameSlots kFrame = {&WritePosition, &ReadPosition, &Playing, &Rendering, nullptr, nullptr, nullptr};

void Foreign() {}

CallbackListBase::AnyFunction TakeLast(CallbackList<void()>& list)
{
    CallbackListBase::Entry entry;
    if (!list.ReadEntry(list.GetCount() - 1, entry))
        return nullptr;
    list.Unregister(reinterpret_cast<void (*)()>(entry.function));
    return entry.function;
}

std::set<int> FilledPositions()
{
    std::set<int> filled;
    for (int position = 0; position < kPlayerLoopPositionCount; ++position)
        if (s_Positions[position] != nullptr)
            filled.insert(position);
    return filled;
}

class DirectorModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (PlayerLoopCallback& position : s_Positions)
            position = nullptr;
        m_SavedFrame = GetFrameSlotsInterface();
        m_SavedServices = GetDirectorFrameServices();
        SetFrameSlotsInterface(&kFrame);
        ModuleCallbackLists& lists = GetModuleCallbackLists();
        RegisterDirectorModule();
        cleanup = reinterpret_cast<void (*)()>(TakeLast(lists.moduleCleanup));
        initialize = reinterpret_cast<void (*)()>(TakeLast(lists.moduleInitialize));
        registerBindings = reinterpret_cast<void (*)()>(TakeLast(lists.moduleRegisterBindings));
        ASSERT_NE(initialize, nullptr);
        ASSERT_NE(cleanup, nullptr);
    }
    void TearDown() override
    {
        SetDirectorFrameServices(m_SavedServices);
        SetFrameSlotsInterface(m_SavedFrame);
        s_Playing = false;
        s_Rendering = true;
    }

    void (*initialize)() = nullptr;
    void (*cleanup)() = nullptr;
    void (*registerBindings)() = nullptr;

private:
    const ModuleFrameSlots* m_SavedFrame = nullptr;
    const DirectorFrameServices* m_SavedServices = nullptr;
};

// The director's ten positions of the frame table: frame start, the fixed time, phases 0 and 1
// inside the fixed steps, phases 2, 3 and 4, the queued evaluations, phase 5 and phase 6.
TEST_F(DirectorModuleTest, TakesItsTenPositionsAndItsCleanUpGivesBackOnlyItsOwn)
{
    EXPECT_EQ(registerBindings, &RegisterPlayableDirectorBindings);
    initialize();
    EXPECT_EQ(FilledPositions(), (std::set<int>{32, 39, 42, 47, 62, 64, 66, 67, 75, 92}));
    EXPECT_NE(GetDirectorFrameServices(), nullptr);

    s_Positions[kPlayerLoopDirectorEvaluationPhase2] = &Foreign;
    cleanup();
    EXPECT_EQ(FilledPositions(), std::set<int>{62}) << "a position another module rewrote is left to it";
    EXPECT_EQ(s_Positions[62], &Foreign);
    EXPECT_EQ(GetDirectorFrameServices(), nullptr);
}

// With the door the manager reads the frame's flags; without it, the flags as a frame table
// starts them (not playing, rendering on), and no position is written.
TEST_F(DirectorModuleTest, TheManagerReadsTheFrameFlagsThroughTheDoor)
{
    initialize();
    const DirectorFrameServices* services = GetDirectorFrameServices();
    ASSERT_NE(services, nullptr);
    struct Case
    {
        bool playing;
        bool rendering;
    };
    for (const Case& flags : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        s_Playing = flags.playing;
        s_Rendering = flags.rendering;
        EXPECT_EQ(services->wasPlayingAtFrameStart(), flags.playing) << flags.playing << flags.rendering;
        EXPECT_EQ(services->isFrameRenderingEnabled(), flags.rendering) << flags.playing << flags.rendering;
    }
    cleanup();

    SetFrameSlotsInterface(nullptr);
    initialize();
    EXPECT_TRUE(FilledPositions().empty());
    services = GetDirectorFrameServices();
    ASSERT_NE(services, nullptr);
    EXPECT_FALSE(services->wasPlayingAtFrameStart());
    EXPECT_TRUE(services->isFrameRenderingEnabled());
    cleanup();
    EXPECT_EQ(GetDirectorFrameServices(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
