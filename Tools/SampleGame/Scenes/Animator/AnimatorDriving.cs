using System;
using System.Collections.Generic;
using MorixEngine;
using MorixEngine.SceneManagement;

// The animated scenes' part of the driver: the Animator parameter it sets when such a scene has
// loaded, the bones it logs at each frame, and the failure of a scene whose Animator turned none.
public partial class SampleDriver
{
    // Per listed scene the float parameter of its Animator that the driver sets when the scene
    // has loaded, before the Animator's first step ("" or absent: a scene without one), and its
    // value. Such a scene's Animator turns the bones of its rig (the Animator's game object's
    // children other than the skinned body); from LateUpdate, after the Animator's passes, the
    // driver logs at every frame of the scene
    //   SampleGame: scene <scene>: animator frame <n> (frame <F>): <bone> rotation <x> <y> <z> <w>; ...
    // (n the scene's frame, its bones in the order of the rig's children); a scene whose
    // Animator is missing or turned no bone by its last frame fails the checks naming it.
    public string[] sceneAnimatorParameters = new string[0];
    public float[] sceneAnimatorValues = new float[0];
    Animator m_SceneAnimator;
    Transform[] m_SceneBones;
    bool m_SceneBonesTurned;

    internal static readonly bool s_AnimatorJoins = JoinKind(new AnimatorDriving());

    sealed class AnimatorDriving : KindDriving
    {
        public override void Loading(SampleDriver driver, int index)
        {
            driver.m_SceneAnimator = null;
            driver.m_SceneBones = null;
            driver.m_SceneBonesTurned = false;
        }

        public override void Playing(SampleDriver driver, int index) { driver.StartSceneAnimator(index); }
        public override void LateFrame(SampleDriver driver) { driver.LogSceneBones(); }
        public override string FailureAtEnd(SampleDriver driver, int index) { return driver.AnimatorFailureIn(index); }
    }

    string AnimatorParameterOf(int index)
    {
        return index >= 0 && index < sceneAnimatorParameters.Length ? sceneAnimatorParameters[index] : "";
    }

    // At the scene's first frame: its Animator found, its parameter set and its bones taken.
    void StartSceneAnimator(int index)
    {
        if (m_SceneAnimator != null || AnimatorParameterOf(index).Length == 0)
            return;
        m_SceneAnimator = (Animator)FindObjectOfType(typeof(Animator));
        if (m_SceneAnimator == null)
            return;
        m_SceneAnimator.SetFloat(AnimatorParameterOf(index), index < sceneAnimatorValues.Length ? sceneAnimatorValues[index] : 0.0f);
        var bones = new List<Transform>();
        Transform rig = m_SceneAnimator.transform;
        for (int i = 0; i < rig.childCount; ++i)
        {
            Transform child = rig.GetChild(i);
            if (child.GetComponent<Renderer>() == null)
                bones.Add(child);
        }
        m_SceneBones = bones.ToArray();
    }

    static string Exact(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

    void LogSceneBones()
    {
        if (m_CurrentScene < 0 || m_SceneAnimator == null || m_SceneBones == null)
            return;
        int sinceLoad = Time.frameCount - m_SceneLoadFrame;
        int frames = m_CurrentScene < sceneFrames.Length ? sceneFrames[m_CurrentScene] : 1;
        if (sinceLoad < 1 || sinceLoad > frames)
            return;
        var line = new System.Text.StringBuilder("SampleGame: scene " + sceneNames[m_CurrentScene] + ": animator frame " + sinceLoad + " (frame " +
                                                 Time.frameCount + "): ");
        for (int i = 0; i < m_SceneBones.Length; ++i)
        {
            Quaternion q = m_SceneBones[i].localRotation;
            if (q != Quaternion.identity)
                m_SceneBonesTurned = true;
            line.Append((i > 0 ? "; " : "") + m_SceneBones[i].name + " rotation " + Exact(q.x) + " " + Exact(q.y) + " " + Exact(q.z) + " " + Exact(q.w));
        }
        Debug.Log(line.ToString());
    }

    // Null when the scene has no Animator parameter or its Animator turned a bone.
    string AnimatorFailureIn(int index)
    {
        if (AnimatorParameterOf(index).Length == 0)
            return null;
        string name = sceneNames[index];
        if (m_SceneAnimator == null)
            return "the listed scene " + name + " has no Animator";
        if (!m_SceneBonesTurned)
            return "the listed scene " + name + "'s Animator turned none of its bones within its frames";
        return null;
    }
}
