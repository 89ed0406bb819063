/*
 * Checks the table of engine callback lists: that one shared object is handed out, that the lists
 * lie at fixed positions with nothing between them, that clearing reaches every list, and that
 * arguments arrive after the user data. The layout test measures offsets in units of one list's
 * size. The tests that register callbacks build a table of their own on the heap and leave the
 * shared one alone.
 */
#include "Foundation/Callbacks/EngineCallbacks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The layout checks count in this unit, so they also depend on lists of every signature having the
// same size as this one.
constexpr size_t kListSize = sizeof(CallbackList<void()>);

TEST(EngineCallbacks, GetEngineCallbacksReturnsTheOneObject) { EXPECT_EQ(&GetEngineCallbacks(), &GetEngineCallbacks()); }

TEST(EngineCallbacks, MembersKeepTheirFixedOrder)
{
    struct Case
    {
        const char* name;
        size_t offset;
        size_t index;
    };
    const Case cases[] = {
        {"sceneIntegrated", offsetof(EngineCallbacks, sceneIntegrated), 0},
        {"sceneUnloaded", offsetof(EngineCallbacks, sceneUnloaded), 2},
        {"assetsUnloaded", offsetof(EngineCallbacks, assetsUnloaded), 10},
        {"engineInitializedNoGraphics", offsetof(EngineCallbacks, engineInitializedNoGraphics), 12},
        {"screenSizeChanged", offsetof(EngineCallbacks, screenSizeChanged), 17},
        {"crashHandlerEvent", offsetof(EngineCallbacks, crashHandlerEvent), 21},
        {"playerPauseChanged", offsetof(EngineCallbacks, playerPauseChanged), 29},
        {"playerQuit", offsetof(EngineCallbacks, playerQuit), 32},
        {"playerShutdown", offsetof(EngineCallbacks, playerShutdown), 38},
        {"sceneCulling", offsetof(EngineCallbacks, sceneCulling), 41},
        {"renderEvents", offsetof(EngineCallbacks, renderEvents), 42},
        {"log", offsetof(EngineCallbacks, log), 54},
        {"activeSceneChanged", offsetof(EngineCallbacks, activeSceneChanged), 55},
        {"loadingWait", offsetof(EngineCallbacks, loadingWait), 59},
        {"graphicsDeviceEvent", offsetof(EngineCallbacks, graphicsDeviceEvent), 60},
    };
    // sceneUnloaded at index 2 must start 2 * kListSize bytes in, so a list inserted or removed
    // ahead of a named member shows up here.
    for (const Case& c : cases)
        EXPECT_EQ(c.offset, c.index * kListSize) << c.name;
    // The total leaves no room for other members or padding; renderEvents counts as one list per
    // element.
    EXPECT_EQ(sizeof(EngineCallbacks), static_cast<size_t>(EngineCallbacks::kListCount) * kListSize);
    EXPECT_EQ(sizeof(EngineCallbacks::renderEvents) / kListSize, static_cast<size_t>(EngineCallbacks::kRenderEventCount));
}

void Nothing() {}
void NothingWithData(void*) {}
void NoVisibleRenderers(RendererCore* const*, int32_t, const CameraCullData*, void*) {}
void OnScreenSize(void* userData, int32_t width, int32_t height, bool fullScreen)
{
    // The flag is stored as 1 or 0 so that one int vector can hold a whole call.
    auto* seen = static_cast<std::vector<int>*>(userData);
    seen->insert(seen->end(), {width, height, fullScreen ? 1 : 0});
}

TEST(EngineCallbacks, ClearAllEmptiesEveryListIncludingTheRenderEvents)
{
    // A private table, so the process-wide one keeps its registrations.
    auto callbacks = std::make_unique<EngineCallbacks>();
    int marker = 0;
    callbacks->sceneIntegrated.Register(&Nothing);
    callbacks->graphicsDeviceEvent.Register([](int32_t) {});
    callbacks->pausedFrame.Register(&NothingWithData, &marker);
    for (auto& list : callbacks->renderEvents)
        list.Register(&NoVisibleRenderers);
    // Gives this list a second entry, so clearing has to remove more than one.
    callbacks->renderEvents[11].Register(&NoVisibleRenderers);

    callbacks->ClearAll();

    int lists = 0;
// The included list of members is expanded with these two macros, so a member added there is
// checked without a change to this test. The counter goes up once for a single list and once per
// element for an array.
#define MORIX_ENGINE_CALLBACK(name, signature)                                                                                             \
    EXPECT_TRUE(callbacks->name.IsEmpty()) << #name;                                                                                       \
    ++lists;
#define MORIX_ENGINE_CALLBACK_ARRAY(name, count, signature)                                                                                \
    for (const auto& list : callbacks->name)                                                                                               \
    {                                                                                                                                      \
        EXPECT_TRUE(list.IsEmpty()) << #name;                                                                                              \
        ++lists;                                                                                                                           \
    }
#include "Foundation/Callbacks/EngineCallbacks.inc"
#undef MORIX_ENGINE_CALLBACK
#undef MORIX_ENGINE_CALLBACK_ARRAY
    // Guards the checks above: had the expansion skipped a list, the count would fall short of
    // kListCount.
    EXPECT_EQ(lists, EngineCallbacks::kListCount);
    EXPECT_TRUE(callbacks->renderEvents[11].Register(&NoVisibleRenderers));
}

TEST(EngineCallbacks, ListsPassTheFiringArgumentsAfterTheUserData)
{
    auto callbacks = std::make_unique<EngineCallbacks>();
    std::vector<int> seen;
    callbacks->screenSizeChanged.Register(&OnScreenSize, &seen);
    callbacks->screenSizeChanged.Invoke(1280, 720, true);
    callbacks->screenSizeChanged.Invoke(640, 480, false);
    EXPECT_EQ(seen, (std::vector<int>{1280, 720, 1, 640, 480, 0}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
