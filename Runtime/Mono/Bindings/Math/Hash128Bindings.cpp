// The internal calls of "MorixEngine.Hash128", "MorixEngine.MorixLogWriter" and
// "MorixEngine.MorixEventQueueSystem": a hash's text form both ways (32 lower-case digits out;
// in, pairs of digits of either case, anything else reading as zero), a line of managed text
// written to the log output, and the player's missing global event queue. Any thread attached
// to the runtime.

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
void Hash128_INTERNAL_CALL_Parse(MonoString* text, Hash128* value) { *value = HexToHash128(ConvertManagedStringArgument(text)); }

MonoString* Hash128_Internal_Hash128ToString(uint32_t u0, uint32_t u1, uint32_t u2, uint32_t u3)
{
    return NewManagedString(Hash128ToString(u0, u1, u2, u3).c_str());
}

void MorixLogWriter_WriteStringToMorixLog(MonoString* text)
{
    if (text == nullptr)
        return;
    const String converted = ConvertManagedStringArgument(text);
    LogPrintf("%s", converted.c_str());
}

void MorixEventQueueSystem_INTERNAL_CALL_GetGlobalEventQueue(void** queue) { *queue = nullptr; }

// clang-format off
#define MORIX_HASH128_CALLS(CALL) \
    CALL("Hash128", INTERNAL_CALL_Parse, Hash128_INTERNAL_CALL_Parse) \
    CALL("Hash128", Internal_Hash128ToString, Hash128_Internal_Hash128ToString) \
    CALL("MorixLogWriter", WriteStringToMorixLog, MorixLogWriter_WriteStringToMorixLog) \
    CALL("MorixEventQueueSystem", INTERNAL_CALL_GetGlobalEventQueue, MorixEventQueueSystem_INTERNAL_CALL_GetGlobalEventQueue)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kHash128, MORIX_HASH128_CALLS)
} // namespace

void RegisterHash128Bindings() { RegisterInternalCallTable(kHash128Names, kHash128Functions); }
} // namespace morix
