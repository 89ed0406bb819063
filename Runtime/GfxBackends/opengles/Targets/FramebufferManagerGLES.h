#pragma once
// FramebufferManagerGLES: one GL context's framebuffer objects and render-target state.
//
// The cache maps the attachments of a render-target setup (FramebufferKeyGLES: texture ids and
// renderbuffer names, mip, slice, face; never surface pointers, so copies of a surface share)
// to a framebuffer made on first use. Framebuffers are per context: a surface destroyed while
// another context is current leaves that context's framebuffers queued until its context is
// current again (ForgetSurface, ProcessDeferredDeletes).
//
// Switching is lazy: SetActiveTargets only records the wanted setup and finds its framebuffer;
// ApplyPendingTargets (before a draw, clear, copy or read) binds it, sends viewport and scissor
// when they differ from what GL has, and honours the surfaces' load actions.
//
// Threads: the thread that owns the device, with this manager's context current (ForgetSurface
// is the exception: it runs on another context's manager and makes no GL call).

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/GLTextureBlitter.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
class ContextSetGLES;
class GLTextureBlitter;
struct ContextRecordGLES;
struct GfxImageTarget;

// The back end's names for bits of the device layer's surface flags.
enum SurfaceGLESFlags : uint32_t
{
    // A surface without storage of its own (created failed, or a placeholder for none).
    kSurfacePlaceholder = kSurfaceCreateFailed,
    kSurfaceMultiview = kSurfaceVRUsage,
    kSurfaceMultisampledTexture = kSurfaceBindMultisampled,
};
// The surface's load and store actions in a byte each, in the device layer's codes.
// The render-target setups the manager keeps: the back buffer's, the one last asked for, and
// the one bound in GL.
enum TargetSetupKind : int32_t
{
    kTargetSetupBackBuffer = 0,
    kTargetSetupActive = 1,
    kTargetSetupBound = 2,
};

enum SurfaceLoadAction : uint8_t
{
    kSurfaceLoadKeep = kLoadActionKeep,
    kSurfaceLoadDontCare = kLoadActionDontCare,
};
enum SurfaceStoreAction : uint8_t
{
    kSurfaceStoreKeep = kStoreActionKeep,
    kSurfaceStoreDontCare = kStoreActionDontCare,
};

// The back end's render-surface record; it begins with the device layer's fields.
struct SurfaceGLES : RenderSurfaceBase
{
    void* storageReference = nullptr;
    void* reserved = nullptr;
    GLuint renderbuffer = 0;
    int32_t graphicsFormat = 0;
    GLuint stencilRenderbuffer = 0;
};


struct RenderTargetSetupGLES
{
    SurfaceGLES* colors[kMaxColorRenderTargets] = {};
    SurfaceGLES* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
    uint8_t colorLoadAction = 0;
    uint8_t depthLoadAction = 0;
    uint32_t flags = 0;
};
// One colour surface (count 0 for null) and one depth surface, mip 0, face -1, slice 0.
RenderTargetSetupGLES MakeRenderTargetSetup(SurfaceGLES* color, SurfaceGLES* depth);

struct FramebufferKeyGLES
{
    uint32_t colorCount = 0;
    uint32_t colorTextures[kMaxColorRenderTargets] = {};
    uint32_t colorRenderbuffers[kMaxColorRenderTargets] = {};
    uint32_t depthTexture = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t depthStencilRenderbuffer = 0;
    uint32_t mipLevel = 0;
    int32_t depthSlice = 0;
    int32_t cubeFace = 0;
    bool hasDepth = false;

    static FramebufferKeyGLES FromSetup(const RenderTargetSetupGLES& setup);
    // Entries past the colour count and depth names without depth take no part.
    bool operator<(const FramebufferKeyGLES& other) const;
    bool operator==(const FramebufferKeyGLES& other) const { return !(*this < other) && !(other < *this); }
    bool UsesSurface(const SurfaceGLES& surface) const;
};

// What the manager asks of its device: the mip-generation queue and the clear with forced
// write states.
class FramebufferDeviceServices
{
public:
    virtual void ProcessMipQueue() = 0;
    virtual void QueueMipGeneration(SurfaceGLES* surface) = 0;
    virtual void RemoveFromMipQueue(SurfaceGLES* surface) = 0;
    virtual void ClearWithWriteStates(bool color, bool depth, bool stencil, const ColorRGBA& value, int stencilValue, float depthValue) = 0;
    // The screen's size when there is a screen manager.
    virtual bool GetScreenSize(int& width, int& height) = 0;
    // The device the resolves and copies draw through (its blitter, render states, texture
    // bindings and temporary surfaces); no device where there is none.
    virtual GLBlitDevice GetResolveDevice() { return GLBlitDevice(); }
    // A single-sample 2D colour surface with a texture of its own, and its end.
    virtual SurfaceGLES* CreateTemporaryColorSurface(int, int, int) { return nullptr; }
    virtual void DestroyTemporarySurface(SurfaceGLES*) {}

protected:
    ~FramebufferDeviceServices() = default;
};

class FramebufferManagerGLES
{
public:
    FramebufferManagerGLES(ContextRecordGLES* record, GLApi* api, FramebufferDeviceServices* services);
    ~FramebufferManagerGLES();
    FramebufferManagerGLES(const FramebufferManagerGLES&) = delete;
    FramebufferManagerGLES& operator=(const FramebufferManagerGLES&) = delete;

    // ---- The framebuffer cache.
    GLObjectHandle GetOrCreateFramebuffer(const RenderTargetSetupGLES& setup);
    GLObjectHandle GetColorFramebuffer(SurfaceGLES* surface);
    GLObjectHandle GetDepthFramebuffer(SurfaceGLES* surface);
    void AttachTexture(const RenderTargetSetupGLES& setup, const SurfaceGLES& surface, GLenum attachment, const TextureGLES& texture,
                       GLenum target, bool multiview);
    void RegisterDefaultFramebuffers();
    void EnsureDefaultFramebuffers();
    void AdoptBackBufferSurfaces(const SurfaceGLES& color, const SurfaceGLES& depth);
    void AdoptBackBufferSurfacesWithFramebuffer(const SurfaceGLES& color, const SurfaceGLES& depth, const GLObjectHandle& framebuffer);
    void SetFramebufferForSetup(const RenderTargetSetupGLES& setup, const GLObjectHandle& framebuffer);
    void InitBackBuffer(SurfaceGLES** outColor, SurfaceGLES** outDepth);
    void UpdateBackBufferSize();
    void DeleteFramebuffersUsingTexture(uint32_t textureID);
    void DeleteFramebuffersUsingRenderbuffer(GLuint renderbuffer);
    void ProcessDeferredDeletes();
    // Frees every entry without GL calls (the objects went with their context).
    void ResetCache();
    // Frees the deferred lists and the cache nodes without GL calls.
    void ForgetAll();

    // ---- Render-target switching.
    void SetActiveTargets(const RenderTargetSetupGLES& setup);
    void SetActiveTargetsByKind(TargetSetupKind kind, bool discardLoads);
    void ApplyPendingTargets();
    // Whether ApplyPendingTargets has anything to do: a draw asks before it calls.
    bool HasPendingTargets() const { return m_Pending; }
    void BindSetup(TargetSetupKind kind);
    void RestoreValidTargets();
    void RequestViewport(const RectInt& rect);
    void RequestScissor(const RectInt& rect);
    void ApplyViewport();
    void ApplyScissor();
    // Bit 0 colour, bit 1 depth, bit 2 stencil.
    void ClearTargets(GfxClearFlags flags, const ColorRGBA& color, int stencil, float depth);
    void DiscardSurfaceContents(SurfaceGLES* surface);
    void InvalidateAttachments(const bool colorFlags[kMaxColorRenderTargets], bool includeDepthStencil);
    void InvalidateDiscardedStores();
    void InvalidateDepthStencil(bool onlyIfDefault);
    void OnSurfaceDestroyed(SurfaceGLES* surface, ContextSetGLES* contexts);
    void ForgetSurface(SurfaceGLES* surface);
    void ResetBindingState();
    void OnContextMadeCurrent(SurfaceGLES** outColor, SurfaceGLES** outDepth);

    // ---- Resolves, copies and read-back (FramebufferManagerGLESResolves.cpp), with the pending
    // targets applied. Multisampled targets resolve only where they are renderbuffers.
    bool ResolvesThroughRenderbuffers() const;
    void ResolveColor(SurfaceGLES* destination, SurfaceGLES* source);
    void ResolveDepth(SurfaceGLES* surface);
    SurfaceGLES* ResolveToTemporary(SurfaceGLES* source, SurfaceGLES* destination);
    // Colour target 0's rectangle into the image at (destinationX, destinationY); false (and an
    // error) when the rectangle does not fit the image.
    bool ReadTargetToImage(GfxImageTarget& image, int x, int y, int width, int height, int destinationX, int destinationY);
    void CopyFramebufferToTexture(SurfaceGLES* destination, int x, int y, int width, int height);
    // The format a surface reads and writes as (the back buffer's for back-buffer surfaces).
    int GetEffectiveFormat(const SurfaceGLES& surface) const;
    GLTextureBlitter& GetBlitter();
    // Deletes the blitter's GL objects (context current).
    void DestroyBlitter();

    const GLObjectHandle& BoundFramebuffer() const { return m_BoundFramebuffer; }
    const GLObjectHandle& ActiveFramebuffer() const { return m_ActiveFramebuffer; }
    const GLObjectHandle& DefaultFramebuffer() const { return m_DefaultFramebuffer; }
    const RenderTargetSetupGLES& ActiveSetup() const { return m_Active; }
    const RenderTargetSetupGLES& BoundSetup() const { return m_Bound; }
    SurfaceGLES* BackBufferColor() { return &m_BackBufferColor; }
    SurfaceGLES* BackBufferDepth() { return &m_BackBufferDepth; }
    bool IsPending() const { return m_Pending; }
    bool IsActiveValid() const { return m_ActiveValid; }
    bool IsBoundValid() const { return m_BoundValid; }
    size_t GetCacheSize() const { return m_Cache.size(); }
    size_t GetDeferredCount() const { return m_DeferredTextures.size() + m_DeferredRenderbuffers.size(); }
    ContextRecordGLES* GetRecord() const { return m_Record; }

private:
    void RebuildBackBufferSetup();
    void DetachAndDelete(const FramebufferKeyGLES& key, GLObjectHandle& framebuffer);
    void DeleteFramebuffersUsingSurface(const SurfaceGLES& surface);
    template <typename Predicate> void DeleteMatching(Predicate uses, bool skipWindowSystem);
    void SendViewport();
    void SendScissor();
    bool HasStencil(const SurfaceGLES& surface) const;

    ContextRecordGLES* m_Record;
    GLApi* m_Api;
    FramebufferDeviceServices* m_Services;
    std::map<FramebufferKeyGLES, GLObjectHandle> m_Cache;
    bool m_CacheInitialized = false;
    GLObjectHandle m_DefaultFramebuffer;
    SurfaceGLES m_BackBufferColor;
    SurfaceGLES m_BackBufferDepth;
    RenderTargetSetupGLES m_BackBufferSetup;
    dynamic_array<uint32_t> m_DeferredTextures;
    dynamic_array<GLuint> m_DeferredRenderbuffers;

    RenderTargetSetupGLES m_Bound;
    GLObjectHandle m_BoundFramebuffer;
    bool m_BoundValid = false;
    RenderTargetSetupGLES m_Active;
    GLObjectHandle m_ActiveFramebuffer;
    bool m_ActiveValid = false;
    bool m_Pending = true;
    RectInt m_GLViewport{0, 0, 0, 0};
    RectInt m_RequestedViewport{0, 0, 0, 0};
    RectInt m_RequestedScissor{0, 0, 0, 0};
    GLTextureBlitter* m_Blitter = nullptr;
};
} // namespace morix
