using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Generic = System.Collections.Generic;

namespace MorixEngine.Rendering
{
    // The points of a camera's rendering at which its command buffers run.
    public enum CameraEvent
    {
        BeforeDepthTexture = 0,
        AfterDepthTexture = 1,
        BeforeDepthNormalsTexture = 2,
        AfterDepthNormalsTexture = 3,
        BeforeGBuffer = 4,
        AfterGBuffer = 5,
        BeforeLighting = 6,
        AfterLighting = 7,
        BeforeFinalPass = 8,
        AfterFinalPass = 9,
        BeforeForwardOpaque = 10,
        AfterForwardOpaque = 11,
        BeforeImageEffectsOpaque = 12,
        AfterImageEffectsOpaque = 13,
        BeforeSkybox = 14,
        AfterSkybox = 15,
        BeforeForwardAlpha = 16,
        AfterForwardAlpha = 17,
        BeforeImageEffects = 18,
        AfterImageEffects = 19,
        AfterEverything = 20,
        BeforeReflections = 21,
        AfterReflections = 22,
        BeforeHaloAndLensFlares = 23,
        AfterHaloAndLensFlares = 24,
    }

    // The points of a light's shadow rendering at which its command buffers run.
    public enum LightEvent
    {
        BeforeShadowMap = 0,
        AfterShadowMap = 1,
        BeforeScreenspaceMask = 2,
        AfterScreenspaceMask = 3,
        BeforeShadowMapPass = 4,
        AfterShadowMapPass = 5,
    }

    // The passes of a light's shadow map: a point light's six cube faces, a directional light's
    // four cascades, a spot light's one pass. A light's buffer runs where its mask meets the pass's.
    [Flags]
    public enum ShadowMapPass
    {
        PointlightPositiveX = 1 << 0,
        PointlightNegativeX = 1 << 1,
        PointlightPositiveY = 1 << 2,
        PointlightNegativeY = 1 << 3,
        PointlightPositiveZ = 1 << 4,
        PointlightNegativeZ = 1 << 5,
        DirectionalCascade0 = 1 << 6,
        DirectionalCascade1 = 1 << 7,
        DirectionalCascade2 = 1 << 8,
        DirectionalCascade3 = 1 << 9,
        Spotlight = 1 << 10,
        Pointlight = 0x3F,
        Directional = 0x3C0,
        All = 0x7FF,
    }

    // How a shadow map is sampled: compared against a depth, read raw, or not as a shadow map.
    public enum ShadowSamplingMode
    {
        CompareDepths = 0,
        RawDepth = 1,
        None = 2,
    }

    // Textures that belong to the camera and render loop running a command buffer; any other
    // kind names a texture by its object or a temporary texture by its property name.
    public enum BuiltinRenderTextureType
    {
        // A temporary texture by its property name id: the engine's one kind for it, which
        // command buffers and render-pass attachments both resolve.
        PropertyName = -3,
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
        Depth = 3,
        DepthNormals = 4,
        ResolvedDepth = 5,
        PrepassBasePassDepth = 6,
        PrepassNormalsSpec = 7,
        PrepassLight = 8,
        PrepassLightSpec = 9,
        GBuffer0 = 10,
        GBuffer1 = 11,
        GBuffer2 = 12,
        GBuffer3 = 13,
        Reflections = 14,
        MotionVectors = 15,
        GBuffer4 = 16,
        GBuffer5 = 17,
        GBuffer6 = 18,
        GBuffer7 = 19,
        BindableTexture = 20,
    }

    // Names a texture or render target for a command buffer: a built-in kind, a temporary
    // texture's property name, or a texture object. Laid out as the engine's 40-byte record.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        int m_Type;
        int m_NameID;
        int m_InstanceID;
        IntPtr m_BufferPointer;
        int m_MipLevel;
        CubemapFace m_CubeFace;
        int m_DepthSlice;

        public RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            m_Type = (int)type;
            m_NameID = -1;
            m_InstanceID = 0;
            m_BufferPointer = IntPtr.Zero;
            m_MipLevel = 0;
            m_CubeFace = CubemapFace.Unknown;
            m_DepthSlice = 0;
        }

        public RenderTargetIdentifier(string name) : this(Shader.PropertyToID(name)) {}

        public RenderTargetIdentifier(int nameID) : this(BuiltinRenderTextureType.PropertyName)
        {
            m_NameID = nameID;
        }

        public RenderTargetIdentifier(Texture tex) : this(BuiltinRenderTextureType.BindableTexture)
        {
            m_InstanceID = (object)tex != null ? tex.GetInstanceID() : 0;
        }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture tex) { return new RenderTargetIdentifier(tex); }

        public override string ToString() { return "Type " + m_Type + " NameID " + m_NameID + " InstanceID " + m_InstanceID; }
        public override int GetHashCode() { return m_Type * 23 + m_NameID * 7 + m_InstanceID; }
        public override bool Equals(object obj)
        {
            if (!(obj is RenderTargetIdentifier))
                return false;
            RenderTargetIdentifier other = (RenderTargetIdentifier)obj;
            return m_Type == other.m_Type && m_NameID == other.m_NameID && m_InstanceID == other.m_InstanceID;
        }
    }

    // A list of rendering commands recorded once and run by the engine later, at camera events
    // (Camera.AddCommandBuffer) or on demand. Objects are named by reference and looked up at
    // every run, so a recorded buffer outlives the objects it names. The buffer holds its native
    // list until Release (or its finalizer); after that every recording call throws.
    public sealed partial class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer()
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this);
        }
        ~CommandBuffer() { ReleaseBuffer(); }

        public void Dispose()
        {
            ReleaseBuffer();
            GC.SuppressFinalize(this);
        }
        public void Release() { Dispose(); }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sizeInBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BeginSample(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EndSample(string name);

        public GPUFence CreateGPUFence() { return CreateGPUFence(SynchronisationStage.PixelProcessing); }
        public GPUFence CreateGPUFence(SynchronisationStage stage)
        {
            GPUFence fence = new GPUFence();
            INTERNAL_CALL_CreateGPUFence_Internal(this, stage, out fence.m_Ptr);
            if (fence.m_Ptr != IntPtr.Zero)
                fence.m_Version = GPUFence.GetVersionNumber(fence.m_Ptr);
            return fence;
        }
        public void WaitOnGPUFence(GPUFence fence) { WaitOnGPUFence(fence, SynchronisationStage.VertexProcessing); }
        public void WaitOnGPUFence(GPUFence fence, SynchronisationStage stage) { WaitOnGPUFence_Internal(fence.m_Ptr, stage); }

        public void SetComputeFloatParam(ComputeShader computeShader, string name, float val) { SetComputeFloatParam(computeShader, Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeFloatParam(ComputeShader computeShader, int nameID, float val);
        public void SetComputeIntParam(ComputeShader computeShader, string name, int val) { SetComputeIntParam(computeShader, Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeIntParam(ComputeShader computeShader, int nameID, int val);
        public void SetComputeVectorParam(ComputeShader computeShader, string name, Vector4 val) { SetComputeVectorParam(computeShader, Shader.PropertyToID(name), val); }
        public void SetComputeVectorParam(ComputeShader computeShader, int nameID, Vector4 val) { INTERNAL_CALL_SetComputeVectorParam(this, computeShader, nameID, ref val); }
        public void SetComputeMatrixParam(ComputeShader computeShader, string name, Matrix4x4 val) { SetComputeMatrixParam(computeShader, Shader.PropertyToID(name), val); }
        public void SetComputeMatrixParam(ComputeShader computeShader, int nameID, Matrix4x4 val) { INTERNAL_CALL_SetComputeMatrixParam(this, computeShader, nameID, ref val); }
        public void SetComputeVectorArrayParam(ComputeShader computeShader, string name, Vector4[] values) { SetComputeVectorArrayParam(computeShader, Shader.PropertyToID(name), values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeVectorArrayParam(ComputeShader computeShader, int nameID, Vector4[] values);
        public void SetComputeMatrixArrayParam(ComputeShader computeShader, string name, Matrix4x4[] values) { SetComputeMatrixArrayParam(computeShader, Shader.PropertyToID(name), values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeMatrixArrayParam(ComputeShader computeShader, int nameID, Matrix4x4[] values);
        public void SetComputeFloatParams(ComputeShader computeShader, string name, params float[] values) { Internal_SetComputeFloats(computeShader, Shader.PropertyToID(name), values); }
        public void SetComputeFloatParams(ComputeShader computeShader, int nameID, params float[] values) { Internal_SetComputeFloats(computeShader, nameID, values); }
        public void SetComputeIntParams(ComputeShader computeShader, string name, params int[] values) { Internal_SetComputeInts(computeShader, Shader.PropertyToID(name), values); }
        public void SetComputeIntParams(ComputeShader computeShader, int nameID, params int[] values) { Internal_SetComputeInts(computeShader, nameID, values); }
        public void SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, string name, RenderTargetIdentifier rt) { SetComputeTextureParam(computeShader, kernelIndex, Shader.PropertyToID(name), rt); }
        public void SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, int nameID, RenderTargetIdentifier rt) { Internal_SetComputeTextureParam(computeShader, kernelIndex, nameID, ref rt); }
        public void SetComputeBufferParam(ComputeShader computeShader, int kernelIndex, string name, ComputeBuffer buffer) { SetComputeBufferParam(computeShader, kernelIndex, Shader.PropertyToID(name), buffer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeBufferParam(ComputeShader computeShader, int kernelIndex, int nameID, ComputeBuffer buffer);
        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
        {
            Internal_DispatchCompute(computeShader, kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
        }
        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer, uint argsOffset)
        {
            Internal_DispatchComputeIndirect(computeShader, kernelIndex, indirectBuffer, argsOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyCounterValue(ComputeBuffer src, ComputeBuffer dst, uint dstOffsetBytes);
        public void SetRandomWriteTarget(int index, RenderTargetIdentifier rt) { SetRandomWriteTarget_Texture(index, ref rt); }
        public void SetRandomWriteTarget(int index, ComputeBuffer buffer) { SetRandomWriteTarget_Buffer(index, buffer, false); }
        public void SetRandomWriteTarget(int index, ComputeBuffer buffer, bool preserveCounterValue) { SetRandomWriteTarget_Buffer(index, buffer, preserveCounterValue); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearRandomWriteTargets();
        public void CopyTexture(RenderTargetIdentifier src, RenderTargetIdentifier dst)
        {
            CopyTexture_Internal(ref src, -1, -1, -1, -1, -1, -1, ref dst, -1, -1, -1, -1, 1);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, RenderTargetIdentifier dst, int dstElement)
        {
            CopyTexture_Internal(ref src, srcElement, -1, -1, -1, -1, -1, ref dst, dstElement, -1, -1, -1, 2);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, int srcMip, RenderTargetIdentifier dst, int dstElement, int dstMip)
        {
            CopyTexture_Internal(ref src, srcElement, srcMip, -1, -1, -1, -1, ref dst, dstElement, dstMip, -1, -1, 3);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                                RenderTargetIdentifier dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Internal(ref src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, ref dst, dstElement, dstMip, dstX, dstY, 4);
        }
        public void SetGlobalBuffer(string name, ComputeBuffer value) { SetGlobalBuffer(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalBuffer(int nameID, ComputeBuffer value);

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex) { DrawMesh(mesh, matrix, material, submeshIndex, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass) { DrawMesh(mesh, matrix, material, submeshIndex, shaderPass, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }

        public void DrawRenderer(Renderer renderer, Material material) { DrawRenderer(renderer, material, 0, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex) { DrawRenderer(renderer, material, submeshIndex, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass)
        {
            Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass);
        }

        // Vertices without a mesh: the shader makes them from the vertex and instance ids.
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, 1, null);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, instanceCount, null);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount,
                                   MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties);
        }

        // The counts come from the arguments buffer at the offset when the buffer runs.
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs)
        {
            DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, 0, null);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs,
                                           int argsOffset)
        {
            DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, null);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs,
                                           int argsOffset, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, properties);
        }

        // The first count matrices are copied now; the draw needs a device with instancing.
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, matrices != null ? matrices.Length : 0, null);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, null);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count,
                                      MaterialPropertyBlock properties)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, properties);
        }

        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs)
        {
            DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, 0, null);
        }
        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
                                              int argsOffset)
        {
            DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, argsOffset, null);
        }
        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
                                              int argsOffset, MaterialPropertyBlock properties)
        {
            Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, argsOffset, properties);
        }

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel) { SetRenderTarget_Single(ref rt, mipLevel, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace) { SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace, int depthSlice) { SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, depthSlice); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) { SetRenderTarget_ColDepth(ref color, ref depth, 0, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel) { SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace) { SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, cubemapFace, 0); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace, int depthSlice) { SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, cubemapFace, depthSlice); }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }
        public void SetViewport(Rect pixelRect) { INTERNAL_CALL_SetViewport(this, ref pixelRect); }

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit(source, dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat) { Blit(source, dest, mat, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Vector2 scale = new Vector2(1.0f, 1.0f), offset = new Vector2(0.0f, 0.0f);
            INTERNAL_CALL_Blit_Texture(this, source, ref dest, mat, pass, ref scale, ref offset);
        }
        public void Blit(Texture source, RenderTargetIdentifier dest, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_Blit_Texture(this, source, ref dest, null, -1, ref scale, ref offset);
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit(source, dest, null, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat) { Blit(source, dest, mat, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Vector2 scale = new Vector2(1.0f, 1.0f), offset = new Vector2(0.0f, 0.0f);
            INTERNAL_CALL_Blit_Identifier(this, ref source, ref dest, mat, pass, ref scale, ref offset);
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_Blit_Identifier(this, ref source, ref dest, null, -1, ref scale, ref offset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ReleaseTemporaryRT(int nameID);

        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor) { ClearRenderTarget(clearDepth, clearColor, backgroundColor, 1.0f); }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }

        public void SetGlobalFloat(string name, float value) { SetGlobalFloat(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloat(int nameID, float value);
        public void SetGlobalVector(string name, Vector4 value) { SetGlobalVector(Shader.PropertyToID(name), value); }
        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        public void SetGlobalColor(string name, Color value) { SetGlobalColor(Shader.PropertyToID(name), value); }
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        public void SetGlobalMatrix(string name, Matrix4x4 value) { SetGlobalMatrix(Shader.PropertyToID(name), value); }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }
        public void SetGlobalFloatArray(string propertyName, float[] values) { SetGlobalFloatArray(Shader.PropertyToID(propertyName), values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloatArray(int nameID, float[] values);
        public void SetGlobalFloatArray(string propertyName, Generic.List<float> values) { SetGlobalFloatArrayListImpl(Shader.PropertyToID(propertyName), values); }
        public void SetGlobalFloatArray(int nameID, Generic.List<float> values) { SetGlobalFloatArrayListImpl(nameID, values); }
        public void SetGlobalVectorArray(string propertyName, Vector4[] values) { SetGlobalVectorArray(Shader.PropertyToID(propertyName), values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalVectorArray(int nameID, Vector4[] values);
        public void SetGlobalVectorArray(string propertyName, Generic.List<Vector4> values) { SetGlobalVectorArrayListImpl(Shader.PropertyToID(propertyName), values); }
        public void SetGlobalVectorArray(int nameID, Generic.List<Vector4> values) { SetGlobalVectorArrayListImpl(nameID, values); }
        public void SetGlobalMatrixArray(string propertyName, Matrix4x4[] values) { SetGlobalMatrixArray(Shader.PropertyToID(propertyName), values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalMatrixArray(int nameID, Matrix4x4[] values);
        public void SetGlobalMatrixArray(string propertyName, Generic.List<Matrix4x4> values) { SetGlobalMatrixArrayListImpl(Shader.PropertyToID(propertyName), values); }
        public void SetGlobalMatrixArray(int nameID, Generic.List<Matrix4x4> values) { SetGlobalMatrixArrayListImpl(nameID, values); }
        public void SetGlobalTexture(string name, RenderTargetIdentifier value) { SetGlobalTexture(Shader.PropertyToID(name), value); }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }

        public void SetViewMatrix(Matrix4x4 view) { INTERNAL_CALL_SetViewMatrix(this, ref view); }
        public void SetProjectionMatrix(Matrix4x4 proj) { INTERNAL_CALL_SetProjectionMatrix(this, ref proj); }
        public void SetViewProjectionMatrices(Matrix4x4 view, Matrix4x4 proj) { INTERNAL_CALL_SetViewProjectionMatrices(this, ref view, ref proj); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalDepthBias(float bias, float slopeBias);
        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }
        public void IssuePluginEventAndData(IntPtr callback, int eventID, IntPtr data) { IssuePluginEventAndDataInternal(callback, eventID, data); }
        // The plug-in's callback gets event 6 with the source's texture, the destination's colour
        // surface and the three numbers.
        public void IssuePluginCustomBlit(IntPtr callback, uint command, RenderTargetIdentifier source, RenderTargetIdentifier dest,
                                          uint commandParam, uint commandFlags)
        {
            IssuePluginCustomBlitInternal(callback, command, ref source, ref dest, commandParam, commandFlags);
        }
        public void IssuePluginCustomTextureUpdate(IntPtr callback, Texture targetTexture, uint userData)
        {
            IssuePluginCustomTextureUpdateInternal(callback, targetTexture, userData);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginEventInternal(IntPtr callback, int eventID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginEventAndDataInternal(IntPtr callback, int eventID, IntPtr data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginCustomBlitInternal(IntPtr callback, uint command, ref RenderTargetIdentifier source,
                                                  ref RenderTargetIdentifier dest, uint commandParam, uint commandFlags);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginCustomTextureUpdateInternal(IntPtr callback, Texture targetTexture, uint userData);
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode) { SetShadowSamplingMode_Impl(ref shadowmap, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetShadowSamplingMode_Impl(ref RenderTargetIdentifier shadowmap, ShadowSamplingMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EnableShaderKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableShaderKeyword(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitBuffer(CommandBuffer buf);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateGPUFence_Internal(CommandBuffer self, SynchronisationStage stage, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void WaitOnGPUFence_Internal(IntPtr fencePtr, SynchronisationStage stage);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetComputeVectorParam(CommandBuffer self, ComputeShader computeShader, int nameID, ref Vector4 val);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetComputeMatrixParam(CommandBuffer self, ComputeShader computeShader, int nameID, ref Matrix4x4 val);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeFloats(ComputeShader computeShader, int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeInts(ComputeShader computeShader, int nameID, int[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, int nameID, ref RenderTargetIdentifier rt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchComputeIndirect(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer, uint argsOffset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
                                                                 MeshTopology topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
                                                                         MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset,
                                                                         MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count,
                                               MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
                                                       int argsOffset, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] colors, ref RenderTargetIdentifier depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRandomWriteTarget_Texture(int index, ref RenderTargetIdentifier rt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRandomWriteTarget_Buffer(int index, ComputeBuffer uav, bool preserveCounterValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CopyTexture_Internal(ref RenderTargetIdentifier src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                                         ref RenderTargetIdentifier dst, int dstElement, int dstMip, int dstX, int dstY, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewport(CommandBuffer self, ref Rect pixelRect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Blit_Identifier(CommandBuffer self, ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest, Material mat, int pass, ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Blit_Texture(CommandBuffer self, Texture source, ref RenderTargetIdentifier dest, Material mat, int pass, ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalFloatArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalVectorArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalMatrixArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier rt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewMatrix(CommandBuffer self, ref Matrix4x4 view);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetProjectionMatrix(CommandBuffer self, ref Matrix4x4 proj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewProjectionMatrices(CommandBuffer self, ref Matrix4x4 view, ref Matrix4x4 proj);
    }
}
