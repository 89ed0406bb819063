// The module's per-frame handler list and its frame position: the web request system pumps its
// listed download handlers once per frame on the main thread and drops those that report they
// are finished; the module's initialisation puts that pump in the web requests' frame position,
// directly before the background queue's main-thread callbacks, and its clean-up clears it.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"
#include "Modules/MorixWebRequest/MorixWebRequestModule.h"
#include "Modules/MorixWebRequest/WebRequestModules.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string s_Calls;

// Appends its name at each pump; reports finished at its finishAt-th pump (never for 0). One
// that removes itself does so inside its first pump.
class PumpedHandler : public DownloadHandler
{
public:
    static PumpedHandler* Create(char name, int finishAt, bool removesItself = false)
    {
        PumpedHandler* handler = new (MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(PumpedHandler), 16)) PumpedHandler;
        handler->m_Name = name;
        handler->m_FinishAt = finishAt;
        handler->m_RemovesItself = removesItself;
        return handler;
    }
    bool PumpMainThread() override
    {
        s_Calls += m_Name;
        ++m_Pumps;
        if (m_RemovesItself)
            GetWebRequestSystem()->RemoveMainThreadHandler(this);
        return m_FinishAt != 0 && m_Pumps >= m_FinishAt;
    }
    size_t OnReceiveData(const void*, size_t count) override { return count; }
    void OnReceiveContentLength(uint64_t) override {}
    void OnCompleteContent() override {}
    const uint8_t* GetData() override { return nullptr; }
    size_t GetDataCapacity() override { return 0; }
    size_t GetDataSize() override { return 0; }
    float GetProgress() override { return 0.0f; }

private:
    char m_Name = '?';
    int m_FinishAt = 0;
    int m_Pumps = 0;
    bool m_RemovesItself = false;
};

std::string Frame(WebRequestSystem& system)
{
    s_Calls.clear();
    system.UpdateMainThreadHandlers();
    return s_Calls;
}

TEST(WebRequestSystemHandlers, FinishedHandlersLeaveInTheirFrameAndTheLastEntryTakingTheirPlaceIsPumpedNext)
{
    WebRequestSystem& system = *GetWebRequestSystem();
    ASSERT_EQ(system.GetMainThreadHandlerCount(), 0u);
    PumpedHandler* a = PumpedHandler::Create('a', 1);
    PumpedHandler* b = PumpedHandler::Create('b', 0);
    PumpedHandler* c = PumpedHandler::Create('c', 2);
    system.AddMainThreadHandler(a);
    system.AddMainThreadHandler(b);
    system.AddMainThreadHandler(c);
    system.AddMainThreadHandler(nullptr);
    // [a b c]: a finishes, c takes its place and is pumped at once, then b: [c b].
    EXPECT_EQ(Frame(system), "acb");
    // c finishes at its second pump, b takes its place: [b].
    EXPECT_EQ(Frame(system), "cb");
    EXPECT_EQ(Frame(system), "b");
    EXPECT_EQ(system.GetMainThreadHandlerCount(), 1u);
    // Removal: not listed does nothing; listed goes.
    system.RemoveMainThreadHandler(a);
    EXPECT_EQ(system.GetMainThreadHandlerCount(), 1u);
    system.RemoveMainThreadHandler(b);
    EXPECT_EQ(Frame(system), "");
    a->Release();
    b->Release();
    c->Release();
}

TEST(WebRequestSystemHandlers, AHandlerThatRemovesItselfInItsPumpLeavesTheNextEntryPumpedInTheSameFrame)
{
    WebRequestSystem& system = *GetWebRequestSystem();
    PumpedHandler* first = PumpedHandler::Create('x', 0, true);
    PumpedHandler* second = PumpedHandler::Create('y', 0);
    PumpedHandler* third = PumpedHandler::Create('z', 1);
    system.AddMainThreadHandler(first);
    system.AddMainThreadHandler(second);
    system.AddMainThreadHandler(third);
    // x removes itself (z takes its place and is pumped, finishing), then y: [y].
    EXPECT_EQ(Frame(system), "xzy");
    EXPECT_EQ(Frame(system), "y");
    system.RemoveMainThreadHandler(second);
    EXPECT_EQ(system.GetMainThreadHandlerCount(), 0u);
    first->Release();
    second->Release();
    third->Release();
}

PlayerLoopCallback s_Positions[kPlayerLoopPositionCount] = {};
void WritePosition(PlayerLoopPosition position, PlayerLoopCallback callback) { s_Positions[position] = callback; }
PlayerLoopCallback ReadPosition(PlayerLoopPosition position) { return s_Positions[position]; }
void Foreign() {}

CallbackListBase::AnyFunction TakeLast(CallbackList<void()>& list)
{
    CallbackListBase::Entry entry;
    if (!list.ReadEntry(list.GetCount() - 1, entry))
        return nullptr;
    list.Unregister(reinterpret_cast<void (*)()>(entry.function));
    return entry.function;
}

TEST(MorixWebRequestModule, TheInitialisationFillsOnlyTheWebRequestsPositionBeforeTheBackgroundCompletionsAndTheCleanUpClearsIt)
{
    EXPECT_EQ(static_cast<int>(kPlayerLoopWebRequestsUpdate) + 1, static_cast<int>(kPlayerLoopRunBackgroundJobCompletions));
    for (PlayerLoopCallback& position : s_Positions)
        position = nullptr;
    ModuleFrameSlots frame;
    frame.SetFrameCallback = &WritePosition;
    frame.GetFrameCallback = &ReadPosition;
    const ModuleFrameSlots* saved = GetFrameSlotsInterface();
    SetFrameSlotsInterface(&frame);
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterMorixWebRequestModule();
    auto cleanup = reinterpret_cast<void (*)()>(TakeLast(lists.moduleCleanup));
    auto initialize = reinterpret_cast<void (*)()>(TakeLast(lists.moduleInitialize));
    auto bindings = reinterpret_cast<void (*)()>(TakeLast(lists.moduleRegisterBindings));
    ASSERT_NE(cleanup, nullptr);
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(bindings, nullptr);

    initialize();
    for (int position = 0; position < kPlayerLoopPositionCount; ++position)
        EXPECT_EQ(s_Positions[position] != nullptr, position == kPlayerLoopWebRequestsUpdate) << position;
    // The position's callback pumps the listed handlers.
    PumpedHandler* handler = PumpedHandler::Create('h', 2);
    GetWebRequestSystem()->AddMainThreadHandler(handler);
    s_Calls.clear();
    s_Positions[kPlayerLoopWebRequestsUpdate]();
    s_Positions[kPlayerLoopWebRequestsUpdate]();
    s_Positions[kPlayerLoopWebRequestsUpdate]();
    EXPECT_EQ(s_Calls, "hh");
    handler->Release();

    cleanup();
    EXPECT_EQ(s_Positions[kPlayerLoopWebRequestsUpdate], nullptr);
    // A position another callback took since is left alone.
    initialize();
    s_Positions[kPlayerLoopWebRequestsUpdate] = &Foreign;
    cleanup();
    EXPECT_EQ(s_Positions[kPlayerLoopWebRequestsUpdate], &Foreign);
    SetFrameSlotsInterface(saved);
    // The clean-up shut the system down; the other tests want it running.
    GetWebRequestSystem()->Initialize();
    EXPECT_TRUE(GetWebRequestSystem()->IsInitialized());
}
// Each of the family's four modules adds its bindings, engine-initialised and clean-up
// callbacks, one entry to each list.
TEST(MorixWebRequestModule, EachOfTheFourModulesAddsItsThreeCallbacks)
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    for (void (*registration)() : {&RegisterMorixWebRequestModule, &RegisterMorixWebRequestAudioModule,
                                   &RegisterMorixWebRequestTextureModule, &RegisterMorixWebRequestWWWModule})
    {
        const uint32_t bindings = lists.moduleRegisterBindings.GetCount();
        const uint32_t initialize = lists.moduleInitialize.GetCount();
        const uint32_t cleanup = lists.moduleCleanup.GetCount();
        registration();
        EXPECT_EQ(lists.moduleRegisterBindings.GetCount(), bindings + 1);
        EXPECT_EQ(lists.moduleInitialize.GetCount(), initialize + 1);
        EXPECT_EQ(lists.moduleCleanup.GetCount(), cleanup + 1);
        EXPECT_NE(TakeLast(lists.moduleCleanup), nullptr);
        EXPECT_NE(TakeLast(lists.moduleInitialize), nullptr);
        EXPECT_NE(TakeLast(lists.moduleRegisterBindings), nullptr);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
