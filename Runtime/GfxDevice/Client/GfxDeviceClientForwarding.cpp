/*
 * Expands the operation table twice. The first pass gives each entry marked Override a body that
 * passes its arguments to Dispatch, which either records a plain command in the current stream or
 * translates the arguments and calls the back end. The second pass emits compile-time checks, so
 * an entry whose client records that route cannot translate stops the build until GfxDeviceClient
 * declares its own version. Entries marked Keep expand to nothing in both passes.
 */
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// The uniform forwarding of every operation the client overrides, generated from the table,
// and the check that each operation handing client records across is written by hand.

#include <type_traits>

#include "Foundation/Threads/CrossThreadStream.h"

#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"

namespace morix
{
// Dispatch calls this right after writing a command that CommitsAfter lists; without a stream
// there is nothing to publish.
void GfxDeviceClientForwarding::CommitCommands()
{
    if (m_CommandStream != nullptr)
        m_CommandStream->WriteSubmitData();
}

VertexDeclaration* GfxDeviceClientForwarding::MakeBackendDeclaration(ClientVertexDeclaration& declaration)
{
    // The answer is stored in the record. Without a back end the record is left as it was, and
    // whatever it already held is returned.
    if (m_RealDevice != nullptr)
        declaration.backend = m_RealDevice->GetVertexDeclaration(declaration.key);
    return declaration.backend;
}

// Params and Args arrive with their own parentheses, so an entry with Params (int x) and Args (x)
// ends as Dispatch<...> (x).
#define MORIX_GFX_CLIENT_FORWARD_Override(Name, Return, Params, Args)                                                                      \
    Return GfxDeviceClientForwarding::Name Params { return Dispatch<&GfxDevice::Name> Args; }
#define MORIX_GFX_CLIENT_FORWARD_Keep(Name, Return, Params, Args)
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_GFX_CLIENT_FORWARD_##Client(Name, Return, Params, Args)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_GFX_CLIENT_FORWARD_Keep
#undef MORIX_GFX_CLIENT_FORWARD_Override

namespace
{
// Answers that are client records the caller keeps, and arguments whose client records the
// generic translation cannot reach (arrays, records holding surfaces, handles written back).
template<class T>
constexpr bool kIsClientAnswer =
    std::is_same_v<T, RenderSurfaceHandle> || std::is_same_v<T, GfxBuffer*> || gfx_client::kIsStateObjectPointer<T> ||
    std::is_same_v<T, VertexDeclaration*> || std::is_same_v<T, GpuSkinningData*> || std::is_same_v<T, ComputeProgramHandle> ||
    std::is_same_v<T, SurfaceView*> || std::is_same_v<T, DynamicGeometryBuffer*>;
// ComputeProgramHandle is matched here as a reference, not stripped: by value Translate can handle
// it, but through a reference the back end would write its own handle into the caller's variable.
template<class T>
constexpr bool kIsUntranslatableArgument =
    std::is_same_v<std::remove_cv_t<T>, GfxBuffer* const*> || std::is_same_v<std::remove_cv_t<T>, ConstantBufferHandle*> ||
    std::is_same_v<std::remove_cvref_t<T>, RenderTargetsDesc> || std::is_same_v<std::remove_cvref_t<T>, RenderPassSetup> ||
    std::is_same_v<T, ComputeProgramHandle&> || std::is_same_v<T, SurfaceView*&> || std::is_same_v<std::remove_cvref_t<T>, GfxDevice> ||
    std::is_same_v<std::remove_cvref_t<T>, SkinOnGpuRecord> || std::is_same_v<std::remove_cvref_t<T>, DynamicBatchSetup>;

template<class Member>
struct ClientOperationTraits;
// Owner is the class that declares the member found by name lookup: an operation GfxDeviceClient
// merely inherits reports its base class, one it redeclares reports GfxDeviceClient.
template<class Owner_, class Result, class... Parameters>
struct ClientOperationTraits<Result (Owner_::*)(Parameters...)>
{
    using Owner = Owner_;
    static constexpr bool kNeedsHandWriting = kIsClientAnswer<Result> || (kIsUntranslatableArgument<Parameters> || ...);
};
} // namespace

// An operation returning GfxBuffer*, for example, needs hand writing; if its Owner is still
// GfxDeviceClientForwarding, both halves of the condition are false and the build stops with the
// operation's name.
#define MORIX_GFX_CLIENT_CHECK_Override(Name)                                                                                              \
    static_assert(!ClientOperationTraits<decltype(&GfxDeviceClient::Name)>::kNeedsHandWriting ||                                           \
                      std::is_same_v<ClientOperationTraits<decltype(&GfxDeviceClient::Name)>::Owner, GfxDeviceClient>,                     \
                  #Name " passes client records the generic forwarding cannot translate: GfxDeviceClient overrides it by hand");
#define MORIX_GFX_CLIENT_CHECK_Keep(Name)
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_GFX_CLIENT_CHECK_##Client(Name)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_GFX_CLIENT_CHECK_Keep
#undef MORIX_GFX_CLIENT_CHECK_Override
} // namespace morix
