/*
 * Wraps a downloaded body in a data source and has the audio module build a clip over it.
 * GetAudioClip remembers the instance ID of the clip it made and goes through
 * CreateAudioClipFromDownload when that ID no longer leads to an object. The free function keeps
 * nothing, so it serves other handlers as well.
 */
#include "Modules/MorixWebRequest/DownloadHandlerAudioClip.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/MorixWebRequest/DownloadHandlerDataSource.h"

namespace morix
{
DownloadHandlerAudioClip* DownloadHandlerAudioClip::Create(void* managed, const char* url, int32_t audioType)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(DownloadHandlerAudioClip), 16);
    if (memory == nullptr)
        return nullptr;
    DownloadHandlerAudioClip* handler = new (memory) DownloadHandlerAudioClip(url, audioType);
    if (managed != nullptr)
        handler->OnBindScriptingObject(managed);
    return handler;
}

// The null check comes before the String is built, so m_Url can be passed on as a C string later.
DownloadHandlerAudioClip::DownloadHandlerAudioClip(const char* url, int32_t audioType)
    : m_Url(url != nullptr ? url : "", kMemWebRequest)
    , m_AudioType(audioType)
{
}

Object* DownloadHandlerAudioClip::GetAudioClip()
{
    if (Object* kept = FindInInstanceIDMap(m_AudioClipID, false))
        return kept;
    Object* clip = CreateAudioClipFromDownload(this, m_Url.c_str(), false, false, m_AudioType);
    // A failed attempt resets the ID to 0, which also drops the ID of a clip that has since been
    // destroyed.
    m_AudioClipID = clip != nullptr ? clip->GetInstanceID() : 0;
    return clip;
}

Object* CreateAudioClipFromDownload(DownloadHandler* handler, const char* name, bool streamWhileDownloading, bool keepCompressed,
                                    int32_t audioType)
{
    // The module and its function are checked before the source is made, so these early returns
    // have nothing to undo.
    const AudioModuleInterface* audio = GetAudioInterface();
    if (handler == nullptr || audio == nullptr || audio->CreateStreamedAudioClip == nullptr)
        return nullptr;
    DownloadHandlerDataSource* source = DownloadHandlerDataSource::Create(handler);
    if (source == nullptr)
        return nullptr;
    // The clip takes its own reference when it keeps the source.
    Object* clip = audio->CreateStreamedAudioClip(source->AsAudioStreamSource(), name, streamWhileDownloading, keepCompressed, audioType);
    // Runs on success and failure alike. If no clip kept the source, this destroys it, and the
    // source's destructor gives back its reference to the handler.
    source->Release();
    return clip;
}
} // namespace morix
