#pragma once
// A colour ramp of up to eight colour keys and eight alpha keys with 16-bit key times
// (0..65535 for 0..1), evaluated in blend or fixed mode, and its baked table for fast
// per-particle evaluation.
//
// Colour key i and alpha key i share slot i: setting colour keys never touches a slot's a,
// setting alpha keys never its r, g, b. The setters keep each list sorted by time and leave
// at least two keys in each.
//
// Plain value: one thread at a time per gradient.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
enum GradientMode : int32_t
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1,
};

struct GradientColorKey
{
    ColorRGBA color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

class Gradient
{
public:
    static constexpr const char* kTypeName = "Gradient";
    static constexpr int kTypeVersion = 2;
    static constexpr int kMaxKeys = 8;
    // The meta flag each key node carries.
    static constexpr TransferMetaFlags kKeyMetaFlags = kMetaFlagVectorField;

    // Two white, opaque keys at times 0 and 65535 in each list; blend mode.
    Gradient();

    // Keys beyond eight are ignored; times are clamped to 0..1.
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    // With fewer than two keys, slot 0's value spreads over the whole range.
    void EnsureTwoColorKeys();
    void EnsureTwoAlphaKeys();
    // Key 0 takes the colour and both counts become 1 (which evaluates as white, opaque).
    void SetConstantColor(const ColorRGBA& color);
    void SwapColorKeys(int a, int b);
    void SwapAlphaKeys(int a, int b);

    ColorRGBA Evaluate(float time) const;
    // Up to four times at once (the baking uses four, single calls one).
    void Evaluate(const float* times, int count, ColorRGBA* out) const;
    // Four times in 0..1 at once, in the gradient's mode, as bytes: each channel clamped to
    // 0..1 and converted as c * 255 + 0.5 truncated.
    void Evaluate4(const float times[4], ColorRGBA32 out[4]) const;
    // The two forms Evaluate4 chooses between, whatever the mode says, four lanes side by side:
    // T = 65535 t is clamped to each key list's first and last time (a list of fewer than two
    // keys gives 1); blend takes the first key j >= 1 with T <= time[j] and lerps from key j - 1
    // by (T - time[j-1]) / max(time[j] - time[j-1], 1e-6), at most 1; fixed takes the first key
    // j >= 0 with T <= time[j]. The last key (segment) serves lanes that pass every other one.
    // Counts above eight read eight keys.
    void EvaluateBlend4(const float times[4], ColorRGBA32 out[4]) const;
    void EvaluateFixed4(const float times[4], ColorRGBA32 out[4]) const;

    int GetColorKeyCount() const { return m_NumColorKeys; }
    int GetAlphaKeyCount() const { return m_NumAlphaKeys; }
    const ColorRGBA& GetKey(int index) const { return m_Keys[index]; }
    uint16_t GetColorTime(int index) const { return m_ColorTimes[index]; }
    uint16_t GetAlphaTime(int index) const { return m_AlphaTimes[index]; }
    GradientMode GetMode() const { return static_cast<GradientMode>(m_Mode); }
    // Stored as given, not checked.
    void SetMode(GradientMode mode) { m_Mode = mode; }

    // Version 2: "key0".."key7", "ctime0".."ctime7", "atime0".."atime7", "m_Mode",
    // "m_NumColorKeys", "m_NumAlphaKeys", alignment. Version 1 data holds each key as bytes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The serialized names of the slots.
    static constexpr const char* kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static constexpr const char* kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                              "ctime4", "ctime5", "ctime6", "ctime7"};
    static constexpr const char* kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                              "atime4", "atime5", "atime6", "atime7"};

    // The stored slots as they are, for readers of serialized forms that do not go through
    // Transfer: nothing is sorted or clamped, and such a reader ends with EnsureTwoColorKeys
    // and EnsureTwoAlphaKeys after limiting the counts to kMaxKeys.
    ColorRGBA& KeySlot(int index) { return m_Keys[index]; }
    uint16_t& ColorTimeSlot(int index) { return m_ColorTimes[index]; }
    uint16_t& AlphaTimeSlot(int index) { return m_AlphaTimes[index]; }
    int32_t& ModeSlot() { return m_Mode; }
    uint8_t& ColorKeyCountSlot() { return m_NumColorKeys; }
    uint8_t& AlphaKeyCountSlot() { return m_NumAlphaKeys; }

private:
    ColorRGBA m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// The baked gradient: up to 16 sample times with their colours and the inverse distances
// between neighbouring times.
struct OptimizedGradient
{
    ColorRGBA32 colors[16];
    float times[16];
    float inverseDeltas[16];
    int32_t count;

    void Build(const Gradient& gradient);
};

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTypeVersion);
    bool olderBytes = false;
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        olderBytes = transfer.IsStoredVersionAtMost(1);
    if (olderBytes)
    {
        for (int i = 0; i < kMaxKeys; ++i)
        {
            ColorRGBA32 bytes(m_Keys[i]);
            transfer.Transfer(bytes, kKeyNames[i], kKeyMetaFlags);
            m_Keys[i] = bytes.ToColorRGBA();
        }
    }
    else
    {
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_Keys[i], kKeyNames[i], kKeyMetaFlags);
    }
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i]);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();
    if (transfer.IsReading())
    {
        // Counts from a file are trusted no further than the slots go.
        if (m_NumColorKeys > kMaxKeys)
            m_NumColorKeys = kMaxKeys;
        if (m_NumAlphaKeys > kMaxKeys)
            m_NumAlphaKeys = kMaxKeys;
        EnsureTwoColorKeys();
        EnsureTwoAlphaKeys();
    }
}

// The checks the script setters make before they change a gradient (a null array is a
// missing one): "SetKeys: Invalid input ColorKey array" / "...AlphaKey array" for a missing
// array, "Max number of color keys is %d (given %d)" / "...alpha keys..." for more than
// eight; a refused call leaves the gradient unchanged.
bool SetColorKeysFromScript(Gradient& gradient, const GradientColorKey* keys, int count);
bool SetAlphaKeysFromScript(Gradient& gradient, const GradientAlphaKey* keys, int count);
// Both arrays are checked, colour first, before anything changes.
bool SetKeysFromScript(Gradient& gradient, const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys,
                       int alphaCount);

// Colour utilities of text, GUI and image code.

// Opaque white first; then a name from the colour table (ASCII case ignored) or "#RGB",
// "#RGBA", "#RRGGBB", "#RRGGBBAA". False (output left white) for anything else.
bool ParseHtmlColor(const char* text, ColorRGBA32& out);
// ((pixel & mask) >> shift) * factor / 510, limited to 255, shifted back.
uint32_t ScaleMaskedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift);
ColorRGBA32 EncodeRGBM(const ColorRGBA& color, int range);
// rgb = bytes * scale * a / 65025, alpha 1.
ColorRGBA ColorRGBA32ToPremultipliedColor(const ColorRGBA32& color, int scale);
} // namespace morix
