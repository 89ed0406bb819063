using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MorixEngine.Rendering;

// Render passes of a scriptable pipeline: attachments described by RenderPassAttachment,
// grouped into a pass and its sub-passes recorded into the ScriptableRenderContext.
namespace MorixEngine.Experimental.Rendering
{
    public partial struct ScriptableRenderContext
    {
        // Render passes.
        internal void BeginRenderPass(int width, int height, int samples, RenderPassAttachment[] colors, RenderPassAttachment depth)
        {
            BeginRenderPassInternal(m_Ptr, width, height, samples, colors, depth);
        }
        internal void BeginSubPass(RenderPassAttachment[] colors, RenderPassAttachment[] inputs, bool readOnlyDepth)
        {
            BeginSubPassInternal(m_Ptr, colors, inputs, readOnlyDepth);
        }
        internal void EndRenderPass() { EndRenderPassInternal(m_Ptr); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BeginRenderPassInternal(IntPtr context, int width, int height, int samples, RenderPassAttachment[] colors,
                                                   RenderPassAttachment depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BeginSubPassInternal(IntPtr context, RenderPassAttachment[] colors, RenderPassAttachment[] inputs, bool readOnlyDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EndRenderPassInternal(IntPtr context);
    }

    // A render pass of the context, disposed to end it.
    public class RenderPass : IDisposable
    {
        public int width { get; private set; }
        public int height { get; private set; }
        public int sampleCount { get; private set; }
        public RenderPassAttachment[] colorAttachments { get; private set; }
        public RenderPassAttachment depthAttachment { get; private set; }
        public ScriptableRenderContext context { get; private set; }

        public RenderPass(ScriptableRenderContext ctx, int w, int h, int samples, RenderPassAttachment[] colors, RenderPassAttachment depth = null)
        {
            width = w;
            height = h;
            sampleCount = samples;
            colorAttachments = colors;
            depthAttachment = depth;
            context = ctx;
            ctx.BeginRenderPass(w, h, samples, colors, depth);
        }
        public void Dispose() { context.EndRenderPass(); }

        public class SubPass : IDisposable
        {
            public SubPass(RenderPass renderPass, RenderPassAttachment[] colors, RenderPassAttachment[] inputs, bool readOnlyDepth = false)
            {
                renderPass.context.BeginSubPass(colors, inputs ?? new RenderPassAttachment[0], readOnlyDepth);
            }
            public void Dispose() {}
        }
    }

    public sealed class RenderPassAttachment : Object
    {
        public RenderPassAttachment(RenderTextureFormat fmt)
        {
            Internal_CreateAttachment(this);
            loadAction = RenderBufferLoadAction.DontCare;
            storeAction = RenderBufferStoreAction.DontCare;
            format = fmt;
            loadStoreTarget = new RenderTargetIdentifier(BuiltinRenderTextureType.None);
            resolveTarget = new RenderTargetIdentifier(BuiltinRenderTextureType.None);
            clearColor = new Color(0.0f, 0.0f, 0.0f, 0.0f);
            clearDepth = 1.0f;
        }

        public extern RenderBufferLoadAction loadAction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public extern RenderBufferStoreAction storeAction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public extern RenderTextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public RenderTargetIdentifier loadStoreTarget
        {
            get { RenderTargetIdentifier value; get_loadStoreTarget_Injected(out value); return value; }
            private set { set_loadStoreTarget_Injected(ref value); }
        }
        public RenderTargetIdentifier resolveTarget
        {
            get { RenderTargetIdentifier value; get_resolveTarget_Injected(out value); return value; }
            private set { set_resolveTarget_Injected(ref value); }
        }
        public Color clearColor
        {
            get { Color value; get_clearColor_Injected(out value); return value; }
            private set { set_clearColor_Injected(ref value); }
        }
        public extern float clearDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public extern uint clearStencil { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }

        public void BindSurface(RenderTargetIdentifier tgt, bool loadExistingContents, bool storeResults)
        {
            loadStoreTarget = tgt;
            if (loadExistingContents && loadAction != RenderBufferLoadAction.Clear)
                loadAction = RenderBufferLoadAction.Load;
            if (storeResults)
                storeAction = storeAction == RenderBufferStoreAction.Resolve ? RenderBufferStoreAction.StoreAndResolve : RenderBufferStoreAction.Store;
        }
        public void BindResolveSurface(RenderTargetIdentifier tgt)
        {
            resolveTarget = tgt;
            storeAction = storeAction == RenderBufferStoreAction.Store ? RenderBufferStoreAction.StoreAndResolve : RenderBufferStoreAction.Resolve;
        }
        public void Clear(Color clearCol, float clearDep = 1.0f, uint clearStenc = 0)
        {
            clearColor = clearCol;
            clearDepth = clearDep;
            clearStencil = clearStenc;
            loadAction = RenderBufferLoadAction.Clear;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_loadStoreTarget_Injected(out RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_loadStoreTarget_Injected(ref RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_resolveTarget_Injected(out RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_resolveTarget_Injected(ref RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_clearColor_Injected(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_clearColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAttachment(RenderPassAttachment self);
    }

}
