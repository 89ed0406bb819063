#pragma once
// The native record of an immediate-mode GUI style, the value a managed GUIStyle wraps: its
// name, the eight states (a background texture and a text colour each), the four rect
// offsets, the font and the text and layout settings. The GUI module draws with it; script
// fields of the GUI module's style class carry it through every transfer kind.
//
// Stored as "GUIStyle": "m_Name" (aligned), "m_Normal" to "m_OnFocused" ("GUIStyleState" with
// "m_Background" as "PPtr<Texture2D>" and "m_TextColor"), "m_Border", "m_Margin", "m_Padding",
// "m_Overflow", "m_Font" ("PPtr<Font>"), "m_FontSize", "m_FontStyle", "m_Alignment",
// "m_WordWrap", "m_RichText" (aligned), "m_TextClipping", "m_ImagePosition",
// "m_ContentOffset", "m_FixedWidth", "m_FixedHeight", "m_StretchWidth", "m_StretchHeight"
// (aligned). The texture and the font are held as instance IDs; the transfer kinds convert
// them as every object reference, JSON writes them as {"instanceID"}. The clip offset is not
// stored.
//
// Plain value: copied and assigned whole (the name is copied too); one thread at a time.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/RectOffset.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
// An object reference inside a style: the instance ID under a fixed stored type name. The
// JSON transfers give it their "instanceID" form, not the file form of other references.
template<class Name>
struct GUIStyleObjectReference
{
    static constexpr const char* kTypeName = Name::kTypeName;
    static constexpr bool kIsInstanceIDReference = true;
    InstanceID instanceID = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Found in the transfer's namespace, where every kind declares its form.
        TransferObjectReference(transfer, instanceID, nullptr);
    }
};

struct GUIStyleTextureName
{
    static constexpr const char* kTypeName = "PPtr<Texture2D>";
};
struct GUIStyleFontName
{
    static constexpr const char* kTypeName = "PPtr<Font>";
};

struct GUIStyleState
{
    static constexpr const char* kTypeName = "GUIStyleState";

    InstanceID m_Background = 0;
    ColorRGBA m_TextColor{0.0f, 0.0f, 0.0f, 1.0f};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        GUIStyleObjectReference<GUIStyleTextureName> background{m_Background};
        transfer.Transfer(background, "m_Background");
        m_Background = background.instanceID;
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};

struct GUIStyle
{
    static constexpr const char* kTypeName = "GUIStyle";
    static constexpr int kStateCount = 8;
    static constexpr int kOffsetCount = 4;
    static constexpr const char* kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                             "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    static constexpr const char* kOffsetNames[kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};

    String m_Name;
    GUIStyleState m_States[kStateCount];
    RectOffset m_Offsets[kOffsetCount];
    InstanceID m_Font = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    // Set by clipping code while drawing; never stored.
    Vector2f m_ClipOffset{0.0f, 0.0f};
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        for (int i = 0; i < kStateCount; ++i)
            transfer.Transfer(m_States[i], kStateNames[i]);
        for (int i = 0; i < kOffsetCount; ++i)
            transfer.Transfer(m_Offsets[i], kOffsetNames[i]);
        GUIStyleObjectReference<GUIStyleFontName> font{m_Font};
        transfer.Transfer(font, "m_Font");
        m_Font = font.instanceID;
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(m_ContentOffset, "m_ContentOffset");
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};
} // namespace morix
