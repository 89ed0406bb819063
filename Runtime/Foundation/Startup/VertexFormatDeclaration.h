#pragma once
// Vertex formats a module needs, declared at load and resolved when the engine initialises:
//
//     static VertexFormatDeclaration s_QuadFormat(kChannelMaskPosition | kChannelMaskUV0);
//     ... s_QuadFormat.GetResolved() ...
//
// A declaration only records its channel mask and its source file on a process-wide list
// (nothing is allocated, so it works in static initialisers); the player's registration check
// reads the files, as it does the start-up registry's. The mesh layer resolves every declaration through its
// vertex-layout registry at engine initialisation and clears the resolved formats again when
// the graphics device goes away.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Foundation/Startup/RegistrationSource.h"

namespace morix
{
class VertexFormatDeclaration
{
public:
    explicit VertexFormatDeclaration(uint32_t channelMask, RegistrationSource source = RegistrationSource());
    VertexFormatDeclaration(const VertexFormatDeclaration&) = delete;
    VertexFormatDeclaration& operator=(const VertexFormatDeclaration&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // Null until resolved, and again after ClearResolvedVertexFormats.
    const void* GetResolved() const { return m_Resolved; }
    const char* GetSourceFile() const { return m_SourceFile; }
    const VertexFormatDeclaration* GetNext() const { return m_Next; }

    // Newest first.
    static const VertexFormatDeclaration* GetFirst();
    // The resolver makes (or finds) the format of a channel mask.
    using Resolver = const void* (*)(uint32_t channelMask, void* userData);
    static void ResolveAll(Resolver resolver, void* userData);
    static void ClearAllResolved();

private:
    uint32_t m_ChannelMask;
    const char* m_SourceFile;
    const void* m_Resolved = nullptr;
    VertexFormatDeclaration* m_Next;
};
} // namespace morix
