#pragma once
// A path bound to the handler that serves it. The path is a 1040-byte buffer: at most 1039
// characters and a NUL; a longer path is cut when the entry is built, so callers for
// whom a cut path would be wrong (a delete that would hit another path) check the length
// first with VfsEntry::FitsPath. Backslashes become '/'.
//
// An entry has no implicit release: whoever builds one calls Detach when done. Copies are
// attached to the handler again and hold no open file. One thread at a time per entry.

#include <cstddef>
#include <cstdint>

namespace morix
{
class VfsFile;
class VfsHandler;
class VfsStream;
struct DateTime;
// Defined with the handler interface.
enum VfsOpenMode : int32_t;
enum VfsOpenFlags : int32_t;
enum VfsCopyMoveFlags : int32_t;
enum VfsLockMode : int32_t;
enum VfsSeekOrigin : int32_t;

class VfsEntry
{
public:
    static constexpr size_t kPathBufferSize = 1040;
    static constexpr size_t kMaxPathLength = kPathBufferSize - 1;

    static bool FitsPath(const char* path);

    // A cleared entry with no handler.
    VfsEntry();
    // Clears the entry and binds it to the path (Set).
    explicit VfsEntry(const char* path);
    VfsEntry(const VfsEntry& other);
    VfsEntry& operator=(const VfsEntry& other);
    ~VfsEntry() = default;

    // Detaches, clears, copies at most 1039 characters, turns backslashes into '/', and
    // attaches to the handler the virtual file system finds for the path as given.
    void Set(const char* path);
    // The same, but attached to the given handler (none when it is null), with the path
    // taken as it is.
    void SetWithHandler(const char* path, VfsHandler* handler);
    // Gives the entry back to its handler; nothing when it has none.
    void Detach();

    // The handler's answers; false (zero) without a handler.
    bool Exists();
    bool IsDirectory();
    // Both a directory and existing.
    bool IsExistingDirectory();
    bool IsSymbolicLink();
    bool IsReadOnly();
    bool IsLocked();
    DateTime GetLastWriteTime();
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetAttributes(uint32_t mask, uint32_t values);
    bool Touch();
    bool GetRealPath(VfsEntry& result);
    bool HasAttributeFlag4();
    // Asked of the entry's stream, not its handler; 0 without one.
    uint64_t Size();
    // The name callers of the serialization code use for Size.
    uint64_t GetSize() { return Size(); }
    // The handler's Lock (VfsLockMode). When it succeeds and a file is given, that file
    // closes what it had open and takes this entry and its file state, so it reads and
    // writes the locked descriptor; its open flag is cleared, so closing or destroying it
    // does not close the descriptor: unlocking (through this entry) does, after which the
    // file must not be read or written.
    bool Lock(VfsLockMode mode, VfsFile* file);

    // Copies or moves the file or folder to the destination, through the handlers' own copy
    // and move where both entries share a handler; a failure puts back what was there.
    bool CopyTo(VfsEntry& destination, VfsCopyMoveFlags flags);
    bool MoveTo(VfsEntry& destination, VfsCopyMoveFlags flags);

    const char* GetPath() const { return m_Path; }
    // For handlers that rewrite the path when they attach.
    char* GetMutablePath() { return m_Path; }
    VfsHandler* GetHandler() const { return m_Handler; }
    VfsStream* GetStream() const { return m_Stream; }
    void SetHandlerAndStream(VfsHandler* handler, VfsStream* stream)
    {
        m_Handler = handler;
        m_Stream = stream;
    }
    uintptr_t GetFileState() const { return m_FileState; }
    void SetFileState(uintptr_t state) { m_FileState = state; }
    int32_t GetError() const { return m_Error; }
    void SetError(int32_t error) { m_Error = error; }

private:
    void Clear();
    void CopyPath(const char* path);

    char m_Path[kPathBufferSize];
    VfsHandler* m_Handler;
    VfsStream* m_Stream;
    uintptr_t m_FileState;
    int32_t m_Error;
};
} // namespace morix
