using MorixEngine;
using MorixEngine.Tilemaps;

namespace Morix.Corpus
{
    // Paints a filled rectangle of tiles with a border of another tile.
    public class TilemapPainter : MonoBehaviour
    {
        public Tilemap tilemap;
        public TileBase floor;
        public TileBase wall;
        public BoundsInt area = new BoundsInt(-4, -3, 0, 8, 6, 1);

        void Start()
        {
            for (int x = area.xMin; x < area.xMax; ++x)
                for (int y = area.yMin; y < area.yMax; ++y)
                {
                    bool edge = x == area.xMin || y == area.yMin || x == area.xMax - 1 || y == area.yMax - 1;
                    tilemap.SetTile(new Vector3Int(x, y, 0), edge ? wall : floor);
                }
            Vector3Int corner = area.position;
            Debug.Log("painted from " + corner + " over " + area.size);
        }
    }
}
