#pragma once
// A lighting probe: nine second-order spherical-harmonics coefficients per colour channel,
// red 0-8, then green 9-17, then blue 18-26. A plain value copied by value, safe on any thread.

namespace morix
{
struct SphericalHarmonicsL2
{
    static constexpr const char* kTypeName = "SphericalHarmonicsL2";
    static constexpr int kCoefficientCount = 27;

    float sh[kCoefficientCount] = {};

    void SetZero()
    {
        for (float& coefficient : sh)
            coefficient = 0.0f;
    }

    float& operator[](int index) { return sh[index]; }
    const float& operator[](int index) const { return sh[index]; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < kCoefficientCount; ++i)
            transfer.Transfer(sh[i], kFieldNames[i]);
    }

    // "sh[ 0]" to "sh[26]": a two-character index with a blank before single digits.
    static constexpr const char* kFieldNames[kCoefficientCount] = {
        "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
        "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]",
    };
};
} // namespace morix
