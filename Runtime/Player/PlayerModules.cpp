/*
 * Builds a constant table of registration function pointers from the list in PlayerModules.inc and
 * passes its address to the module start-up code. InitializePlayerLayer installs it before the
 * platform, scripting and graphics layers come up, and CleanupPlayerLayer removes it after they
 * are down. Nothing here calls a registration function.
 */
#include "Runtime/Player/PlayerModules.h"

#include "Runtime/Mono/Bindings/ModuleBindingRegistrars.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Player/InputModule.h"
#include "Runtime/Rendering/OcclusionModule/UmbraModule.h"
#include "Modules/Animation/Assets/AnimationModule.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Cloth/ClothModule.h"
#include "Modules/CrashReporting/CrashReportingModule.h"
#include "Modules/Director/DirectorModule.h"
#include "Modules/Grid/GridModule.h"
#include "Modules/Tilemap/TilemapModule.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/ImageConversion/ImageConversionModule.h"
#include "Modules/MorixConnect/MorixConnectModule.h"
#include "Modules/MorixWebRequest/MorixWebRequestModule.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/ScreenCapture/ScreenCaptureModule.h"
#include "Modules/SpriteMask/SpriteMaskModule.h"
#include "Modules/SpriteShape/SpriteShapeModule.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/UI/UIModule.h"
#include "Modules/Vehicles/VehiclesModule.h"
#include "Modules/Wind/WindModule.h"

namespace morix
{
namespace
{
// Each row becomes the address of one function: a row named Audio would give &RegisterAudioModule.
// The order of the rows is the order of the table, and a row whose function no included header
// declares does not compile.
constexpr ModuleRegistrationFunction kPlayerModules[] = {
#define MORIX_PLAYER_MODULE(name) &Register##name##Module,
#include "Runtime/Player/PlayerModules.inc"
#undef MORIX_PLAYER_MODULE
};
// The count comes from the array itself, so a new row needs no change here.
constexpr ModuleRegistrationTable kPlayerModuleTable = {kPlayerModules,
                                                        static_cast<int>(sizeof(kPlayerModules) / sizeof(kPlayerModules[0]))};
} // namespace

const ModuleRegistrationTable& GetPlayerModuleTable() { return kPlayerModuleTable; }

void InstallPlayerModules() { SetModuleRegistrationTable(&kPlayerModuleTable); }

void RemovePlayerModules()
{
    // Comparing addresses leaves a table that someone else installed in place, and makes a second
    // call harmless.
    if (GetModuleRegistrationTable() == &kPlayerModuleTable)
        SetModuleRegistrationTable(nullptr);
}
} // namespace morix
