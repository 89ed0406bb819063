using System;
using System.Runtime.CompilerServices;
using MorixEngine;

namespace MorixEngine.Tilemaps
{
    // A tilemap: one tile per cell of its grid, with the data the tile assets give each cell.
    public sealed class Tilemap : GridLayout
    {
        public extern Grid layoutGrid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Bounds localBounds { get { Bounds ret; get_localBounds_Injected(out ret); return ret; } }
        public extern float animationFrameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color color { get { Color ret; get_color_Injected(out ret); return ret; } set { set_color_Injected(ref value); } }
        public Vector3Int origin { get { Vector3Int ret; get_origin_Injected(out ret); return ret; } set { set_origin_Injected(ref value); } }
        public Vector3Int size { get { Vector3Int ret; get_size_Injected(out ret); return ret; } set { set_size_Injected(ref value); } }
        public Vector3 tileAnchor { get { Vector3 ret; get_tileAnchor_Injected(out ret); return ret; } set { set_tileAnchor_Injected(ref value); } }
        public extern int orientation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Matrix4x4 orientationMatrix { get { Matrix4x4 ret; get_orientationMatrix_Injected(out ret); return ret; } set { set_orientationMatrix_Injected(ref value); } }

        public TileBase GetTile(Vector3Int position) { return GetTileAsset_Injected(ref position) as TileBase; }
        public T GetTile<T>(Vector3Int position) where T : TileBase { return GetTileAsset_Injected(ref position) as T; }
        public TileBase[] GetTilesBlock(BoundsInt bounds)
        {
            Vector3Int position = bounds.position;
            Vector3Int blockSize = bounds.size;
            Object[] found = GetTileAssetsBlock_Injected(ref position, ref blockSize);
            TileBase[] tiles = new TileBase[found.Length];
            for (int i = 0; i < found.Length; ++i)
                tiles[i] = found[i] as TileBase;
            return tiles;
        }
        public Object[] GetTileAssetsBlock(Vector3Int position, Vector3Int blockSize) { return GetTileAssetsBlock_Injected(ref position, ref blockSize); }
        public void SetTile(Vector3Int position, TileBase tile) { SetTileAsset_Injected(ref position, tile); }
        public void SetTiles(Vector3Int[] positionArray, TileBase[] tileArray) { SetTileAssets(positionArray, tileArray); }
        public void SetTilesBlock(BoundsInt position, TileBase[] tileArray)
        {
            Vector3Int at = position.position;
            Vector3Int blockSize = position.size;
            INTERNAL_CALL_SetTileAssetsBlock_Injected(ref at, ref blockSize, tileArray);
        }
        public void RefreshTile(Vector3Int position) { RefreshTile_Injected(ref position); }
        public void SwapTile(TileBase changeTile, TileBase newTile) { SwapTileAsset(changeTile, newTile); }
        public bool HasTile(Vector3Int position) { return GetTileAsset_Injected(ref position) != null; }
        public int GetUsedTilesNonAlloc(TileBase[] usedTiles) { return Internal_GetUsedTilesNonAlloc(usedTiles); }
        public Sprite GetSprite(Vector3Int position) { return GetSprite_Injected(ref position); }
        public Matrix4x4 GetTransformMatrix(Vector3Int position) { Matrix4x4 ret; GetTransformMatrix_Injected(ref position, out ret); return ret; }
        public void SetTransformMatrix(Vector3Int position, Matrix4x4 transform) { SetTransformMatrix_Injected(ref position, ref transform); }
        public Color GetColor(Vector3Int position) { Color ret; GetColor_Injected(ref position, out ret); return ret; }
        public void SetColor(Vector3Int position, Color color) { SetColor_Injected(ref position, ref color); }
        public TileFlags GetTileFlags(Vector3Int position) { return (TileFlags)GetTileFlags_Injected(ref position); }
        public void SetTileFlags(Vector3Int position, TileFlags flags) { SetTileFlags_Injected(ref position, (int)flags); }
        public void AddTileFlags(Vector3Int position, TileFlags flags) { AddTileFlags_Injected(ref position, (int)flags); }
        public void RemoveTileFlags(Vector3Int position, TileFlags flags) { RemoveTileFlags_Injected(ref position, (int)flags); }
        public GameObject GetInstantiatedObject(Vector3Int position) { return GetInstantiatedObject_Injected(ref position); }
        public void SetColliderType(Vector3Int position, Tile.ColliderType colliderType) { SetColliderType_Injected(ref position, (int)colliderType); }
        public Tile.ColliderType GetColliderType(Vector3Int position) { return (Tile.ColliderType)GetColliderType_Injected(ref position); }
        public void FloodFill(Vector3Int position, TileBase tile) { FloodFillTileAsset_Injected(ref position, tile); }
        public void BoxFill(Vector3Int position, TileBase tile, int startX, int startY, int endX, int endY) { BoxFillTileAsset_Injected(ref position, tile, startX, startY, endX, endY); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_localBounds_Injected(out Bounds ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_color_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_color_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_origin_Injected(out Vector3Int ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_origin_Injected(ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_size_Injected(out Vector3Int ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_size_Injected(ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_tileAnchor_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_tileAnchor_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_orientationMatrix_Injected(out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_orientationMatrix_Injected(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetTileAsset_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object[] GetTileAssetsBlock_Injected(ref Vector3Int position, ref Vector3Int blockDimensions);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTileAsset_Injected(ref Vector3Int position, Object tile);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTileAssets(Vector3Int[] positionArray, Object[] tileArray);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetTileAssetsBlock_Injected(ref Vector3Int position, ref Vector3Int blockDimensions, Object[] tileArray);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RefreshTile_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RefreshAllTiles();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SwapTileAsset(Object changeTile, Object newTile);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool ContainsTileAsset(Object tileAsset);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetUsedTilesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetUsedTilesNonAlloc(Object[] usedTiles);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Sprite GetSprite_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTransformMatrix_Injected(ref Vector3Int position, out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTransformMatrix_Injected(ref Vector3Int position, ref Matrix4x4 transform);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor_Injected(ref Vector3Int position, out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor_Injected(ref Vector3Int position, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTileFlags_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTileFlags_Injected(ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddTileFlags_Injected(ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveTileFlags_Injected(ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern GameObject GetInstantiatedObject_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColliderType_Injected(ref Vector3Int position, int colliderType);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetColliderType_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FloodFillTileAsset_Injected(ref Vector3Int position, Object tile);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void BoxFillTileAsset_Injected(ref Vector3Int position, Object tile, int startX, int startY, int endX, int endY);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearAllTiles();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResizeBounds();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CompressBounds();
    }
}
