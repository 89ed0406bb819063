#pragma once
// The scripts' door to web requests: the internal calls of "MorixEngine.Networking.MorixWebRequest",
// of the upload handlers ("UploadHandler", "UploadHandlerRaw") and of the download handlers
// ("DownloadHandler", "DownloadHandlerBuffer"), registered by the module's bindings callback.
// Each managed wrapper holds its native object's pointer in its first field; a call on a null
// or released wrapper throws System.ArgumentNullException for "_morix_self". A handler made by
// a script is bound to its wrapper at creation and unbound when the wrapper releases it.
// Setters answer the request's error code; the managed wrappers turn codes into exceptions.
//
// Main thread (the thread that runs scripts); a wrapper's finalizer releases on the runtime's
// finalizer thread.

namespace morix
{
void RegisterWebRequestModuleBindings();
} // namespace morix
