/*
 * Links each declaration into one process-wide list as it is constructed, and walks that list to
 * set or clear the resolved formats.
 */
#include "Runtime/Foundation/Startup/VertexFormatDeclaration.h"

namespace morix
{
namespace
{
constinit VertexFormatDeclaration* s_First = nullptr;
} // namespace

VertexFormatDeclaration::VertexFormatDeclaration(uint32_t channelMask, RegistrationSource source)
    : m_ChannelMask(channelMask)
    , m_SourceFile(source.file)
    , m_Next(s_First)
{
    // Nothing unlinks a declaration, so each must live as long as the list is walked.
    s_First = this;
}

const VertexFormatDeclaration* VertexFormatDeclaration::GetFirst() { return s_First; }

void VertexFormatDeclaration::ResolveAll(Resolver resolver, void* userData)
{
    // A null resolver has the effect of ClearAllResolved; a repeated call resolves every entry
    // again.
    for (VertexFormatDeclaration* declaration = s_First; declaration != nullptr; declaration = declaration->m_Next)
        declaration->m_Resolved = resolver != nullptr ? resolver(declaration->m_ChannelMask, userData) : nullptr;
}

void VertexFormatDeclaration::ClearAllResolved()
{
    for (VertexFormatDeclaration* declaration = s_First; declaration != nullptr; declaration = declaration->m_Next)
        declaration->m_Resolved = nullptr;
}
} // namespace morix
