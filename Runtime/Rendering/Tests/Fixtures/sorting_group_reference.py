"""A model of sorting-group numbering: which group ID and position every renderer and every nested
group receives when the outermost group of a hierarchy is sorted. The members of a level (its
renderers first, then its nested groups, each in depth-first collection order) are sorted by key
with the introspective quicksort below (ported step by step: insertion below 32 members, the
median of three or of three medians, the three-way partition, the smaller side by recursion, heap
sort once the budget falls below 1); a nested active group takes the position before its own
members.

Input file (first argument), one node a line in depth-first pre-order:
  group <id> <parent id or -1> <enabled 0/1> <index> <key>
  renderer <id> <parent id> <key>
  mode stable        (optional: Python's stable sort instead, the negative control)
The first line is the root group, which is enabled. Output: "<id> <group id> <position>" for every
node but the root, in input order.
"""
import sys

NONE = 0xFFFFF


def insertion_sort(a, first, last):
    for i in range(first + 1, last):
        value = a[i]
        j = i
        while j > first and value[0] < a[j - 1][0]:
            a[j] = a[j - 1]
            j -= 1
        a[j] = value


def sift_down(a, base, root, count):
    value = a[base + root]
    child = 2 * root + 1
    while child < count:
        if child + 1 < count and a[base + child][0] < a[base + child + 1][0]:
            child += 1
        if not value[0] < a[base + child][0]:
            break
        a[base + root] = a[base + child]
        root = child
        child = 2 * root + 1
    a[base + root] = value


def heap_sort(a, first, last):
    count = last - first
    for i in range(count // 2 - 1, -1, -1):
        sift_down(a, first, i, count)
    for end in range(count - 1, 0, -1):
        a[first], a[first + end] = a[first + end], a[first]
        sift_down(a, first, 0, end)


def median3(x, y, z):
    if x < y:
        return y if y < z else (z if x < z else x)
    return x if x < z else (z if y < z else y)


def choose_pivot(a, first, last):
    n = last - first
    middle = first + n // 2
    back = last - 1
    if n < 66:
        return median3(a[first][0], a[middle][0], a[back][0])
    s = (n - 1) // 8
    return median3(median3(a[first][0], a[first + s][0], a[first + 2 * s][0]),
                   median3(a[middle - s][0], a[middle][0], a[middle + s][0]),
                   median3(a[back - 2 * s][0], a[back - s][0], a[back][0]))


def partition(a, first, last, pivot):
    less = at = first
    greater = last
    while at < greater:
        if a[at][0] < pivot:
            a[less], a[at] = a[at], a[less]
            less += 1
            at += 1
        elif pivot < a[at][0]:
            greater -= 1
            a[at], a[greater] = a[greater], a[at]
        else:
            at += 1
    return less, greater


def intro_sort(a, first, last, budget):
    while True:
        n = last - first
        if n < 32:
            insertion_sort(a, first, last)
            return
        if budget < 1:
            heap_sort(a, first, last)
            return
        lower, upper = partition(a, first, last, choose_pivot(a, first, last))
        budget = budget // 4 + budget // 2
        left = lower - first
        right = last - upper
        if left < right:
            intro_sort(a, first, lower, left)
            first = upper
        else:
            intro_sort(a, upper, last, right)
            last = lower


def main():
    nodes = []
    stable = False
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "mode":
                stable = w[1] == "stable"
            elif w[0] == "group":
                nodes.append({"kind": "group", "id": int(w[1]), "parent": int(w[2]), "enabled": w[3] == "1",
                              "index": int(w[4]), "key": int(w[5]), "gid": NONE, "order": 0})
            else:
                nodes.append({"kind": "renderer", "id": int(w[1]), "parent": int(w[2]), "key": int(w[3]),
                              "gid": NONE, "order": 0})
    by_id = {n["id"]: n for n in nodes}
    children = {n["id"]: [] for n in nodes}
    for n in nodes:
        if n["parent"] >= 0:
            children[n["parent"]].append(n)

    def active(n):
        return n["kind"] == "group" and n["enabled"]

    def propagate(node, gid):
        for child in children[node["id"]]:
            if active(child):
                child["gid"] = gid
                continue
            if child["kind"] == "renderer":
                child["gid"] = gid
            propagate(child, gid)

    root = nodes[0]
    for n in nodes:
        if active(n):
            propagate(n, n["index"])

    renderers = [n for n in nodes if n["kind"] == "renderer"]
    groups = [n for n in nodes if n["kind"] == "group"]

    def assign(p, root_id, level):
        members = [(r["key"], r) for r in renderers if r["gid"] == level]
        members += [(g["key"], g) for g in groups if g["gid"] == level and g is not root]
        if stable:
            members.sort(key=lambda m: m[0])
        elif len(members) > 1:
            intro_sort(members, 0, len(members), len(members))
        for _, m in members:
            if m["kind"] == "group":
                m["order"] = p & 0xFFF
                if active(m):
                    p = assign(p + 1, root_id, m["index"])
                else:
                    p += 1
            else:
                m["gid"] = root_id
                m["order"] = p & 0xFFF
                p += 1
        return p

    assign(1, root["index"], root["index"])
    out = []
    for n in nodes[1:]:
        out.append("%d %d %d" % (n["id"], n["gid"], n["order"]))
    print("\n".join(out))


if __name__ == "__main__":
    main()
