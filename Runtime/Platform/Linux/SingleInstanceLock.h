#pragma once
// The lock that keeps a second copy of the player from running: a file named "Lock" in the
// per-product preferences folder, held with an exclusive non-blocking flock for the life of
// the process. The file is opened without truncation, without following a link planted in its
// place, and close-on-exec, so programs the player starts never hold the lock. It is never
// deleted. When it cannot be opened the player runs without a lock.
//
// Main thread, during start-up.

#include "Foundation/Strings/String.h"

namespace morix
{
class SingleInstanceLock
{
public:
    // Opens folder/"Lock" (mode 0700); a failure logs "Error opening %s: %s\n".
    explicit SingleInstanceLock(const String& folder);
    // Unlocks and closes.
    virtual ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when the file could not be opened or this process now holds the lock; true when
    // another process holds it (EAGAIN, silently) or locking failed otherwise ("Error acquiring
    // lock on %s: %s\n").
    bool IsAnotherInstanceRunning();

    const String& GetPath() const { return m_Path; }
    int GetDescriptor() const { return m_Descriptor; }

private:
    String m_Path;
    int m_Descriptor = -1;
};

// The start-up step: when the command-line option or the boot.config key "single-instance" is
// present (whatever its value), the process-wide lock of the preferences folder is made (once) and asked; true, after
// the error "Player is already running", when another instance holds it. The player then ends
// with status 0.
bool IsAnotherPlayerInstanceRunning();
} // namespace morix
