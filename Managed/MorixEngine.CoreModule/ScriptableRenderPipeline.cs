using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MorixEngine.Rendering;

// Render pipelines written in C#: a pipeline asset set in the graphics settings makes the
// engine hand every frame's cameras to RenderPipelineManager, which renders them through the
// asset's pipeline. The pipeline culls each camera, records drawing into the
// ScriptableRenderContext it is given and submits it. The values here are laid out as the
// engine's records; the engine reads and writes them in place.
namespace MorixEngine.Experimental.Rendering
{
    public interface IRenderPipeline : IDisposable
    {
        bool disposed { get; }
        void Render(ScriptableRenderContext renderContext, Camera[] cameras);
    }

    public interface IRenderPipelineAsset
    {
        void DestroyCreatedInstances();
        IRenderPipeline CreatePipeline();
    }

    public abstract class RenderPipeline : IRenderPipeline
    {
        public bool disposed { get; private set; }
        public virtual void Render(ScriptableRenderContext renderContext, Camera[] cameras)
        {
            if (disposed)
                throw new ObjectDisposedException(string.Format("{0} has been disposed. Do not call Render on disposed RenderPipeline.", this));
        }
        public virtual void Dispose() { disposed = true; }
    }

    // A pipeline asset: makes its pipeline, and answers the default materials the engine asks
    // for (null: the engine's own).
    public abstract class RenderPipelineAsset : ScriptableObject, IRenderPipelineAsset
    {
        readonly List<IRenderPipeline> m_CreatedPipelines = new List<IRenderPipeline>();

        public void DestroyCreatedInstances()
        {
            foreach (IRenderPipeline pipeline in m_CreatedPipelines)
                pipeline.Dispose();
            m_CreatedPipelines.Clear();
        }

        public IRenderPipeline CreatePipeline()
        {
            IRenderPipeline pipeline = InternalCreatePipeline();
            if (pipeline != null)
                m_CreatedPipelines.Add(pipeline);
            return pipeline;
        }

        protected abstract IRenderPipeline InternalCreatePipeline();

        public virtual Material GetDefaultMaterial() { return null; }
        public virtual Material GetDefaultParticleMaterial() { return null; }
        public virtual Material GetDefaultLineMaterial() { return null; }
        public virtual Material GetDefaultTerrainMaterial() { return null; }
        public virtual Material GetDefaultUIMaterial() { return null; }
        public virtual Material GetDefaultUIOverdrawMaterial() { return null; }
        public virtual Material GetDefaultUIETC1SupportedMaterial() { return null; }
        public virtual Material GetDefault2DMaterial() { return null; }
        public virtual Shader GetDefaultShader() { return null; }

        protected virtual void OnValidate() { DestroyCreatedInstances(); }
        protected virtual void OnDisable() { DestroyCreatedInstances(); }
    }

    public static class RenderPipelineManager
    {
        static IRenderPipelineAsset s_CurrentPipelineAsset;
        public static IRenderPipeline currentPipeline { get; private set; }

        internal static void CleanupRenderPipeline()
        {
            if (s_CurrentPipelineAsset != null)
                s_CurrentPipelineAsset.DestroyCreatedInstances();
            s_CurrentPipelineAsset = null;
            currentPipeline = null;
        }

        // The engine's entry: the asset (or null), the cameras, the native context's address.
        internal static void DoRenderLoop_Internal(object pipe, Array cameras, IntPtr loopPtr)
        {
            PrepareRenderPipeline(pipe as IRenderPipelineAsset);
            if (currentPipeline == null)
                return;
            currentPipeline.Render(new ScriptableRenderContext(loopPtr), cameras as Camera[] ?? new Camera[0]);
        }

        static void PrepareRenderPipeline(IRenderPipelineAsset pipe)
        {
            if (!ReferenceEquals(s_CurrentPipelineAsset, pipe))
            {
                if (s_CurrentPipelineAsset != null)
                    CleanupRenderPipeline();
                s_CurrentPipelineAsset = pipe;
            }
            if (s_CurrentPipelineAsset != null && (currentPipeline == null || currentPipeline.disposed))
                currentPipeline = s_CurrentPipelineAsset.CreatePipeline();
        }
    }

    // The native context of one pipeline call; valid only during that call.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ScriptableRenderContext
    {
        IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr ptr) { m_Ptr = ptr; }

        public void Submit() { Submit_Internal(ref this); }

        public void DrawRenderers(FilterResults renderers, ref DrawRendererSettings settings, FilterRenderersSettings filterSettings)
        {
            CullResults results = renderers.cullResults;
            INTERNAL_CALL_DrawRenderers_Internal(ref this, ref results, ref settings, ref filterSettings);
        }
        public void DrawRenderers(FilterResults renderers, ref DrawRendererSettings settings, FilterRenderersSettings filterSettings,
                                  RenderStateBlock stateBlock)
        {
            CullResults results = renderers.cullResults;
            INTERNAL_CALL_DrawRenderers_StateBlock_Internal(ref this, ref results, ref settings, ref filterSettings, ref stateBlock);
        }
        public void DrawRenderers(FilterResults renderers, ref DrawRendererSettings settings, FilterRenderersSettings filterSettings,
                                  List<RenderStateMapping> stateMap)
        {
            CullResults results = renderers.cullResults;
            RenderStateMapping[] map = stateMap != null ? stateMap.ToArray() : new RenderStateMapping[0];
            INTERNAL_CALL_DrawRenderers_StateMap_Internal(ref this, ref results, ref settings, ref filterSettings, map, map.Length);
        }
        public void DrawShadows(ref DrawShadowsSettings settings) { DrawShadows_Internal(ref this, ref settings); }
        public void ExecuteCommandBuffer(CommandBuffer commandBuffer) { ExecuteCommandBuffer_Internal(ref this, commandBuffer); }
        public void ExecuteCommandBufferAsync(CommandBuffer commandBuffer, ComputeQueueType queueType)
        {
            ExecuteCommandBufferAsync_Internal(ref this, commandBuffer, (int)queueType);
        }
        public void SetupCameraProperties(Camera camera) { SetupCameraProperties_Internal(ref this, camera, false); }
        public void SetupCameraProperties(Camera camera, bool stereoSetup) { SetupCameraProperties_Internal(ref this, camera, stereoSetup); }
        public void StereoEndRender(Camera camera) { StereoEndRender_Internal(ref this, camera); }
        public void StartMultiEye(Camera camera) { StartMultiEye_Internal(ref this, camera); }
        public void StopMultiEye(Camera camera) { StopMultiEye_Internal(ref this, camera); }
        public void DrawSkybox(Camera camera) { DrawSkybox_Internal(ref this, camera); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Submit_Internal(ref ScriptableRenderContext self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawRenderers_Internal(ref ScriptableRenderContext self, ref CullResults renderers,
                                                                ref DrawRendererSettings settings, ref FilterRenderersSettings filter);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawRenderers_StateBlock_Internal(ref ScriptableRenderContext self, ref CullResults renderers,
                                                                           ref DrawRendererSettings settings, ref FilterRenderersSettings filter,
                                                                           ref RenderStateBlock stateBlock);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawRenderers_StateMap_Internal(ref ScriptableRenderContext self, ref CullResults renderers,
                                                                         ref DrawRendererSettings settings, ref FilterRenderersSettings filter,
                                                                         RenderStateMapping[] stateMap, int stateMapLength);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawShadows_Internal(ref ScriptableRenderContext self, ref DrawShadowsSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ExecuteCommandBuffer_Internal(ref ScriptableRenderContext self, CommandBuffer commandBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ExecuteCommandBufferAsync_Internal(ref ScriptableRenderContext self, CommandBuffer commandBuffer, int queueType);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetupCameraProperties_Internal(ref ScriptableRenderContext self, Camera camera, bool stereoSetup);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void StereoEndRender_Internal(ref ScriptableRenderContext self, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void StartMultiEye_Internal(ref ScriptableRenderContext self, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void StopMultiEye_Internal(ref ScriptableRenderContext self, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawSkybox_Internal(ref ScriptableRenderContext self, Camera camera);
    }

    public enum ComputeQueueType
    {
        Default = 0,
        Background = 1,
        Urgent = 2,
    }

    // Everything one cull of a camera needs; filled from a camera by CullResults.GetCullingParameters.
    [StructLayout(LayoutKind.Explicit, Size = 1552)]
    public struct ScriptableCullingParameters
    {
        [FieldOffset(4)] int m_IsOrthographic;
        [FieldOffset(192)] int m_CullingPlaneCount;
        [FieldOffset(196)] int m_CullingMask;
        [FieldOffset(416)] float m_ShadowDistance;
        [FieldOffset(420)] int m_CullingFlags;
        [FieldOffset(424)] int m_ReflectionProbeSortOptions;

        public bool isOrthographic { get { return m_IsOrthographic != 0; } }
        public int cullingPlaneCount { get { return m_CullingPlaneCount; } }
        public int cullingMask { get { return m_CullingMask; } set { m_CullingMask = value; } }
        public float shadowDistance { get { return m_ShadowDistance; } set { m_ShadowDistance = value; } }
        public CullFlag cullingFlags { get { return (CullFlag)m_CullingFlags; } set { m_CullingFlags = (int)value; } }
        public ReflectionProbeSortOptions reflectionProbeSortOptions
        {
            get { return (ReflectionProbeSortOptions)m_ReflectionProbeSortOptions; }
            set { m_ReflectionProbeSortOptions = (int)value; }
        }
    }

    [Flags]
    public enum CullFlag
    {
        None = 0,
        ForceEvenIfCameraIsNotActive = 1,
        OcclusionCull = 2,
        NeedsLighting = 4,
        NeedsReflectionProbes = 8,
    }

    public enum ReflectionProbeSortOptions
    {
        None = 0,
        Importance = 1,
        Size = 2,
        ImportanceThenSize = 3,
    }

    // What one cull found: the visible lights (on-screen, then off-screen vertex lights) and
    // reflection probes, and the engine's results the draws refer to.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullResults
    {
        public List<VisibleLight> visibleLights;
        public List<VisibleLight> visibleOffscreenVertexLights;
        public List<VisibleReflectionProbe> visibleReflectionProbes;
        internal IntPtr cullResults;
        IntPtr m_CullResultsCopy;

        void Init()
        {
            visibleLights = new List<VisibleLight>();
            visibleOffscreenVertexLights = new List<VisibleLight>();
            visibleReflectionProbes = new List<VisibleReflectionProbe>();
        }

        public static bool GetCullingParameters(Camera camera, out ScriptableCullingParameters cullingParameters)
        {
            return GetCullingParameters_Internal(camera, false, out cullingParameters);
        }
        public static bool GetCullingParameters(Camera camera, bool stereoAware, out ScriptableCullingParameters cullingParameters)
        {
            return GetCullingParameters_Internal(camera, stereoAware, out cullingParameters);
        }

        public static CullResults Cull(ref ScriptableCullingParameters parameters, ScriptableRenderContext renderLoop)
        {
            CullResults results = new CullResults();
            Cull(ref parameters, renderLoop, ref results);
            return results;
        }
        public static void Cull(ref ScriptableCullingParameters parameters, ScriptableRenderContext renderLoop, ref CullResults results)
        {
            if (results.visibleLights == null || results.visibleOffscreenVertexLights == null || results.visibleReflectionProbes == null)
                results.Init();
            INTERNAL_CALL_Internal_Cull(ref parameters, ref renderLoop, ref results);
        }
        public static bool Cull(Camera camera, ScriptableRenderContext renderLoop, out CullResults results)
        {
            results = new CullResults();
            results.cullResults = IntPtr.Zero;
            ScriptableCullingParameters parameters;
            if (!GetCullingParameters(camera, out parameters))
                return false;
            Cull(ref parameters, renderLoop, ref results);
            return results.cullResults != IntPtr.Zero;
        }

        public bool GetShadowCasterBounds(int lightIndex, out Bounds outBounds) { return GetShadowCasterBounds(cullResults, lightIndex, out outBounds); }
        public int GetLightIndicesCount() { return GetLightIndicesCount(cullResults); }
        public void FillLightIndices(ComputeBuffer computeBuffer) { FillLightIndices(cullResults, computeBuffer); }
        public int[] GetLightIndexMap() { return GetLightIndexMap(cullResults); }
        public void SetLightIndexMap(int[] mapping) { SetLightIndexMap(cullResults, mapping); }

        public bool ComputeSpotShadowMatricesAndCullingPrimitives(int activeLightIndex, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
                                                                  out ShadowSplitData shadowSplitData)
        {
            return ComputeSpotShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, out viewMatrix, out projMatrix, out shadowSplitData);
        }
        public bool ComputePointShadowMatricesAndCullingPrimitives(int activeLightIndex, CubemapFace cubemapFace, float fovBias,
                                                                   out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData)
        {
            return ComputePointShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, (int)cubemapFace, fovBias, out viewMatrix,
                                                                  out projMatrix, out shadowSplitData);
        }
        public bool ComputeDirectionalShadowMatricesAndCullingPrimitives(int activeLightIndex, int splitIndex, int splitCount, Vector3 splitRatio,
                                                                         int shadowResolution, float shadowNearPlaneOffset, out Matrix4x4 viewMatrix,
                                                                         out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData)
        {
            return INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, splitIndex, splitCount,
                                                                                      ref splitRatio, shadowResolution, shadowNearPlaneOffset,
                                                                                      out viewMatrix, out projMatrix, out shadowSplitData);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Cull(ref ScriptableCullingParameters parameters, ref ScriptableRenderContext renderLoop,
                                                       ref CullResults results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetCullingParameters_Internal(Camera camera, bool stereoAware, out ScriptableCullingParameters cullingParameters);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetShadowCasterBounds(IntPtr cullResults, int lightIndex, out Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLightIndicesCount(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void FillLightIndices(IntPtr cullResults, ComputeBuffer computeBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int[] GetLightIndexMap(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLightIndexMap(IntPtr cullResults, int[] mapping);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ComputeSpotShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, out Matrix4x4 viewMatrix,
                                                                         out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ComputePointShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, int cubemapFace, float fovBias,
                                                                          out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
                                                                          out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, int splitIndex,
                                                                                              int splitCount, ref Vector3 splitRatio, int shadowResolution,
                                                                                              float shadowNearPlaneOffset, out Matrix4x4 viewMatrix,
                                                                                              out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData);
    }

    public struct FilterResults
    {
        internal CullResults cullResults;
        public static implicit operator FilterResults(CullResults results) { FilterResults filter; filter.cullResults = results; return filter; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleLight
    {
        public LightType lightType;
        public Color finalColor;
        public Rect screenRect;
        public Matrix4x4 localToWorld;
        public float range;
        public float spotAngle;
        int instanceId;
        public VisibleLightFlags flags;

        public Light light { get { return GetLightObject(instanceId); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Light GetLightObject(int instanceId);
    }

    [Flags]
    public enum VisibleLightFlags
    {
        None = 0,
        IntersectsNearPlane = 1,
        IntersectsFarPlane = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleReflectionProbe
    {
        public Bounds bounds;
        public Matrix4x4 localToWorld;
        public Vector4 hdr;
        public Vector3 center;
        public float blendDistance;
        public int importance;
        public int boxProjection;
        int instanceId;
        int textureId;

        public Texture texture { get { return GetTextureObject(textureId); } }
        public ReflectionProbe probe { get { return GetReflectionProbeObject(instanceId); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Texture GetTextureObject(int textureId);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern ReflectionProbe GetReflectionProbeObject(int instanceId);
    }

    // A shader pass's tag text ("LightMode") by its id.
    [StructLayout(LayoutKind.Sequential)]
    public struct ShaderPassName
    {
        int m_NameIndex;
        public ShaderPassName(string name) { m_NameIndex = Init(name); }
        internal int nameIndex { get { return m_NameIndex; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Init(string name);
    }

    [Flags]
    public enum SortFlags
    {
        None = 0,
        SortingLayer = 1,
        RenderQueue = 2,
        BackToFront = 4,
        QuantizedFrontToBack = 8,
        OptimizeStateChanges = 16,
        CanvasOrder = 32,
        CommonOpaque = SortingLayer | RenderQueue | QuantizedFrontToBack | OptimizeStateChanges | CanvasOrder,
        CommonTransparent = SortingLayer | RenderQueue | BackToFront | OptimizeStateChanges,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawRendererSortSettings
    {
        public Matrix4x4 worldToCameraMatrix;
        public Vector3 cameraPosition;
        public SortFlags flags;
        int m_SortOrthographic;
        public Matrix4x4 previousVPMatrix;
        public Matrix4x4 nonJitteredVPMatrix;
        public bool sortOrthographic { get { return m_SortOrthographic != 0; } set { m_SortOrthographic = value ? 1 : 0; } }
    }

    [Flags]
    public enum RendererConfiguration
    {
        None = 0,
        PerObjectLightProbe = 1,
        PerObjectReflectionProbes = 2,
        PerObjectLightProbeProxyVolume = 4,
        PerObjectLightmaps = 8,
        ProvideLightIndices = 16,
        PerObjectMotionVectors = 32,
        PerObjectLightIndices8 = 64,
        ProvideReflectionProbeIndices = 128,
        PerObjectOcclusionProbe = 256,
        PerObjectOcclusionProbeProxyVolume = 512,
        PerObjectShadowMask = 1024,
    }

    [Flags]
    public enum DrawRendererFlags
    {
        None = 0,
        EnableDynamicBatching = 1,
        EnableInstancing = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct DrawRendererSettings
    {
        public const int maxShaderPasses = 16;
        public DrawRendererSortSettings sorting;
        fixed int shaderPassNames[maxShaderPasses];
        public RendererConfiguration rendererConfiguration;
        public DrawRendererFlags flags;
        int m_OverrideMaterialInstanceId;
        int m_OverrideMaterialPassIdx;

        public DrawRendererSettings(Camera camera, ShaderPassName shaderPassName)
        {
            rendererConfiguration = RendererConfiguration.None;
            flags = DrawRendererFlags.EnableInstancing;
            m_OverrideMaterialInstanceId = 0;
            m_OverrideMaterialPassIdx = 0;
            InitializeSortSettings(camera, out sorting);
            fixed (int* names = shaderPassNames)
            {
                for (int i = 0; i < maxShaderPasses; ++i)
                    names[i] = -1;
                names[0] = shaderPassName.nameIndex;
            }
        }

        public void SetOverrideMaterial(Material material, int shaderPassIndex)
        {
            m_OverrideMaterialInstanceId = (object)material != null ? material.GetInstanceID() : 0;
            m_OverrideMaterialPassIdx = shaderPassIndex;
        }

        public void SetShaderPassName(int index, ShaderPassName shaderPassName)
        {
            if (index >= maxShaderPasses || index < 0)
                throw new ArgumentOutOfRangeException("index", string.Format("Index should range from 0 - DrawRendererSettings.maxShaderPasses ({0}), was {1}", maxShaderPasses, index));
            fixed (int* names = shaderPassNames)
                names[index] = shaderPassName.nameIndex;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitializeSortSettings(Camera camera, out DrawRendererSortSettings sortSettings);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderQueueRange
    {
        public int min;
        public int max;
        public static RenderQueueRange all { get { RenderQueueRange range; range.min = 0; range.max = 5000; return range; } }
        public static RenderQueueRange opaque { get { RenderQueueRange range; range.min = 0; range.max = 2500; return range; } }
        public static RenderQueueRange transparent { get { RenderQueueRange range; range.min = 2501; range.max = 5000; return range; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct FilterRenderersSettings
    {
        RenderQueueRange m_RenderQueueRange;
        int m_LayerMask;

        public FilterRenderersSettings(bool initializeValues = false)
        {
            m_RenderQueueRange = RenderQueueRange.all;
            m_LayerMask = initializeValues ? ~0 : 0;
        }
        public RenderQueueRange renderQueueRange { get { return m_RenderQueueRange; } set { m_RenderQueueRange = value; } }
        public int layerMask { get { return m_LayerMask; } set { m_LayerMask = value; } }
    }

    [Flags]
    public enum RenderStateMask
    {
        Nothing = 0,
        Blend = 1,
        Raster = 2,
        Depth = 4,
        Stencil = 8,
        Everything = Blend | Raster | Depth | Stencil,
    }

    // One render target's blending: what a pass that sets nothing does by default.
    [StructLayout(LayoutKind.Sequential, Size = 8)]
    public struct RenderTargetBlendState
    {
        byte m_WriteMask;
        byte m_SourceColorBlendMode;
        byte m_DestinationColorBlendMode;
        byte m_SourceAlphaBlendMode;
        byte m_DestinationAlphaBlendMode;
        byte m_ColorBlendOperation;
        byte m_AlphaBlendOperation;
        byte m_Padding;

        public RenderTargetBlendState(ColorWriteMask writeMask = ColorWriteMask.All, BlendMode sourceColorBlendMode = BlendMode.One,
                                      BlendMode destinationColorBlendMode = BlendMode.Zero, BlendMode sourceAlphaBlendMode = BlendMode.One,
                                      BlendMode destinationAlphaBlendMode = BlendMode.Zero, BlendOp colorBlendOperation = BlendOp.Add,
                                      BlendOp alphaBlendOperation = BlendOp.Add)
        {
            m_WriteMask = (byte)writeMask;
            m_SourceColorBlendMode = (byte)sourceColorBlendMode;
            m_DestinationColorBlendMode = (byte)destinationColorBlendMode;
            m_SourceAlphaBlendMode = (byte)sourceAlphaBlendMode;
            m_DestinationAlphaBlendMode = (byte)destinationAlphaBlendMode;
            m_ColorBlendOperation = (byte)colorBlendOperation;
            m_AlphaBlendOperation = (byte)alphaBlendOperation;
            m_Padding = 0;
        }
        public static RenderTargetBlendState Default { get { return new RenderTargetBlendState(ColorWriteMask.All); } }
        public ColorWriteMask writeMask { get { return (ColorWriteMask)m_WriteMask; } set { m_WriteMask = (byte)value; } }
        public BlendMode sourceColorBlendMode { get { return (BlendMode)m_SourceColorBlendMode; } set { m_SourceColorBlendMode = (byte)value; } }
        public BlendMode destinationColorBlendMode { get { return (BlendMode)m_DestinationColorBlendMode; } set { m_DestinationColorBlendMode = (byte)value; } }
        public BlendMode sourceAlphaBlendMode { get { return (BlendMode)m_SourceAlphaBlendMode; } set { m_SourceAlphaBlendMode = (byte)value; } }
        public BlendMode destinationAlphaBlendMode { get { return (BlendMode)m_DestinationAlphaBlendMode; } set { m_DestinationAlphaBlendMode = (byte)value; } }
        public BlendOp colorBlendOperation { get { return (BlendOp)m_ColorBlendOperation; } set { m_ColorBlendOperation = (byte)value; } }
        public BlendOp alphaBlendOperation { get { return (BlendOp)m_AlphaBlendOperation; } set { m_AlphaBlendOperation = (byte)value; } }
    }

    // Blending of the eight render targets; with separate blending off, target 0's applies to all.
    [StructLayout(LayoutKind.Explicit, Size = 68)]
    public struct BlendState
    {
        [FieldOffset(0)] RenderTargetBlendState m_BlendState0;
        [FieldOffset(8)] RenderTargetBlendState m_BlendState1;
        [FieldOffset(16)] RenderTargetBlendState m_BlendState2;
        [FieldOffset(24)] RenderTargetBlendState m_BlendState3;
        [FieldOffset(32)] RenderTargetBlendState m_BlendState4;
        [FieldOffset(40)] RenderTargetBlendState m_BlendState5;
        [FieldOffset(48)] RenderTargetBlendState m_BlendState6;
        [FieldOffset(56)] RenderTargetBlendState m_BlendState7;
        [FieldOffset(64)] byte m_SeparateMRTBlendStates;
        [FieldOffset(65)] byte m_AlphaToMask;

        public BlendState(bool separateMRTBlend = false, bool alphaToMask = false)
        {
            m_BlendState0 = RenderTargetBlendState.Default;
            m_BlendState1 = RenderTargetBlendState.Default;
            m_BlendState2 = RenderTargetBlendState.Default;
            m_BlendState3 = RenderTargetBlendState.Default;
            m_BlendState4 = RenderTargetBlendState.Default;
            m_BlendState5 = RenderTargetBlendState.Default;
            m_BlendState6 = RenderTargetBlendState.Default;
            m_BlendState7 = RenderTargetBlendState.Default;
            m_SeparateMRTBlendStates = (byte)(separateMRTBlend ? 1 : 0);
            m_AlphaToMask = (byte)(alphaToMask ? 1 : 0);
        }
        public static BlendState Default { get { return new BlendState(false, false); } }
        public bool separateMRTBlendStates { get { return m_SeparateMRTBlendStates != 0; } set { m_SeparateMRTBlendStates = (byte)(value ? 1 : 0); } }
        public bool alphaToMask { get { return m_AlphaToMask != 0; } set { m_AlphaToMask = (byte)(value ? 1 : 0); } }
        public RenderTargetBlendState blendState0 { get { return m_BlendState0; } set { m_BlendState0 = value; } }
        public RenderTargetBlendState blendState1 { get { return m_BlendState1; } set { m_BlendState1 = value; } }
        public RenderTargetBlendState blendState2 { get { return m_BlendState2; } set { m_BlendState2 = value; } }
        public RenderTargetBlendState blendState3 { get { return m_BlendState3; } set { m_BlendState3 = value; } }
        public RenderTargetBlendState blendState4 { get { return m_BlendState4; } set { m_BlendState4 = value; } }
        public RenderTargetBlendState blendState5 { get { return m_BlendState5; } set { m_BlendState5 = value; } }
        public RenderTargetBlendState blendState6 { get { return m_BlendState6; } set { m_BlendState6 = value; } }
        public RenderTargetBlendState blendState7 { get { return m_BlendState7; } set { m_BlendState7 = value; } }
    }

    [StructLayout(LayoutKind.Explicit, Size = 16)]
    public struct RasterState
    {
        [FieldOffset(0)] int m_CullingMode;
        [FieldOffset(4)] int m_OffsetUnits;
        [FieldOffset(8)] float m_OffsetFactor;
        [FieldOffset(12)] byte m_DepthClip;

        public RasterState(CullMode cullingMode = CullMode.Back, int offsetUnits = 0, float offsetFactor = 0.0f, bool depthClip = true)
        {
            m_CullingMode = (int)cullingMode;
            m_OffsetUnits = offsetUnits;
            m_OffsetFactor = offsetFactor;
            m_DepthClip = (byte)(depthClip ? 1 : 0);
        }
        public static RasterState Default { get { return new RasterState(CullMode.Back); } }
        public CullMode cullingMode { get { return (CullMode)m_CullingMode; } set { m_CullingMode = (int)value; } }
        public int offsetUnits { get { return m_OffsetUnits; } set { m_OffsetUnits = value; } }
        public float offsetFactor { get { return m_OffsetFactor; } set { m_OffsetFactor = value; } }
        public bool depthClip { get { return m_DepthClip != 0; } set { m_DepthClip = (byte)(value ? 1 : 0); } }
    }

    [StructLayout(LayoutKind.Sequential, Size = 2)]
    public struct DepthState
    {
        byte m_WriteEnabled;
        byte m_CompareFunction;

        public DepthState(bool writeEnabled = true, CompareFunction compareFunction = CompareFunction.Less)
        {
            m_WriteEnabled = (byte)(writeEnabled ? 1 : 0);
            m_CompareFunction = (byte)compareFunction;
        }
        public static DepthState Default { get { return new DepthState(true, CompareFunction.Less); } }
        public bool writeEnabled { get { return m_WriteEnabled != 0; } set { m_WriteEnabled = (byte)(value ? 1 : 0); } }
        public CompareFunction compareFunction { get { return (CompareFunction)m_CompareFunction; } set { m_CompareFunction = (byte)value; } }
    }

    [StructLayout(LayoutKind.Explicit, Size = 14)]
    public struct StencilState
    {
        [FieldOffset(0)] byte m_Enabled;
        [FieldOffset(1)] byte m_ReadMask;
        [FieldOffset(2)] byte m_WriteMask;
        [FieldOffset(4)] byte m_CompareFunctionFront;
        [FieldOffset(5)] byte m_PassOperationFront;
        [FieldOffset(6)] byte m_FailOperationFront;
        [FieldOffset(7)] byte m_ZFailOperationFront;
        [FieldOffset(8)] byte m_CompareFunctionBack;
        [FieldOffset(9)] byte m_PassOperationBack;
        [FieldOffset(10)] byte m_FailOperationBack;
        [FieldOffset(11)] byte m_ZFailOperationBack;

        public StencilState(bool enabled = false, byte readMask = 255, byte writeMask = 255, CompareFunction compareFunction = CompareFunction.Always,
                            StencilOp passOperation = StencilOp.Keep, StencilOp failOperation = StencilOp.Keep, StencilOp zFailOperation = StencilOp.Keep)
        {
            m_Enabled = (byte)(enabled ? 1 : 0);
            m_ReadMask = readMask;
            m_WriteMask = writeMask;
            m_CompareFunctionFront = m_CompareFunctionBack = (byte)compareFunction;
            m_PassOperationFront = m_PassOperationBack = (byte)passOperation;
            m_FailOperationFront = m_FailOperationBack = (byte)failOperation;
            m_ZFailOperationFront = m_ZFailOperationBack = (byte)zFailOperation;
        }
        public static StencilState Default { get { return new StencilState(false); } }
        public bool enabled { get { return m_Enabled != 0; } set { m_Enabled = (byte)(value ? 1 : 0); } }
        public byte readMask { get { return m_ReadMask; } set { m_ReadMask = value; } }
        public byte writeMask { get { return m_WriteMask; } set { m_WriteMask = value; } }
        public CompareFunction compareFunctionFront { get { return (CompareFunction)m_CompareFunctionFront; } set { m_CompareFunctionFront = (byte)value; } }
        public StencilOp passOperationFront { get { return (StencilOp)m_PassOperationFront; } set { m_PassOperationFront = (byte)value; } }
        public StencilOp failOperationFront { get { return (StencilOp)m_FailOperationFront; } set { m_FailOperationFront = (byte)value; } }
        public StencilOp zFailOperationFront { get { return (StencilOp)m_ZFailOperationFront; } set { m_ZFailOperationFront = (byte)value; } }
        public CompareFunction compareFunctionBack { get { return (CompareFunction)m_CompareFunctionBack; } set { m_CompareFunctionBack = (byte)value; } }
        public StencilOp passOperationBack { get { return (StencilOp)m_PassOperationBack; } set { m_PassOperationBack = (byte)value; } }
        public StencilOp failOperationBack { get { return (StencilOp)m_FailOperationBack; } set { m_FailOperationBack = (byte)value; } }
        public StencilOp zFailOperationBack { get { return (StencilOp)m_ZFailOperationBack; } set { m_ZFailOperationBack = (byte)value; } }
        public void SetCompareFunction(CompareFunction value) { compareFunctionFront = value; compareFunctionBack = value; }
        public void SetPassOperation(StencilOp value) { passOperationFront = value; passOperationBack = value; }
        public void SetFailOperation(StencilOp value) { failOperationFront = value; failOperationBack = value; }
        public void SetZFailOperation(StencilOp value) { zFailOperationFront = value; zFailOperationBack = value; }
    }

    // A state block that replaces parts of the passes' own render state (mask: which parts).
    [StructLayout(LayoutKind.Explicit, Size = 108)]
    public struct RenderStateBlock
    {
        [FieldOffset(0)] BlendState m_BlendState;
        [FieldOffset(68)] RasterState m_RasterState;
        [FieldOffset(84)] DepthState m_DepthState;
        [FieldOffset(86)] StencilState m_StencilState;
        [FieldOffset(100)] int m_StencilReference;
        [FieldOffset(104)] int m_Mask;

        public RenderStateBlock(RenderStateMask mask)
        {
            m_BlendState = BlendState.Default;
            m_RasterState = RasterState.Default;
            m_DepthState = DepthState.Default;
            m_StencilState = StencilState.Default;
            m_StencilReference = 0;
            m_Mask = (int)mask;
        }
        public BlendState blendState { get { return m_BlendState; } set { m_BlendState = value; } }
        public RasterState rasterState { get { return m_RasterState; } set { m_RasterState = value; } }
        public DepthState depthState { get { return m_DepthState; } set { m_DepthState = value; } }
        public StencilState stencilState { get { return m_StencilState; } set { m_StencilState = value; } }
        public int stencilReference { get { return m_StencilReference; } set { m_StencilReference = value; } }
        public RenderStateMask mask { get { return (RenderStateMask)m_Mask; } set { m_Mask = (int)value; } }
    }

    [StructLayout(LayoutKind.Explicit, Size = 112)]
    public struct RenderStateMapping
    {
        [FieldOffset(0)] int m_RenderTypeID;
        [FieldOffset(4)] RenderStateBlock m_StateBlock;
        public RenderStateMapping(string renderType, RenderStateBlock stateBlock)
        {
            m_RenderTypeID = new ShaderPassName(renderType).nameIndex;
            m_StateBlock = stateBlock;
        }
        public RenderStateBlock stateBlock { get { return m_StateBlock; } set { m_StateBlock = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct ShadowSplitData
    {
        public int cullingPlaneCount;
        fixed float m_CullingPlanes[10 * 4];
        public Vector4 cullingSphere;

        public Plane GetCullingPlane(int index)
        {
            if (index < 0 || index >= cullingPlaneCount || index >= 10)
                throw new IndexOutOfRangeException("Invalid plane index");
            fixed (float* planes = m_CullingPlanes)
                return new Plane(new Vector3(planes[index * 4 + 0], planes[index * 4 + 1], planes[index * 4 + 2]), planes[index * 4 + 3]);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawShadowsSettings
    {
        IntPtr m_CullResults;
        public int lightIndex;
        public ShadowSplitData splitData;

        public DrawShadowsSettings(CullResults cullResults, int lightIndex)
        {
            m_CullResults = cullResults.cullResults;
            this.lightIndex = lightIndex;
            splitData = new ShadowSplitData();
        }
        public CullResults cullResults { set { m_CullResults = value.cullResults; } }
    }
}
