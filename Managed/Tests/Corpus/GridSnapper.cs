using MorixEngine;

namespace Morix.Corpus
{
    // Snaps the object to the centre of the grid cell under it.
    public class GridSnapper : MonoBehaviour
    {
        public Grid grid;

        void LateUpdate()
        {
            Vector3Int cell = grid.WorldToCell(transform.position);
            transform.position = grid.CellToWorld(cell) + grid.LocalToWorld(grid.GetLayoutCellCenter()) - grid.LocalToWorld(Vector3.zero);
            if (cell.x < 0 || cell.y < 0)
                Debug.LogWarning("outside the board at " + cell);
        }
    }
}
