using System;
using Generic = System.Collections.Generic;
using System.Reflection;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts recording command buffers the tests compare with native recordings, the argument
    // checks of the recording calls, and cameras' and lights' command-buffer lists.
    public static class CommandBufferScripts
    {
        // The buffer the calls below work on, kept here so that the collector leaves it.
        static CommandBuffer s_Buffer;
        static ComputeBuffer s_Compute;
        public static ComputeBuffer Compute() { return s_Compute; }
        public static void ReleaseCompute() { s_Compute.Release(); }

        // Every recording call the tests know the native form of, in this order.
        public static CommandBuffer RecordEveryKind(Mesh mesh, Material material, Texture texture, ComputeShader compute, Renderer renderer)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloatArray("_CbBlock", new float[] { 4.0f });
            CommandBuffer buffer = new CommandBuffer();
            buffer.name = "Every kind";
            int temporary = Shader.PropertyToID("_CbTemporary");
            buffer.BeginSample("ignored");
            buffer.SetRenderTarget(BuiltinRenderTextureType.CameraTarget);
            buffer.SetRenderTarget(temporary, 2, CubemapFace.NegativeY, 3);
            buffer.SetRenderTarget("_CbTemporary");
            buffer.SetRenderTarget(temporary, BuiltinRenderTextureType.Depth, 1, CubemapFace.PositiveZ, 2);
            buffer.SetRenderTarget(new RenderTargetIdentifier[] { texture, temporary }, BuiltinRenderTextureType.CameraTarget);
            buffer.SetViewport(new Rect(1.4f, 2.6f, 30.2f, 40.5f));
            buffer.ClearRenderTarget(true, false, new Color(0.25f, 0.5f, 0.75f, 1.0f), 0.5f);
            buffer.ClearRenderTarget(false, true, new Color(2.0f, -1.0f, 0.0f, 0.5f));
            buffer.GetTemporaryRT(temporary, 64, 32, 24, FilterMode.Bilinear, RenderTextureFormat.ARGBHalf, RenderTextureReadWrite.Linear, 2, true, RenderTextureMemoryless.Depth, true);
            buffer.GetTemporaryRT(temporary, 16, 8, 16);
            RenderTextureDescriptor desc = new RenderTextureDescriptor(20, 10);
            buffer.GetTemporaryRT(temporary, desc, FilterMode.Trilinear);
            buffer.GetTemporaryRTArray(temporary, 8, 4, 3, 0, FilterMode.Point, RenderTextureFormat.ARGB32);
            buffer.Blit(texture, BuiltinRenderTextureType.CameraTarget);
            buffer.Blit(temporary, BuiltinRenderTextureType.CurrentActive, material, 1);
            buffer.Blit(new RenderTargetIdentifier(texture), temporary, new Vector2(0.5f, 2.0f), new Vector2(0.25f, -1.0f));
            buffer.DrawMesh(mesh, Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.identity, new Vector3(2, 2, 2)), material, 1, 0);
            buffer.DrawMesh(mesh, Matrix4x4.identity, null, 0, -1, block);
            buffer.SetGlobalFloat("_CbFloat", 0.75f);
            buffer.SetGlobalVector("_CbVector", new Vector4(1, 2, 3, 4));
            buffer.SetGlobalColor("_CbColor", new Color(0.5f, 0.25f, 2.0f, 0.75f));
            buffer.SetGlobalMatrix("_CbMatrix", Scale(new Vector3(2, 3, 4)));
            buffer.SetGlobalFloatArray("_CbFloats", new float[] { 1, 2, 3 });
            buffer.SetGlobalVectorArray("_CbVectors", new Generic.List<Vector4> { new Vector4(1, 0, 0, 1), new Vector4(0, 1, 0, 1) });
            buffer.SetGlobalMatrixArray("_CbMatrices", new Matrix4x4[] { Matrix4x4.identity });
            buffer.SetGlobalFloatArray("_CbFloats", new Generic.List<float>());
            buffer.SetGlobalTexture("_CbTexture", texture);
            buffer.SetGlobalTexture("_CbTexture", temporary);
            buffer.SetViewMatrix(Scale(new Vector3(1, 1, 0.5f)));
            buffer.SetProjectionMatrix(Scale(new Vector3(2, 2, 1)));
            buffer.SetViewProjectionMatrices(Scale(new Vector3(3, 3, 3)), Scale(new Vector3(4, 4, 4)));
            buffer.SetGlobalDepthBias(1.5f, 2.5f);
            buffer.EnableShaderKeyword("CB_KEYWORD");
            buffer.DisableShaderKeyword("CB_KEYWORD");
            buffer.ReleaseTemporaryRT(temporary);
            buffer.EndSample("ignored");
            s_Compute = new ComputeBuffer(4, 16);
            buffer.SetComputeFloatParam(compute, "_CbCF", 0.5f);
            buffer.SetComputeIntParam(compute, "_CbCI", -3);
            buffer.SetComputeVectorParam(compute, "_CbCV", new Vector4(1, 2, 3, 4));
            buffer.SetComputeMatrixParam(compute, "_CbCM", Scale(new Vector3(2, 3, 4)));
            buffer.SetComputeVectorArrayParam(compute, "_CbCVA", new Vector4[] { new Vector4(5, 6, 7, 8), new Vector4(9, 10, 11, 12) });
            buffer.SetComputeMatrixArrayParam(compute, "_CbCMA", null);
            buffer.SetComputeFloatParams(compute, "_CbCFs", 1.0f, 2.0f, 3.0f);
            buffer.SetComputeIntParams(compute, "_CbCIs", 7);
            buffer.SetComputeTextureParam(compute, 1, "_CbCT", texture);
            buffer.SetComputeTextureParam(compute, 0, "_CbCT", BuiltinRenderTextureType.CameraTarget);
            buffer.SetComputeBufferParam(compute, 2, "_CbCB", s_Compute);
            buffer.DispatchCompute(compute, 1, 4, 5, 6);
            buffer.DispatchCompute(compute, 0, s_Compute, 16);
            buffer.CopyCounterValue(s_Compute, null, 8);
            buffer.ClearRandomWriteTargets();
            buffer.SetGlobalBuffer("_CbGB", s_Compute);
            buffer.SetGlobalBuffer("_CbGB", null);
            buffer.GenerateMips((RenderTexture)texture);
            buffer.SetRandomWriteTarget(1, texture);
            buffer.SetRandomWriteTarget(2, s_Compute, true);
            buffer.CopyTexture(texture, temporary);
            buffer.CopyTexture(temporary, 2, texture, 3);
            buffer.CopyTexture(texture, 1, 2, temporary, 3, 4);
            buffer.CopyTexture(texture, 1, 2, 3, 4, 5, 6, temporary, 7, 8, 9, 10);
            buffer.SetShadowSamplingMode(texture, ShadowSamplingMode.RawDepth);
            buffer.IssuePluginEvent(new IntPtr(0x1230), 5);
            buffer.IssuePluginEventAndData(new IntPtr(0x1230), 6, new IntPtr(0x990));
            buffer.IssuePluginCustomBlit(new IntPtr(0x1230), 3, texture, BuiltinRenderTextureType.CameraTarget, 4, 5);
            buffer.IssuePluginCustomTextureUpdate(new IntPtr(0x1230), texture, 7);
            Matrix4x4 placed = Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.identity, new Vector3(2, 2, 2));
            buffer.DrawRenderer(renderer, material, 1, 2);
            buffer.DrawRenderer(renderer, null);
            buffer.DrawProcedural(placed, material, 1, MeshTopology.Lines, 6, 2, block);
            buffer.DrawProcedural(Matrix4x4.identity, null, -1, MeshTopology.Points, 3);
            buffer.DrawProceduralIndirect(Matrix4x4.identity, material, 0, MeshTopology.Quads, s_Compute, 4, block);
            buffer.DrawMeshInstanced(mesh, 1, material, 0, new Matrix4x4[] { Scale(new Vector3(1, 2, 3)), placed, Scale(new Vector3(7, 8, 9)) }, 2, block);
            buffer.DrawMeshInstanced(mesh, 0, material, -1, new Matrix4x4[] { placed });
            buffer.DrawMeshInstancedIndirect(mesh, 2, material, 1, s_Compute, 8, block);
            buffer.DrawMeshInstancedIndirect(mesh, 0, null, -1, s_Compute);
            // Changed after recording: the recorded draws keep the values they had.
            block.SetFloatArray("_CbBlock", new float[] { 9.0f });
            s_Buffer = buffer;
            return buffer;
        }

        static Matrix4x4 Scale(Vector3 s) { return Matrix4x4.TRS(Vector3.zero, Quaternion.identity, s); }

        // The native address an engine value holds (its internal "m_Ptr").
        public static IntPtr Ptr(object value)
        {
            return (IntPtr)value.GetType().GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(value);
        }
        public static long Address() { return Ptr(s_Buffer).ToInt64(); }

        static string Caught(Exception e)
        {
            ArgumentNullException argumentNull = e as ArgumentNullException;
            return e.GetType().Name + " '" + (argumentNull != null ? argumentNull.ParamName : e.Message) + "'";
        }

        // One recording call by row number on the buffer (live or released as the test makes
        // it): the outcome, then the buffer's size after it (-1 when it throws).
        public static string Row(int row, Mesh mesh)
        {
            CommandBuffer buffer = s_Buffer;
            string outcome = "returned";
            try
            {
                switch (row)
                {
                    case 0: buffer.DrawMesh(mesh, Matrix4x4.identity, null); break;
                    case 1: buffer.SetGlobalFloatArray(0, (float[])null); break;
                    case 2: buffer.SetGlobalFloatArray(0, new float[0]); break;
                    case 3: buffer.SetGlobalVectorArray(0, (Vector4[])null); break;
                    case 4: buffer.SetGlobalMatrixArray(0, new Matrix4x4[0]); break;
                    case 5: buffer.SetGlobalFloatArray(0, (Generic.List<float>)null); break;
                    case 6: buffer.SetGlobalFloatArray(0, new Generic.List<float>()); break;
                    case 7: buffer.SetGlobalFloat(0, 1.0f); break;
                    case 8: buffer.BeginSample("a"); buffer.EndSample("a"); break;
                    case 9: buffer.Clear(); break;
                    case 10: outcome = Ptr(buffer.CreateGPUFence()) == IntPtr.Zero ? "null fence" : "fence"; break;
                    case 11: buffer.WaitOnGPUFence(new GPUFence()); break;
                    case 12: outcome = buffer.name; break;
                    case 13: buffer.name = null; outcome = "'" + buffer.name + "'"; break;
                    case 14: buffer.EnableShaderKeyword("CB_ROW"); break;
                    case 15: buffer.SetComputeFloatParam(null, 0, 1.0f); break;
                    case 16: buffer.DispatchCompute(null, -1, 1, 1, 1); break;
                    case 17: buffer.DispatchCompute(s_Shader, -1, 1, 1, 1); break;
                    case 18: buffer.DispatchCompute(s_Shader, 0, null, 0); break;
                    case 19: buffer.SetComputeBufferParam(s_Shader, 0, 0, null); break;
                    case 20: buffer.SetComputeIntParams(s_Shader, 0, (int[])null); break;
                    case 21: buffer.CopyCounterValue(null, null, 0); break;
                    case 22: buffer.SetRenderTarget(new RenderTargetIdentifier[9], BuiltinRenderTextureType.CameraTarget); break;
                    case 23: buffer.SetRenderTarget((RenderTargetIdentifier[])null, BuiltinRenderTextureType.CameraTarget); break;
                    case 24: buffer.SetRenderTarget(new RenderTargetIdentifier[8], BuiltinRenderTextureType.CameraTarget); break;
                    case 25: buffer.SetRandomWriteTarget(-1, BuiltinRenderTextureType.CameraTarget); break;
                    case 26: buffer.SetRandomWriteTarget(8, BuiltinRenderTextureType.CameraTarget); break;
                    case 27: buffer.SetRandomWriteTarget(0, (ComputeBuffer)null); break;
                    case 28: buffer.SetRandomWriteTarget(7, BuiltinRenderTextureType.CameraTarget); break;
                    // The draw kinds: a null renderer, a null argument buffer, more instances than matrices.
                    case 29: buffer.DrawRenderer(null, null); break;
                    case 30: buffer.DrawProceduralIndirect(Matrix4x4.identity, null, 0, MeshTopology.Triangles, null); break;
                    case 31: buffer.DrawMeshInstancedIndirect(mesh, 0, null, 0, null); break;
                    case 32: buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[2], 3); break;
                    case 33: buffer.DrawMeshInstanced(mesh, 0, null, 0, null, 1); break;
                    case 34: buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[2], 2); break;
                    case 35: buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[2], 0); break;
                    case 36: buffer.DrawProcedural(Matrix4x4.identity, null, 0, MeshTopology.Triangles, 3); break;
                    case 37:
                    {
                        ComputeBuffer arguments = new ComputeBuffer(1, 20);
                        buffer.DrawMeshInstancedIndirect(mesh, 0, null, 0, arguments);
                        arguments.Release();
                        break;
                    }
                }
            }
            catch (Exception e)
            {
                return Caught(e);
            }
            string size;
            try
            {
                size = buffer.sizeInBytes.ToString();
            }
            catch (Exception e)
            {
                size = Caught(e);
            }
            return outcome + " " + size;
        }

        static ComputeShader s_Shader;
        public static void UseComputeShader(ComputeShader shader) { s_Shader = shader; }
        public static CommandBuffer NewBuffer() { s_Buffer = new CommandBuffer(); return s_Buffer; }
        public static CommandBuffer Released()
        {
            s_Buffer = new CommandBuffer();
            s_Buffer.Release();
            return s_Buffer;
        }
        public static void ReleaseTwice()
        {
            s_Buffer.Release();
            s_Buffer.Dispose();
        }

        // A fence the buffer waits on, made by the graphics API: its address.
        public static long WaitOnGraphicsFence()
        {
            CommandBuffer buffer = s_Buffer;
            GPUFence fence = Graphics.CreateGPUFence();
            buffer.WaitOnGPUFence(fence);
            return Ptr(fence).ToInt64();
        }
        public static long CreateFence() { return Ptr(s_Buffer.CreateGPUFence(SynchronisationStage.VertexProcessing)).ToInt64(); }

        // ---- Camera lists.
        public static string Camera(Camera camera, int step)
        {
            CommandBuffer buffer = s_Buffer;
            try
            {
                switch (step)
                {
                    case 0:
                        camera.AddCommandBuffer(CameraEvent.BeforeForwardOpaque, buffer);
                        camera.AddCommandBuffer(CameraEvent.BeforeForwardOpaque, buffer);
                        camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
                        return camera.commandBufferCount.ToString();
                    case 1:
                    {
                        CommandBuffer[] listed = camera.GetCommandBuffers(CameraEvent.BeforeForwardOpaque);
                        string text = listed.Length.ToString();
                        foreach (CommandBuffer b in listed)
                            text += " " + (Ptr(b) == Ptr(buffer) ? "same" : "other") + ":" + b.name;
                        return text + " " + camera.GetCommandBuffers(CameraEvent.BeforeSkybox).Length;
                    }
                    case 2:
                        camera.RemoveCommandBuffer(CameraEvent.BeforeForwardOpaque, buffer);
                        return camera.commandBufferCount + " " + camera.GetCommandBuffers(CameraEvent.BeforeForwardOpaque).Length;
                    case 3:
                        camera.RemoveCommandBuffers(CameraEvent.AfterEverything);
                        return camera.commandBufferCount.ToString();
                    case 4:
                        camera.AddCommandBuffer(CameraEvent.AfterSkybox, buffer);
                        camera.AddCommandBuffer(CameraEvent.AfterImageEffects, buffer);
                        camera.RemoveAllCommandBuffers();
                        return camera.commandBufferCount.ToString();
                    case 5: camera.AddCommandBuffer((CameraEvent)25, buffer); return "returned";
                    case 6: camera.RemoveCommandBuffers((CameraEvent)(-1)); return "returned";
                    case 7: camera.GetCommandBuffers((CameraEvent)100); return "returned";
                    case 8: camera.AddCommandBuffer(CameraEvent.AfterEverything, null); return "returned";
                    case 9: camera.RemoveCommandBuffer((CameraEvent)25, buffer); return "returned";
                    case 10: return camera.commandBufferCount.ToString();
                }
                return "no step";
            }
            catch (Exception e)
            {
                return Caught(e);
            }
        }

        // ---- Light lists.
        public static string Light(Light light, int step)
        {
            CommandBuffer buffer = s_Buffer;
            try
            {
                switch (step)
                {
                    case 0:
                        light.AddCommandBuffer(LightEvent.BeforeShadowMapPass, buffer, ShadowMapPass.DirectionalCascade0);
                        light.AddCommandBuffer(LightEvent.BeforeShadowMapPass, buffer, ShadowMapPass.Spotlight);
                        light.AddCommandBuffer(LightEvent.AfterScreenspaceMask, buffer);
                        return light.commandBufferCount.ToString();
                    case 1:
                    {
                        CommandBuffer[] listed = light.GetCommandBuffers(LightEvent.BeforeShadowMapPass);
                        string text = listed.Length.ToString();
                        foreach (CommandBuffer b in listed)
                            text += " " + (Ptr(b) == Ptr(buffer) ? "same" : "other") + ":" + b.name;
                        return text + " " + light.GetCommandBuffers(LightEvent.BeforeShadowMap).Length;
                    }
                    case 2:
                        light.RemoveCommandBuffer(LightEvent.BeforeShadowMapPass, buffer);
                        return light.commandBufferCount + " " + light.GetCommandBuffers(LightEvent.BeforeShadowMapPass).Length;
                    case 3:
                        light.RemoveCommandBuffers(LightEvent.AfterScreenspaceMask);
                        return light.commandBufferCount.ToString();
                    case 4:
                        light.AddCommandBuffer(LightEvent.BeforeShadowMap, buffer);
                        light.AddCommandBuffer(LightEvent.AfterShadowMapPass, buffer);
                        light.RemoveAllCommandBuffers();
                        return light.commandBufferCount.ToString();
                    case 5: light.AddCommandBuffer((LightEvent)6, buffer); return "returned";
                    case 6: light.RemoveCommandBuffers((LightEvent)(-1)); return "returned";
                    case 7: light.GetCommandBuffers((LightEvent)6); return "returned";
                    case 8: light.AddCommandBuffer(LightEvent.BeforeShadowMap, null); return "returned";
                    case 9: light.RemoveCommandBuffer(LightEvent.AfterShadowMap, null); return "returned";
                    case 10: return light.commandBufferCount.ToString();
                    case 11: light.RemoveCommandBuffer((LightEvent)6, buffer); return "returned";
                    case 12: light.RemoveAllCommandBuffers(); return light.commandBufferCount.ToString();
                }
                return "no step";
            }
            catch (Exception e)
            {
                return Caught(e);
            }
        }

        public static string InternalCallNames(Type type, string prefix)
        {
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            Generic.List<string> names = new Generic.List<string>();
            foreach (MethodInfo method in type.GetMethods(all))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add(prefix + method.Name);
            return string.Join("\n", names.ToArray());
        }
        public static string CommandBufferCallNames() { return InternalCallNames(typeof(CommandBuffer), "MorixEngine.Rendering.CommandBuffer::"); }
    }
    // Buffers a script runs at once through Graphics.ExecuteCommandBuffer, outside any camera.
    public static class ImmediateCommandBufferScripts
    {
        // The world matrix of the drawn quad; the native test rasterises the same corners.
        public static Matrix4x4 QuadWorld() { return Matrix4x4.TRS(new Vector3(0.2f, -0.15f, 0.0f), Quaternion.identity, new Vector3(0.8f, 0.6f, 1.0f)); }

        static CommandBuffer Record(RenderTexture target, Mesh mesh, Material material, Color clear)
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.name = "Immediate";
            int temporary = Shader.PropertyToID("_ImmediateTemporary");
            // A temporary the buffer neither releases nor keeps: the call returns it to the pool.
            buffer.GetTemporaryRT(temporary, 16, 16, 0);
            buffer.SetRenderTarget(target);
            buffer.ClearRenderTarget(true, true, clear);
            buffer.DrawMesh(mesh, QuadWorld(), material, 0, 0);
            buffer.SetGlobalFloat("_ImmediateFloat", 0.625f);
            return buffer;
        }

        // Runs the buffer (on a compute queue when asked), then records over it and releases it:
        // what it drew is what it held at the call.
        public static void ClearAndDraw(RenderTexture target, Mesh mesh, Material material, bool async)
        {
            CommandBuffer buffer = Record(target, mesh, material, new Color(17.0f / 255.0f, 34.0f / 255.0f, 68.0f / 255.0f, 1.0f));
            if (async)
                Graphics.ExecuteCommandBufferAsync(buffer, ComputeQueueType.Default);
            else
                Graphics.ExecuteCommandBuffer(buffer);
            buffer.ClearRenderTarget(true, true, new Color(1.0f, 1.0f, 1.0f, 1.0f));
            buffer.Release();
        }

        public static string ImmediateFloat() { return Shader.GetGlobalFloat("_ImmediateFloat").ToString(System.Globalization.CultureInfo.InvariantCulture); }

        // A null buffer, then a released one: each throws for "buffer".
        public static string Refused()
        {
            string outcome = "";
            CommandBuffer released = new CommandBuffer();
            released.Release();
            foreach (CommandBuffer buffer in new CommandBuffer[] { null, released })
            {
                try
                {
                    Graphics.ExecuteCommandBuffer(buffer);
                    outcome += "returned;";
                }
                catch (ArgumentNullException e)
                {
                    outcome += e.GetType().Name + " '" + e.ParamName + "';";
                }
            }
            return outcome;
        }
    }
}
