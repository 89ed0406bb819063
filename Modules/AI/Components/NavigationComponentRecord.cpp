#include "Modules/AI/Components/NavigationComponentRecord.h"

#include <cstring>

namespace morix
{
namespace
{
NavigationComponentCalls s_Record;
} // namespace

NavigationComponentCalls& GetNavigationComponentRecord() { return s_Record; }

void PublishNavigationComponentRecord()
{
    // Every member is a function pointer: the record is empty when its bytes equal an empty one's.
    static const NavigationComponentCalls kEmpty{};
    const bool empty = std::memcmp(&s_Record, &kEmpty, sizeof(NavigationComponentCalls)) == 0;
    if (!empty)
        SetNavigationComponentCalls(&s_Record);
    else if (GetNavigationComponentCalls() == &s_Record)
        SetNavigationComponentCalls(nullptr);
}
} // namespace morix
