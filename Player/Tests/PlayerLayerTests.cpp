#include "Player/PlayerLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Player/PlayerLoop.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The device kinds of the list of back ends, with the null device's, which the device layer
// makes itself.
std::set<int32_t> ListedKinds()
{
    std::set<int32_t> kinds = {RendererNumber(GfxDeviceRenderer::Null)};
    using enum GfxDeviceRenderer;
#define MORIX_GFX_BACKEND_KINDS(...)                                                                                                       \
    {                                                                                                                                      \
        __VA_ARGS__                                                                                                                        \
    }
#define MORIX_GFX_BACKEND(Name, Library, Folder, Initialize, Cleanup, Kinds)                                                               \
    for (GfxDeviceRenderer kind : std::initializer_list<GfxDeviceRenderer> MORIX_GFX_BACKEND_KINDS Kinds)                                  \
        kinds.insert(RendererNumber(kind));
#include "Runtime/GfxDevice/GfxBackends.inc"
#undef MORIX_GFX_BACKEND
#undef MORIX_GFX_BACKEND_KINDS
    return kinds;
}

// With the player's layer up (this program starts the runtime as the player does) every kind a
// back end's row lists can be made, and no other: a row the player does not start, or a back
// end that registers other kinds than its row names, shows here. OpenGL core, which the player
// falls back to when nothing else can be made, is among them.
TEST(PlayerLayer, TheBackEndsOfTheListHaveACreatorForEachOfTheirKindsAndNoneForOthers)
{
    const std::set<int32_t> listed = ListedKinds();
    EXPECT_EQ(listed.count(RendererNumber(GfxDeviceRenderer::OpenGLCore)), 1u);
    for (int32_t number = 0; number < 24; ++number)
    {
        const bool hasCreator = GetGfxDeviceCreator(static_cast<GfxDeviceRenderer>(number)) != nullptr;
        EXPECT_EQ(hasCreator, listed.count(number) == 1) << "device kind " << number;
    }
}

// The skinned meshes' per-frame skinning sits in its module position of the frame.
TEST(PlayerLayer, TheSkinnedMeshUpdateTakesFramePosition87)
{
    EXPECT_EQ(kPlayerLoopSkinnedMeshUpdate, 87);
    EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopSkinnedMeshUpdate], &SkinnedMeshUpdateCallback);
}

// A module of the test's own, as a physics module would take its places: the fixed-step body
// (position 45) and the interpolation after the steps (51), through the door at its start,
// given back at its clean-up.
void PhysicsStep() { test::LogFrameEvent("module 45"); }
void PhysicsInterpolation() { test::LogFrameEvent("module 51"); }
void StartPhysicsLikeModule()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    frame->SetFrameCallback(kPlayerLoopPhysicsFixedUpdate, &PhysicsStep);
    frame->SetFrameCallback(kPlayerLoopPhysicsInterpolation, &PhysicsInterpolation);
}
void CleanupPhysicsLikeModule()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    frame->SetFrameCallback(kPlayerLoopPhysicsInterpolation, nullptr);
    frame->SetFrameCallback(kPlayerLoopPhysicsFixedUpdate, nullptr);
}

template<int Position>
void Neighbour()
{
    test::LogFrameEvent("at " + std::to_string(Position));
}
void RecordDisplay(int displayIndex) { test::LogFrameEvent("canvas display " + std::to_string(displayIndex)); }

// Whole frames with the door the player's layer installed for every module.
class ModuleFrameDoor : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        frame = GetFrameSlotsInterface();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->SetFrameCallback, nullptr);
        SetBatchMode(true);
        time->SetFixedDeltaTime(0.02f);
    }
    void TearDown() override
    {
        SetFrameRenderingEnabled(true);
        FrameTestWorld::TearDown();
    }
    // The log without the core's own entries.
    std::vector<std::string> TakeModuleLog()
    {
        std::vector<std::string> kept;
        for (const std::string& event : TakeLog())
            if (event.rfind("at ", 0) == 0 || event.rfind("module ", 0) == 0)
                kept.push_back(event);
        return kept;
    }

    const ModuleFrameSlots* frame = nullptr;
};

// The neighbours, written straight into the table, show where the module's callbacks run:
// inside each fixed step between positions 44 and 46, once after the steps between 50 and 52.
TEST_F(ModuleFrameDoor, AModulesSlotRunsAtItsPositionUntilTheModuleCleansUp)
{
    PlayerLoopTable& table = GetPlayerLoopTable();
    table.positions[kPlayerLoopXRFixedUpdate] = &Neighbour<44>;
    table.positions[kPlayerLoopPhysics2DFixedUpdate] = &Neighbour<46>;
    table.positions[kPlayerLoopNativeInputAfterFixedStep] = &Neighbour<50>;
    table.positions[kPlayerLoopPhysics2DInterpolation] = &Neighbour<52>;
    RunFrameAt(0.0);
    RunFrameAt(0.0);
    StartPhysicsLikeModule();
    EXPECT_EQ(frame->GetFrameCallback(kPlayerLoopPhysicsFixedUpdate), &PhysicsStep);
    TakeLog();

    RunFrameAt(0.05);
    EXPECT_EQ(TakeModuleLog(), (std::vector<std::string>{"at 44", "module 45", "at 46", "at 50", "at 44", "module 45", "at 46", "at 50",
                                                         "module 51", "at 52"}))
        << "two fixed steps, then the frame after them";

    CleanupPhysicsLikeModule();
    EXPECT_EQ(table.positions[kPlayerLoopPhysicsFixedUpdate], nullptr);
    EXPECT_EQ(table.positions[kPlayerLoopPhysicsInterpolation], nullptr);
    RunFrameAt(0.07);
    EXPECT_EQ(TakeModuleLog(), (std::vector<std::string>{"at 44", "at 46", "at 50", "at 52"}));
}

// A position outside 0 to 112 writes nothing, not even the hook fields behind the positions.
TEST_F(ModuleFrameDoor, PositionsOutsideTheTableAreIgnored)
{
    const PlayerLoopTable before = GetPlayerLoopTable();
    for (int position : {-1, kPlayerLoopPositionCount, kPlayerLoopPositionCount + 1, 1 << 20})
    {
        frame->SetFrameCallback(static_cast<PlayerLoopPosition>(position), &PhysicsStep);
        EXPECT_EQ(std::memcmp(&before, &GetPlayerLoopTable(), sizeof(PlayerLoopTable)), 0) << position;
        EXPECT_EQ(frame->GetFrameCallback(static_cast<PlayerLoopPosition>(position)), nullptr) << position;
    }
}

// The flags are the frame's own, and a display rendered through the door goes through the render
// step's per-display part (its canvas hook among it).
TEST_F(ModuleFrameDoor, ReadsTheFrameFlagsAndRendersADisplayAsTheRenderStep)
{
    RunFrameAt(0.0);
    for (bool rendering : {false, true})
    {
        SetFrameRenderingEnabled(rendering);
        EXPECT_EQ(frame->IsFrameRenderingEnabled(), rendering);
        EXPECT_EQ(frame->WasPlayingAtFrameStart(), WasPlayingAtFrameStart()) << rendering;
    }
    GetPlayerLoopTable().CanvasRenderDisplayHook = &RecordDisplay;
    TakeLog();
    frame->RenderDisplay(0);
    const std::vector<std::string> log = TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "canvas display 0"), log.end());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
