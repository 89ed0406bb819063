/*
 * Connects script classes to the native audio, movie, texture and WWW download code through three
 * tables of internal calls, one per player module. A module's register function hands over
 * callbacks, and its bindings callback enters the table, after which scripts can reach the
 * functions listed in it. Those functions convert the arguments, find the native handler behind
 * the wrapper and call it. Native objects go back through GetOrCreateManagedObject, and a null
 * result goes back to the script as null.
 */
#include "Modules/MorixWebRequest/WebRequestModules.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/MorixWebRequest/DownloadHandlerAudioClip.h"
#include "Modules/MorixWebRequest/DownloadHandlerMovieTexture.h"
#include "Modules/MorixWebRequest/DownloadHandlerTexture.h"
#include "Modules/MorixWebRequest/WebRequestWWW.h"

namespace morix
{
namespace
{
// Their engine callbacks: nothing to start or stop yet.
void NoEngineWork() {}

// "MorixEngine.Networking.DownloadHandlerAudioClip"
void* DownloadAudioClip_Create(MonoObject* managed, MonoString* url, int32_t audioType)
{
    // A null string comes through as an empty URL.
    const String copied = ConvertManagedStringArgument(url);
    // The text pointer belongs to the local copy and is valid just for the length of this call.
    return DownloadHandlerAudioClip::Create(managed, copied.c_str(), audioType);
}
MonoObject* DownloadAudioClip_get_audioClip(MonoObject* self)
{
    // A null wrapper and a wrapper whose native pointer is gone both end as a null handler, so one
    // test below covers the two cases.
    DownloadHandlerAudioClip* handler =
        self != nullptr ? static_cast<DownloadHandlerAudioClip*>(GetManagedObjectNativePointer(self)) : nullptr;
    // The code after this uses the handler without another test, so it relies on the throw not
    // returning.
    if (handler == nullptr)
        ThrowManagedException(CreateArgumentNullException("_morix_self"));
    Object* clip = handler->GetAudioClip();
    // Having no clip is not an error here: the script receives null and no exception, unlike the
    // texture call further down.
    return clip != nullptr ? GetOrCreateManagedObject(clip) : nullptr;
}

// "MorixEngine.Networking.DownloadHandlerMovieTexture"
void* DownloadMovieTexture_Create(MonoObject* managed) { return DownloadHandlerMovieTexture::Create(managed); }
// The movie-texture calls sit in the audio table, so they become available with the audio module
// and need no module of their own.
MonoObject* DownloadMovieTexture_get_movieTexture(MonoObject* self)
{
    DownloadHandlerMovieTexture* handler =
        self != nullptr ? static_cast<DownloadHandlerMovieTexture*>(GetManagedObjectNativePointer(self)) : nullptr;
    if (handler == nullptr)
        ThrowManagedException(CreateArgumentNullException("_morix_self"));
    Object* texture = handler->GetMovieTexture();
    // A wrapper is asked for only when there is a native texture, so GetOrCreateManagedObject is
    // never given null here.
    return texture != nullptr ? GetOrCreateManagedObject(texture) : nullptr;
}

// clang-format off
#define MORIX_WEBREQUEST_AUDIO_CALLS(CALL) \
    CALL("Networking.DownloadHandlerAudioClip", Create, DownloadAudioClip_Create) \
    CALL("Networking.DownloadHandlerAudioClip", get_audioClip, DownloadAudioClip_get_audioClip) \
    CALL("Networking.DownloadHandlerMovieTexture", Create, DownloadMovieTexture_Create) \
    CALL("Networking.DownloadHandlerMovieTexture", get_movieTexture, DownloadMovieTexture_get_movieTexture)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kWebRequestAudio, MORIX_WEBREQUEST_AUDIO_CALLS)

// "MorixEngine.Networking.DownloadHandlerTexture"
void* DownloadTexture_Create(MonoObject* managed, bool readable) { return DownloadHandlerTexture::Create(managed, readable); }
MonoObject* DownloadTexture_InternalGetTextureNative(MonoObject* self)
{
    DownloadHandlerTexture* handler = self != nullptr ? static_cast<DownloadHandlerTexture*>(GetManagedObjectNativePointer(self)) : nullptr;
    if (handler == nullptr)
        ThrowManagedException(CreateArgumentNullException("_morix_self"));
    Texture2D* texture = nullptr;
    // Two outcomes are kept apart: false from GetTexture raises InvalidOperationException, while
    // true with a null texture returns null to the script. The message goes in as an argument to
    // "%s", so a percent sign in it would not be read as a format.
    if (!handler->GetTexture(texture))
        ThrowManagedException(CreateInvalidOperationException("%s", kTextureNotDownloadedMessage));
    return texture != nullptr ? GetOrCreateManagedObject(texture) : nullptr;
}

// clang-format off
#define MORIX_WEBREQUEST_TEXTURE_CALLS(CALL) \
    CALL("Networking.DownloadHandlerTexture", Create, DownloadTexture_Create) \
    CALL("Networking.DownloadHandlerTexture", InternalGetTextureNative, DownloadTexture_InternalGetTextureNative)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kWebRequestTexture, MORIX_WEBREQUEST_TEXTURE_CALLS)

// "MorixEngine.Networking.WebRequestWWW": any download handler (a null one gives null).
DownloadHandler* NativeDownloadHandler(MonoObject* handler)
{
    // Casts to the base DownloadHandler, so the WWW calls accept a wrapper of whichever handler
    // class the script used.
    return handler != nullptr ? static_cast<DownloadHandler*>(GetManagedObjectNativePointer(handler)) : nullptr;
}
MonoObject* WWW_InternalCreateAudioClipUsingDH(MonoObject* handler, MonoString* url, bool stream, bool compressed, int32_t audioType)
{
    const String name = ConvertManagedStringArgument(url);
    // A null handler is passed on instead of raising an exception, so CreateAudioClip has to cope
    // with null. The name stays alive until the function returns.
    Object* clip = WebRequestWWW::CreateAudioClip(NativeDownloadHandler(handler), name.c_str(), stream, compressed, audioType);
    return clip != nullptr ? GetOrCreateManagedObject(clip) : nullptr;
}
MonoObject* WWW_InternalCreateMovieTextureUsingDH(MonoObject* handler)
{
    Object* texture = WebRequestWWW::CreateMovieTexture(NativeDownloadHandler(handler));
    return texture != nullptr ? GetOrCreateManagedObject(texture) : nullptr;
}

// clang-format off
#define MORIX_WEBREQUEST_WWW_CALLS(CALL) \
    CALL("Networking.WebRequestWWW", InternalCreateAudioClipUsingDH, WWW_InternalCreateAudioClipUsingDH) \
    CALL("Networking.WebRequestWWW", InternalCreateMovieTextureUsingDH, WWW_InternalCreateMovieTextureUsingDH)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kWebRequestWWW, MORIX_WEBREQUEST_WWW_CALLS)

} // namespace

// Names and functions come from the one CALL list above, so a new call is added there once and
// enters both tables.
void RegisterWebRequestAudioBindings() { RegisterInternalCallTable(kWebRequestAudioNames, kWebRequestAudioFunctions); }
void RegisterWebRequestTextureBindings() { RegisterInternalCallTable(kWebRequestTextureNames, kWebRequestTextureFunctions); }
void RegisterWebRequestWWWBindings() { RegisterInternalCallTable(kWebRequestWWWNames, kWebRequestWWWFunctions); }

void RegisterMorixWebRequestAudioModule()
{
    // The bindings callback stands between the two engine callbacks. Keep that order of arguments:
    // all three are plain functions without parameters, so the compiler would accept them swapped.
    RegisterModuleCallbacks(GetModuleCallbackLists(), &NoEngineWork, &RegisterWebRequestAudioBindings, &NoEngineWork);
}

void RegisterMorixWebRequestTextureModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &NoEngineWork, &RegisterWebRequestTextureBindings, &NoEngineWork);
}

void RegisterMorixWebRequestWWWModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &NoEngineWork, &RegisterWebRequestWWWBindings, &NoEngineWork);
}
} // namespace morix
