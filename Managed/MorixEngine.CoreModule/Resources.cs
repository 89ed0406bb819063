using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A background load of the resources under one path; its asset is the first of them that
    // fits the type asked for, read once the load has completed.
    [StructLayout(LayoutKind.Sequential)]
    public class ResourceRequest : AsyncOperation
    {
        internal string m_Path;
        internal Type m_Type;

        public Object asset { get { return Resources.Load(m_Path, m_Type); } }
    }

    // The assets the build stored by path ("Resources" folders): paths are relative, with
    // slashes, without extension, and compared without case.
    public static class Resources
    {
        public static Object Load(string path) { return Load(path, typeof(Object)); }
        public static T Load<T>(string path) where T : Object { return (T)Load(path, typeof(T)); }

        public static ResourceRequest LoadAsync(string path) { return LoadAsync(path, typeof(Object)); }
        public static ResourceRequest LoadAsync(string path, Type type)
        {
            ResourceRequest request = LoadAsyncInternal(path);
            request.m_Path = path;
            request.m_Type = type;
            return request;
        }

        public static Object[] LoadAll(string path) { return LoadAll(path, typeof(Object)); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] FindObjectsOfTypeAll(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object Load(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern ResourceRequest LoadAsyncInternal(string path);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] LoadAll(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object GetBuiltinResource(Type type, string path);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnloadAsset(Object assetToUnload);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AsyncOperation UnloadUnusedAssets();
    }
}
