/*
 * Flat creation arguments are packed into a create info and passed to a scheduler held in one
 * file-level pointer. Creating makes that scheduler when it is absent, while the per-frame and
 * pause calls do nothing without it. Releasing the last active playback also asks the worker
 * threads to quit, and the next successful creation starts them again. Media kinds come from a
 * table of extensions, with the form of the path deciding the rest.
 */
#include "Modules/Video/Playback/VideoPlaybackService.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Modules/Video/Media/VideoMediaByteReaders.h"
#include "Modules/Video/Media/VideoThreadHooks.h"
#include "Modules/Video/Playback/VideoPlaybackScheduler.h"

namespace morix::VideoPlaybackService
{
namespace
{
VideoPlaybackScheduler* s_Scheduler = nullptr;

// The worker count is read from the thread hooks only when the scheduler is made, so a later
// change there takes effect only after a Shutdown and a new creation.
VideoPlaybackScheduler& EnsureScheduler()
{
    if (s_Scheduler == nullptr)
        s_Scheduler = MORIX_NEW(VideoPlaybackScheduler, kMemVideo, GetVideoThreadHooks().GetWorkerCount());
    return *s_Scheduler;
}
} // namespace

// A null or empty path gives null, but the scheduler exists afterwards all the same; its worker
// threads are started only for a playback whose construction succeeded.
VideoPlayback* CreateForClip(const char* path, const char* secondPath, uint64_t offset, uint64_t size, VideoMediaKind kind,
                             bool renderTexture, bool splitAlpha, VideoPlaybackCallbackFunction errorCallback,
                             VideoPlaybackCallbackFunction firstServiceCallback, VideoPlaybackCallbackFunction endCallback, void* userData)
{
    (void)errorCallback;
    VideoPlaybackCreateInfo info;
    info.path = path;
    info.secondPath = secondPath;
    info.offset = offset;
    info.size = size;
    info.kind = kind;
    info.renderTexture = renderTexture;
    info.splitAlpha = splitAlpha;
    info.firstServiceCallback = firstServiceCallback;
    info.endCallback = endCallback;
    info.userData = userData;
    return EnsureScheduler().Create(info);
}

VideoPlayback* CreateForUrl(const char* url, bool renderTexture, VideoPlaybackCallbackFunction errorCallback,
                            VideoPlaybackCallbackFunction firstServiceCallback, VideoPlaybackCallbackFunction endCallback, void* userData)
{
    // The URL serves as both paths, and offset and size are 0. A null URL is classified as an
    // empty string and then refused by the scheduler's Create, so the result is null.
    return CreateForClip(url, url, 0, 0, GetMediaKind(url != nullptr ? url : ""), renderTexture, false, errorCallback, firstServiceCallback,
                         endCallback, userData);
}

void ReleasePlayback(VideoPlayback* playback)
{
    if (playback == nullptr)
        return;
    if (!playback->IsPrepareDone())
    {
        playback->RequestRelease();
        return;
    }
    if (s_Scheduler == nullptr)
        return;
    s_Scheduler->Release(playback);
    // Idle means only that the active list is empty: the playback just released may still await
    // its job, which later Update calls take care of. Passing false keeps this call from waiting
    // for the threads.
    if (s_Scheduler->IsIdle())
        s_Scheduler->StopWorkers(false);
}

void Update()
{
    if (s_Scheduler != nullptr)
        s_Scheduler->Update();
}

void Pause()
{
    if (s_Scheduler != nullptr)
        s_Scheduler->Pause();
}

void Resume()
{
    if (s_Scheduler != nullptr)
        s_Scheduler->Resume();
}

void Shutdown()
{
    // Forgotten only after its destructor: releases it completes meanwhile still find it.
    if (s_Scheduler != nullptr)
        MORIX_DELETE(s_Scheduler, kMemVideo);
    s_Scheduler = nullptr;
}

VideoPlaybackScheduler* GetScheduler() { return s_Scheduler; }

// For "a/Movie.MP4?x=1.webm" the query starts at 11, so length is 11, the extension starts at 8
// and "MP4" is copied. It matches the mp4 row without regard to case, giving the platform kind;
// the webm in the query plays no part.
VideoMediaKind GetMediaKind(const char* path)
{
    if (path == nullptr)
        path = "";
    // The query goes first: a '.' inside it is not the extension's.
    const char* query = std::strchr(path, '?');
    const size_t length = query != nullptr ? static_cast<size_t>(query - path) : std::strlen(path);
    const char* start = GetPathExtension(path, length);
    // Without an extension the result lies outside the path.
    const bool inside = start != nullptr && start >= path && start <= path + length;
    const size_t extensionLength = inside ? static_cast<size_t>(path + length - start) : 0;
    char extension[16] = {};
    // The strict comparison keeps the last byte zero as the terminator. An extension of 16
    // characters or more is not copied, so the buffer stays empty and the path is handled like one
    // without an extension.
    if (extensionLength < sizeof(extension))
        std::memcpy(extension, start, extensionLength);
    struct Row
    {
        const char* extension;
        VideoMediaKind kind;
    };
    static const Row kRows[] = {{"mov", kVideoMediaKindPlatform}, {"dv", kVideoMediaKindPlatform},  {"mp4", kVideoMediaKindPlatform},
                                {"m4v", kVideoMediaKindPlatform}, {"mpg", kVideoMediaKindPlatform}, {"mpeg", kVideoMediaKindPlatform},
                                {"ogv", kVideoMediaKindOgg},      {"vp8", kVideoMediaKindWebM},     {"webm", kVideoMediaKindWebM},
                                {"resource", kVideoMediaKindWebM}};
    // An empty extension skips the table, as does a path that ends before its query without one;
    // both go on to the URL test.
    if (extension[0] != '\0')
        for (const Row& row : kRows)
            if (CompareIgnoreCase(extension, row.extension) == 0)
                return row.kind;
    if (!IsVideoUrlPath(path) || CompareIgnoreCaseN(path, "file://", 7) == 0)
        return kVideoMediaKindGeneral;
    return kVideoMediaKindPlatform;
}

bool IsWebMSource(const char* path) { return GetMediaKind(path) == kVideoMediaKindWebM; }
} // namespace morix::VideoPlaybackService
