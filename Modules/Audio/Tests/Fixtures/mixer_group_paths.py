#!/usr/bin/python3
"""The paths and path searches of a mixer's groups, walked here on their own, for the audio
module's mixer lookup tests.

Prints, tab-separated, one line per group ("group", parent index, name) in constant order, then
one per group ("path", index, path), then one per search text ("find", text, the matching
group indices in visiting order, comma-separated). A group's path is "/" + its name after its
parent's path; the search visits the groups depth first from the roots, a group before its
children, siblings in constant order. Some children stand before their parents in constant
order, and there are two roots.
"""

GROUPS = [
    ("Master", -1),
    ("SFX", 0),
    ("Music", 0),
    ("Steps", 1),
    ("Drums", 5),
    ("Loops", 2),
    ("Kick", 4),
    ("UI", 1),
    ("Aux", -1),
    ("Bus", 8),
    ("Snare", 4),
    ("MusicBus", 9),
]
TEXTS = ["", "/Master/Music", "Kick", "s/", "Aux", "Music", "/", "x", "Loops/Drums/Snare", "master"]


def path(index):
    name, parent = GROUPS[index]
    return ("" if parent == -1 else path(parent)) + "/" + name


def search(text):
    found = []

    def visit(index, prefix):
        for child, (name, parent) in enumerate(GROUPS):
            if parent == index:
                child_path = prefix + "/" + name
                if text in child_path:
                    found.append(child)
                visit(child, child_path)

    visit(-1, "")
    return found


for name, parent in GROUPS:
    print("group\t%d\t%s" % (parent, name))
for index in range(len(GROUPS)):
    print("path\t%d\t%s" % (index, path(index)))
for text in TEXTS:
    print("find\t%s\t%s" % (text, ",".join(str(i) for i in search(text))))
