using System.Collections.Generic;
using System.Globalization;
using System.Text;
using MorixEngine;

// On the particles scene's particle system: the system's trigger module reports its particles
// inside, entering and leaving the trigger zone through "OnParticleTrigger" once a frame; each
// message is logged, numbered from 1, with the three lists as the script side hands them over
// (each particle's position, in list order), so that the log checks hold them to the scene
// file's model.
public class SampleParticlesTriggerProbe : MonoBehaviour
{
    int m_Messages;
    readonly List<ParticleSystem.Particle> m_Listed = new List<ParticleSystem.Particle>();

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    void LogList(ParticleSystem system, ParticleSystemTriggerEventType type, string name)
    {
        int count = system.GetTriggerParticles(type, m_Listed);
        StringBuilder line = new StringBuilder();
        line.Append("SampleGame: particles trigger message ").Append(m_Messages).Append(' ').Append(name).Append(' ').Append(count).Append(':');
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = m_Listed[i].position;
            line.Append(' ').Append(Number(p.x)).Append(' ').Append(Number(p.y)).Append(' ').Append(Number(p.z)).Append(';');
        }
        Debug.Log(line.ToString());
    }

    void OnParticleTrigger()
    {
        ++m_Messages;
        ParticleSystem system = GetComponent<ParticleSystem>();
        LogList(system, ParticleSystemTriggerEventType.Inside, "inside");
        LogList(system, ParticleSystemTriggerEventType.Enter, "enter");
        LogList(system, ParticleSystemTriggerEventType.Exit, "exit");
    }
}
