// The player's module list and what its start-up leaves alone.

#include "Runtime/Player/PlayerModules.h"

#include <gtest/gtest.h>

#include "Runtime/Diagnostics/Profiler/ProfilerCore.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSamplerRegistry.h"
#include "Runtime/Mono/Bindings/ModuleBindingRegistrars.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Player/InputModule.h"
#include "Runtime/Rendering/OcclusionModule/UmbraModule.h"
#include "Modules/Animation/Assets/AnimationModule.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Cloth/ClothModule.h"
#include "Modules/CrashReporting/CrashReportingModule.h"
#include "Modules/Director/DirectorModule.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/ImageConversion/ImageConversionModule.h"
#include "Modules/MorixConnect/MorixConnectModule.h"
#include "Modules/MorixWebRequest/MorixWebRequestModule.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/ScreenCapture/ScreenCaptureModule.h"
#include "Modules/SpriteMask/SpriteMaskModule.h"
#include "Modules/SpriteShape/SpriteShapeModule.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/UI/UIModule.h"
#include "Modules/Grid/GridModule.h"
#include "Modules/Tilemap/TilemapModule.h"
#include "Modules/Vehicles/VehiclesModule.h"
#include "Modules/Wind/WindModule.h"

namespace morix
{
// Every slot is compared with the registrar expected there, by function address, and none of the
// registrars is called. The order is therefore fixed as well as the membership: a module put in at
// slot 5 moves the old slots 5 to 27 up by one, so the count and each later comparison have to
// change with it.
TEST(PlayerModules, TheListIsInstalledInItsOrder)
{
    const ModuleRegistrationTable* installed = GetModuleRegistrationTable();
    // Compares addresses, so an equal copy of the player's table would not pass. A null result
    // fails here too and ends the test before the pointer is read through.
    ASSERT_EQ(installed, &GetPlayerModuleTable());
    // Asserted rather than expected, because the lines below index slots 0 to 27 directly and a
    // shorter table must stop the test first.
    ASSERT_EQ(installed->count, 28);
    EXPECT_EQ(installed->functions[0], &RegisterInputModule);
    EXPECT_EQ(installed->functions[1], &RegisterAnimationModule);
    EXPECT_EQ(installed->functions[2], &RegisterJsonSerializeModule);
    EXPECT_EQ(installed->functions[3], &RegisterMorixWebRequestModule);
    EXPECT_EQ(installed->functions[4], &RegisterMorixConnectModule);
    EXPECT_EQ(installed->functions[5], &RegisterCrashReportingModule);
    EXPECT_EQ(installed->functions[6], &RegisterAssetBundlePatchingModule);
    EXPECT_EQ(installed->functions[7], &RegisterImageConversionModule);
    EXPECT_EQ(installed->functions[8], &RegisterScreenCaptureModule);
    EXPECT_EQ(installed->functions[9], &RegisterUmbraModule);
    EXPECT_EQ(installed->functions[10], &RegisterDirectorModule);
    EXPECT_EQ(installed->functions[11], &RegisterPhysicsModule);
    EXPECT_EQ(installed->functions[12], &RegisterVehiclesModule);
    EXPECT_EQ(installed->functions[13], &RegisterClothModule);
    EXPECT_EQ(installed->functions[14], &RegisterTerrainModule);
    EXPECT_EQ(installed->functions[15], &RegisterTerrainPhysicsModule);
    EXPECT_EQ(installed->functions[16], &RegisterPhysics2DModule);
    EXPECT_EQ(installed->functions[17], &RegisterAudioModule);
    EXPECT_EQ(installed->functions[18], &RegisterWindModule);
    EXPECT_EQ(installed->functions[19], &RegisterParticleSystemModule);
    EXPECT_EQ(installed->functions[20], &RegisterParticlesLegacyModule);
    EXPECT_EQ(installed->functions[21], &RegisterSpriteMaskModule);
    EXPECT_EQ(installed->functions[22], &RegisterTextRenderingModule);
    EXPECT_EQ(installed->functions[23], &RegisterUIModule);
    EXPECT_EQ(installed->functions[24], &RegisterGridModule);
    EXPECT_EQ(installed->functions[25], &RegisterTilemapModule);
    EXPECT_EQ(installed->functions[26], &RegisterIMGUIModule);
    EXPECT_EQ(installed->functions[27], &RegisterSpriteShapeModule);
}

// Reads process-wide state as it stands when the test runs, so anything that made the profiler or
// the registry earlier in the same process, another test included, would fail it.
TEST(PlayerModules, StartUpMakesNeitherTheProfilerNorItsSamplerRegistry)
{
    EXPECT_EQ(ProfilerCore::Get(), nullptr);
    // Asked while there is no profiler object, so the answer has to come without one: false, not a
    // read through the null pointer of the line above.
    EXPECT_FALSE(ProfilerCore::IsEnabled());
    // The registry is checked apart from the profiler, since either could be made without the
    // other being noticed here.
    EXPECT_EQ(GetProfilerSamplerRegistry(), nullptr);
}
} // namespace morix
