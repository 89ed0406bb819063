#pragma once
// What the particle value types' readers share: whether the read ran past the data it was
// given (the binary and type-tree readers flag it; the others cannot run past anything).

namespace morix
{
template<class TransferFunction>
bool ReadRanPastItsData(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCacheReader().IsOutOfBounds(); })
        return transfer.GetCacheReader().IsOutOfBounds();
    else
        return false;
}
} // namespace morix
