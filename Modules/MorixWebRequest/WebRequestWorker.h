#pragma once
// Where a web request's steps run: the background workers of the job system, or, where the
// process has none (a program that starts no job system, or one past its shutdown), the
// module's own thread ("MorixWebRequest"), which runs the jobs one after another. Main-thread
// hand-offs go to the background queue's main-thread callbacks, run once per frame; without a
// background queue they run on the module's thread too. The pending count covers every begun
// request until its transfer let it go.
//
// Threads: the submissions and the count from any thread; StopWebRequestWorker from the main
// thread.

#include "Foundation/Jobs/JobTypes.h"

namespace morix
{
void SubmitWebRequestJob(JobFunction function, void* userData);
void PostWebRequestMainThreadCallback(JobFunction function, void* userData);

void AddPendingWebRequest();
void RemovePendingWebRequest();
// Requests begun and not yet let go by their transfer; for waits in tests and at shutdown.
int GetPendingWebRequestCount();
// Waits (running the main-thread callbacks when called there) until every begun request has
// ended, then ends the module's own thread. A request begun afterwards starts it again.
void StopWebRequestWorker();
} // namespace morix
