using System.Runtime.CompilerServices;
using MorixEngine;

namespace MorixEngine.Tilemaps
{
    // The renderer of the tilemap on its game object, which draws it in cached chunks of cells.
    public sealed class TilemapRenderer : Renderer
    {
        public enum SortOrder
        {
            BottomLeft = 0,
            BottomRight = 1,
            TopLeft = 2,
            TopRight = 3
        }

        public Vector3Int chunkSize { get { Vector3Int ret; get_chunkSize_Injected(out ret); return ret; } set { set_chunkSize_Injected(ref value); } }
        public extern int maxChunkCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int maxFrameAge { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern SortOrder sortOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int maskInteraction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_chunkSize_Injected(out Vector3Int ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_chunkSize_Injected(ref Vector3Int value);
    }
}
