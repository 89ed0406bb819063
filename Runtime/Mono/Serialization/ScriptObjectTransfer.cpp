/*
 * Runs a script class's command list over one managed instance, for each kind of transfer. The
 * TransferScriptObject overloads choose the kind and pass their transfer on as an untyped pointer,
 * so the kind must match the transfer's real type. RunScriptObjectCommands then looks for the list
 * in the installed cache, next through GetSerializationCommands, which can make the cache, and
 * last builds a temporary one.
 */
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

namespace morix
{
namespace
{
// Without a cached list (no script cache, or one that could not be made) the list is made
// for this transfer alone.
[[gnu::noinline]] void RunUncachedScriptObjectCommands(void* transfer, ScriptTransferKind kind, MonoObject* instance, MonoClass* klass)
{
    // A kind with no handler table transfers nothing and reports nothing to the caller.
    const ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind.kind);
    if (table == nullptr)
        return;
    // The list lives only until this function returns, so each transfer that comes this way pays
    // for the field analysis again.
    ScriptFieldCommandList temporary;
    BuildScriptFieldCommandListForClass(klass, kind, *table, temporary);
    RunScriptFieldCommands(temporary.commands.data(), static_cast<int32_t>(temporary.commands.size()),
                           ScriptFieldLocation::ForObject(instance, klass), transfer);
}

void RunScriptObjectCommands(void* transfer, ScriptTransferKind kind, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    // Tested before any lookup, so a call that has nothing to transfer does not cause a cache to
    // be made.
    if (klass == nullptr || (instance == nullptr && kind.kind != kScriptTransferTypeTreeBuild))
        return;
    // The installed cache answers most transfers, the binary read's list first among them;
    // only a missing cache or list goes the way that can make one.
    const ScriptFieldCommandList* list = nullptr;
    // The acquire pairs with the exchange that publishes the cache in GetSerializationCommands:
    // the entries and count filled in before it are visible here, and the scan needs no lock.
    if (const ScriptSerializationCache* installed = cache != nullptr ? cache->serializationCache.load(std::memory_order_acquire) : nullptr)
    {
        for (int32_t i = 0; i < installed->count && list == nullptr; ++i)
            if (installed->entries[i].key == kind)
                list = &installed->entries[i].list;
    }
    // Starts at 0 and is dropped after the call. It matters only when the call makes the cache,
    // where it is handed from one list build to the next.
    uint8_t depthReported = 0;
    if (list == nullptr)
        list = GetSerializationCommands(cache, kind, depthReported);
    // A cache that exists but lacks the kind also ends here, having been searched twice, above and
    // in GetSerializationCommands.
    if (list == nullptr)
    {
        RunUncachedScriptObjectCommands(transfer, kind, instance, klass);
        return;
    }
    // The list is borrowed from the script cache, so the caller must keep that cache alive until
    // the commands have run.
    RunScriptFieldCommands(list->commands.data(), static_cast<int32_t>(list->commands.size()),
                           ScriptFieldLocation::ForObject(instance, klass), transfer);
}
} // namespace

void TransferScriptObject(BinaryReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptObjectCommands(&transfer, {kScriptTransferBinaryRead, 0}, instance, klass, cache);
}

void TransferScriptObject(BinaryWriteTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptObjectCommands(&transfer, {kScriptTransferBinaryWrite, 0}, instance, klass, cache);
}

void TransferScriptObject(TypeTreeBuildTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptObjectCommands(&transfer, {kScriptTransferTypeTreeBuild, 0}, instance, klass, cache);
}

void TransferScriptObject(TypeTreeReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    // Old names of the script's fields are registered under the script class's name.
    const char* ownerName = transfer.GetCurrentTypeName();
    // Replaces any name already set, unlike ReadScriptObjectJson, which keeps it. The owner's name
    // is restored after the commands, so that the caller's further fields are read under it.
    if (klass != nullptr)
        transfer.SetCurrentTypeName(GetManagedClassName(klass));
    RunScriptObjectCommands(&transfer, {kScriptTransferTypeTreeRead, 0}, instance, klass, cache);
    transfer.SetCurrentTypeName(ownerName);
}

void TransferScriptObject(PPtrRemapTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    // The key has to equal the remap entry of kBuiltInKinds, whose second value is 1, for that
    // cached list to be found.
    RunScriptObjectCommands(&transfer, GetReferenceRemapTransferKind(), instance, klass, cache);
}

void TransferScriptObject(SwappedBinaryReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptObjectCommands(&transfer, {kScriptTransferSwappedBinaryRead, 0}, instance, klass, cache);
}

void TransferScriptObject(JsonReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    // The JSON kinds are not in kBuiltInKinds, so their lists are cached only if a registered
    // builder adds them; otherwise each call builds a temporary list. This overload leaves the
    // current type name alone, as ReadScriptObjectJson sets it.
    RunScriptObjectCommands(&transfer, {kScriptTransferJsonRead, 0}, instance, klass, cache);
}

void TransferScriptObject(JsonWriteTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptObjectCommands(&transfer, {kScriptTransferJsonWrite, 0}, instance, klass, cache);
}
} // namespace morix
