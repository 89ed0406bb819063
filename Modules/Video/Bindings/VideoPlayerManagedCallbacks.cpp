/*
 * Carries video player events from native code to static managed methods.
 * DeliverVideoPlayerEventToScripts fetches a shared table, picks the method for the event's kind
 * and invokes it with the player's managed object and, for three kinds, one extra argument. The
 * table hangs off a single static pointer, which the lookup fills and the release clears. The
 * getter runs the lookup on demand and, on its first run without a table, also registers both
 * functions as domain callbacks, so that from then on the table follows the scripting domain.
 */
#include "Modules/Video/Bindings/VideoPlayerManagedCallbacks.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
const char* const kVideoModuleAssembly = "MorixEngine.VideoModule.dll";

namespace
{
VideoPlayerManagedCallbacks* s_Callbacks = nullptr;
bool s_DomainCallbacksRegistered = false;

MonoMethod* PlayerMethod(const char* name)
{
    return FindManagedMethodOrLog(kVideoModuleAssembly, "MorixEngine.Video", "VideoPlayer", name);
}

MonoMethod* MethodOf(const VideoPlayerManagedCallbacks& table, VideoPlayerEventKind kind)
{
    switch (kind)
    {
        case VideoPlayerEventKind::kStarted: return table.invokeStarted;
        case VideoPlayerEventKind::kPrepareCompleted: return table.invokePrepareCompleted;
        case VideoPlayerEventKind::kLoopPointReached: return table.invokeLoopPointReached;
        case VideoPlayerEventKind::kSeekCompleted: return table.invokeSeekCompleted;
        case VideoPlayerEventKind::kFrameReady: return table.invokeFrameReady;
        case VideoPlayerEventKind::kClockResyncOccurred: return table.invokeClockResyncOccurred;
        case VideoPlayerEventKind::kErrorReceived: return table.invokeErrorReceived;
        // Never raised by the engine; a queued one is dropped.
        case VideoPlayerEventKind::kFrameDropped: return nullptr;
    }
    // Reached only by a value outside the enumerators; the caller treats it like a kind without a
    // method.
    return nullptr;
}
} // namespace

void LookupVideoPlayerManagedCallbacks()
{
    // An existing table is kept, so the getter and the domain callback can both call this without
    // leaking a table or looking everything up twice.
    if (s_Callbacks != nullptr || GetMonoManagerInstance() == nullptr)
        return;
    auto* table = static_cast<VideoPlayerManagedCallbacks*>(MORIX_MALLOC(kMemScriptManager, sizeof(VideoPlayerManagedCallbacks)));
    if (table == nullptr)
        return;
    *table = {};
    table->videoClipPlayableClass = FindManagedClassOrLog(kVideoModuleAssembly, "MorixEngine.Experimental.Video", "VideoClipPlayable");
    table->invokeClockResyncOccurred = PlayerMethod("InvokeClockResyncOccurredCallback_Internal");
    table->invokeErrorReceived = PlayerMethod("InvokeErrorReceivedCallback_Internal");
    table->invokeFrameDropped = PlayerMethod("InvokeFrameDroppedCallback_Internal");
    table->invokeFrameReady = PlayerMethod("InvokeFrameReadyCallback_Internal");
    table->invokeLoopPointReached = PlayerMethod("InvokeLoopPointReachedCallback_Internal");
    table->invokePrepareCompleted = PlayerMethod("InvokePrepareCompletedCallback_Internal");
    table->invokeSeekCompleted = PlayerMethod("InvokeSeekCompletedCallback_Internal");
    table->invokeStarted = PlayerMethod("InvokeStartedCallback_Internal");
    // Published last, so a non-null pointer means that every lookup has been made.
    s_Callbacks = table;
}

void ReleaseVideoPlayerManagedCallbacks()
{
    if (s_Callbacks == nullptr)
        return;
    MORIX_FREE(kMemScriptManager, s_Callbacks);
    // The lookup returns early while this pointer is set, so clearing it is what lets the next
    // domain get a table.
    s_Callbacks = nullptr;
}

const VideoPlayerManagedCallbacks* GetVideoPlayerManagedCallbacks()
{
    if (s_Callbacks == nullptr)
    {
        LookupVideoPlayerManagedCallbacks();
        // Registration does not depend on the lookup's result: with no scripting runtime yet, the
        // table stays null, but a domain created later can still fill it. The flag keeps the pair
        // from being registered again.
        if (!s_DomainCallbacksRegistered)
        {
            RegisterDomainCallbacks(&LookupVideoPlayerManagedCallbacks, &ReleaseVideoPlayerManagedCallbacks);
            s_DomainCallbacksRegistered = true;
        }
    }
    return s_Callbacks;
}

bool DeliverVideoPlayerEventToScripts(VideoPlayer& player, const VideoPlayerEvent& event, void* userData)
{
    (void)userData;
    const VideoPlayerManagedCallbacks* table = GetVideoPlayerManagedCallbacks();
    // No table and no method end the same way: the event is dropped and reported as delivered,
    // since false is kept for a handler that threw.
    MonoMethod* method = table != nullptr ? MethodOf(*table, event.kind) : nullptr;
    if (method == nullptr)
        return true;
    MonoObject* managed = GetOrCreateManagedObject(&player);
    if (managed == nullptr)
        return true;
    ManagedMethodCall call;
    call.InitStatic(method);
    // The managed methods are static, so the player goes in as the first argument and the event's
    // own value follows it. Kinds not named below pass the player alone.
    call.Arguments().AddObject(managed);
    if (event.kind == VideoPlayerEventKind::kClockResyncOccurred)
        call.Arguments().AddDouble(event.time);
    else if (event.kind == VideoPlayerEventKind::kErrorReceived)
        call.Arguments().AddString(event.message.c_str());
    else if (event.kind == VideoPlayerEventKind::kFrameReady)
        call.Arguments().AddInt64(event.frame);
    call.SetLogExceptions(true);
    MonoException* thrown = nullptr;
    call.InvokeNoResult(&thrown);
    return thrown == nullptr;
}
} // namespace morix
