#pragma once
// A lighting probe: nine second-order spherical-harmonics coefficients per colour channel,
// red 0-8, then green 9-17, then blue 18-26. The coefficients are stored convolved with the
// cosine lobe and premultiplied by the basis normalisation, so that a channel's value for a
// unit normal (x, y, z) is the plain polynomial
//   c0 + c1 y + c2 z + c3 x + c4 xy + c5 yz + c6 (3z^2 - 1) + c7 xz + c8 (x^2 - y^2).
// A plain value copied by value, safe on any thread.

namespace morix
{
struct ColorRGBA;
struct SphericalHarmonicsL1;
struct Vector3f;
struct Vector4f;

// The projection constant of each coefficient: basis normalisation times the cosine-lobe
// factor over pi, with the basis term's sign folded in.
inline constexpr float kSHProjectionConstants[9] = {0.28209478f,  -0.32573497f, 0.32573497f,  -0.32573497f, 0.27313709f,
                                                    -0.27313709f, 0.078847893f, -0.27313709f, 0.13656855f};

// The names under which the seven shader vectors are uploaded, in GetShaderConstants order.
inline constexpr const char* kSHShaderConstantNames[7] = {"morix_SHAr", "morix_SHAg", "morix_SHAb", "morix_SHBr",
                                                          "morix_SHBg", "morix_SHBb", "morix_SHC"};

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

    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    // this += other * weight.
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // The colour's rgb onto each channel's constant term.
    void AddAmbientLight(const ColorRGBA& color);
    // A light from the unit direction: brightest for normals along it.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBA& color);
    // Alpha 1; the directions are not normalised. Nothing for count <= 0.
    void Evaluate(const Vector3f* directions, ColorRGBA* results, int count) const;
    // The seven vectors shaders read (A for red, green, blue; B for red, green, blue; C).
    void GetShaderConstants(Vector4f out[7]) const;
    // Adds a first-order probe: c0 += w * constant, c1/c2/c3 += w * 2 * the y/z/x terms.
    void AddWeightedL1(const SphericalHarmonicsL1& probe, float weight);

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

// A first-order probe: per channel the constant term and the x, y and z terms.
struct SphericalHarmonicsL1
{
    float sh[12] = {};

    void SetZero();
    void AddWeighted(const SphericalHarmonicsL1& other, float weight);
    // Per channel c0, c3, c1, c2 of the second-order probe.
    void SetFromL2(const SphericalHarmonicsL2& probe);
};
} // namespace morix
