"""The instanced cubes' model for the screenshot checker: the cube once per row-major world matrix
of "matrices", after the scene's own cubes (README.md).
"""

import numpy as np

from screenshot_rays import Box


def setup(scene, listed, frame):
    instanced = listed["instancedCubes"]
    for values in instanced["matrices"]:
        matrix = np.array(values, dtype=float).reshape(4, 4)
        scene.boxes.append(Box(matrix[:3, :3], matrix[:3, 3], instanced.get("texture", "white"), scene.colour_of(instanced["color"]),
                               instanced.get("receiveShadows", False), instanced.get("castShadows", True)))
