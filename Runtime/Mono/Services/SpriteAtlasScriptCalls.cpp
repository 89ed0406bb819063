/*
 * Passes the sprite atlas manager's request for a tag to a managed method and turns the answer
 * into a result code, through a one-function table that is registered with the manager at
 * installation and withdrawn at removal.
 */
#include "Runtime/Mono/Services/SpriteAtlasScriptCalls.h"

#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"
#include "Runtime/Mono/Runtime/ManagedCallArgs.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
SpriteAtlasRequestResult RequestAtlas(const String& tag)
{
    ManagedMethodCall call;
    call.InitByPath(kCoreModuleAssemblyName, "MorixEngine.V2U", "SpriteAtlasManager", "RequestAtlas");
    // A missing managed method counts as a request nobody heard, without a message.
    if (call.GetMethod() == nullptr)
        return SpriteAtlasRequestResult::kUnheard;
    call.Arguments().AddManagedString(NewManagedStringWithLength(tag.c_str(), static_cast<uint32_t>(tag.length())));
    // The call's own logging is off because the exception is logged below with the atlas text.
    call.SetLogExceptions(false);
    MonoException* exception = nullptr;
    const bool heard = call.InvokeForBool(&exception);
    // Tested before the answer, which means nothing after a throw.
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, kSpriteAtlasRequestExceptionText, true);
        return SpriteAtlasRequestResult::kException;
    }
    return heard ? SpriteAtlasRequestResult::kHeard : SpriteAtlasRequestResult::kUnheard;
}

const SpriteAtlasScriptingServices s_Services{&RequestAtlas};
} // namespace

void InstallSpriteAtlasScriptCalls() { SetSpriteAtlasScriptingServices(&s_Services); }
void RemoveSpriteAtlasScriptCalls()
{
    // A table installed by someone else is left in place.
    if (GetSpriteAtlasScriptingServices() == &s_Services)
        SetSpriteAtlasScriptingServices(nullptr);
}
} // namespace morix
