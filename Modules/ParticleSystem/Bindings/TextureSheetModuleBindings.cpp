// The 35 accessors of the texture sheet module value type
// (MorixEngine.ParticleSystem/TextureSheetAnimationModule): the settings through the module's own
// script setters (the limits a load applies), and the sprite list, whose index is checked
// against the list before any entry is read or written.
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// The row table below is expanded twice, first into the accessor functions and then into the
// entries of kTextureSheetCalls, so a new row reaches both. Its expressions use the names s and
// value. A curve row's last expression limits the curve already in the module and takes no value,
// so it has to run after the curve is written. RowIndex and UVChannelMask are stored as given,
// while the other number rows go through a setter.
UVModule& SheetOf(ParticleSystem& s) { return s.GetModules().uv; }
// Serves the read expressions and the getters below, which hold the system as const.
const UVModule& SheetOf(const ParticleSystem& s) { return s.GetModules().uv; }

// clang-format off
#define MORIX_TEXTURE_SHEET_MODULE_ROWS(FLAG, NUMBER, CURVE)                                                                               \
    FLAG(TextureSheetAnimationModule, Enabled, SheetOf(s).enabled, SheetOf(s).enabled = value)                                                 \
    NUMBER(TextureSheetAnimationModule, Mode, int32_t, SheetOf(s).mode, SheetOf(s).SetMode(value))                                             \
    NUMBER(TextureSheetAnimationModule, NumTilesX, int32_t, SheetOf(s).tilesX, SheetOf(s).SetTilesX(value))                                    \
    NUMBER(TextureSheetAnimationModule, NumTilesY, int32_t, SheetOf(s).tilesY, SheetOf(s).SetTilesY(value))                                    \
    NUMBER(TextureSheetAnimationModule, AnimationType, int32_t, SheetOf(s).animationType, SheetOf(s).SetAnimationType(value))                  \
    FLAG(TextureSheetAnimationModule, UseRandomRow, SheetOf(s).randomRow, SheetOf(s).randomRow = value)                                        \
    CURVE(TextureSheetAnimationModule, FrameOverTime, SheetOf(s).frameOverTime, UVModule::ClampFrameCurve(SheetOf(s).frameOverTime))           \
    CURVE(TextureSheetAnimationModule, StartFrame, SheetOf(s).startFrame, UVModule::ClampFrameCurve(SheetOf(s).startFrame))                    \
    NUMBER(TextureSheetAnimationModule, CycleCount, int32_t, SheetOf(s).GetCycleCount(), SheetOf(s).SetCycleCount(value))                      \
    NUMBER(TextureSheetAnimationModule, RowIndex, int32_t, SheetOf(s).rowIndex, SheetOf(s).rowIndex = value)                                   \
    NUMBER(TextureSheetAnimationModule, UVChannelMask, int32_t, SheetOf(s).uvChannelMask, SheetOf(s).uvChannelMask = value)                    \
    NUMBER(TextureSheetAnimationModule, FlipU, float, SheetOf(s).flipU, SheetOf(s).SetFlipU(value))                                            \
    NUMBER(TextureSheetAnimationModule, FlipV, float, SheetOf(s).flipV, SheetOf(s).SetFlipV(value))
// clang-format on

MORIX_TEXTURE_SHEET_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE)

void CheckSpriteIndex(const UVModule& sheet, int32_t index)
{
    // Throws unless the index lies in 0 to count - 1; with three sprites, 2 passes and 3 does not.
    // An empty list refuses any index. Callers go on to use the index with no second test.
    const int32_t count = sheet.GetSpriteCount();
    if (index < 0 || index >= count)
        ThrowIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
}

// A system that is not live counts as having no sprites, so a script's loop over the count simply
// does not run.
int32_t TextureSheetAnimationModule_GetSpriteCount(MonoObject* system)
{
    const ParticleSystem* live = LiveModuleSystem(system);
    return live != nullptr ? SheetOf(*live).GetSpriteCount() : 0;
}

// A list that is one empty entry (a new module's) takes the sprite in its place.
void TextureSheetAnimationModule_AddSprite(MonoObject* system, MonoObject* sprite)
{
    // A null sprite is refused before the system is looked up. SetSprite has no such test.
    if (sprite == nullptr)
        ThrowNullReferenceException("sprite is null");
    const InstanceID value = GetInstanceIDOfManagedObject(sprite);
    ParticleSystem& s = RequiredListSystem(system);
    // Jobs are settled before the sprite list may grow, as a job could still be reading its
    // storage.
    s.SyncJobs(true);
    SheetOf(s).AddSprite(value);
}

void TextureSheetAnimationModule_RemoveSprite(MonoObject* system, int32_t index)
{
    ParticleSystem& s = RequiredListSystem(system);
    // The check comes before SyncJobs, so a bad index costs no wait and leaves the list as it was.
    CheckSpriteIndex(SheetOf(s), index);
    s.SyncJobs(true);
    // The module is looked up again after SyncJobs; no reference to it is carried across the call.
    SheetOf(s).RemoveSprite(index);
}

void TextureSheetAnimationModule_SetSprite(MonoObject* system, int32_t index, MonoObject* sprite)
{
    const InstanceID value = GetInstanceIDOfManagedObject(sprite);
    ParticleSystem& s = RequiredListSystem(system);
    // Replacing needs an existing entry: an index equal to the count throws and does not append.
    // AddSprite is the way to lengthen the list.
    CheckSpriteIndex(SheetOf(s), index);
    s.SyncJobs(true);
    SheetOf(s).SetSprite(index, value);
}

MonoObject* TextureSheetAnimationModule_GetSprite(MonoObject* system, int32_t index)
{
    // Bound as const, so the reading form of SheetOf is used. The read does not call SyncJobs, as
    // it changes nothing.
    const ParticleSystem& s = RequiredListSystem(system);
    CheckSpriteIndex(SheetOf(s), index);
    return ManagedOfModuleObject(SheetOf(s).GetSprite(index));
}

// The rows come first and end with their own comma, then the five sprite methods follow.
const ParticleModuleCall kTextureSheetCalls[] = {
    MORIX_TEXTURE_SHEET_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)
        MORIX_MODULE_CALL_ENTRY(TextureSheetAnimationModule, GetSpriteCount),
    MORIX_MODULE_CALL_ENTRY(TextureSheetAnimationModule, AddSprite), MORIX_MODULE_CALL_ENTRY(TextureSheetAnimationModule, RemoveSprite),
    MORIX_MODULE_CALL_ENTRY(TextureSheetAnimationModule, SetSprite), MORIX_MODULE_CALL_ENTRY(TextureSheetAnimationModule, GetSprite)};
} // namespace

// The 35 is made up of 2 flags and 9 numbers with two accessors each (22), 2 curves with four each
// (8), and the 5 sprite methods. A new row must raise it by as many entries as its kind adds.
MORIX_MODULE_CALL_LIST(GetTextureSheetModuleCalls, "TextureSheetAnimationModule", kTextureSheetCalls, 35)
} // namespace morix
