#include "Modules/MorixWebRequest/WebRequestModules.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/MorixWebRequest/DownloadHandlerTexture.h"

namespace morix
{
namespace
{
// Their engine callbacks: nothing to start or stop yet.
void NoEngineWork() {}

// "MorixEngine.Networking.DownloadHandlerTexture"
void* DownloadTexture_Create(MonoObject* managed, bool readable) { return DownloadHandlerTexture::Create(managed, readable); }
MonoObject* DownloadTexture_InternalGetTextureNative(MonoObject* self)
{
    DownloadHandlerTexture* handler = self != nullptr ? static_cast<DownloadHandlerTexture*>(GetManagedObjectNativePointer(self)) : nullptr;
    if (handler == nullptr)
        ThrowManagedException(CreateArgumentNullException("_morix_self"));
    Texture2D* texture = nullptr;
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

} // namespace

// The audio and legacy tables are filled as their handlers are built.
void RegisterWebRequestAudioBindings() {}
void RegisterWebRequestTextureBindings() { RegisterInternalCallTable(kWebRequestTextureNames, kWebRequestTextureFunctions); }
void RegisterWebRequestWWWBindings() {}

void RegisterMorixWebRequestAudioModule()
{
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
