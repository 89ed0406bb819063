using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using MorixEngine;
using MorixEngine.Tilemaps;

// Tiles as games write them, for the tilemap tests: each records what the tilemap asked of it
// in TileLog, which the tests take.
public static class TileLog
{
    static List<string> s_Entries = new List<string>();
    public static void Add(string entry) { s_Entries.Add(entry); }
    public static string Take()
    {
        string text = string.Join(";", s_Entries.ToArray());
        s_Entries.Clear();
        return text;
    }
}

static class Cells
{
    public static Vector3Int Make(int x, int y, int z) { Vector3Int c = new Vector3Int(); c.x = x; c.y = y; c.z = z; return c; }
    public static string Text(Vector3Int c) { return c.x + "," + c.y + "," + c.z; }
}

// Its data from its fields.
public class SpriteTile : TileBase
{
    public Sprite m_Sprite;
    public Color m_Color = new Color(1f, 1f, 1f, 1f);
    public Matrix4x4 m_Transform = Matrix4x4.identity;
    public TileFlags m_Flags;
    public Tile.ColliderType m_ColliderType = Tile.ColliderType.Sprite;
    public bool m_HadTilemap;

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        TileLog.Add("data " + Cells.Text(position) + " " + (tilemap != null && tilemap.tilemap != null ? "tilemap" : "none") + " " +
                    tileData.color.r.ToString(CultureInfo.InvariantCulture) + " " + (tileData.sprite == null ? "nosprite" : "sprite"));
        tileData.sprite = m_Sprite;
        tileData.color = m_Color;
        tileData.transform = m_Transform;
        tileData.flags = m_Flags;
        tileData.colliderType = m_ColliderType;
    }
}

// Only RefreshTile: no GetTileData below TileBase.
public class RefreshOnlyTile : TileBase
{
    public override void RefreshTile(Vector3Int position, ITilemap tilemap)
    {
        TileLog.Add("refresh " + Cells.Text(position));
        tilemap.RefreshTile(position);
    }
}

// Throws from the method its mode names: 0 RefreshTile, 1 GetTileData, 2 GetTileAnimationData, 3 StartUp.
public class ThrowingTile : TileBase
{
    public int m_Mode;

    public override void RefreshTile(Vector3Int position, ITilemap tilemap)
    {
        if (m_Mode == 0)
            throw new InvalidOperationException("refresh went wrong");
        tilemap.RefreshTile(position);
    }
    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        if (m_Mode == 1)
            throw new InvalidOperationException("data went wrong");
    }
    public override bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
    {
        if (m_Mode == 2)
            throw new InvalidOperationException("animation went wrong");
        return false;
    }
    public override bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go)
    {
        if (m_Mode == 3)
            throw new InvalidOperationException("start-up went wrong");
        return true;
    }
}

// A sprite tile that animates through its frames.
public class AnimatedTile : SpriteTile
{
    public Sprite[] m_Frames;
    public float m_Speed = 1f;
    public float m_Start;
    public bool m_Animate = true;

    public override bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
    {
        TileLog.Add("animation " + tileAnimationData.animationSpeed.ToString(CultureInfo.InvariantCulture) + " " +
                    (tileAnimationData.animatedSprites == null ? "null" : "array"));
        tileAnimationData.animatedSprites = m_Frames;
        tileAnimationData.animationSpeed = m_Speed;
        tileAnimationData.animationStartTime = m_Start;
        return m_Animate;
    }
}

// Refreshes itself twice and its four neighbours.
public class NeighbourTile : SpriteTile
{
    public override void RefreshTile(Vector3Int position, ITilemap tilemap)
    {
        tilemap.RefreshTile(position);
        tilemap.RefreshTile(position);
        tilemap.RefreshTile(Cells.Make(position.x - 1, position.y, position.z));
        tilemap.RefreshTile(Cells.Make(position.x + 1, position.y, position.z));
        tilemap.RefreshTile(Cells.Make(position.x, position.y - 1, position.z));
        tilemap.RefreshTile(Cells.Make(position.x, position.y + 1, position.z));
    }
}

// Spawns its game object and records what StartUp got.
public class SpawningTile : SpriteTile
{
    public GameObject m_Prefab;

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        base.GetTileData(position, tilemap, ref tileData);
        tileData.gameObject = m_Prefab;
    }
    public override bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go)
    {
        TileLog.Add("startup " + Cells.Text(position) + " " + (go == null ? "null" : go.name));
        return true;
    }
}

// Edits its tilemap from inside its calls: its data places tiles elsewhere (during a flush),
// its refresh swaps one asset for another.
public class EditingTile : SpriteTile
{
    public TileBase m_Placed;
    public TileBase m_SwapFrom;
    public TileBase m_SwapTo;

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        base.GetTileData(position, tilemap, ref tileData);
        if (m_Placed != null && position.x < 6)
        {
            Vector3Int[] cells = { Cells.Make(position.x + 10, position.y, 0), Cells.Make(position.x + 20, position.y, 0) };
            tilemap.tilemap.SetTiles(cells, new TileBase[] { m_Placed, m_Placed });
        }
    }
    public override void RefreshTile(Vector3Int position, ITilemap tilemap)
    {
        tilemap.RefreshTile(position);
        if (m_SwapFrom != null)
            tilemap.tilemap.SwapTile(m_SwapFrom, m_SwapTo);
    }
}

public static class TileScripts
{
    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

    public static ScriptableObject Make(string className) { return ScriptableObject.CreateInstance(typeof(TileScripts).Assembly.GetType(className)); }
    public static void SetSprite(SpriteTile tile, Sprite sprite) { tile.m_Sprite = sprite; }
    public static void SetLook(SpriteTile tile, float red, int flags, int colliderType, float translateY)
    {
        tile.m_Color = new Color(red, 0.5f, 0.25f, 1f);
        Matrix4x4 m = Matrix4x4.identity;
        m.m13 = translateY;
        tile.m_Transform = m;
        tile.m_Flags = (TileFlags)flags;
        tile.m_ColliderType = (Tile.ColliderType)colliderType;
    }
    public static void SetMode(ThrowingTile tile, int mode) { tile.m_Mode = mode; }
    public static void SetFrames(AnimatedTile tile, Sprite first, Sprite second, float speed, float start)
    {
        tile.m_Frames = new Sprite[] { first, null, second };
        tile.m_Speed = speed;
        tile.m_Start = start;
    }
    public static void SetPrefab(SpawningTile tile, GameObject prefab) { tile.m_Prefab = prefab; }
    public static void SetEditing(EditingTile tile, TileBase placed, TileBase swapFrom, TileBase swapTo)
    {
        tile.m_Placed = placed;
        tile.m_SwapFrom = swapFrom;
        tile.m_SwapTo = swapTo;
    }
    public static string TakeLog() { return TileLog.Take(); }

    // The internal calls the managed Tilemap or TilemapRenderer declares, by name.
    public static string DeclaredCalls(bool renderer)
    {
        List<string> names = new List<string>();
        foreach (MethodInfo method in (renderer ? typeof(TilemapRenderer) : typeof(Tilemap)).GetMethods(BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly))
            if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                names.Add(method.Name);
        names.Sort(string.CompareOrdinal);
        return string.Join(" ", names.ToArray());
    }

    // Every call once on a tilemap with the tiles given, one "name=value" item each.
    public static string EveryCall(Tilemap tilemap, TileBase a, TileBase b)
    {
        try
        {
            Vector3Int zero = Cells.Make(0, 0, 0);
            Vector3Int one = Cells.Make(1, 0, 0);
            tilemap.animationFrameRate = 3f;
            tilemap.color = new Color(1f, 0.5f, 1f, 1f);
            tilemap.tileAnchor = new Vector3(0.25f, 0.75f, 0f);
            tilemap.orientation = 6;
            Matrix4x4 custom = Matrix4x4.identity;
            custom.m00 = 2f;
            tilemap.orientationMatrix = custom;
            tilemap.SetTile(zero, a);
            tilemap.SetTiles(new Vector3Int[] { one, Cells.Make(2, 0, 0), Cells.Make(3, 0, 0) }, new TileBase[] { b, a });
            BoundsInt block = new BoundsInt();
            block.position = Cells.Make(0, 1, 0);
            block.size = Cells.Make(2, 1, 1);
            tilemap.SetTilesBlock(block, new TileBase[] { a, b });
            Matrix4x4 moved = Matrix4x4.identity;
            moved.m03 = 4f;
            tilemap.SetTransformMatrix(one, moved);
            tilemap.SetColor(one, new Color(0f, 1f, 0f, 1f));
            tilemap.SetTileFlags(one, (TileFlags)0x40);
            tilemap.AddTileFlags(one, TileFlags.LockTransform);
            tilemap.RemoveTileFlags(one, (TileFlags)0x40);
            tilemap.SetColliderType(one, Tile.ColliderType.Grid);
            TileBase[] used = new TileBase[1];
            int written = tilemap.GetUsedTilesNonAlloc(used);
            block.position = zero;
            block.size = Cells.Make(2, 2, 1);
            TileBase[] read = tilemap.GetTilesBlock(block);
            string text = "rate=" + F(tilemap.animationFrameRate) + " green=" + F(tilemap.color.g) + " anchor=" + F(tilemap.tileAnchor.y) +
                          " orientation=" + tilemap.orientation + " m00=" + F(tilemap.orientationMatrix.m00) +
                          " origin=" + Cells.Text(tilemap.origin) + " size=" + Cells.Text(tilemap.size) +
                          " bounds=" + F(tilemap.localBounds.extents.x) + " grid=" + (tilemap.layoutGrid == null ? "null" : "grid") +
                          " tile0=" + (tilemap.GetTile(zero) == a) + " tile1=" + (tilemap.GetTile(one) == b) +
                          " empty=" + (tilemap.GetTile(Cells.Make(9, 9, 0)) == null) + " has=" + tilemap.HasTile(one) +
                          " block=" + read.Length + ":" + (read[0] == a) + (read[1] == b) + (read[2] == a) + (read[3] == b) +
                          " contains=" + tilemap.ContainsTileAsset(a) + " used=" + tilemap.GetUsedTilesCount() + " nonalloc=" + written + (used[0] == a) +
                          " sprite=" + (tilemap.GetSprite(one) == null ? "null" : "sprite") + " m03=" + F(tilemap.GetTransformMatrix(one).m03) +
                          " cg=" + F(tilemap.GetColor(one).g) + " flags=" + (int)tilemap.GetTileFlags(one) + " collider=" + (int)tilemap.GetColliderType(one) +
                          " spawned=" + (tilemap.GetInstantiatedObject(one) == null ? "null" : "object");
            tilemap.RefreshTile(one);
            tilemap.RefreshAllTiles();
            tilemap.SwapTile(b, a);
            text += " swapped=" + (tilemap.GetTile(one) == a);
            tilemap.ClearAllTiles();
            tilemap.FloodFill(zero, a);
            tilemap.BoxFill(Cells.Make(1, 1, 0), b, 0, 0, 3, 3);
            text += " filled=" + tilemap.GetUsedTilesCount();
            tilemap.origin = Cells.Make(-1, -1, 0);
            tilemap.size = Cells.Make(3, 3, 1);
            tilemap.ResizeBounds();
            tilemap.CompressBounds();
            text += " compressed=" + Cells.Text(tilemap.origin) + "/" + Cells.Text(tilemap.size);
            tilemap.SetTilesBlock(block, new TileBase[] { a });
            tilemap.SetTiles(null, null);
            tilemap.SetTile(zero, null);
            text += " cleared=" + (tilemap.GetTile(zero) == null);
            return text;
        }
        catch (Exception e)
        {
            return Threw(e);
        }
    }

    // The renderer's ten calls once: the values read back after the writes.
    public static string RendererCalls(TilemapRenderer renderer)
    {
        try
        {
            renderer.chunkSize = Cells.Make(8, 4, 2);
            renderer.maxChunkCount = 3;
            renderer.maxFrameAge = 7;
            renderer.sortOrder = TilemapRenderer.SortOrder.TopLeft;
            renderer.maskInteraction = 2;
            return Cells.Text(renderer.chunkSize) + " " + renderer.maxChunkCount + " " + renderer.maxFrameAge + " " + (int)renderer.sortOrder + " " +
                   renderer.maskInteraction;
        }
        catch (Exception e)
        {
            return Threw(e);
        }
    }

    // The renderer's calls on a destroyed renderer: each must throw NullReferenceException.
    public static string RendererCallsThrow(TilemapRenderer renderer)
    {
        Action[] calls = {
            () => { var v = renderer.chunkSize; }, () => { renderer.chunkSize = Cells.Make(1, 1, 1); }, () => { var v = renderer.maxChunkCount; },
            () => { renderer.maxChunkCount = 1; }, () => { var v = renderer.maxFrameAge; }, () => { renderer.maxFrameAge = 1; },
            () => { var v = renderer.sortOrder; }, () => { renderer.sortOrder = TilemapRenderer.SortOrder.BottomLeft; },
            () => { var v = renderer.maskInteraction; }, () => { renderer.maskInteraction = 0; },
        };
        int threw = 0;
        for (int i = 0; i < calls.Length; ++i)
        {
            try
            {
                calls[i]();
            }
            catch (NullReferenceException)
            {
                ++threw;
            }
        }
        return calls.Length + " " + threw;
    }

    // Every call on a tilemap whose native object is gone: each must throw NullReferenceException.
    public static string EveryCallThrows(Tilemap tilemap, TileBase a)
    {
        Vector3Int zero = Cells.Make(0, 0, 0);
        BoundsInt block = new BoundsInt();
        block.size = Cells.Make(1, 1, 1);
        TileBase[] tiles = new TileBase[1];
        Action[] calls = {
            () => { var v = tilemap.layoutGrid; }, () => { var v = tilemap.localBounds; }, () => { var v = tilemap.animationFrameRate; },
            () => { tilemap.animationFrameRate = 1f; }, () => { var v = tilemap.color; }, () => { tilemap.color = new Color(1f, 1f, 1f, 1f); },
            () => { var v = tilemap.origin; }, () => { tilemap.origin = zero; }, () => { var v = tilemap.size; }, () => { tilemap.size = zero; },
            () => { var v = tilemap.tileAnchor; }, () => { tilemap.tileAnchor = new Vector3(0f, 0f, 0f); }, () => { var v = tilemap.orientation; },
            () => { tilemap.orientation = 1; }, () => { var v = tilemap.orientationMatrix; }, () => { tilemap.orientationMatrix = Matrix4x4.identity; },
            () => tilemap.GetTile(zero), () => tilemap.GetTilesBlock(block), () => tilemap.SetTile(zero, a),
            () => tilemap.SetTiles(new Vector3Int[] { zero }, tiles), () => tilemap.SetTilesBlock(block, tiles), () => tilemap.RefreshTile(zero),
            () => tilemap.RefreshAllTiles(), () => tilemap.SwapTile(a, null), () => tilemap.ContainsTileAsset(a), () => tilemap.GetUsedTilesCount(),
            () => tilemap.GetUsedTilesNonAlloc(tiles), () => tilemap.GetSprite(zero), () => tilemap.GetTransformMatrix(zero),
            () => tilemap.SetTransformMatrix(zero, Matrix4x4.identity), () => tilemap.GetColor(zero), () => tilemap.SetColor(zero, new Color(1f, 1f, 1f, 1f)),
            () => tilemap.GetTileFlags(zero), () => tilemap.SetTileFlags(zero, TileFlags.None), () => tilemap.AddTileFlags(zero, TileFlags.None),
            () => tilemap.RemoveTileFlags(zero, TileFlags.None), () => tilemap.GetInstantiatedObject(zero),
            () => tilemap.SetColliderType(zero, Tile.ColliderType.None), () => tilemap.GetColliderType(zero), () => tilemap.FloodFill(zero, a),
            () => tilemap.BoxFill(zero, a, 0, 0, 1, 1), () => tilemap.ClearAllTiles(), () => tilemap.ResizeBounds(), () => tilemap.CompressBounds(),
        };
        int threw = 0;
        string failures = "";
        for (int i = 0; i < calls.Length; ++i)
        {
            try
            {
                calls[i]();
                failures += " " + i + ":none";
            }
            catch (NullReferenceException e)
            {
                if (e.Message.Length == 0 || e.Message == new NullReferenceException().Message)
                    ++threw;
                else
                    failures += " " + i + ":[" + e.Message + "]";
            }
            catch (Exception e)
            {
                failures += " " + i + ":" + e.GetType().Name;
            }
        }
        return calls.Length + " " + threw + failures;
    }
}
