using MorixEngine;

namespace Morix.Corpus
{
    // Collects coins it touches and shows the total on a text mesh.
    public class PickupCollector : MonoBehaviour
    {
        public TextMesh label;
        public int value = 10;
        int total;

        void OnTriggerEnter2D(Collider2D other)
        {
            if (!other.CompareTag("Coin"))
                return;
            total += value;
            label.text = total.ToString();
            Destroy(other.gameObject);
        }
    }
}
