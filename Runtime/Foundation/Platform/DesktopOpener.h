#pragma once
// Opens a file or URL with the desktop's opener program ("xdg-open") in a child process.
// The text is handed over as the program's one argument, never through a shell, so no
// character in it can change the command. The call does not wait for the program; the
// finished children of earlier calls are reaped on later calls. Any thread.

namespace morix
{
class String;

// False, with a logged error, when the program could not be started.
bool OpenWithDesktopOpener(const String& pathOrUrl);

// Starts a program (found on the search path) with the arguments, null-terminated and
// without the program's own name, handed over without a shell. With waitForExit the call
// returns when the program has ended. A program that cannot be started is logged as
// "LaunchApplication failed to launch <program>" and answers false.
bool LaunchApplication(const char* program, const char* const* arguments, bool waitForExit);
} // namespace morix
