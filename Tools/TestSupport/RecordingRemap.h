#pragma once
// A reference remap that records every reference it is shown, with the meta flags of its
// field, and answers from a table of {from, to} pairs (references not in the table stay as
// they are).

#include <utility>
#include <vector>

#include "Runtime/Serialization/PPtrRemapTransfer.h"

namespace morix::test
{
class RecordingRemap : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags metaFlags) override
    {
        visits.emplace_back(instanceID, metaFlags);
        for (const std::pair<InstanceID, InstanceID>& entry : mapping)
            if (entry.first == instanceID)
                return entry.second;
        return instanceID;
    }

    std::vector<std::pair<InstanceID, TransferMetaFlags>> visits;
    std::vector<std::pair<InstanceID, InstanceID>> mapping;
};
} // namespace morix::test
