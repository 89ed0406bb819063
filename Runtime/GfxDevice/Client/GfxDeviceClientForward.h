#pragma once
// The forwarding call of the client device, for the client's own sources: each argument is
// translated by the type the operation declares for it, so a surface, buffer, state object,
// skinning object, compute program or vertex declaration reaches the back end as the back
// end's own object. Types that are not client records pass through unchanged.

#include <type_traits>
#include <utility>

#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientCommands.h"

namespace morix
{
namespace gfx_client
{
template<class Result>
Result NeutralAnswer()
{
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_reference_v<Result>)
    {
        static std::remove_cvref_t<Result> neutral{};
        return neutral;
    }
    else
        return Result{};
}

template<class T>
constexpr bool kIsStateObjectPointer = std::is_same_v<T, const DeviceBlendState*> || std::is_same_v<T, const DeviceDepthState*> ||
                                       std::is_same_v<T, const DeviceStencilState*> || std::is_same_v<T, const DeviceRasterState*>;
} // namespace gfx_client

template<class Parameter, class Argument>
decltype(auto) GfxDeviceClientForwarding::Translate(Argument&& argument)
{
    using Declared = std::remove_cv_t<Parameter>;
    if constexpr (std::is_same_v<Declared, RenderSurfaceHandle>)
        return BackendSurface(argument);
    else if constexpr (std::is_same_v<Declared, GfxBuffer*>)
        return BackendBuffer(argument);
    else if constexpr (gfx_client::kIsStateObjectPointer<Declared>)
        return BackendState(argument);
    else if constexpr (std::is_same_v<Declared, GpuSkinningData*>)
        return BackendSkinning(argument);
    else if constexpr (std::is_same_v<Declared, ComputeProgramHandle>)
        return BackendProgram(argument);
    else if constexpr (std::is_same_v<Declared, VertexDeclaration*>)
        return BackendDeclaration(argument);
    else
        return std::forward<Argument>(argument);
}

template<class Result, class... Parameters, class... Arguments>
Result GfxDeviceClientForwarding::Forward(Result (GfxDevice::*operation)(Parameters...), Arguments&&... arguments)
{
    // A client without a back end (a pool client of a job) forwards nothing.
    if (m_RealDevice == nullptr)
        return gfx_client::NeutralAnswer<Result>();
    return (m_RealDevice->*operation)(Translate<Parameters>(std::forward<Arguments>(arguments))...);
}

template<auto Operation, class... Arguments>
typename gfx_client::OperationResult<decltype(Operation)>::Type GfxDeviceClientForwarding::Dispatch(Arguments&&... arguments)
{
    using Result = typename gfx_client::OperationResult<decltype(Operation)>::Type;
    using Command = gfx_client::PlainCommandOf<Operation>;
    if constexpr (Command::kId != kGfxCmd_None)
    {
        if (m_CommandStream != nullptr && gfx_client::Records(gfx_client::FlagOf(Command::kId), m_RecordCommands, m_Serialize))
        {
            if constexpr (gfx_client::MarksCannotKeep(Command::kId))
                m_CurrentRecordingState->m_CannotKeep = true;
            gfx_codec::PlainCommand<typename Command::Signature>::Write(*m_CommandStream, Command::kId, arguments...);
            if constexpr (gfx_client::CommitsAfter(Command::kId))
                CommitCommands();
            return gfx_client::RecordedAnswer<Result>();
        }
    }
    return Forward(Operation, std::forward<Arguments>(arguments)...);
}
} // namespace morix
