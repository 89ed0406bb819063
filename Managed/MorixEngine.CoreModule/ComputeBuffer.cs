using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    [Flags]
    public enum ComputeBufferType
    {
        Default = 0,
        Raw = 1,
        Append = 2,
        Counter = 4,
        IndirectArguments = 256,
    }

    // A block of device memory of count elements of stride bytes that compute shaders read and
    // write. It holds its native buffer until Release (or its finalizer); after that every
    // call but Release throws.
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this, count, stride, type);
        }
        ~ComputeBuffer() { DestroyBuffer(this); }

        public void Dispose()
        {
            DestroyBuffer(this);
            GC.SuppressFinalize(this);
        }
        public void Release() { Dispose(); }

        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int stride { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void SetData(Array data) { SetData(data, 0, 0, Required(data).Length); }
        public void SetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count)
        {
            InternalSetData(data, managedBufferStartIndex, computeBufferStartIndex, count, ElementSize(data));
        }
        public void GetData(Array data) { GetData(data, 0, 0, Required(data).Length); }
        public void GetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count)
        {
            InternalGetData(data, managedBufferStartIndex, computeBufferStartIndex, count, ElementSize(data));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCounterValue(uint counterValue);
        // The source's hidden counter written into the destination at the byte offset.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffsetBytes);

        public IntPtr GetNativeBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeBufferPtr(this, out value);
            return value;
        }

        static Array Required(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            return data;
        }

        // Only arrays of plain values can travel as bytes.
        static int ElementSize(Array data)
        {
            Type element = Required(data).GetType().GetElementType();
            if (!element.IsValueType)
                throw new ArgumentException("Array passed to a compute buffer must hold value types, not " + element.FullName);
            return Marshal.SizeOf(element);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitBuffer(ComputeBuffer buf, int count, int stride, ComputeBufferType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void DestroyBuffer(ComputeBuffer buf);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count, int elemSize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalGetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count, int elemSize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeBufferPtr(ComputeBuffer self, out IntPtr value);
    }
}
