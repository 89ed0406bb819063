#pragma once
// The receiver that writes the profile output file: the stream header, then the blocks in the
// order the receiver writes them (ProfilerReceiver.h). Its destination is a file of the
// virtual file system, opened for writing (created or emptied).

#include "Runtime/Files/VfsFile.h"
#include "Runtime/Diagnostics/Profiler/ProfilerReceiver.h"

namespace morix
{
class VfsEntry;

// The receiver of the profile output file.
class ProfilerFileReceiver : public ProfilerReceiver
{
public:
    ProfilerFileReceiver(ProfilerCore* core, ProfilerSamplerRegistry* registry, ProfilerDispatcher& dispatcher);
    ~ProfilerFileReceiver() override;

    // Opens the file for writing and writes the stream header; true when both succeed.
    bool Open(const VfsEntry& entry);
    bool Write(const void* bytes, uint32_t size) override;

private:
    VfsFile m_File;
};
} // namespace morix
