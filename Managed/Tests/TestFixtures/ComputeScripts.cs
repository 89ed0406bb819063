using System;
using MorixEngine;
using Generic = System.Collections.Generic;

namespace Morix.Tests
{
    // Scripts driving compute shaders the test made and compute buffers they make themselves;
    // results as Outcome texts. Buffers made here stay referenced until ReleaseBuffers, so the
    // collector cannot take them while the test looks at their native side.
    public static class ComputeScripts
    {
        static readonly Generic.List<ComputeBuffer> s_Buffers = new Generic.List<ComputeBuffer>();

        public static ComputeBuffer NewBuffer(int count, int stride, int type)
        {
            ComputeBuffer buffer = new ComputeBuffer(count, stride, (ComputeBufferType)type);
            s_Buffers.Add(buffer);
            return buffer;
        }

        public static string MakeBuffer(int count, int stride)
        {
            return Outcome.Of(() => NewBuffer(count, stride, 0));
        }

        public static void ReleaseBuffers()
        {
            foreach (ComputeBuffer buffer in s_Buffers)
                buffer.Release();
            s_Buffers.Clear();
        }

        // Released by another thread, as the collector's finalizer thread would.
        public static void ReleaseOnAnotherThread(ComputeBuffer buffer)
        {
            System.Threading.Thread thread = new System.Threading.Thread(() => buffer.Release());
            thread.Start();
            thread.Join();
        }

        public static string FindKernel(ComputeShader shader, string name) { return Outcome.Value(() => shader.FindKernel(name)); }
        public static string HasKernel(ComputeShader shader, string name) { return Outcome.Value(() => shader.HasKernel(name)); }

        // The outcome, then the three sizes as the call left them (9 before it).
        public static string ThreadGroupSizes(ComputeShader shader, int kernel)
        {
            uint x = 9, y = 9, z = 9;
            string outcome = "returned";
            try
            {
                shader.GetKernelThreadGroupSizes(kernel, out x, out y, out z);
            }
            catch (Exception exception)
            {
                outcome = exception.GetType().FullName + "|" + exception.Message;
            }
            return outcome + " " + x + "," + y + "," + z;
        }

        // Every setter once, by name, the way scripts write values.
        public static string SetValues(ComputeShader shader)
        {
            return Outcome.Of(() =>
            {
                shader.SetFloat("f", 1.5f);
                shader.SetInt("i", -3);
                shader.SetBool("b", true);
                shader.SetVector("v", new Vector4(1, 2, 3, 4));
                Matrix4x4 m = Matrix4x4.identity;
                m.m03 = 7;
                shader.SetMatrix("m", m);
                shader.SetFloats("fs", 5, 6, 7);
                shader.SetInts("is", 8, 9);
                shader.SetVectorArray("va", new Vector4[] {new Vector4(10, 11, 12, 13), new Vector4(14, 15, 16, 17)});
                shader.SetMatrixArray("ma", new Matrix4x4[] {Matrix4x4.identity});
            });
        }

        public static string SetNullArrays(ComputeShader shader)
        {
            return Outcome.Of(() =>
            {
                shader.SetFloats("fs", null);
                shader.SetInts("is", null);
                shader.SetVectorArray("va", null);
                shader.SetMatrixArray("ma", null);
            });
        }

        public static string SetTexture(ComputeShader shader, int kernel, string name, Texture texture)
        {
            return Outcome.Of(() => shader.SetTexture(kernel, name, texture));
        }

        public static string SetTextureFromGlobal(ComputeShader shader, int kernel, string name, string global)
        {
            return Outcome.Of(() => shader.SetTextureFromGlobal(kernel, name, global));
        }

        public static string SetBuffer(ComputeShader shader, int kernel, string name, ComputeBuffer buffer)
        {
            return Outcome.Of(() => shader.SetBuffer(kernel, name, buffer));
        }

        public static string Dispatch(ComputeShader shader, int kernel)
        {
            return Outcome.Of(() => shader.Dispatch(kernel, 2, 3, 4));
        }

        public static string DispatchIndirect(ComputeShader shader, int kernel, ComputeBuffer arguments, int offset)
        {
            return Outcome.Of(() => shader.DispatchIndirect(kernel, arguments, (uint)offset));
        }

        public static string Count(ComputeBuffer buffer) { return Outcome.Value(() => buffer.count); }
        public static string Stride(ComputeBuffer buffer) { return Outcome.Value(() => buffer.stride); }
        public static string Release(ComputeBuffer buffer) { return Outcome.Of(() => buffer.Release()); }
        public static string SetCounterValue(ComputeBuffer buffer, int value) { return Outcome.Of(() => buffer.SetCounterValue((uint)value)); }
        public static string CopyCount(ComputeBuffer source, ComputeBuffer destination, int offset)
        {
            return Outcome.Of(() => ComputeBuffer.CopyCount(source, destination, offset));
        }
        public static string NativePointer(ComputeBuffer buffer) { return Outcome.Value(() => (long)buffer.GetNativeBufferPtr()); }

        // count integers 1, 2, ... from the array start (of an array of length ints) into the
        // buffer at its start.
        public static string SetInts(ComputeBuffer buffer, int length, int arrayStart, int bufferStart, int count)
        {
            int[] values = new int[length];
            for (int i = 0; i < length; ++i)
                values[i] = i + 1;
            return Outcome.Of(() => buffer.SetData(values, arrayStart, bufferStart, count));
        }

        // The whole buffer read back as integers, joined with commas, or the outcome of a failed read.
        public static string GetInts(ComputeBuffer buffer, int length)
        {
            int[] values = new int[length];
            string outcome = Outcome.Of(() => buffer.GetData(values));
            return outcome == "returned" ? string.Join(",", Array.ConvertAll(values, v => v.ToString())) : outcome;
        }

        // A range read into a short array: the outcome and the array after.
        public static string GetIntsRange(ComputeBuffer buffer, int length, int arrayStart, int bufferStart, int count)
        {
            int[] values = new int[length];
            string outcome = Outcome.Of(() => buffer.GetData(values, arrayStart, bufferStart, count));
            return outcome + " " + string.Join(",", Array.ConvertAll(values, v => v.ToString()));
        }

        // An array of references cannot travel as bytes.
        public static string SetStrings(ComputeBuffer buffer)
        {
            return Outcome.Of(() => buffer.SetData(new string[] {"a", "b"}));
        }
    }
}
