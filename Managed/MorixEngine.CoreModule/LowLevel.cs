using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The job-safety handle of a native container: the engine's version node and the version
    // the handle was made with, whose three lowest bits are its permissions. A failed check
    // throws InvalidOperationException.
    [StructLayout(LayoutKind.Sequential)]
    public struct AtomicSafetyHandle
    {
        internal IntPtr versionNode;
        internal int version;

        public static AtomicSafetyHandle Create()
        {
            AtomicSafetyHandle handle;
            Create_Injected(out handle);
            return handle;
        }

        public static void Release(AtomicSafetyHandle handle) { Release_Injected(ref handle); }
        public static void EnforceAllBufferJobsHaveCompletedAndRelease(AtomicSafetyHandle handle) { EnforceAllBufferJobsHaveCompletedAndRelease_Injected(ref handle); }
        public static void CheckReadAndThrow(AtomicSafetyHandle handle) { CheckReadAndThrowNoEarlyOut_Injected(ref handle); }
        public static void CheckWriteAndThrow(AtomicSafetyHandle handle) { CheckWriteAndThrowNoEarlyOut_Injected(ref handle); }
        public static void CheckDeallocateAndThrow(AtomicSafetyHandle handle) { CheckDeallocateAndThrow_Injected(ref handle); }
        public static void CheckWriteAndBumpSecondaryVersion(AtomicSafetyHandle handle) { CheckWriteAndBumpSecondaryVersion_Injected(ref handle); }
        public static void CheckGetSecondaryDataPointerAndThrow(AtomicSafetyHandle handle) { CheckGetSecondaryDataPointerAndThrow_Injected(ref handle); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Create_Injected(out AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Release_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PrepareUndisposable(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UseSecondaryVersion(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CheckWriteAndBumpSecondaryVersion_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EnforceAllBufferJobsHaveCompletedAndRelease_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CheckReadAndThrowNoEarlyOut_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CheckWriteAndThrowNoEarlyOut_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CheckDeallocateAndThrow_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CheckGetSecondaryDataPointerAndThrow_Injected(ref AtomicSafetyHandle handle);
    }

    // Raw native memory. Allocators: 2 temporary (this frame), 3 temporary for jobs, 4
    // persistent; any other number allocates nothing. Sizes are 32-bit; a negative size copies,
    // clears or allocates nothing.
    public static unsafe class UnsafeUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void* Malloc(int size, int alignment, int allocator);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Free(void* memory, int allocator);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MemCpy(void* destination, void* source, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MemMove(void* destination, void* source, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MemClear(void* destination, int size);
        // The size of a value of the type without the object header; 0 for null.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int SizeOfStruct(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LogError(string message, string filename, int linenumber);
    }

    // The id of a PropertyName (ValueTypes.cs) is the CRC-32 of the name's UTF-8 bytes.
    public static class PropertyNameUtils
    {
        public static PropertyName PropertyNameFromString(string name)
        {
            PropertyName result;
            PropertyNameFromString_Injected(name, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PropertyNameFromString_Injected(string name, out PropertyName result);
    }

    public static class ScriptingRuntime
    {
        // The names of the game's assemblies that are loaded.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetAllUserAssemblies();
    }

    // A download cache, known by its handle.
    [StructLayout(LayoutKind.Sequential)]
    public struct Cache
    {
        int m_Handle;

        public bool valid { get { return Cache_IsValid(m_Handle); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Cache_IsValid(int handle);
    }
}
