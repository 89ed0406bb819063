/*
 * Keeps a second player from starting by holding a lock on one file in a folder. The constructor
 * opens the file, IsAnotherInstanceRunning tries to take the lock without waiting, and the
 * destructor gives it back. IsAnotherPlayerInstanceRunning does this for the whole process through
 * s_PlayerLock, made on the first call that finds the option or boot key.
 */
#include "Runtime/Platform/Linux/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/PlayerFolders.h"

namespace morix
{
namespace
{
// Made once and kept to the end of the process: the system releases the lock with it.
SingleInstanceLock* s_PlayerLock = nullptr;
} // namespace

SingleInstanceLock::SingleInstanceLock(const String& folder) : m_Path(JoinPaths(folder, String("Lock")))
{
    m_Descriptor = open(m_Path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (m_Descriptor < 0)
        LogPrintf("Error opening %s: %s\n", m_Path.c_str(), std::strerror(errno));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_Descriptor == -1)
        return;
    // The lock belongs to the open file description, so this also releases it for a descriptor
    // inherited through fork.
    flock(m_Descriptor, LOCK_UN | LOCK_NB);
    close(m_Descriptor);
}

bool SingleInstanceLock::IsAnotherInstanceRunning()
{
    if (m_Descriptor == -1)
        return false;
    // Asking again through the same descriptor succeeds while the lock is held. A second object on
    // the same folder opens the file anew and would be refused.
    if (flock(m_Descriptor, LOCK_EX | LOCK_NB) == 0)
        return false;
    if (errno != EAGAIN)
        LogPrintf("Error acquiring lock on %s: %s\n", m_Path.c_str(), std::strerror(errno));
    return true;
}

bool IsAnotherPlayerInstanceRunning()
{
    // The key counts by its presence: "single-instance=0" asks for the lock too.
    if (!HasCommandLineOption(command_line::kSingleInstance) && !GetBootConfigData().HasKey("single-instance"))
        return false;
    if (s_PlayerLock == nullptr)
        s_PlayerLock = MORIX_NEW(SingleInstanceLock, kMemPermanent, GetPreferencesFolder());
    if (!s_PlayerLock->IsAnotherInstanceRunning())
        return false;
    MORIX_LOG_ERROR("Player is already running");
    return true;
}
} // namespace morix
