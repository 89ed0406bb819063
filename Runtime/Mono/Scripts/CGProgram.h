#pragma once
// CGProgram (class 109): a shader program source file kept as a text asset. It adds the
// source's path and file name to TextAsset and nothing to its stored form, which is exactly
// TextAsset's; the player only loads it.
//
// Threads: as TextAsset.

#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Scripts/TextAsset.h"

namespace morix
{
class CGProgram : public TextAsset
{
public:
    explicit CGProgram(MemoryLabel label);
    ~CGProgram() override;

    MORIX_DECLARE_TYPE_RECORD();

    // The path, and as the file name the text after its last '/' (the whole path without one,
    // empty after a trailing '/').
    void SetPath(const String& path);
    const String& GetPath() const { return m_Path; }
    virtual const String& GetFileName() const { return m_FileName; }

private:
    String m_Path{kMemString};
    String m_FileName{kMemString};
};

// Class 109, concrete, a TextAsset. Main thread, before type indices are assigned.
void RegisterClass_CGProgram();
} // namespace morix
