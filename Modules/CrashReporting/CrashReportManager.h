#pragma once
// CrashReportManager: the global manager (game-manager slot 22, class 304, no stored fields)
// that owns the exception reporter of the current cloud session. It hears the cloud session's
// state changes (a hook its construction registers and its destruction removes):
//   1 started: makes the reporter, unless one exists, when the player settings are loaded with
//     a cloud project id and the connect settings' crash reporting is enabled;
//   2 paused: the reporter flushes its pending counts;
//   0 stopped: the reporter is destroyed (stopping and flushing it first);
//   3 resumed: nothing.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
class ExceptionReporter;

class CrashReportManager : public GlobalGameManager
{
public:
    explicit CrashReportManager(MemoryLabel label);
    // Removes the session hook and destroys a remaining reporter.
    ~CrashReportManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnSessionStateChanged(int32_t state, uint64_t sessionId);
    ExceptionReporter* GetReporter() const { return m_Reporter; }

private:
    static void SessionHook(void* manager, int32_t state, uint64_t sessionId);
    void DestroyReporter();

    ExceptionReporter* m_Reporter = nullptr;
};

// The manager in slot 22, or null.
CrashReportManager* GetCrashReportManager();

// Class 304 (module "CrashReporting"). Main thread, before type indices are assigned.
void RegisterClass_CrashReportManager();
} // namespace morix
