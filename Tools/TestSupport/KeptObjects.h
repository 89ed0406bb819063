#pragma once
// For tests of the unused-asset collection in programs whose other tests leave objects alive:
// while it lives, every object of the instance-ID map that does not carry hide flag 32 gets
// it, so the collection keeps them (and what they reach); its end takes the flag away again.
// Main thread.

#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix::test
{
class KeptObjects
{
public:
    KeptObjects()
    {
        GetInstanceIDMap()->ForEach([this](InstanceID instanceID, Object* object) {
            if (object == nullptr || (object->GetHideFlags() & kHideFlagKeepLoaded) != 0)
                return;
            m_Kept.push_back(instanceID);
            object->SetHideFlags(object->GetHideFlags() | kHideFlagKeepLoaded);
        });
    }
    ~KeptObjects()
    {
        for (InstanceID instanceID : m_Kept)
            if (Object* object = FindInInstanceIDMap(instanceID, false))
                object->SetHideFlags(object->GetHideFlags() & ~kHideFlagKeepLoaded);
    }
    KeptObjects(const KeptObjects&) = delete;
    KeptObjects& operator=(const KeptObjects&) = delete;

private:
    std::vector<InstanceID> m_Kept;
};
} // namespace morix::test
