#pragma once
// What the particle value types' readers share: whether the read ran past the data it was
// given (the binary and type-tree readers flag it; the others cannot run past anything), and
// the stored version of an upgrading read, and the clamps their settings are kept in.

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

// A stored or set setting kept in [lo, hi]. A NaN (a hostile file or a script's 0 / 0) becomes
// lo, where std::clamp would hand it on.
inline float ClampSetting(float value, float lo, float hi) { return value >= lo ? (value <= hi ? value : hi) : lo; }

// A stored or set setting kept at lo or above; a NaN becomes lo, where std::max(value, lo) would
// hand it on.
inline float RaiseSetting(float value, float lo) { return value >= lo ? value : lo; }
} // namespace morix
