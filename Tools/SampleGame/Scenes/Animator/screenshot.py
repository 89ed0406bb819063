"""The Animator's model for the screenshot checker: the bones' local rotations its controller gives
at the picture's frame, worked out from the scene file by animator_model.py (the clips' Hermite
keys, the transition's and the blend tree's weights), which the skinned ribbon's model skins the
ribbon by (README.md).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import animator_model  # noqa: E402


def bone_rotations(listed, frame):
    return animator_model.Model(listed).pose(int(frame))
