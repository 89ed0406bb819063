#pragma once
// What must hold after a halo component read hostile bytes: its written form reads back to the
// same bytes, and it holds no halo record (a read never registers it). A failure aborts, so
// libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Halos/Halo.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckHalo(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Halo fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline Halo* ProduceHalo()
{
    return static_cast<Halo*>(ProduceObject(&Halo::s_TypeRecord, &Halo::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadHalo(Halo& halo)
{
    CheckHalo(halo.GetHaloHandle() == 0, "a read halo holds no record");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(halo, kTransferOptionNoComponentLinks);
    Halo* copy = ProduceHalo();
    CheckHalo(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(), "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckHalo(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz
