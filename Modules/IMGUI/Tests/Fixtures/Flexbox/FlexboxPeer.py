#!/usr/bin/env python3
"""The flexbox layout's test peer: Yoga's JavaScript build (npm "yoga-layout" 1.9.3, run by node).

    FlexboxPeer.py layout <trees file> <answers file> [unrounded]
                                                         lays every tree out with the peer, its
                                                         results snapped to whole points (point
                                                         scale factor 1) or exact (factor 0)
    FlexboxPeer.py generate <seed> <count> <trees file>  writes seeded random trees
    FlexboxPeer.py fixture                               rewrites the committed trees and answers
    FlexboxPeer.py time <layouts>                        prints the peer's nanoseconds per layout of
                                                         the benchmarks' 1,000-node tree

The package is fetched by its pinned address into a cache folder (MORIX_FLEXBOX_PEER_CACHE, else
$XDG_CACHE_HOME/morix-flexbox-peer, else ~/.cache/morix-flexbox-peer) and checked against its
pinned sha512 before it is unpacked; only its JavaScript build is loaded. A peer that cannot be
had exits with status 2 and a line saying why.

A tree is one line: nodes separated by ';', each "parent key=value ...", the parent an index
of an earlier node (-1 for the root). Keys: dir fd jc ac ai as pt fw ov (enumerations), f g s b
(flex, grow, shrink, basis), w h minw minh maxw maxh ar (sizes), m<e> p<e> bo<e> pos<e> (edge e
0-8), mw mh (a measure function answering that size), aw ah (the root's available size).
An answer line holds "left top width height" per node, nodes separated by ';'.
"""
import base64
import hashlib
import os
import random
import subprocess
import sys
import tarfile
import urllib.request

URL = "https://registry.npmjs.org/yoga-layout/-/yoga-layout-1.9.3.tgz"
INTEGRITY = "DFN0q9IGk/MOkv5/YQurbjWaE2OAzWzM5nKnWFTiJoQEo/7OZ07wtOXuUbZlnSxbwqBhtGc4x2PD4KqBXoVvDg=="
HERE = os.path.dirname(os.path.abspath(__file__))
SEED = 416
COUNT = 500

RUNNER = r"""
const yoga = require(process.argv[2]);
const fs = require('fs');
const config = yoga.Config.create();
config.setPointScaleFactor(process.argv[5] === 'unrounded' ? 0 : 1);
const lines = fs.readFileSync(process.argv[3], 'utf8').split('\n').filter(l => l.length > 0);
const edgeSetters = {m: 'setMargin', p: 'setPadding', bo: 'setBorder', pos: 'setPosition'};
const plain = {dir: null, fd: 'setFlexDirection', jc: 'setJustifyContent', ac: 'setAlignContent', ai: 'setAlignItems',
  as: 'setAlignSelf', pt: 'setPositionType', fw: 'setFlexWrap', ov: 'setOverflow', f: 'setFlex', g: 'setFlexGrow',
  s: 'setFlexShrink', b: 'setFlexBasis', w: 'setWidth', h: 'setHeight', minw: 'setMinWidth', minh: 'setMinHeight',
  maxw: 'setMaxWidth', maxh: 'setMaxHeight', ar: 'setAspectRatio'};
const out = [];
for (const line of lines) {
  const nodes = [];
  let aw = NaN, ah = NaN, dir = yoga.DIRECTION_LTR;
  for (const text of line.split(';')) {
    const parts = text.trim().split(/\s+/);
    const parent = parseInt(parts[0]);
    const node = yoga.Node.createWithConfig(config);
    let mw = null, mh = null;
    for (const pair of parts.slice(1)) {
      const [key, raw] = pair.split('=');
      const value = parseFloat(raw);
      if (key === 'aw') aw = value; else if (key === 'ah') ah = value;
      else if (key === 'dir') { if (parent < 0) dir = value; else throw new Error('dir only on the root'); }
      else if (key === 'mw') mw = value; else if (key === 'mh') mh = value;
      else if (plain[key]) node[plain[key]](value);
      else {
        const m = /^(m|p|bo|pos)(\d)$/.exec(key);
        if (!m) throw new Error('unknown key ' + key);
        node[edgeSetters[m[1]]](parseInt(m[2]), value);
      }
    }
    if (mw !== null) node.setMeasureFunc(() => ({width: mw, height: mh}));
    if (parent >= 0) nodes[parent].insertChild(node, nodes[parent].getChildCount());
    nodes.push(node);
  }
  nodes[0].calculateLayout(isNaN(aw) ? undefined : aw, isNaN(ah) ? undefined : ah, dir);
  out.push(nodes.map(n => { const l = n.getComputedLayout(); return [l.left, l.top, l.width, l.height].join(' '); }).join(';'));
  nodes[0].freeRecursive();
}
fs.writeFileSync(process.argv[4], out.join('\n') + '\n');
"""

TIMER = r"""
const yoga = require(process.argv[2]);
const count = parseInt(process.argv[3]);
const nodes = [];
const root = yoga.Node.create(); nodes.push(root);
root.setFlexDirection(yoga.FLEX_DIRECTION_ROW); root.setHeight(400);
for (let c = 0; c < 9; ++c) {
  const column = yoga.Node.create(); nodes.push(column);
  column.setFlexGrow(1); column.setPadding(yoga.EDGE_ALL, 2); root.insertChild(column, c);
  for (let r = 0; r < 10; ++r) {
    const row = yoga.Node.create(); nodes.push(row);
    row.setFlexDirection(yoga.FLEX_DIRECTION_ROW); row.setJustifyContent(yoga.JUSTIFY_SPACE_BETWEEN); row.setHeight(30);
    column.insertChild(row, r);
    for (let l = 0; l < 10; ++l) {
      const leaf = yoga.Node.create(); nodes.push(leaf);
      leaf.setFlexGrow(1 + (l & 1)); leaf.setMargin(yoga.EDGE_HORIZONTAL, 1); row.insertChild(leaf, l);
    }
  }
}
let sum = 0;
const layout = (i) => {
  root.setWidth((i & 1) === 0 ? 900 : 901);
  root.calculateLayout(undefined, undefined, yoga.DIRECTION_LTR);
  for (const n of nodes) sum += n.getComputedLeft() + n.getComputedTop() + n.getComputedWidth() + n.getComputedHeight();
};
for (let i = 0; i < 20; ++i) layout(i);
const start = process.hrtime.bigint();
for (let i = 0; i < count; ++i) layout(i);
const elapsed = Number(process.hrtime.bigint() - start);
console.log((elapsed / count).toFixed(0) + " " + sum);
"""


def cache_folder():
    if os.environ.get("MORIX_FLEXBOX_PEER_CACHE"):
        return os.path.abspath(os.environ["MORIX_FLEXBOX_PEER_CACHE"])
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "morix-flexbox-peer")


def fetch_peer():
    folder = cache_folder()
    entry = os.path.join(folder, "package", "dist", "entry-browser.js")
    if os.path.exists(entry):
        return entry
    os.makedirs(folder, exist_ok=True)
    archive = os.path.join(folder, "yoga-layout-1.9.3.tgz")
    if not os.path.exists(archive):
        with urllib.request.urlopen(URL, timeout=30) as response:
            data = response.read()
        with open(archive + ".part", "wb") as f:
            f.write(data)
        os.replace(archive + ".part", archive)
    with open(archive, "rb") as f:
        digest = base64.b64encode(hashlib.sha512(f.read()).digest()).decode()
    if digest != INTEGRITY:
        os.remove(archive)
        raise RuntimeError("the package's sha512 does not match its pin")
    with tarfile.open(archive) as tar:
        # Only the JavaScript build: the wrapper and its compiled layout.
        members = [m for m in tar.getmembers() if m.isfile() and
                   (m.name.startswith("package/dist/") or m.name.startswith("package/build/"))]
        tar.extractall(folder, members=members)
    return entry


def layout(trees, answers, rounding="rounded"):
    entry = fetch_peer()
    runner = os.path.join(cache_folder(), "runner.js")
    with open(runner, "w") as f:
        f.write(RUNNER)
    subprocess.run(["node", runner, entry, trees, answers, rounding], check=True)


def random_tree(rng):
    lines = []
    count = [0]

    def value(choices):
        return rng.choice(choices)

    def node(parent, depth):
        index = count[0]
        count[0] += 1
        keys = []
        if parent < 0:
            keys.append("aw=%d" % value([200, 300, 400]) if rng.random() < 0.8 else "w=%d" % value([150, 250]))
            if rng.random() < 0.7:
                keys.append("ah=%d" % value([200, 300, 500]))
        else:
            if rng.random() < 0.1:
                keys.append("pt=1")
                for edge in rng.sample([0, 1, 2, 3], rng.randint(0, 2)):
                    keys.append("pos%d=%d" % (edge, value([0, 5, 10, 20])))
            elif rng.random() < 0.15:
                keys.append("pos%d=%d" % (value([0, 1, 2, 3]), value([-5, 5, 10])))
            if rng.random() < 0.35:
                keys.append("g=%d" % value([1, 1, 2, 3]))
            if rng.random() < 0.3:
                keys.append("s=%d" % value([0, 1, 1, 2]))
            if rng.random() < 0.2:
                keys.append("b=%d" % value([0, 10, 30, 60]))
            if rng.random() < 0.25:
                keys.append("as=%d" % value([1, 2, 3, 4]))
            for key, chance, choices in (("w", 0.35, [20, 35, 50, 80, 120]), ("h", 0.35, [20, 35, 50, 80, 120]),
                                         ("minw", 0.1, [10, 30, 60]), ("minh", 0.1, [10, 30, 60]),
                                         ("maxw", 0.1, [40, 70, 100]), ("maxh", 0.1, [40, 70, 100])):
                if rng.random() < chance:
                    keys.append("%s=%d" % (key, value(choices)))
        if rng.random() < 0.6:
            keys.append("fd=%d" % value([0, 1, 2, 3]))
        if rng.random() < 0.4:
            keys.append("jc=%d" % value([0, 1, 2, 3, 4]))
        if rng.random() < 0.4:
            keys.append("ai=%d" % value([1, 2, 3, 4]))
        if rng.random() < 0.2:
            keys.append("fw=1")
            if rng.random() < 0.5:
                keys.append("ac=%d" % value([1, 2, 3, 4]))
        if rng.random() < 0.05:
            keys.append("ov=%d" % value([1, 2]))
        for prefix, chance, choices in (("m", 0.25, [2, 5, 10]), ("p", 0.25, [2, 4, 8]), ("bo", 0.15, [1, 2, 3])):
            if rng.random() < chance:
                keys.append("%s%d=%d" % (prefix, value([0, 1, 2, 3, 6, 7, 8]), value(choices)))
        children = 0 if depth >= 4 else rng.choice([0, 1, 2, 3, 4] if depth < 3 else [0, 0, 1, 2])
        if parent >= 0 and (children == 0 and rng.random() < 0.4):
            keys.append("mw=%d" % value([10, 25, 40, 70]))
            keys.append("mh=%d" % value([10, 15, 30]))
        lines.append(" ".join([str(parent)] + keys))
        for _ in range(children):
            node(index, depth + 1)

    node(-1, 1)
    return ";".join(lines)


def time_layouts(count):
    entry = fetch_peer()
    timer = os.path.join(cache_folder(), "timer.js")
    with open(timer, "w") as f:
        f.write(TIMER)
    subprocess.run(["node", timer, entry, str(count)], check=True)


def generate(seed, count, path):
    rng = random.Random(seed)
    with open(path, "w") as f:
        for _ in range(count):
            f.write(random_tree(rng) + "\n")


def main(argv):
    try:
        if argv[1] == "layout":
            layout(argv[2], argv[3], argv[4] if len(argv) > 4 else "rounded")
        elif argv[1] == "time":
            time_layouts(int(argv[2]))
        elif argv[1] == "generate":
            generate(int(argv[2]), int(argv[3]), argv[4])
        elif argv[1] == "fixture":
            generate(SEED, COUNT, os.path.join(HERE, "RandomTrees.txt"))
            layout(os.path.join(HERE, "RandomTrees.txt"), os.path.join(HERE, "RandomTreesAnswers.txt"))
            layout(os.path.join(HERE, "RandomTrees.txt"), os.path.join(HERE, "RandomTreesUnroundedAnswers.txt"), "unrounded")
            # The hand table's lines are "name|tree|layout worked out by hand"; the peer answers its trees.
            hand_trees = os.path.join(cache_folder(), "hand-trees.txt")
            with open(os.path.join(HERE, "HandTable.txt")) as source, open(hand_trees, "w") as trees:
                for line in source:
                    trees.write(line.split("|")[1] + "\n")
            layout(hand_trees, os.path.join(HERE, "HandTableAnswers.txt"))
            layout(hand_trees, os.path.join(HERE, "HandTableUnroundedAnswers.txt"), "unrounded")
        else:
            raise SystemExit(__doc__)
    except (OSError, RuntimeError, subprocess.CalledProcessError) as error:
        print("flexbox peer unavailable: %s" % error, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
