using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum LightmapsMode
    {
        NonDirectional = 0,
        CombinedDirectional = 1,
    }

    // One lightmap: its colour, its directional part and its shadow mask (each may be null).
    public sealed class LightmapData
    {
        internal Texture2D m_Light;
        internal Texture2D m_Dir;
        internal Texture2D m_ShadowMask;

        public Texture2D lightmapColor { get { return m_Light; } set { m_Light = value; } }
        public Texture2D lightmapDir { get { return m_Dir; } set { m_Dir = value; } }
        public Texture2D shadowMask { get { return m_ShadowMask; } set { m_ShadowMask = value; } }
    }

    // The scene's lightmaps and how they are used; the light probe set is in LightProbes.cs.
    public sealed partial class LightmapSettings
    {
        // A new array of the lightmaps on every read; a new array replaces them all (a null
        // element is refused and changes nothing).
        public static extern LightmapData[] lightmaps
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern LightmapsMode lightmapsMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Reset();
    }

    // Lets engine code fill lists without allocating: the list's item array, and its count set
    // in place (never past the item array).
    internal static class NoAllocHelpers
    {
        public static void ResizeListOf<T>(List<T> list, int size) { ResizeList(list, size); }
        public static T[] ExtractArrayOf<T>(List<T> list) { return (T[])ExtractArrayFromList(list); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ResizeList(object list, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Array ExtractArrayFromList(object list);
    }
}
