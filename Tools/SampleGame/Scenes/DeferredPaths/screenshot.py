"""The deferred paths' model for the screenshot checker: a camera on a deferred path
("renderingPath" 2 or 3) lights its G-buffer, which keeps no receive flag, so every cube (the
instanced ones too) receives the lights' shadows whatever its renderer says; a reflection
probe's forward camera keeps the renderers' flags (Scene.forward_receivers). README.md.
"""




def holds(entry):
    return entry["camera"].get("renderingPath", 1) in (2, 3)


def setup(scene, listed, frame):
    for box in scene.boxes:
        box.receives = True
