#pragma once
// The web requests' background worker: one thread ("MorixWebRequest") that runs the sent
// requests one after another, in the order they were sent. It starts with the first request;
// StopWebRequestWorker runs what is still queued, then ends the thread (the module's clean-up
// and the runtime clean-up call it). A request sent after that starts the worker again.
//
// Threads: QueueWebRequest from any thread; Stop from the main thread.

namespace morix
{
class MorixWebRequest;

// The worker takes over the reference the caller took for the transfer and drops it once
// the request has run.
void QueueWebRequest(MorixWebRequest* request);
void StopWebRequestWorker();
// Requests queued or running; for waits in tests and at shutdown.
int GetPendingWebRequestCount();
} // namespace morix
