#pragma once
// The process's job system: the main job queue, the background workers and the global
// job batcher. The engine initialisation calls InitializeJobSystem once before any job is
// scheduled; quitting calls StopJobWorkers; the final shutdown calls ShutdownJobSystem
// after every user of jobs has finished. These three belong to the main thread; the
// queries may be called from any thread while the system lives.

#include <cstdint>

namespace morix
{
class JobWorkerQueue;
class JobBatcher;
struct ModuleCallbackLists;

// The main queue: "Worker Thread" workers with 256 KB temporary allocators. A worker count
// of -1 asks for one worker per online processor but one; the count is then clamped to
// 1..128. A second call while the queue exists is refused (logged).
void CreateJobQueue(const char* profilerGroupName, const char* threadName, int32_t workerCount);
void DestroyJobQueue();
bool JobQueueExists();
// Null when no main queue exists.
JobWorkerQueue* GetJobQueue();
// The main queue's worker count; 0 without a main queue.
int32_t GetJobWorkerCount();
// The calling thread's index among the main queue's workers (0 to GetJobWorkerCount() - 1,
// fixed for the worker's life); -1 on any other thread and without a main queue.
int32_t GetJobWorkerIndex();
// The caller is about to hand out a group of jobs for about workerCount workers: the main
// queue's sleeping workers are woken ahead (JobWorkerQueue::ExpectWork). Nothing without a
// main queue.
void ExpectJobWorkSoon(int32_t workerCount);
// Runs one ready or deferred job of the main queue; false when there was none (or no queue).
bool ExecuteOneJobFromQueue();

// The clamp of the main queue's worker count (requested -1 means processors - 1).
int32_t ComputeMainQueueWorkerCount(int32_t requested, int32_t onlineProcessors);

void InitializeJobSystem();
// Stops the main workers at once and lets the background workers finish their work.
void StopJobWorkers();
void ShutdownJobSystem();

// The job module's registration: its three module callbacks have nothing to do, the job
// system being started and stopped by the engine itself.
void RegisterJobSystemModule();
void RegisterJobSystemModuleCallbacks(ModuleCallbackLists& lists);

// The process-wide batcher created with the job system (batch size -1); null without it.
JobBatcher* GetGlobalJobBatcher();
} // namespace morix
