/*
 * Sends camera system calls through a table of function pointers that can be swapped while the
 * program runs. GetV4L2Calls looks up the installed table anew at each call and falls back to the
 * constant system one. Only a pointer is installed, so a replacement table must live as long as it
 * is in place.
 */
#include "Runtime/GraphicsAssets/Textures/V4L2Calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
// The C library declares open and ioctl with variable arguments, so wrappers give them the fixed
// signatures the table needs.
int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemIoctl(int descriptor, unsigned long request, void* argument) { return ::ioctl(descriptor, request, argument); }
void* SystemMmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset)
{
    return ::mmap(address, length, protection, flags, descriptor, offset);
}
int SystemMunmap(void* address, size_t length) { return ::munmap(address, length); }
int SystemClose(int descriptor) { return ::close(descriptor); }
int SystemStat(const char* path, struct stat* result) { return ::stat(path, result); }
bool SystemListFolder(const char* folder, std::vector<std::string>& names)
{
    DIR* directory = ::opendir(folder);
    if (directory == nullptr)
        return false;
    // The name is copied at once, since a later readdir may reuse the entry. "." and ".." are
    // listed too.
    while (const dirent* entry = ::readdir(directory))
        names.emplace_back(entry->d_name);
    ::closedir(directory);
    return true;
}

const V4L2Calls kSystemCalls = {&SystemOpen,  &SystemIoctl, &SystemMmap,       &SystemMunmap,
                                &SystemClose, &SystemStat,  &SystemListFolder, "/dev"};
// Tests install a device of their own; none installed is the system.
UpCallSlot<const V4L2Calls*> s_Calls;
} // namespace

const V4L2Calls& GetV4L2Calls()
{
    const V4L2Calls* installed = s_Calls.Get();
    return installed != nullptr ? *installed : kSystemCalls;
}
const V4L2Calls& GetSystemV4L2Calls() { return kSystemCalls; }
void SetV4L2Calls(const V4L2Calls* calls) { s_Calls.Set(calls); }

int V4L2Ioctl(int descriptor, unsigned long request, void* argument)
{
    int result = 0;
    // Other errors, such as EAGAIN and EBUSY, return at once for the caller to judge.
    do
        result = GetV4L2Calls().ioctl(descriptor, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}
} // namespace morix
