#pragma once
// The preferences file's way to and from the disk. Writing replaces the file atomically: the
// bytes go to a new file beside it, which is flushed to the disk and then renamed over the
// path, so a run that dies or a disk that fills up halfway leaves the old file whole. Each
// write first removes the temporary files ("<path>.tmp-<pid>-<n>") that runs killed before
// their rename left behind: those of processes that no longer exist, and this process's own
// (one write at a time per path). Reading
// opens the file for TinyXML, telling a missing file (nothing to say) from one that cannot be
// read (an error naming it).
//
// The system calls the write makes go through PreferencesFileOperations, which tests replace
// to make a write, a flush or the rename fail. Any thread, one file at a time per path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "Foundation/Strings/String.h"

namespace morix
{
// Null members (or no record) are the system's own calls; each answers as the call it stands
// for, with errno set on failure.
struct PreferencesFileOperations
{
    ssize_t (*Write)(int fd, const void* bytes, size_t count) = nullptr;
    int (*Fsync)(int fd) = nullptr;
    int (*Rename)(const char* from, const char* to) = nullptr;
};

// The record must stay valid until it is replaced; null restores the system calls.
void SetPreferencesFileOperations(const PreferencesFileOperations* operations);
const PreferencesFileOperations* GetPreferencesFileOperations();

// Replaces the file at path with the bytes; a file that holds exactly these bytes already is
// left alone (nothing written, flushed or renamed). False (logged, with the old file untouched
// and no temporary file left behind) when any step fails.
bool WritePreferencesFileAtomically(const String& path, const void* bytes, size_t size);

// Files larger than this are refused rather than loaded whole.
constexpr int64_t kMaxPreferencesFileSize = 64 * 1024 * 1024;

// The file opened for reading, or null: silently when nothing exists at the path, with an
// error naming it when it exists but cannot be opened, is no regular file or is larger than
// kMaxPreferencesFileSize. The caller closes it.
FILE* OpenPreferencesFileForReading(const String& path);
} // namespace morix
