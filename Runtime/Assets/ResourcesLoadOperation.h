#pragma once
// ResourcesLoadOperation: the asynchronous load of the resources stored under one path. At
// creation it asks the resource manager for every entry of the path (every entry of the
// table for an empty path), lists each entry's object and its dependencies once, and queues
// itself; the loading thread then loads the list sorted by file and path ID, so each file is
// read front to back.
//
// Threads: made on the main thread; the rest as for LoadObjectsOperation.

#include "Foundation/Strings/String.h"
#include "Runtime/Assets/LoadObjectsOperation.h"

namespace morix
{
class ResourcesLoadOperation : public LoadObjectsOperation
{
public:
    // Under the label "File", queued, with the caller's reference. The path has its
    // backslashes turned into slashes by the caller already.
    static ResourcesLoadOperation* Create(const String& path);

    ResourcesLoadOperation(MemoryLabel label, const String& path);

    const String& GetPath() const { return m_Path; }

private:
    String m_Path;
};
} // namespace morix
