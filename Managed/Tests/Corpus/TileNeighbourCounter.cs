using MorixEngine;
using MorixEngine.Tilemaps;

namespace Morix.Corpus
{
    // Counts the painted neighbours of every painted cell of the map's bounds.
    public class TileNeighbourCounter : MonoBehaviour
    {
        public Tilemap tilemap;
        static readonly Vector3Int[] Sides = { Vector3Int.up, Vector3Int.down, Vector3Int.left, Vector3Int.right };

        void Start()
        {
            BoundsInt bounds = new BoundsInt(tilemap.origin, tilemap.size);
            int lonely = 0;
            for (int x = bounds.xMin; x < bounds.xMax; ++x)
                for (int y = bounds.yMin; y < bounds.yMax; ++y)
                {
                    Vector3Int cell = new Vector3Int(x, y, bounds.zMin);
                    if (!tilemap.HasTile(cell))
                        continue;
                    int neighbours = 0;
                    foreach (Vector3Int side in Sides)
                        if (tilemap.GetTile(cell + side) != null)
                            ++neighbours;
                    if (neighbours == 0)
                        ++lonely;
                }
            Debug.Log(lonely + " lonely tiles in " + bounds);
        }
    }
}
