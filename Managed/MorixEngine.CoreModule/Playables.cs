using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine.Playables
{
    // The handles scripts hold to graphs, playables and outputs: the engine's pooled node and
    // the node's version when the handle was made; a handle whose object died no longer
    // matches its node.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal uint m_Version;

        internal bool CanChangeInputs() { return CanChangeInputs_Injected(ref this); }
        internal bool CanSetWeights() { return CanSetWeights_Injected(ref this); }
        internal bool CanDestroy() { return CanDestroy_Injected(ref this); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanChangeInputs_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanSetWeights_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanDestroy_Injected(ref PlayableHandle self);
    }

    // What a playable's frame hands its behaviour: the engine's frame values for the node.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameData
    {
        internal ulong m_FrameID;
        internal double m_DeltaTime;
        internal float m_Weight;
        internal float m_EffectiveWeight;
        internal double m_EffectiveParentDelay;
        internal float m_EffectiveParentSpeed;
        internal float m_EffectiveSpeed;
        internal int m_Flags;

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public double effectiveParentDelay { get { return m_EffectiveParentDelay; } }
        public float effectiveParentSpeed { get { return m_EffectiveParentSpeed; } }
        public float effectiveSpeed { get { return m_EffectiveSpeed; } }
    }

    // The base of script playables' behaviours. The engine calls only what a class overrides
    // below this one: these empty bodies are never called.
    public abstract class PlayableBehaviour
    {
        public virtual void OnGraphStart(PlayableHandle playable) {}
        public virtual void OnGraphStop(PlayableHandle playable) {}
        public virtual void OnPlayableCreate(PlayableHandle playable) {}
        public virtual void OnPlayableDestroy(PlayableHandle playable) {}
        public virtual void OnBehaviourDelay(PlayableHandle playable, FrameData info) {}
        public virtual void OnBehaviourPlay(PlayableHandle playable, FrameData info) {}
        public virtual void OnBehaviourPause(PlayableHandle playable, FrameData info) {}
        public virtual void PrepareData(PlayableHandle playable, FrameData info) {}
        public virtual void PrepareFrame(PlayableHandle playable, FrameData info) {}
        public virtual void ProcessFrame(PlayableHandle playable, FrameData info, object playerData) {}
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal uint m_Version;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutputHandle
    {
        internal IntPtr m_Handle;
        internal uint m_Version;

        // The object handed to the output's frames as their player data.
        internal object GetInternalUserData() { return INTERNAL_CALL_GetInternalUserData(ref this); }
        internal void SetInternalUserData(object data) { INTERNAL_CALL_SetInternalUserData(ref this, data); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern object INTERNAL_CALL_GetInternalUserData(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInternalUserData(ref PlayableOutputHandle self, object data);
    }
}

namespace MorixEngine.Experimental.Playables
{
    using MorixEngine.Playables;

    // A texture playable whose image comes from a camera (none until one is given).
    [StructLayout(LayoutKind.Sequential)]
    public struct CameraPlayable
    {
        PlayableHandle m_Handle;

        public static CameraPlayable Create(PlayableGraph graph, Camera camera)
        {
            CameraPlayable playable = new CameraPlayable();
            InternalCreateCameraPlayable(ref graph, camera, ref playable.m_Handle);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public Camera GetCamera() { return GetCameraInternal(ref m_Handle); }
        public void SetCamera(Camera value) { SetCameraInternal(ref m_Handle, value); }
        internal static bool IsOfType(PlayableHandle handle) { return ValidateType(ref handle); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Camera GetCameraInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCameraInternal(ref PlayableHandle hdl, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateCameraPlayable(ref PlayableGraph graph, Camera camera, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ValidateType(ref PlayableHandle hdl);
    }

    // A texture playable that renders its input through one pass of a material.
    [StructLayout(LayoutKind.Sequential)]
    public struct MaterialEffectPlayable
    {
        PlayableHandle m_Handle;

        public static MaterialEffectPlayable Create(PlayableGraph graph, Object material, int pass)
        {
            MaterialEffectPlayable playable = new MaterialEffectPlayable();
            InternalCreateMaterialEffectPlayable(ref graph, material, pass, ref playable.m_Handle);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public Object GetMaterial() { return GetMaterialInternal(ref m_Handle); }
        public void SetMaterial(Object value) { SetMaterialInternal(ref m_Handle, value); }
        public int GetPass() { return GetPassInternal(ref m_Handle); }
        public void SetPass(int value) { SetPassInternal(ref m_Handle, value); }
        internal static bool IsOfType(PlayableHandle handle) { return ValidateType(ref handle); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateMaterialEffectPlayable(ref PlayableGraph graph, Object material, int pass, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object GetMaterialInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaterialInternal(ref PlayableHandle handle, Object value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPassInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPassInternal(ref PlayableHandle handle, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ValidateType(ref PlayableHandle handle);
    }

    // Blends up to two input textures with the built-in compositing material.
    [StructLayout(LayoutKind.Sequential)]
    public struct TextureMixerPlayable
    {
        PlayableHandle m_Handle;

        public static TextureMixerPlayable Create(PlayableGraph graph)
        {
            TextureMixerPlayable playable = new TextureMixerPlayable();
            CreateTextureMixerPlayableInternal(ref graph, ref playable.m_Handle);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateTextureMixerPlayableInternal(ref PlayableGraph graph, ref PlayableHandle handle);
    }

    public static class TexturePlayableGraphExtensions
    {
        public static TexturePlayableOutput CreateTextureOutput(this PlayableGraph graph, string name)
        {
            TexturePlayableOutput output = new TexturePlayableOutput();
            InternalCreateTextureOutput(ref graph, name, out output.m_Handle);
            return output;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateTextureOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
    }

    // An output that shows the image of its texture playables in a render texture (the target).
    [StructLayout(LayoutKind.Sequential)]
    public struct TexturePlayableOutput
    {
        internal PlayableOutputHandle m_Handle;

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public Texture GetTarget() { return InternalGetTarget(ref m_Handle); }
        public void SetTarget(Texture value) { InternalSetTarget(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Texture InternalGetTarget(ref PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalSetTarget(ref PlayableOutputHandle output, Texture target);
    }
}
