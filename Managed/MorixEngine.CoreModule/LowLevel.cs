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
        public bool ready { get { return Cache_IsReady(m_Handle); } }
        public bool readOnly { get { return Cache_IsReadonly(m_Handle); } }
        public string path { get { return Cache_GetPath(m_Handle); } }
        // The cache's position in the list of caches, -1 once it has been removed.
        public int index { get { return Cache_GetIndex(m_Handle); } }
        public long spaceFree { get { return Cache_GetSpaceFree(m_Handle); } }
        public long maximumAvailableStorageSpace
        {
            get { return Cache_GetMaximumDiskSpaceAvailable(m_Handle); }
            set { Cache_SetMaximumDiskSpaceAvailable(m_Handle, value); }
        }
        public long spaceOccupied { get { return Cache_GetCachingDiskSpaceUsed(m_Handle); } }
        public int expirationDelay
        {
            get { return Cache_GetExpirationDelay(m_Handle); }
            set { Cache_SetExpirationDelay(m_Handle, value); }
        }

        public bool ClearCache() { return Cache_ClearCache(m_Handle); }
        public bool ClearCache(int expiration) { return Cache_ClearCache_Expiration(m_Handle, expiration); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Cache_IsValid(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Cache_IsReady(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Cache_IsReadonly(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Cache_GetPath(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Cache_GetIndex(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern long Cache_GetSpaceFree(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern long Cache_GetMaximumDiskSpaceAvailable(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Cache_SetMaximumDiskSpaceAvailable(int handle, long value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern long Cache_GetCachingDiskSpaceUsed(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Cache_GetExpirationDelay(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Cache_SetExpirationDelay(int handle, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Cache_ClearCache(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Cache_ClearCache_Expiration(int handle, int expiration);
    }
}
