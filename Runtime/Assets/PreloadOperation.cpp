/*
 * Supplies defaults that let a derived operation implement little more than Perform, and keeps
 * stored priorities at zero or above.
 */
#include "Runtime/Assets/PreloadOperation.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
PreloadOperation::PreloadOperation(MemoryLabel label) : AsyncOperation(label) {}

PreloadOperation::~PreloadOperation() = default;

void PreloadOperation::SetPriority(int32_t priority)
{
    if (priority < 0)
    {
        MORIX_LOG_ERROR("Priority can't be set to negative value");
        priority = 0;
    }
    m_Priority.store(priority, std::memory_order_relaxed);
}

void PreloadOperation::ReportLoadTimes(float, float, float, float) {}

// Nothing to slice by default, so this step never delays completion.
bool PreloadOperation::IntegrateTimeSliced(int32_t) { return true; }
} // namespace morix
