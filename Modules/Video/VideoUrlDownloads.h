#pragma once
// The video module's downloads: the byte readers' URL hook filled with a web request and a
// buffer download handler, installed at the module's initialisation.
//
// The download blocks the calling thread (a decode worker) in 1 ms sleeps until the request
// has ended, aborted ones included (the web request system aborts what is in flight at engine
// shutdown). On the main thread the wait also runs the background queue's main-thread
// callbacks, so that a redirect handed to the main thread can go on.

namespace morix
{
struct VideoUrlDownload;

// The whole resource into the record; false (logged) when no request could be begun.
bool DownloadVideoUrl(const char* url, VideoUrlDownload& download);
// SetVideoUrlDownloader(&DownloadVideoUrl).
void InstallVideoUrlDownloader();
} // namespace morix
