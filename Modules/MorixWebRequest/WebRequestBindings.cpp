#include "Modules/MorixWebRequest/WebRequestBindings.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/MorixWebRequest/DownloadHandlerAssetBundle.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/DownloadHandlerFile.h"
#include "Modules/MorixWebRequest/DownloadHandlerScript.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/MorixWebRequestAsyncOperation.h"
#include "Modules/MorixWebRequest/UploadHandler.h"

namespace morix
{
namespace
{
constexpr const char* kModuleAssembly = "MorixEngine.MorixWebRequestModule.dll";
constexpr const char* kNetworkingNamespace = "MorixEngine.Networking";
constexpr const char* kNoElementClassMessage = "Cannot unmarshal. No scripting class type for element!";

template<class T>
T& SelfOrThrow(MonoObject* self)
{
    T* native = self != nullptr ? static_cast<T*>(GetManagedObjectNativePointer(self)) : nullptr;
    if (native == nullptr)
        ThrowManagedException(CreateArgumentNullException("_morix_self"));
    return *native;
}
template<class T>
T* HandlerOf(MonoObject* managed)
{
    return managed != nullptr ? static_cast<T*>(GetManagedObjectNativePointer(managed)) : nullptr;
}

MonoString* NewStringOrNull(const String* text) { return text != nullptr ? NewManagedString(text->c_str()) : nullptr; }

// A new byte array holding a copy of the bytes; null (an exception to throw) without the byte class.
MonoArray* NewByteArray(const uint8_t* bytes, size_t size, MonoException*& exception)
{
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (corlib == nullptr || corlib->byteClass == nullptr)
    {
        exception = CreateArgumentException("%s", kNoElementClassMessage);
        return nullptr;
    }
    MonoArray* array = NewManagedArray(corlib->byteClass, 1, size);
    if (array != nullptr && size != 0 && bytes != nullptr)
        std::memcpy(ManagedArrayElementAddress(array, 0, 1), bytes, size);
    return array;
}

// "MorixEngine.Networking.MorixWebRequest"
MonoString* Request_GetWebErrorString(int32_t code)
{
    const char* text = GetWebErrorString(code);
    return text != nullptr ? NewManagedString(text) : nullptr;
}
void* Request_Create() { return MorixWebRequest::Create(); }
void Request_Release(MonoObject* self)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    SetManagedObjectNativePointer(self, nullptr);
    request.Release();
}

MonoObject* Request_BeginWebRequest(MonoObject* self)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    MonoException* exception = nullptr;
    MorixWebRequestAsyncOperation* operation = nullptr;
    {
        String message;
        operation = BeginWebRequestFromScripting(&request, message);
        if (operation == nullptr)
            exception = CreateInvalidOperationException("%s", message.c_str());
    }
    if (exception != nullptr)
        ThrowManagedException(exception);
    MonoClass* operationClass = FindManagedClassByPath(kModuleAssembly, kNetworkingNamespace, "MorixWebRequestAsyncOperation");
    if (operationClass == nullptr)
    {
        // The request runs on; only the script's view of it is missing.
        MORIX_LOG_ERROR("The class MorixEngine.Networking.MorixWebRequestAsyncOperation of %s is missing", kModuleAssembly);
        operation->Release();
        return nullptr;
    }
    // The caller's reference on the operation becomes the script object's.
    return CreateScriptAsyncOperation(operation, operationClass);
}

void Request_SetRedirectLimitFromScripting(MonoObject* self, int32_t limit)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    if (!request.IsModifiable())
        ThrowInvalidOperationException("MorixWebRequest has already been sent and its redirect limit cannot be altered");
    if (limit > RedirectLimit::kMaximumLimit)
        ThrowManagedException(
            CreateArgumentException("Cannot set a redirect limit higher than %d redirects", RedirectLimit::kMaximumLimit));
    const WebError error = request.SetRedirectLimit(limit);
    if (error != kWebErrorOK)
    {
        const char* text = GetWebErrorString(error);
        ThrowInvalidOperationException("%s", text != nullptr ? text : "");
    }
}

int32_t Request_GetRedirectLimit(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetRedirectLimit(); }
void Request_Abort(MonoObject* self) { SelfOrThrow<MorixWebRequest>(self).Abort(); }
int32_t Request_SetMethod(MonoObject* self, int32_t method) { return SelfOrThrow<MorixWebRequest>(self).SetMethod(method); }
int32_t Request_GetMethod(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetMethod(); }
int32_t Request_SetCustomMethod(MonoObject* self, MonoString* method)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    return request.SetCustomMethod(ConvertManagedStringArgument(method));
}
MonoString* Request_GetCustomMethod(MonoObject* self)
{
    return NewManagedString(SelfOrThrow<MorixWebRequest>(self).GetCustomMethod().c_str());
}
int32_t Request_SetUrl(MonoObject* self, MonoString* url)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    return request.SetUrl(ConvertManagedStringArgument(url));
}
MonoString* Request_GetUrl(MonoObject* self)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    const String url = request.GetUrl();
    return NewManagedString(url.c_str());
}
int32_t Request_GetError(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetError(); }
bool Request_get_use100Continue(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetUse100Continue(); }
void Request_set_use100Continue(MonoObject* self, bool use) { SelfOrThrow<MorixWebRequest>(self).SetUse100Continue(use); }
bool Request_GetChunked(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetChunked(); }
int32_t Request_SetChunked(MonoObject* self, bool chunked) { return SelfOrThrow<MorixWebRequest>(self).SetChunked(chunked); }
int32_t Request_GetTimeoutMsec(MonoObject* self)
{
    // Set from a 32-bit value, so it always fits.
    return static_cast<int32_t>(SelfOrThrow<MorixWebRequest>(self).GetTimeoutMsec());
}
int32_t Request_SetTimeoutMsec(MonoObject* self, int32_t timeout) { return SelfOrThrow<MorixWebRequest>(self).SetTimeoutMsec(timeout); }
int64_t Request_get_responseCode(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetResponseCode(); }
bool Request_IsExecuting(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).IsExecuting(); }
bool Request_get_isModifiable(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).IsModifiable(); }
bool Request_get_isDone(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).IsDone(); }
bool Request_get_isNetworkError(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).IsNetworkError(); }
bool Request_get_isHttpError(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).IsHttpError(); }
float Request_GetDownloadProgress(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetDownloadProgress(); }
float Request_GetUploadProgress(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetUploadProgress(); }
uint64_t Request_get_downloadedBytes(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetDownloadedBytes(); }
uint64_t Request_get_uploadedBytes(MonoObject* self) { return SelfOrThrow<MorixWebRequest>(self).GetUploadedBytes(); }
MonoString* Request_GetRequestHeader(MonoObject* self, MonoString* name)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    return NewStringOrNull(request.GetRequestHeader(ConvertManagedStringArgument(name)));
}
int32_t Request_InternalSetRequestHeader(MonoObject* self, MonoString* name, MonoString* value)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    return request.SetRequestHeader(ConvertManagedStringArgument(name), ConvertManagedStringArgument(value));
}
MonoString* Request_GetResponseHeader(MonoObject* self, MonoString* name)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    String value;
    return request.GetResponseHeader(ConvertManagedStringArgument(name), value) ? NewManagedString(value.c_str()) : nullptr;
}
MonoArray* Request_GetResponseHeaderKeys(MonoObject* self)
{
    MorixWebRequest& request = SelfOrThrow<MorixWebRequest>(self);
    MonoException* exception = nullptr;
    MonoArray* keys = nullptr;
    {
        const dynamic_array<String> names = request.GetResponseHeaderKeys();
        const CorlibClassTable* corlib = GetCorlibClassTable();
        if (corlib == nullptr || corlib->stringClass == nullptr)
            exception = CreateArgumentException("%s", kNoElementClassMessage);
        else
        {
            keys = NewManagedArray(corlib->stringClass, sizeof(void*), names.size());
            for (size_t i = 0; keys != nullptr && i < names.size(); ++i)
                SetManagedArrayObjectElement(keys, static_cast<int32_t>(i),
                                             reinterpret_cast<MonoObject*>(NewManagedString(names[i].c_str())));
        }
    }
    if (exception != nullptr)
        ThrowManagedException(exception);
    return keys;
}
int32_t Request_SetUploadHandler(MonoObject* self, MonoObject* handler)
{
    return SelfOrThrow<MorixWebRequest>(self).SetUploadHandler(HandlerOf<UploadHandler>(handler));
}
int32_t Request_SetDownloadHandler(MonoObject* self, MonoObject* handler)
{
    return SelfOrThrow<MorixWebRequest>(self).SetDownloadHandler(HandlerOf<DownloadHandler>(handler));
}

// "MorixEngine.Networking.UploadHandler" and "UploadHandlerRaw"
void Upload_Release(MonoObject* self)
{
    UploadHandler& handler = SelfOrThrow<UploadHandler>(self);
    SetManagedObjectNativePointer(self, nullptr);
    handler.OnUnbindScriptingObject();
    handler.Release();
}
void* UploadRaw_Create(MonoObject* managed, MonoArray* data)
{
    const int32_t length = data != nullptr ? ManagedArrayLength(data) : 0;
    // The array's bytes are copied during the call; none (or an empty array) gives no body.
    UploadHandlerRaw* handler = length > 0
                                    ? UploadHandlerRaw::CreateFromBytes(ManagedArrayElementAddress(data, 0, 1), static_cast<size_t>(length))
                                    : UploadHandlerRaw::CreateFromArray(dynamic_array<uint8_t>(kMemWebRequest));
    if (handler != nullptr)
        handler->OnBindScriptingObject(managed);
    return handler;
}
MonoString* UploadRaw_InternalGetContentType(MonoObject* self)
{
    return NewManagedString(SelfOrThrow<UploadHandler>(self).GetContentType().c_str());
}
void UploadRaw_InternalSetContentType(MonoObject* self, MonoString* type)
{
    UploadHandler& handler = SelfOrThrow<UploadHandler>(self);
    handler.SetContentType(ConvertManagedStringArgument(type));
}
MonoArray* UploadRaw_InternalGetData(MonoObject* self)
{
    UploadHandlerRaw& handler = SelfOrThrow<UploadHandlerRaw>(self);
    MonoException* exception = nullptr;
    MonoArray* bytes = NewByteArray(handler.GetData(), handler.GetSize(), exception);
    if (exception != nullptr)
        ThrowManagedException(exception);
    return bytes;
}
float UploadRaw_InternalGetProgress(MonoObject* self) { return SelfOrThrow<UploadHandler>(self).GetProgress(); }

// "MorixEngine.Networking.DownloadHandler" and "DownloadHandlerBuffer"
void Download_Release(MonoObject* self)
{
    DownloadHandler& handler = SelfOrThrow<DownloadHandler>(self);
    SetManagedObjectNativePointer(self, nullptr);
    handler.OnUnbindScriptingObject();
    handler.Release();
}
bool Download_IsDone(MonoObject* self) { return SelfOrThrow<DownloadHandler>(self).IsDone(); }
MonoString* Download_GetContentType(MonoObject* self)
{
    return NewManagedString(SelfOrThrow<DownloadHandler>(self).GetContentType().c_str());
}
MonoArray* Download_InternalGetByteArray(MonoObject* self)
{
    DownloadHandler* handler = HandlerOf<DownloadHandler>(self);
    DownloadHandlerBytes bytes;
    MonoException* exception = nullptr;
    MonoArray* array = nullptr;
    switch (GetDownloadHandlerBytes(handler, bytes))
    {
        case DownloadHandlerBytesResult::kDestroyed:
            exception = CreateNullReferenceExceptionWithMessage("%s", kDownloadHandlerDestroyedMessage);
            break;
        case DownloadHandlerBytesResult::kTooLarge:
        {
            const String text = FormatDownloadHandlerTooLargeMessage(bytes.size);
            exception = CreateArgumentException("%s", text.c_str());
            break;
        }
        case DownloadHandlerBytesResult::kOK: array = NewByteArray(bytes.data, static_cast<size_t>(bytes.length), exception); break;
    }
    if (exception != nullptr)
        ThrowManagedException(exception);
    return array;
}
void* DownloadBuffer_Create(MonoObject* managed)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
    if (handler != nullptr)
        handler->OnBindScriptingObject(managed);
    return handler;
}

// "MorixEngine.Networking.DownloadHandlerScript"
void* DownloadScript_Create(MonoObject* managed) { return DownloadHandlerScript::Create(managed); }
void DownloadScript_SetPreallocatedBuffer(MonoObject* self, MonoArray* buffer)
{
    SelfOrThrow<DownloadHandlerScript>(self).SetPreallocatedBuffer(buffer);
}

// "MorixEngine.Networking.DownloadHandlerFile": a null path is the empty path, which fails.
void* DownloadFile_Create(MonoObject* managed, MonoString* path)
{
    MonoException* exception = nullptr;
    DownloadHandlerFile* handler = nullptr;
    {
        String why;
        handler = DownloadHandlerFile::Create(ConvertManagedStringArgument(path), &why);
        if (handler == nullptr)
            exception = CreateArgumentException("%s", why.c_str());
        else
            handler->OnBindScriptingObject(managed);
    }
    if (exception != nullptr)
        ThrowManagedException(exception);
    return handler;
}
bool DownloadFile_get_removeFileOnAbort(MonoObject* self) { return SelfOrThrow<DownloadHandlerFile>(self).GetRemoveFileOnAbort(); }
void DownloadFile_set_removeFileOnAbort(MonoObject* self, bool remove)
{
    SelfOrThrow<DownloadHandlerFile>(self).SetRemoveFileOnAbort(remove);
}

// "MorixEngine.Networking.DownloadHandlerAssetBundle"
void* DownloadAssetBundle_Create(MonoObject* managed, MonoString* url, uint32_t crc)
{
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(ConvertManagedStringArgument(url), crc);
    handler->OnBindScriptingObject(managed);
    return handler;
}
void* DownloadAssetBundle_CreateCached_Injected(MonoObject* managed, MonoString* url, MonoString* name, const Hash128* hash, uint32_t crc)
{
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::CreateCached(
        ConvertManagedStringArgument(url), ConvertManagedStringArgument(name), hash != nullptr ? *hash : Hash128(), crc);
    handler->OnBindScriptingObject(managed);
    return handler;
}
MonoObject* DownloadAssetBundle_get_assetBundle(MonoObject* self)
{
    AssetBundle* bundle = SelfOrThrow<DownloadHandlerAssetBundle>(self).GetAssetBundle();
    return bundle != nullptr ? GetOrCreateManagedObject(bundle) : nullptr;
}

// clang-format off
#define MORIX_WEBREQUEST_CALLS(CALL) \
    CALL("Networking.MorixWebRequest", GetWebErrorString, Request_GetWebErrorString) \
    CALL("Networking.MorixWebRequest", Create, Request_Create) \
    CALL("Networking.MorixWebRequest", Release, Request_Release) \
    CALL("Networking.MorixWebRequest", BeginWebRequest, Request_BeginWebRequest) \
    CALL("Networking.MorixWebRequest", SetRedirectLimitFromScripting, Request_SetRedirectLimitFromScripting) \
    CALL("Networking.MorixWebRequest", GetRedirectLimit, Request_GetRedirectLimit) \
    CALL("Networking.MorixWebRequest", Abort, Request_Abort) \
    CALL("Networking.MorixWebRequest", SetMethod, Request_SetMethod) \
    CALL("Networking.MorixWebRequest", GetMethod, Request_GetMethod) \
    CALL("Networking.MorixWebRequest", SetCustomMethod, Request_SetCustomMethod) \
    CALL("Networking.MorixWebRequest", GetCustomMethod, Request_GetCustomMethod) \
    CALL("Networking.MorixWebRequest", SetUrl, Request_SetUrl) \
    CALL("Networking.MorixWebRequest", GetUrl, Request_GetUrl) \
    CALL("Networking.MorixWebRequest", GetError, Request_GetError) \
    CALL("Networking.MorixWebRequest", get_use100Continue, Request_get_use100Continue) \
    CALL("Networking.MorixWebRequest", set_use100Continue, Request_set_use100Continue) \
    CALL("Networking.MorixWebRequest", GetChunked, Request_GetChunked) \
    CALL("Networking.MorixWebRequest", SetChunked, Request_SetChunked) \
    CALL("Networking.MorixWebRequest", GetTimeoutMsec, Request_GetTimeoutMsec) \
    CALL("Networking.MorixWebRequest", SetTimeoutMsec, Request_SetTimeoutMsec) \
    CALL("Networking.MorixWebRequest", get_responseCode, Request_get_responseCode) \
    CALL("Networking.MorixWebRequest", IsExecuting, Request_IsExecuting) \
    CALL("Networking.MorixWebRequest", get_isModifiable, Request_get_isModifiable) \
    CALL("Networking.MorixWebRequest", get_isDone, Request_get_isDone) \
    CALL("Networking.MorixWebRequest", get_isNetworkError, Request_get_isNetworkError) \
    CALL("Networking.MorixWebRequest", get_isHttpError, Request_get_isHttpError) \
    CALL("Networking.MorixWebRequest", GetDownloadProgress, Request_GetDownloadProgress) \
    CALL("Networking.MorixWebRequest", GetUploadProgress, Request_GetUploadProgress) \
    CALL("Networking.MorixWebRequest", get_downloadedBytes, Request_get_downloadedBytes) \
    CALL("Networking.MorixWebRequest", get_uploadedBytes, Request_get_uploadedBytes) \
    CALL("Networking.MorixWebRequest", GetRequestHeader, Request_GetRequestHeader) \
    CALL("Networking.MorixWebRequest", InternalSetRequestHeader, Request_InternalSetRequestHeader) \
    CALL("Networking.MorixWebRequest", GetResponseHeader, Request_GetResponseHeader) \
    CALL("Networking.MorixWebRequest", GetResponseHeaderKeys, Request_GetResponseHeaderKeys) \
    CALL("Networking.MorixWebRequest", SetUploadHandler, Request_SetUploadHandler) \
    CALL("Networking.MorixWebRequest", SetDownloadHandler, Request_SetDownloadHandler)
#define MORIX_UPLOADHANDLER_CALLS(CALL) \
    CALL("Networking.UploadHandler", Release, Upload_Release) \
    CALL("Networking.UploadHandlerRaw", Create, UploadRaw_Create) \
    CALL("Networking.UploadHandlerRaw", InternalGetContentType, UploadRaw_InternalGetContentType) \
    CALL("Networking.UploadHandlerRaw", InternalSetContentType, UploadRaw_InternalSetContentType) \
    CALL("Networking.UploadHandlerRaw", InternalGetData, UploadRaw_InternalGetData) \
    CALL("Networking.UploadHandlerRaw", InternalGetProgress, UploadRaw_InternalGetProgress)
#define MORIX_DOWNLOADHANDLER_CALLS(CALL) \
    CALL("Networking.DownloadHandler", Release, Download_Release) \
    CALL("Networking.DownloadHandler", IsDone, Download_IsDone) \
    CALL("Networking.DownloadHandler", GetContentType, Download_GetContentType) \
    CALL("Networking.DownloadHandler", InternalGetByteArray, Download_InternalGetByteArray) \
    CALL("Networking.DownloadHandlerBuffer", Create, DownloadBuffer_Create) \
    CALL("Networking.DownloadHandlerScript", Create, DownloadScript_Create) \
    CALL("Networking.DownloadHandlerScript", SetPreallocatedBuffer, DownloadScript_SetPreallocatedBuffer) \
    CALL("Networking.DownloadHandlerAssetBundle", Create, DownloadAssetBundle_Create) \
    CALL("Networking.DownloadHandlerAssetBundle", CreateCached_Injected, DownloadAssetBundle_CreateCached_Injected) \
    CALL("Networking.DownloadHandlerAssetBundle", get_assetBundle, DownloadAssetBundle_get_assetBundle) \
    CALL("Networking.DownloadHandlerFile", Create, DownloadFile_Create) \
    CALL("Networking.DownloadHandlerFile", get_removeFileOnAbort, DownloadFile_get_removeFileOnAbort) \
    CALL("Networking.DownloadHandlerFile", set_removeFileOnAbort, DownloadFile_set_removeFileOnAbort)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kWebRequest, MORIX_WEBREQUEST_CALLS)
MORIX_DEFINE_BINDING_TABLES(kUploadHandler, MORIX_UPLOADHANDLER_CALLS)
MORIX_DEFINE_BINDING_TABLES(kDownloadHandler, MORIX_DOWNLOADHANDLER_CALLS)
} // namespace

void RegisterWebRequestModuleBindings()
{
    RegisterInternalCallTable(kWebRequestNames, kWebRequestFunctions);
    RegisterInternalCallTable(kUploadHandlerNames, kUploadHandlerFunctions);
    RegisterInternalCallTable(kDownloadHandlerNames, kDownloadHandlerFunctions);
}
} // namespace morix
