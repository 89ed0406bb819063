#include "Runtime/Settings/PreferencesFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const PreferencesFileOperations*> s_Operations;
std::atomic<uint32_t> s_TemporaryCounter{0};

// How many fresh temporary names are tried when one exists already.
constexpr int kTemporaryNameAttempts = 16;
// A temporary file is named "<path>.tmp-<pid>-<n>".
constexpr const char kTemporaryInfix[] = ".tmp-";
// The largest process id a pid_t holds.
constexpr long kMaxProcessId = 0x7FFFFFFF;

ssize_t WriteBytes(int fd, const void* bytes, size_t count)
{
    const PreferencesFileOperations* operations = s_Operations.Get();
    return operations != nullptr && operations->Write != nullptr ? operations->Write(fd, bytes, count) : ::write(fd, bytes, count);
}

int FlushToDisk(int fd)
{
    const PreferencesFileOperations* operations = s_Operations.Get();
    return operations != nullptr && operations->Fsync != nullptr ? operations->Fsync(fd) : ::fsync(fd);
}

int RenameFile(const char* from, const char* to)
{
    const PreferencesFileOperations* operations = s_Operations.Get();
    return operations != nullptr && operations->Rename != nullptr ? operations->Rename(from, to) : ::rename(from, to);
}

// Every byte, across short writes and interrupted calls; a write that makes no progress
// counts as a full disk.
bool WriteAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = WriteBytes(fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
        {
            errno = ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The new name of the folder entry reaches the disk too; a folder that cannot be opened or
// flushed leaves only that guarantee out.
void FlushFolder(const String& path)
{
    String folder = ParentPath(path, "/");
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Whether the regular file at the path holds exactly these bytes already (its size first, then
// its contents); false when it cannot be read.
bool FileHoldsExactly(const String& path, const uint8_t* bytes, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) == size;
    uint8_t buffer[4096];
    size_t compared = 0;
    while (same && compared < size)
    {
        const size_t wanted = size - compared < sizeof(buffer) ? size - compared : sizeof(buffer);
        const ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        same = got > 0 && std::memcmp(buffer, bytes + compared, static_cast<size_t>(got)) == 0;
        compared += got > 0 ? static_cast<size_t>(got) : 0;
    }
    ::close(fd);
    return same;
}

// The process id of a temporary file of the path ("<path>.tmp-<pid>-<n>"), or -1 when the
// name is not one.
pid_t TemporaryFileOwner(const char* name, const String& fileName)
{
    const size_t prefixLength = fileName.length() + std::strlen(kTemporaryInfix);
    if (std::strncmp(name, fileName.c_str(), fileName.length()) != 0 ||
        std::strncmp(name + fileName.length(), kTemporaryInfix, std::strlen(kTemporaryInfix)) != 0)
        return -1;
    const char* cursor = name + prefixLength;
    long pid = 0;
    const char* digits = cursor;
    while (*cursor >= '0' && *cursor <= '9' && pid <= kMaxProcessId)
        pid = pid * 10 + (*cursor++ - '0');
    if (cursor == digits || *cursor++ != '-' || pid <= 0 || pid > kMaxProcessId)
        return -1;
    const char* counter = cursor;
    while (*cursor >= '0' && *cursor <= '9')
        ++cursor;
    return cursor != counter && *cursor == '\0' ? static_cast<pid_t>(pid) : -1;
}

bool ProcessIsAlive(pid_t pid)
{
    // A process that exists but is not ours to signal is alive all the same.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A run killed between writing its temporary file and the rename leaves that file behind: the
// temporary files of processes that are gone are removed. This process's own are stale too,
// since one path is written by one write at a time. Another live process's file may be a write
// in flight and stays.
void RemoveStaleTemporaryFiles(const String& path)
{
    String folder = ParentPath(path, "/");
    const String fileName = LastPathComponent(path);
    if (fileName.empty())
        return;
    if (folder.empty())
        folder = ".";
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(directory))
    {
        const pid_t owner = TemporaryFileOwner(entry->d_name, fileName);
        if (owner < 0 || (owner != self && ProcessIsAlive(owner)))
            continue;
        const String stale = JoinPaths(folder, String(entry->d_name));
        ::unlink(stale.c_str());
    }
    ::closedir(directory);
}

int CreateTemporaryFile(const String& path, String& temporary)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt)
    {
        temporary = FormatString("%s%s%d-%u", path.c_str(), kTemporaryInfix, static_cast<int>(::getpid()), s_TemporaryCounter.fetch_add(1));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}
} // namespace

void SetPreferencesFileOperations(const PreferencesFileOperations* operations) { s_Operations.Set(operations); }
const PreferencesFileOperations* GetPreferencesFileOperations() { return s_Operations.Get(); }

bool WritePreferencesFileAtomically(const String& path, const void* bytes, size_t size)
{
    if (bytes == nullptr && size != 0)
    {
        MORIX_LOG_ERROR("Unable to write the player preferences file %s: no bytes given", path.c_str());
        return false;
    }
    RemoveStaleTemporaryFiles(path);
    // A file that holds the document already is left as it is: no rewrite, no flush to wait for.
    if (FileHoldsExactly(path, static_cast<const uint8_t*>(bytes), size))
        return true;
    String temporary;
    const int fd = CreateTemporaryFile(path, temporary);
    if (fd < 0)
    {
        const int error = errno;
        MORIX_LOG_ERROR("Unable to write the player preferences file %s: creating %s failed (%s)", path.c_str(), temporary.c_str(),
                        std::strerror(error));
        return false;
    }

    const char* failedStep = nullptr;
    int error = 0;
    if (!WriteAll(fd, static_cast<const uint8_t*>(bytes), size))
        failedStep = "writing";
    else if (FlushToDisk(fd) != 0)
        failedStep = "flushing";
    if (failedStep != nullptr)
        error = errno;
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && failedStep == nullptr)
    {
        failedStep = "closing";
        error = errno;
    }
    if (failedStep == nullptr && RenameFile(temporary.c_str(), path.c_str()) != 0)
    {
        failedStep = "renaming";
        error = errno;
    }
    if (failedStep != nullptr)
    {
        ::unlink(temporary.c_str());
        MORIX_LOG_ERROR("Unable to write the player preferences file %s: %s %s failed (%s); the file keeps its previous contents",
                        path.c_str(), failedStep, temporary.c_str(), std::strerror(error));
        return false;
    }
    FlushFolder(path);
    return true;
}

FILE* OpenPreferencesFileForReading(const String& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            MORIX_LOG_ERROR("Unable to read the player preferences file %s: %s", path.c_str(), std::strerror(error));
        return nullptr;
    }
    struct stat status;
    const char* refusal = nullptr;
    if (::fstat(fd, &status) != 0)
        refusal = "its size cannot be read";
    else if (!S_ISREG(status.st_mode))
        refusal = "it is not a regular file";
    else if (status.st_size > kMaxPreferencesFileSize)
        refusal = "it is larger than the preferences allow";
    FILE* file = refusal == nullptr ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr)
    {
        if (refusal == nullptr)
            refusal = std::strerror(errno);
        MORIX_LOG_ERROR("Unable to read the player preferences file %s: %s", path.c_str(), refusal);
        ::close(fd);
    }
    return file;
}
} // namespace morix
