#pragma once
// A reference to bulk data kept in a resource file beside the asset file: where it starts,
// how long it is, and which file holds it.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    String path;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
};
} // namespace morix
