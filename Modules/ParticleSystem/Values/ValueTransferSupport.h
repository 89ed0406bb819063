#pragma once
// What the particle value types' readers share: whether the read ran past the data it was
// given (the binary and type-tree readers flag it; the others cannot run past anything), and
// the stored version of an upgrading read.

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

// Whether the tolerant read's stored data is of the given version or older (false for the kinds
// that read no stored version).
template<class TransferFunction>
bool StoredVersionAtMost(TransferFunction& transfer, int version)
{
    if constexpr (requires { transfer.IsStoredVersionAtMost(version); })
        return transfer.IsStoredVersionAtMost(version);
    else
        return false;
}
} // namespace morix
