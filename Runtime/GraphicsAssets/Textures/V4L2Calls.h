#pragma once
// The one place camera code reaches the kernel: open, ioctl, mmap, munmap, close and stat on
// Video4Linux2 device nodes, and the listing of the folder that holds them. A table of function
// pointers that defaults to the system's; tests point it at an in-process device.
//
// Threads: the table is replaced on the main thread only, while no camera is open.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace morix
{
struct V4L2Calls
{
    int (*open)(const char* path, int flags);
    int (*ioctl)(int descriptor, unsigned long request, void* argument);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);
    int (*munmap)(void* address, size_t length);
    int (*close)(int descriptor);
    int (*stat)(const char* path, struct stat* result);
    // The entry names of the folder, in any order; false when it cannot be read.
    bool (*listFolder)(const char* folder, std::vector<std::string>& names);
    // The folder the device nodes are in ("/dev").
    const char* deviceFolder;
};

const V4L2Calls& GetV4L2Calls();
// The system's table.
const V4L2Calls& GetSystemV4L2Calls();
// Replaces the table; null puts the system's back.
void SetV4L2Calls(const V4L2Calls* calls);

// The table's ioctl, repeated while a signal interrupts it. -1 with errno set on failure.
int V4L2Ioctl(int descriptor, unsigned long request, void* argument);
} // namespace morix
