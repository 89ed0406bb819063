using MorixEngine;

namespace Morix.Corpus
{
    // Puts the object back at the centre when it leaves the play area.
    public class BoundsWatcher : MonoBehaviour
    {
        public Bounds playArea = new Bounds(Vector3.zero, new Vector3(20f, 10f, 20f));

        void LateUpdate()
        {
            if (playArea.Contains(transform.position))
                return;
            Debug.LogWarning(name + " left the play area at " + transform.position);
            transform.position = playArea.center;
            Renderer shown = GetComponent<Renderer>();
            if (shown != null && !playArea.Contains(shown.bounds.center))
                Debug.LogError("still outside");
        }
    }
}
