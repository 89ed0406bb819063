#pragma once
// The file services a test suite that loads files through the object store needs and the test
// program does not start: the virtual file system and the read thread. Start() makes whichever
// is missing; Stop() undoes only what Start() made. Call them from SetUpTestSuite and
// TearDownTestSuite.

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix::test
{
class FileServicesForTests
{
public:
    void Start()
    {
        if (GetVirtualFileSystem() == nullptr)
        {
            VirtualFileSystem::Create();
            m_CreatedFileSystem = true;
        }
        if (GetAsyncReadManager() == nullptr)
        {
            InitializeAsyncReadManager();
            m_CreatedReadManager = true;
        }
    }
    void Stop()
    {
        if (m_CreatedReadManager)
            CleanupAsyncReadManager();
        if (m_CreatedFileSystem)
            VirtualFileSystem::Destroy();
        m_CreatedReadManager = false;
        m_CreatedFileSystem = false;
    }

private:
    bool m_CreatedFileSystem = false;
    bool m_CreatedReadManager = false;
};
} // namespace morix::test
