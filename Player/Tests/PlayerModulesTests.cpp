// The player's module list and what its start-up leaves alone.

#include "Player/PlayerModules.h"

#include <gtest/gtest.h>

#include <iterator>

#include "Runtime/Diagnostics/Profiler/ProfilerCore.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSamplerRegistry.h"
#include "Runtime/Mono/Bindings/ModuleBindingRegistrars.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Rendering/OcclusionModule/UmbraModule.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Cloth/ClothModule.h"
#include "Modules/CrashReporting/CrashReportingModule.h"
#include "Modules/Director/DirectorModule.h"
#include "Modules/Grid/Registration/GridModule.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/ImageConversion/ImageConversionModule.h"
#include "Modules/MNET/Registration/MNETModule.h"
#include "Modules/MorixConnect/MorixConnectModule.h"
#include "Modules/MorixWebRequest/MorixWebRequestModule.h"
#include "Modules/MorixWebRequest/WebRequestModules.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/ScreenCapture/ScreenCaptureModule.h"
#include "Modules/SpriteMask/SpriteMaskModule.h"
#include "Modules/SpriteShape/Registration/SpriteShapeModule.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/Tilemap/Registration/TilemapModule.h"
#include "Modules/UI/UIModule.h"
#include "Modules/Vehicles/VehiclesModule.h"
#include "Modules/Wind/WindModule.h"
#include "Player/InputModule.h"

namespace morix
{
// Looks at the table the program's start-up has installed; the test installs nothing itself. The
// order is checked against the known modules, with others allowed in between, and completeness
// against the rows of the module list.
TEST(PlayerModules, TheListIsInstalledInItsOrder)
{
    const ModuleRegistrationTable* installed = GetModuleRegistrationTable();
    // The very table of the player is expected, not an equal copy. The test stops here if it is
    // another one or null, since everything below reads through the pointer.
    ASSERT_EQ(installed, &GetPlayerModuleTable());
    // This tree's modules in the start-up order the player's log and the modules' uses of each
    // other rely on; a module another folder adds takes its place among them by its order value.
    const ModuleRegistrationFunction known[] = {&RegisterInputModule,
                                                &RegisterAnimationModule,
                                                &RegisterJsonSerializeModule,
                                                &RegisterMorixWebRequestModule,
                                                &RegisterMorixWebRequestAudioModule,
                                                &RegisterMorixWebRequestTextureModule,
                                                &RegisterMorixWebRequestWWWModule,
                                                &RegisterMorixConnectModule,
                                                &RegisterCrashReportingModule,
                                                &RegisterAssetBundlePatchingModule,
                                                &RegisterImageConversionModule,
                                                &RegisterScreenCaptureModule,
                                                &RegisterUmbraModule,
                                                &RegisterDirectorModule,
                                                &RegisterPhysicsModule,
                                                &RegisterVehiclesModule,
                                                &RegisterClothModule,
                                                &RegisterTerrainModule,
                                                &RegisterTerrainPhysicsModule,
                                                &RegisterPhysics2DModule,
                                                &RegisterAudioModule,
                                                &RegisterWindModule,
                                                &RegisterParticleSystemModule,
                                                &RegisterParticlesLegacyModule,
                                                &RegisterSpriteMaskModule,
                                                &RegisterTextRenderingModule,
                                                &RegisterUIModule,
                                                &RegisterGridModule,
                                                &RegisterTilemapModule,
                                                &RegisterIMGUIModule,
                                                &RegisterSpriteShapeModule,
                                                &RegisterMNETModule,
                                                &RegisterMNETCallbacksModule};
    // The index of the known module looked for next. One walk over the table moves it on at each
    // match and passes over modules that are not known. With the table Input, other, Animation it
    // goes 1, 1, 2; with Animation before Input it stays at 1, because Animation has gone by
    // before it was looked for.
    size_t next = 0;
    // The second condition ends the walk once all the known modules are found, which also keeps
    // known[next] inside the array.
    for (int index = 0; index < installed->count && next < std::size(known); ++index)
        if (installed->functions[index] == known[next])
            ++next;
    // On a failure next is the place, counted from 0, of the first known module that was not found
    // in order. If the UI module were missing it would stop at 26, even with all the later ones
    // present.
    EXPECT_EQ(next, std::size(known)) << "the known module at " << next << " is missing or out of its order";
    // Every row is installed, each once.
    constexpr int kRows = 0
#define MORIX_PLAYER_MODULE(name) +1
#include "PlayerModuleList.inc"
#undef MORIX_PLAYER_MODULE
        ;
    // Each row of the list expands to +1, so kRows is the number of rows, counted at compile time.
    // A row without an installed function, or a function without a row, makes the two numbers
    // differ.
    ASSERT_EQ(installed->count, kRows);
    // The list may be longer than the known modules, as other folders can add rows, but not
    // shorter.
    EXPECT_GE(kRows, static_cast<int>(std::size(known)));
    // Equal counts alone would also pass with one function installed twice and another left out,
    // so each pair of entries is compared once. For 33 entries that is 528 comparisons.
    for (int index = 0; index < installed->count; ++index)
        for (int other = index + 1; other < installed->count; ++other)
            EXPECT_NE(installed->functions[index], installed->functions[other]) << index << " and " << other;
}

// Reads the state of the whole process, so it holds only as long as nothing run earlier in the
// same program has made the profiler.
TEST(PlayerModules, StartUpMakesNeitherTheProfilerNorItsSamplerRegistry)
{
    // Get must only look the instance up: if it made one on demand, this could not be null.
    EXPECT_EQ(ProfilerCore::Get(), nullptr);
    // The question has to be answerable, with no, while there is no instance.
    EXPECT_FALSE(ProfilerCore::IsEnabled());
    // The registry is reached through its own function and could exist without the profiler, so it
    // is checked separately.
    EXPECT_EQ(GetProfilerSamplerRegistry(), nullptr);
}
} // namespace morix
