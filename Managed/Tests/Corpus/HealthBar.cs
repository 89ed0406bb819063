using MorixEngine;

namespace Morix.Corpus
{
    // Draws a bar that goes from green to red as health drops.
    public class HealthBar : MonoBehaviour
    {
        public float maxHealth = 100f;
        public float health = 100f;

        public void Damage(float amount) { health = Mathf.Clamp(health - amount, 0f, maxHealth); }

        void OnGUI()
        {
            float fraction = health / maxHealth;
            GUI.color = Color.Lerp(Color.red, Color.green, fraction);
            GUI.Box(new Rect(10, 10, 200 * fraction, 20), GUIContent.none, GUI.skin.box);
            GUI.color = Color.white;
        }
    }
}
