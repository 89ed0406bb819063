using MorixEngine;

namespace Morix.Corpus
{
    // Keeps a team's colour in the four bytes a save file or a packet holds, and the colour it
    // reads back from them.
    public class TeamColour : MonoBehaviour
    {
        public Color chosen = new Color(0.5f, 1.2f, -0.1f, 0.25f);
        public Color32 saved;
        public Color loaded;

        void Start()
        {
            saved = chosen;
            loaded = saved;
        }
    }
}
