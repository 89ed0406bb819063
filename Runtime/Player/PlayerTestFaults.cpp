#include "Runtime/Player/PlayerTestFaults.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Foundation/Jobs/JobWorkerQueue.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/TextRendering/Bindings/TextGeneratorBindings.h"

namespace morix
{
#if MORIX_PLAYER_TEST_FAULTS
namespace
{
constexpr char kAbortThreadVariable[] = "MORIX_TEST_ABORT_THREAD";

__attribute__((noinline)) void AbortOnTheRenderThread(int) { std::abort(); }

__attribute__((noinline)) void AbortOnAJobWorker(void*)
{
    // The main thread may run queued jobs while it waits for others: the job goes back to the
    // queue until a worker takes it.
    if (CurrentThreadIsMainThread())
    {
        GetJobQueue()->ScheduleJob(&AbortOnAJobWorker, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
        return;
    }
    std::abort();
}

// The 2D and UI scene's drawing faults, which its screenshot check must catch.
constexpr char kCanvasTextLineLowerVariable[] = "MORIX_TEST_CANVAS_TEXT_LINE_LOWER";
constexpr char kGUILabelBeforeBoxVariable[] = "MORIX_TEST_GUI_LABEL_BEFORE_BOX";

void PlantRequestedUIFaults()
{
    if (std::getenv(kCanvasTextLineLowerVariable) != nullptr)
    {
        LogPrintf("Laying script texts out a line lower, as %s asks\n", kCanvasTextLineLowerVariable);
        SetScriptTextLinesLowerForTests(1);
    }
    if (std::getenv(kGUILabelBeforeBoxVariable) != nullptr)
    {
        LogPrintf("Drawing GUI backgrounds after the next content, as %s asks\n", kGUILabelBeforeBoxVariable);
        SetGUIBackgroundsAfterContentForTests(true);
    }
}
} // namespace

void PlantRequestedTestFault()
{
    PlantRequestedUIFaults();
    const char* thread = std::getenv(kAbortThreadVariable);
    if (thread == nullptr)
        return;
    if (std::strcmp(thread, "render") == 0 && GetMainGfxDevice() != nullptr)
    {
        LogPrintf("Aborting on the render thread, as %s asks\n", kAbortThreadVariable);
        GetMainGfxDevice()->IssuePluginEventWithCallback(&AbortOnTheRenderThread, 0);
    }
    else if (std::strcmp(thread, "job-worker") == 0 && GetJobQueue() != nullptr)
    {
        LogPrintf("Aborting on a job worker, as %s asks\n", kAbortThreadVariable);
        GetJobQueue()->ScheduleJob(&AbortOnAJobWorker, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    }
    else
        LogPrintf("%s=%s names no thread this player can abort on\n", kAbortThreadVariable, thread);
}
#else
void PlantRequestedTestFault() {}
#endif
} // namespace morix
