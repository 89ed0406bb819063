#pragma once
// The file services a test suite that loads files through the object store needs and the test
// program does not start: the virtual file system and the read thread. Start() makes whichever
// is missing; Stop() undoes only what Start() made. Call them from SetUpTestSuite and
// TearDownTestSuite, or derive the fixture from FileServicesTest, which does.

#include <gtest/gtest.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/TempFolder.h"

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

// A suite whose tests write files into a fresh temporary folder each and read them through
// the file services, started once for the suite.
class FileServicesTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_FileServices.Start(); }
    static void TearDownTestSuite() { s_FileServices.Stop(); }

    TempFolder m_Folder;

private:
    static inline FileServicesForTests s_FileServices;
};
} // namespace morix::test
