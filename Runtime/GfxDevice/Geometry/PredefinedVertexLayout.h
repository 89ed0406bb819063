#pragma once
// Vertex layouts that code of other subsystems draws with every frame, declared at load and
// resolved once the graphics device exists:
//
//     static PredefinedVertexLayout s_QuadLayout(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0);
//     ... s_QuadLayout.GetLayout()->GetVertexDeclaration(...) ...
//
// A handle only records its channel mask and its source file on a process-wide list in
// registration order (nothing is allocated, so it works in static initialisers); the player's
// registration check reads the files, as it does the start-up registry's.
// CreatePredefinedVertexLayouts gives every handle the default single-stream layout of its
// mask (MeshVertexFormatManager::GetLayoutForChannels) after the device is made;
// ResetPredefinedVertexLayouts clears them at shutdown. A handle given its own channel formats
// (a table that outlives it, such as a constexpr one) gets the single-stream layout of those
// formats in place of the defaults.
//
// Main thread only (static initialisation, start-up, shutdown); the resolved layouts are read
// from any thread.

#include <cstdint>

#include "Foundation/Startup/RegistrationSource.h"

namespace morix
{
class VertexLayout;
struct ChannelFormats;

class PredefinedVertexLayout
{
public:
    explicit PredefinedVertexLayout(uint32_t channelMask, RegistrationSource source = RegistrationSource());
    PredefinedVertexLayout(uint32_t channelMask, const ChannelFormats& formats, RegistrationSource source = RegistrationSource());
    PredefinedVertexLayout(const PredefinedVertexLayout&) = delete;
    PredefinedVertexLayout& operator=(const PredefinedVertexLayout&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // Null for the default formats.
    const ChannelFormats* GetChannelFormats() const { return m_Formats; }
    // Null until resolved, and again after ResetPredefinedVertexLayouts.
    VertexLayout* GetLayout() const { return m_Layout; }
    const char* GetSourceFile() const { return m_SourceFile; }
    const PredefinedVertexLayout* GetNext() const { return m_Next; }

    // The first registered.
    static const PredefinedVertexLayout* GetFirst();

private:
    friend void RegisterPredefinedVertexLayout(PredefinedVertexLayout& handle, uint32_t channelMask);
    friend void CreatePredefinedVertexLayouts();
    friend void ResetPredefinedVertexLayouts();

    uint32_t m_ChannelMask = 0;
    const ChannelFormats* m_Formats = nullptr;
    const char* m_SourceFile;
    VertexLayout* m_Layout = nullptr;
    PredefinedVertexLayout* m_Next = nullptr;
};

// Stores the mask, clears the layout and appends the handle to the list (the constructor's work).
void RegisterPredefinedVertexLayout(PredefinedVertexLayout& handle, uint32_t channelMask);
// Every handle in registration order gets the layout of its mask. Once the device exists.
void CreatePredefinedVertexLayouts();
void ResetPredefinedVertexLayouts();
} // namespace morix
