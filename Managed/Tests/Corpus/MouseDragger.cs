using MorixEngine;

namespace Morix.Corpus
{
    // Drags the object in the plane under the mouse while the left button is held.
    public class MouseDragger : MonoBehaviour
    {
        public float depth = 10f;

        void Update()
        {
            if (!Input.GetMouseButton(0))
                return;
            Vector3 mouse = Input.mousePosition;
            mouse.z = depth;
            Vector3 world = Camera.main.ScreenToWorldPoint(mouse);
            transform.position = new Vector3(world.x, world.y, transform.position.z);
        }
    }
}
