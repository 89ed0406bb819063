#pragma once
// A buffer download handler whose body becomes an AudioClip; the request's URL goes with it (its
// extension names the sound type when the stored audio type is 0). The
// first GetAudioClip asks the audio module for a clip over the body as it stands (not streamed,
// not kept compressed, of the stored audio type) and keeps it; without the audio module, or when
// the clip cannot be made, it answers null and keeps nothing, so a later call tries again. The
// clip is kept by instance ID, not by pointer: a clip the engine destroyed since is never handed
// out again (a fresh one is made instead).
// CreateAudioClipFromDownload makes a fresh clip over any handler on every call.
//
// Threads: the body grows on the transfer thread; Create and GetAudioClip on the main thread.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"

namespace morix
{
class DownloadHandlerAudioClip : public DownloadHandlerBuffer
{
public:
    // Bound to managed (when not null), one reference the caller owns; a null URL is empty.
    static DownloadHandlerAudioClip* Create(void* managed, const char* url, int32_t audioType);

    // The clip (an AudioClip), or null.
    Object* GetAudioClip();
    const String& GetUrl() const { return m_Url; }
    int32_t GetAudioType() const { return m_AudioType; }

protected:
    DownloadHandlerAudioClip(const char* url, int32_t audioType);
    ~DownloadHandlerAudioClip() override = default;

private:
    String m_Url;
    int32_t m_AudioType = 0;
    InstanceID m_AudioClipID = 0;
};

// A new AudioClip over handler's body, with name as its URL, the flags and type given; null when the
// handler is null, the audio module is absent or the clip cannot be made from the body.
Object* CreateAudioClipFromDownload(DownloadHandler* handler, const char* name, bool streamWhileDownloading, bool keepCompressed,
                                    int32_t audioType);
} // namespace morix
