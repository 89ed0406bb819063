/*
 * Pauses start-up so a debugger can be attached, at most once for each of the two kinds. The
 * public functions pass their own static DebuggerWait record to ShouldWait, which decides and
 * marks the record done, then run ShowPrompt on a second thread with that record as user data.
 * Both return only after joining the thread, so the pause lasts as long as ShowPrompt does.
 */
#include "Foundation/Startup/DebuggerWait.h"

#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Platform/ProcessLauncher.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
constexpr const char kDebuggerWaitVariable[] = "MORIX_GIVE_CHANCE_TO_ATTACH_DEBUGGER";
constexpr const char kPromptProgram[] = "zenity";
constexpr double kManagedWaitPollSeconds = 0.1;

struct DebuggerWait
{
    const char* bootOption;
    const char* prompt;
    bool done;
};

DebuggerWait s_NativeWait = {"wait-for-native-debugger", "You can attach a native debugger now if you want", false};
DebuggerWait s_ManagedWait = {"wait-for-managed-debugger", "You can attach a managed debugger now if you want", false};

void* ShowPrompt(void* userData)
{
    const DebuggerWait& wait = *static_cast<const DebuggerWait*>(userData);
    String text("--text=");
    text.AppendCString(wait.prompt);
    dynamic_array<String> arguments;
    arguments.push_back(String("--info"));
    arguments.push_back(String("--title=Debug"));
    arguments.push_back(text);
    LaunchApplication(String(kPromptProgram), arguments, false, true);
    return nullptr;
}

// False when the wait already happened or nothing asks for it.
bool ShouldWait(DebuggerWait& wait)
{
    if (wait.done)
        return false;
    // The variable is tested first and asks for both waits, whatever its value, even an empty one;
    // the boot option is read only when it is unset.
    if (std::getenv(kDebuggerWaitVariable) == nullptr && !BootConfigParameter<bool>(wait.bootOption, false)())
        return false;
    // Marked only once a wait is granted: a call that found no request leaves the record open for
    // a later call.
    wait.done = true;
    return true;
}
} // namespace

void WaitForNativeDebuggerIfRequested()
{
    if (!ShouldWait(s_NativeWait))
        return;
    Thread prompt;
    prompt.Start(&ShowPrompt, &s_NativeWait);
    prompt.Join();
}

void WaitForManagedDebuggerIfRequested()
{
    if (!ShouldWait(s_ManagedWait))
        return;
    Thread prompt;
    prompt.Start(&ShowPrompt, &s_ManagedWait);
    // The main thread stays responsive to a debugger that attaches while the prompt shows.
    while (prompt.IsRunning())
        Thread::SleepSeconds(kManagedWaitPollSeconds);
    prompt.Join();
}
} // namespace morix
