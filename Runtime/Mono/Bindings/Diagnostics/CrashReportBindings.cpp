// The internal calls of "MorixEngine.CrashReport". The player keeps no crash reports: the list
// is always empty, a report's data is never found and nothing can be removed. Main thread.

#include <cstdint>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"

namespace morix
{
namespace
{
// A new empty array of report ids (strings).
MonoArray* CrashReport_GetReports()
{
    const CorlibClassTable* classes = GetCorlibClassTable();
    if (classes == nullptr || classes->stringClass == nullptr)
        return nullptr;
    return NewManagedArray(classes->stringClass, sizeof(void*), 0);
}

// (string id, out double timestamp): no report has data.
MonoString* CrashReport_GetReportData(MonoString*, double* timestamp)
{
    if (timestamp != nullptr)
        *timestamp = 0.0;
    return nullptr;
}

bool CrashReport_RemoveReport(MonoString*) { return false; }

// clang-format off
const char* const kCrashReportNames[] = {
    "MorixEngine.CrashReport::GetReports",
    "MorixEngine.CrashReport::GetReportData",
    "MorixEngine.CrashReport::RemoveReport",
    nullptr,
};
const void* const kCrashReportFunctions[] = {
    reinterpret_cast<const void*>(&CrashReport_GetReports),
    reinterpret_cast<const void*>(&CrashReport_GetReportData),
    reinterpret_cast<const void*>(&CrashReport_RemoveReport),
    nullptr,
};
// clang-format on
static_assert(sizeof(kCrashReportNames) / sizeof(kCrashReportNames[0]) == sizeof(kCrashReportFunctions) / sizeof(kCrashReportFunctions[0]));
} // namespace

void RegisterCrashReportBindings() { RegisterInternalCallTable(kCrashReportNames, kCrashReportFunctions); }
} // namespace morix
