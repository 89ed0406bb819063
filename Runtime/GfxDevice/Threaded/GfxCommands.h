#pragma once
// The identifiers of the render thread's command stream and what the table says of each:
// whether it is plain (generated from the device operation of its name), whether the render
// thread publishes after it, whether it signals done, and whether it ends a replay. Everything
// here derives from GfxCommands.inc.
//
// Pure data: any thread.

#include <cstdint>

namespace morix
{
enum GfxCommandId : uint32_t
{
    kGfxCmd_None = 0,
#define MORIX_GFX_COMMAND(Id, Name, Kind, Publish, Done) kGfxCmd_##Name = Id,
#include "Runtime/GfxDevice/Threaded/GfxCommands.inc"
#undef MORIX_GFX_COMMAND
};

constexpr uint32_t kGfxCommandFirstId = 10001;
// 10201 carries a compute program's values outside its constant buffers, which the render
// thread's back end would otherwise never receive; 10202 a mesh draw whose counts a device
// buffer holds (a script's indirect draw); 10203 the back end's validity question, asked on the
// render thread where the recording client's question stands in the stream.
constexpr uint32_t kGfxCommandLastId = 10203;
constexpr uint32_t kGfxCommandSlotCount = kGfxCommandLastId - kGfxCommandFirstId + 1;

struct GfxCommandInfo
{
    uint32_t id;
    const char* name;
    bool plain;
    bool publishAfter;
    bool signalsDone;
};

namespace gfx_command_table
{
constexpr GfxCommandInfo kRows[] = {
#define MORIX_GFX_COMMAND(Id, Name, Kind, Publish, Done)                                                                                   \
    {Id, #Name, sizeof(#Kind) == sizeof("Plain"), sizeof(#Publish) == sizeof("PublishAfter"), sizeof(#Done) == sizeof("SignalsDone")},
#include "Runtime/GfxDevice/Threaded/GfxCommands.inc"
#undef MORIX_GFX_COMMAND
};
constexpr uint32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

constexpr bool RowsAscend()
{
    for (uint32_t i = 1; i < kRowCount; ++i)
        if (kRows[i].id <= kRows[i - 1].id)
            return false;
    return kRows[0].id >= kGfxCommandFirstId && kRows[kRowCount - 1].id <= kGfxCommandLastId;
}
template<class Predicate>
constexpr bool SetIs(Predicate predicate, const uint32_t* ids, uint32_t count)
{
    uint32_t matched = 0;
    for (uint32_t i = 0; i < kRowCount; ++i)
    {
        if (!predicate(kRows[i]))
            continue;
        bool listed = false;
        for (uint32_t j = 0; j < count; ++j)
            listed = listed || ids[j] == kRows[i].id;
        if (!listed)
            return false;
        ++matched;
    }
    return matched == count;
}
constexpr uint32_t kPublishAfter[] = {10039, 10046, 10049, 10062, 10063, 10064, 10065, 10066, 10069, 10079, 10080, 10081, 10082,
                                      10083, 10084, 10087, 10093, 10095, 10096, 10124, 10129, 10184, 10185, 10186, 10199, 10200};
constexpr uint32_t kSignalsDone[] = {10086, 10094, 10096, 10105, 10106, 10108, 10117, 10141, 10142, 10158, 10166};
} // namespace gfx_command_table

static_assert(gfx_command_table::kRowCount == 175, "the stream has 175 commands");
static_assert(gfx_command_table::RowsAscend(), "commands are listed by identifier, inside 10001..10203");
static_assert(gfx_command_table::SetIs([](const GfxCommandInfo& row) { return row.publishAfter; }, gfx_command_table::kPublishAfter,
                                       sizeof(gfx_command_table::kPublishAfter) / sizeof(uint32_t)),
              "the render thread publishes after exactly these commands");
static_assert(gfx_command_table::SetIs([](const GfxCommandInfo& row) { return row.signalsDone; }, gfx_command_table::kSignalsDone,
                                       sizeof(gfx_command_table::kSignalsDone) / sizeof(uint32_t)),
              "exactly these commands signal done");

// The table's row of an identifier; null for an unassigned or out-of-range one.
const GfxCommandInfo* FindGfxCommandInfo(uint32_t id);
// "Clear" for kGfxCmd_Clear; "" for an identifier without a row.
const char* GetGfxCommandName(uint32_t id);
// The three commands after which a replay returns to its caller.
constexpr bool GfxCommandStopsReplay(uint32_t id)
{
    return id == kGfxCmd_Quit || id == kGfxCmd_DisplayListEnd || id == kGfxCmd_ReleaseClientDevice;
}
} // namespace morix
