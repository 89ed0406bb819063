#include "Runtime/Player/PlayerLayer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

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
#define MORIX_GFX_BACKEND_KINDS(...) {__VA_ARGS__}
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
