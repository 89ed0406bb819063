using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine.Playables
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
        Delayed = 2,
    }

    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        Manual = 3,
    }

    // The handles scripts hold to graphs, playables and outputs: the engine's pooled node and
    // the node's version when the handle was made; a handle whose object died no longer
    // matches its node.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal uint m_Version;

        public static PlayableHandle Null { get { PlayableHandle handle = new PlayableHandle(); handle.m_Version = 10; return handle; } }

        public bool IsValid() { return IsValid_Injected(ref this); }
        public Type GetPlayableType() { return GetPlayableType_Injected(ref this); }
        public object GetObject() { return GetScriptInstance_Injected(ref this); }
        public void SetScriptInstance(object instance) { SetScriptInstance_Injected(ref this, instance); }
        internal bool CanChangeInputs() { return CanChangeInputs_Injected(ref this); }
        internal bool CanSetWeights() { return CanSetWeights_Injected(ref this); }
        internal bool CanDestroy() { return CanDestroy_Injected(ref this); }
        public PlayState GetPlayState() { return (PlayState)GetPlayState_Injected(ref this); }
        public void Play() { Play_Injected(ref this); }
        public void Pause() { Pause_Injected(ref this); }
        public double GetSpeed() { return GetSpeed_Injected(ref this); }
        public void SetSpeed(double value) { SetSpeed_Injected(ref this, value); }
        public double GetTime() { return GetTime_Injected(ref this); }
        public void SetTime(double value) { SetTime_Injected(ref this, value); }
        public bool IsDone() { return IsDone_Injected(ref this); }
        public void SetDone(bool value) { SetDone_Injected(ref this, value); }
        public double GetDuration() { return GetDuration_Injected(ref this); }
        public void SetDuration(double value) { SetDuration_Injected(ref this, value); }
        public bool GetPropagateSetTime() { return GetPropagateSetTime_Injected(ref this); }
        public void SetPropagateSetTime(bool value) { SetPropagateSetTime_Injected(ref this, value); }
        public PlayableGraph GetGraph() { PlayableGraph graph; GetGraph_Injected(ref this, out graph); return graph; }
        public int GetInputCount() { return GetInputCount_Injected(ref this); }
        public void SetInputCount(int value) { SetInputCount_Injected(ref this, value); }
        public int GetOutputCount() { return GetOutputCount_Injected(ref this); }
        public void SetOutputCount(int value) { SetOutputCount_Injected(ref this, value); }
        public void SetInputWeight(PlayableHandle input, float weight) { SetInputWeight_Injected(ref this, ref input, weight); }
        public PlayableHandle GetInput(int index) { PlayableHandle handle; GetInputHandle_Injected(ref this, index, out handle); return handle; }
        public PlayableHandle GetOutput(int index) { PlayableHandle handle; GetOutputHandle_Injected(ref this, index, out handle); return handle; }
        public void SetInputWeight(int index, float weight) { SetInputWeightFromIndex_Injected(ref this, index, weight); }
        public float GetInputWeight(int index) { return GetInputWeightFromIndex_Injected(ref this, index); }
        public void SetDelay(double delay) { SetDelay_Injected(ref this, delay); }
        public double GetDelay() { return GetDelay_Injected(ref this); }
        public bool IsDelayed() { return IsDelayed_Injected(ref this); }
        public double GetPreviousTime() { return GetPreviousTime_Injected(ref this); }

        public static bool operator==(PlayableHandle x, PlayableHandle y) { return x.m_Handle == y.m_Handle && x.m_Version == y.m_Version; }
        public static bool operator!=(PlayableHandle x, PlayableHandle y) { return !(x == y); }
        public override bool Equals(object other) { return other is PlayableHandle && this == (PlayableHandle)other; }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanChangeInputs_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanSetWeights_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanDestroy_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValid_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Type GetPlayableType_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetScriptInstance_Injected(ref PlayableHandle self, object scriptInstance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetScriptInstance_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPlayState_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Play_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Pause_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetSpeed_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetTime_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetDuration_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetDelay_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetPreviousTime_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSpeed_Injected(ref PlayableHandle self, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTime_Injected(ref PlayableHandle self, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDuration_Injected(ref PlayableHandle self, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDelay_Injected(ref PlayableHandle self, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsDone_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetPropagateSetTime_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsDelayed_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDone_Injected(ref PlayableHandle self, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPropagateSetTime_Injected(ref PlayableHandle self, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGraph_Injected(ref PlayableHandle self, out PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetInputCount_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutputCount_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputCount_Injected(ref PlayableHandle self, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOutputCount_Injected(ref PlayableHandle self, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputWeight_Injected(ref PlayableHandle self, ref PlayableHandle input, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetInputHandle_Injected(ref PlayableHandle self, int index, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetOutputHandle_Injected(ref PlayableHandle self, int index, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputWeightFromIndex_Injected(ref PlayableHandle self, int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetInputWeightFromIndex_Injected(ref PlayableHandle self, int index);
    }

    // A playable as scripts pass it around: the handle, by value.
    [StructLayout(LayoutKind.Sequential)]
    public struct Playable
    {
        PlayableHandle m_Handle;

        public static Playable Null { get { return new Playable(PlayableHandle.Null); } }

        public Playable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
        public bool IsValid() { return m_Handle.IsValid(); }

        public static Playable Create(PlayableGraph graph, int inputCount = 0)
        {
            Playable playable = new Playable(graph.CreatePlayableHandle());
            playable.m_Handle.SetInputCount(inputCount);
            return playable;
        }
    }

    // A playable whose behaviour object (a T) gets the engine's callbacks.
    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptPlayable<T> where T : PlayableBehaviour, new()
    {
        PlayableHandle m_Handle;

        public static ScriptPlayable<T> Null { get { ScriptPlayable<T> playable = new ScriptPlayable<T>(); playable.m_Handle = PlayableHandle.Null; return playable; } }

        public static ScriptPlayable<T> Create(PlayableGraph graph, int inputCount = 0) { return Create(graph, new T(), inputCount); }

        public static ScriptPlayable<T> Create(PlayableGraph graph, T template, int inputCount = 0)
        {
            ScriptPlayable<T> playable = new ScriptPlayable<T>();
            playable.m_Handle = graph.CreatePlayableHandle();
            if (!playable.m_Handle.IsValid())
                return playable;
            playable.m_Handle.SetInputCount(inputCount);
            playable.m_Handle.SetScriptInstance(template != null ? template : new T());
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public T GetBehaviour() { return m_Handle.GetObject() as T; }
        public static implicit operator Playable(ScriptPlayable<T> playable) { return new Playable(playable.m_Handle); }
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

        public enum EvaluationType
        {
            Evaluate = 0,
            Playback = 1,
        }

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public double effectiveParentDelay { get { return m_EffectiveParentDelay; } }
        public float effectiveParentSpeed { get { return m_EffectiveParentSpeed; } }
        public float effectiveSpeed { get { return m_EffectiveSpeed; } }
        public int flags { get { return m_Flags; } }
        public EvaluationType evaluationType { get { return (m_Flags & 1) != 0 ? EvaluationType.Evaluate : EvaluationType.Playback; } }
        public bool seekOccurred { get { return (m_Flags & 2) != 0; } }
        public bool timeLooped { get { return (m_Flags & 4) != 0; } }
        public bool timeHeld { get { return (m_Flags & 8) != 0; } }
    }

    // The base of script playables' behaviours. The engine calls only what a class overrides
    // below this one: these empty bodies are never called.
    public abstract class PlayableBehaviour
    {
        public virtual void OnGraphStart(Playable playable) {}
        public virtual void OnGraphStop(Playable playable) {}
        public virtual void OnPlayableCreate(Playable playable) {}
        public virtual void OnPlayableDestroy(Playable playable) {}
        public virtual void OnBehaviourDelay(Playable playable, FrameData info) {}
        public virtual void OnBehaviourPlay(Playable playable, FrameData info) {}
        public virtual void OnBehaviourPause(Playable playable, FrameData info) {}
        public virtual void PrepareData(Playable playable, FrameData info) {}
        public virtual void PrepareFrame(Playable playable, FrameData info) {}
        public virtual void ProcessFrame(Playable playable, FrameData info, object playerData) {}
    }

    // An asset that makes playables: the engine asks it for its duration and for a playable in
    // a graph through the two static entry points below.
    public abstract class PlayableAsset : ScriptableObject
    {
        public abstract Playable CreatePlayable(PlayableGraph graph, GameObject owner);
        public virtual double duration { get { return double.PositiveInfinity; } }

        internal static unsafe void Internal_CreatePlayable(PlayableAsset asset, PlayableGraph graph, GameObject owner, IntPtr handle)
        {
            Playable made = asset != null ? asset.CreatePlayable(graph, owner) : Playable.Null;
            *(PlayableHandle*)handle.ToPointer() = made.GetHandle();
        }

        internal static unsafe void Internal_GetPlayableAssetDuration(PlayableAsset asset, IntPtr duration)
        {
            *(double*)duration.ToPointer() = asset.duration;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal uint m_Version;

        public static PlayableGraph Create() { PlayableGraph graph; Create_Injected(out graph); return graph; }
        public void Destroy() { Destroy_Injected(ref this); }
        public bool IsValid() { return IsValid_Injected(ref this); }
        public bool IsPlaying() { return IsPlaying_Injected(ref this); }
        public bool IsDone() { return IsDone_Injected(ref this); }
        public void Play() { Play_Injected(ref this); }
        public void Stop() { Stop_Injected(ref this); }
        public void Evaluate(float deltaTime = 0) { Evaluate_Injected(ref this, deltaTime); }
        public DirectorUpdateMode GetTimeUpdateMode() { return (DirectorUpdateMode)GetTimeUpdateMode_Injected(ref this); }
        public void SetTimeUpdateMode(DirectorUpdateMode value) { SetTimeUpdateMode_Injected(ref this, (int)value); }
        public object GetResolver() { return GetResolver_Injected(ref this); }
        public void SetResolver(object value) { SetResolver_Injected(ref this, value); }
        public int GetPlayableCount() { return GetPlayableCount_Injected(ref this); }
        public int GetRootPlayableCount() { return GetRootPlayableCount_Injected(ref this); }
        public Playable GetRootPlayable(int index) { PlayableHandle handle; GetRootPlayableInternal_Injected(ref this, index, out handle); return new Playable(handle); }
        public int GetOutputCount() { return GetOutputCount_Injected(ref this); }
        public PlayableOutputHandle GetOutput(int index)
        {
            PlayableOutputHandle output = PlayableOutputHandle.Null;
            GetOutputInternal_Injected(ref this, index, ref output);
            return output;
        }
        public int GetOutputCountByType(Type outputType) { return GetOutputCountByTypeInternal_Injected(ref this, outputType); }
        public PlayableOutputHandle GetOutputByType(Type outputType, int index)
        {
            PlayableOutputHandle output = PlayableOutputHandle.Null;
            GetOutputByTypeInternal_Injected(ref this, outputType, index, ref output);
            return output;
        }
        internal PlayableHandle CreatePlayableHandle() { PlayableHandle handle; CreatePlayableHandle_Injected(ref this, out handle); return handle; }
        public bool Connect(PlayableHandle source, int sourceOutputPort, PlayableHandle destination, int destinationInputPort)
        {
            return ConnectInternal_Injected(ref this, ref source, sourceOutputPort, ref destination, destinationInputPort);
        }
        public bool Connect(Playable source, int sourceOutputPort, Playable destination, int destinationInputPort)
        {
            return Connect(source.GetHandle(), sourceOutputPort, destination.GetHandle(), destinationInputPort);
        }
        public void Disconnect(PlayableHandle input, int inputPort) { DisconnectInternal_Injected(ref this, ref input, inputPort); }
        public void DestroyPlayable(PlayableHandle playable) { DestroyPlayableInternal_Injected(ref this, ref playable); }
        public void DestroySubgraph(PlayableHandle playable) { DestroySubgraphInternal_Injected(ref this, ref playable); }
        public void DestroyOutput(PlayableOutputHandle output) { DestroyOutputInternal_Injected(ref this, ref output); }
        internal bool CreateScriptOutputInternal(string name, out PlayableOutputHandle handle) { return CreateScriptOutputInternal_Injected(ref this, name, out handle); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Create_Injected(out PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValid_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsPlaying_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsDone_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Play_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Evaluate_Injected(ref PlayableGraph self, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTimeUpdateMode_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTimeUpdateMode_Injected(ref PlayableGraph self, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetResolver_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetResolver_Injected(ref PlayableGraph self, object value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPlayableCount_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRootPlayableCount_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutputCount_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreatePlayableHandle_Injected(ref PlayableGraph self, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRootPlayableInternal_Injected(ref PlayableGraph self, int index, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyOutputInternal_Injected(ref PlayableGraph self, ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOutputInternal_Injected(ref PlayableGraph self, int index, ref PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutputCountByTypeInternal_Injected(ref PlayableGraph self, Type outputType);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOutputByTypeInternal_Injected(ref PlayableGraph self, Type outputType, int index, ref PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ConnectInternal_Injected(ref PlayableGraph self, ref PlayableHandle source, int sourceOutputPort, ref PlayableHandle destination, int destinationInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DisconnectInternal_Injected(ref PlayableGraph self, ref PlayableHandle playable, int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyPlayableInternal_Injected(ref PlayableGraph self, ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroySubgraphInternal_Injected(ref PlayableGraph self, ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateScriptOutputInternal_Injected(ref PlayableGraph self, string name, out PlayableOutputHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutputHandle
    {
        internal IntPtr m_Handle;
        internal uint m_Version;

        public static PlayableOutputHandle Null { get { return new PlayableOutputHandle(); } }

        public bool IsValid() { return IsValid_Injected(ref this); }
        public Type GetPlayableOutputType() { return GetPlayableOutputType_Injected(ref this); }
        public Object GetReferenceObject() { return GetReferenceObject_Injected(ref this); }
        public void SetReferenceObject(Object value) { SetReferenceObject_Injected(ref this, value); }
        public PlayableHandle GetSourcePlayable() { PlayableHandle handle; GetSourcePlayable_Injected(ref this, out handle); return handle; }
        public void SetSourcePlayable(PlayableHandle value) { SetSourcePlayable_Injected(ref this, ref value); }
        public int GetSourceInputPort() { return GetSourceInputPort_Injected(ref this); }
        public void SetSourceInputPort(int value) { SetSourceInputPort_Injected(ref this, value); }
        public float GetWeight() { return GetWeight_Injected(ref this); }
        public void SetWeight(float value) { SetWeight_Injected(ref this, value); }

        // The object handed to the output's frames as their player data.
        internal object GetInternalUserData() { return INTERNAL_CALL_GetInternalUserData(ref this); }
        internal void SetInternalUserData(object data) { INTERNAL_CALL_SetInternalUserData(ref this, data); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern object INTERNAL_CALL_GetInternalUserData(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInternalUserData(ref PlayableOutputHandle self, object data);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValid_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Type GetPlayableOutputType_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object GetReferenceObject_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetReferenceObject_Injected(ref PlayableOutputHandle self, Object value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSourcePlayable_Injected(ref PlayableOutputHandle self, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSourcePlayable_Injected(ref PlayableOutputHandle self, ref PlayableHandle target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSourceInputPort_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSourceInputPort_Injected(ref PlayableOutputHandle self, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetWeight_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWeight_Injected(ref PlayableOutputHandle self, float weight);
    }

    // An output of a graph, as scripts pass one around.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutput
    {
        PlayableOutputHandle m_Handle;

        public PlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }
        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public bool IsOutputValid() { return m_Handle.IsValid(); }
    }

    // The output of script graphs: its playables' ProcessFrame runs after the Update phase.
    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        public static ScriptPlayableOutput Create(PlayableGraph graph, string name)
        {
            ScriptPlayableOutput output = new ScriptPlayableOutput();
            if (!graph.CreateScriptOutputInternal(name, out output.m_Handle))
                output.m_Handle = PlayableOutputHandle.Null;
            return output;
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public void SetSourcePlayable(Playable playable) { m_Handle.SetSourcePlayable(playable.GetHandle()); }
        public void SetUserData(object data) { m_Handle.SetInternalUserData(data); }
        public object GetUserData() { return m_Handle.GetInternalUserData(); }
        public static implicit operator PlayableOutput(ScriptPlayableOutput output) { return new PlayableOutput(output.m_Handle); }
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
