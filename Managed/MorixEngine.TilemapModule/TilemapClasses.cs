using System;
using System.Runtime.InteropServices;
using MorixEngine;

namespace MorixEngine.Tilemaps
{
    // What a tile may hold fixed against later tile data, and the tilemap's own bits.
    [Flags]
    public enum TileFlags
    {
        None = 0,
        LockColor = 1,
        LockTransform = 2,
        InstantiateGameObjectRuntimeOnly = 4,
        LockAll = LockColor | LockTransform
    }

    // What a tile looks like in its cell: the fields in the order the tilemap reads them.
    [StructLayout(LayoutKind.Sequential)]
    public struct TileData
    {
        Sprite m_Sprite;
        Color m_Color;
        Matrix4x4 m_Transform;
        GameObject m_GameObject;
        TileFlags m_Flags;
        Tile.ColliderType m_ColliderType;

        public Sprite sprite { get { return m_Sprite; } set { m_Sprite = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public GameObject gameObject { get { return m_GameObject; } set { m_GameObject = value; } }
        public TileFlags flags { get { return m_Flags; } set { m_Flags = value; } }
        public Tile.ColliderType colliderType { get { return m_ColliderType; } set { m_ColliderType = value; } }
    }

    // How a tile animates: its frame sprites, its speed and its start time.
    [StructLayout(LayoutKind.Sequential)]
    public struct TileAnimationData
    {
        Sprite[] m_AnimatedSprites;
        float m_AnimationSpeed;
        float m_AnimationStartTime;

        public Sprite[] animatedSprites { get { return m_AnimatedSprites; } set { m_AnimatedSprites = value; } }
        public float animationSpeed { get { return m_AnimationSpeed; } set { m_AnimationSpeed = value; } }
        public float animationStartTime { get { return m_AnimationStartTime; } set { m_AnimationStartTime = value; } }
    }

    // The tilemap a tile script is called for; the engine sets its first field before each call.
    public class ITilemap
    {
        internal Tilemap m_Tilemap;

        internal ITilemap() {}

        static ITilemap CreateInstance() { return new ITilemap(); }

        public Tilemap tilemap { get { return m_Tilemap; } }
        public Vector3Int origin { get { return m_Tilemap.origin; } }
        public Vector3Int size { get { return m_Tilemap.size; } }

        public TileBase GetTile(Vector3Int position) { return m_Tilemap.GetTile(position); }
        public T GetTile<T>(Vector3Int position) where T : TileBase { return m_Tilemap.GetTile(position) as T; }
        // What tile scripts call to have a cell ask its tile for fresh data.
        public void RefreshTile(Vector3Int position) { m_Tilemap.RefreshTile(position); }
    }

    // The base of every tile asset: a scriptable object whose methods the tilemap calls.
    public abstract class TileBase : ScriptableObject
    {
        public virtual void RefreshTile(Vector3Int position, ITilemap tilemap) { tilemap.RefreshTile(position); }
        public virtual void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) {}
        public virtual bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData) { return false; }
        public virtual bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go) { return false; }
    }

    // A tile showing one sprite with a colour, a matrix and flags.
    public class Tile : TileBase
    {
        public enum ColliderType
        {
            None = 0,
            Sprite = 1,
            Grid = 2
        }

        public Sprite m_Sprite;
        public Color m_Color = new Color(1f, 1f, 1f, 1f);
        public Matrix4x4 m_Transform = Matrix4x4.identity;
        public GameObject m_InstancedGameObject;
        public TileFlags m_Flags = TileFlags.LockColor;
        public ColliderType m_ColliderType = ColliderType.Sprite;

        public Sprite sprite { get { return m_Sprite; } set { m_Sprite = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public GameObject gameObject { get { return m_InstancedGameObject; } set { m_InstancedGameObject = value; } }
        public TileFlags flags { get { return m_Flags; } set { m_Flags = value; } }
        public ColliderType colliderType { get { return m_ColliderType; } set { m_ColliderType = value; } }

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.sprite = m_Sprite;
            tileData.color = m_Color;
            tileData.transform = m_Transform;
            tileData.gameObject = m_InstancedGameObject;
            tileData.flags = m_Flags;
            tileData.colliderType = m_ColliderType;
        }
    }
}
