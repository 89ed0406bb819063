using System.Runtime.CompilerServices;
using MorixEngine;

namespace MorixEngine
{
    // The layout of a grid's cells; only the rectangle exists.
    public enum CellLayout
    {
        Rectangle = 0
    }

    // The order in which the cell's axes map to the local axes.
    public enum CellSwizzle
    {
        XYZ = 0,
        XZY = 1,
        YXZ = 2,
        YZX = 3,
        ZXY = 4,
        ZYX = 5
    }

    // The cell-space interface of a component (a Grid, a Tilemap): every call goes through the
    // native layout's own conversions.
    public abstract class GridLayout : Behaviour
    {
        public Vector3 cellSize { get { Vector3 ret; get_cellSize_Injected(out ret); return ret; } }
        public Vector3 cellGap { get { Vector3 ret; get_cellGap_Injected(out ret); return ret; } }
        // The enumerations travel as their int32 values.
        public extern CellLayout cellLayout { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern CellSwizzle cellSwizzle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Bounds GetBoundsLocal(Vector3Int cellPosition) { Bounds ret; GetBoundsLocal_Injected(ref cellPosition, out ret); return ret; }
        public Vector3 CellToLocal(Vector3Int cellPosition) { Vector3 ret; CellToLocal_Injected(ref cellPosition, out ret); return ret; }
        public Vector3Int LocalToCell(Vector3 localPosition) { Vector3Int ret; LocalToCell_Injected(ref localPosition, out ret); return ret; }
        public Vector3 CellToLocalInterpolated(Vector3 cellPosition) { Vector3 ret; CellToLocalInterpolated_Injected(ref cellPosition, out ret); return ret; }
        public Vector3 LocalToCellInterpolated(Vector3 localPosition) { Vector3 ret; LocalToCellInterpolated_Injected(ref localPosition, out ret); return ret; }
        public Vector3 CellToWorld(Vector3Int cellPosition) { Vector3 ret; CellToWorld_Injected(ref cellPosition, out ret); return ret; }
        public Vector3Int WorldToCell(Vector3 worldPosition) { Vector3Int ret; WorldToCell_Injected(ref worldPosition, out ret); return ret; }
        public Vector3 LocalToWorld(Vector3 localPosition) { Vector3 ret; LocalToWorld_Injected(ref localPosition, out ret); return ret; }
        public Vector3 WorldToLocal(Vector3 worldPosition) { Vector3 ret; WorldToLocal_Injected(ref worldPosition, out ret); return ret; }
        public Vector3 GetLayoutCellCenter() { Vector3 ret; GetLayoutCellCenter_Injected(out ret); return ret; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellSize_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellGap_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBoundsLocal_Injected(ref Vector3Int cellPosition, out Bounds ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CellToLocal_Injected(ref Vector3Int cellPosition, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LocalToCell_Injected(ref Vector3 localPosition, out Vector3Int ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CellToLocalInterpolated_Injected(ref Vector3 cellPosition, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LocalToCellInterpolated_Injected(ref Vector3 localPosition, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CellToWorld_Injected(ref Vector3Int cellPosition, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void WorldToCell_Injected(ref Vector3 worldPosition, out Vector3Int ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LocalToWorld_Injected(ref Vector3 localPosition, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void WorldToLocal_Injected(ref Vector3 worldPosition, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLayoutCellCenter_Injected(out Vector3 ret);
    }

    // A regular cell space from its size, gap, layout and swizzle.
    public sealed class Grid : GridLayout
    {
        public new Vector3 cellSize
        {
            get { Vector3 ret; get_cellSize_Injected(out ret); return ret; }
            set { set_cellSize_Injected(ref value); }
        }
        public new Vector3 cellGap
        {
            get { Vector3 ret; get_cellGap_Injected(out ret); return ret; }
            set { set_cellGap_Injected(ref value); }
        }
        public new extern CellLayout cellLayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public new extern CellSwizzle cellSwizzle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static Vector3 Swizzle(CellSwizzle swizzle, Vector3 position) { Vector3 ret; Swizzle_Injected((int)swizzle, ref position, out ret); return ret; }
        public static Vector3 InverseSwizzle(CellSwizzle swizzle, Vector3 position) { Vector3 ret; InverseSwizzle_Injected((int)swizzle, ref position, out ret); return ret; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellSize_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_cellSize_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellGap_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_cellGap_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Swizzle_Injected(int swizzle, ref Vector3 position, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InverseSwizzle_Injected(int swizzle, ref Vector3 position, out Vector3 ret);
    }
}
