#pragma once
// Starting other programs: with or without waiting for them, opening a file or URL with the
// desktop's default application ("xdg-open"), and running a program for its output.
//
// Arguments are handed to the program as they are, never through a shell, so no character in
// them can change what runs. The program is found along "PATH". The argument vector is built
// in the calling process before the fork: the child of this multi-threaded process only
// redirects its descriptors and replaces itself with the program (or ends with status 255),
// and an exec failure travels back through a close-on-exec pipe to be logged here as
// "Error: execv(%s): %s". Children not waited for are reaped, without blocking, by later
// launches and by ReapLaunchedChildren at shutdown.
//
// Threads: any thread; the list of children to reap has a lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
// The program followed by the arguments; with quoteArguments each argument is handed over
// between double quotes (nothing inside is escaped). With waitForExit the call returns once the
// program has ended. True when the child was started and the one waitpid answered it (its id,
// or 0 while it still runs); a failed fork logs "LaunchApplication failed to launch <program>"
// and answers false.
bool LaunchApplication(const String& program, const dynamic_array<String>& arguments, bool quoteArguments, bool waitForExit);
// The program with the one argument, unquoted, never waited for.
bool LaunchApplication(const String& argument, const String& program);

// The one-argument LaunchApplication with "xdg-open".
bool OpenWithDefaultApplication(const String& path);
// "xdg-open" with the URL, not waited for. A failed fork logs "Error spawning child process:
// %s"; an opener that cannot start ends silently.
void OpenURL(const String& url);

// Runs the program (the vector holds its argument zero and the arguments, null-terminated)
// with its standard output read into output until end of file, and waits for it. False when
// no pipe or child could be made, or reading failed (other than EINTR and EAGAIN, which are
// retried); otherwise true with the child's wait status in waitStatus. An exec failure is not
// logged here: the child ends with status 1.
bool RunProgramForOutput(const char* path, const char* const* argumentVector, String& output, int& waitStatus);

// Reaps every child already ended, without waiting for the others.
void ReapLaunchedChildren();
// Children started without waiting that have not been reaped yet.
size_t GetUnreapedChildCount();
} // namespace morix
