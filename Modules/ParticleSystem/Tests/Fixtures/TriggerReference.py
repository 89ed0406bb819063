#!/usr/bin/python3
"""The trigger module's pass over a whole buffer, independently of the engine, from the inside
bits the trigger query answered.

  TriggerReference.py passes <input> <output>
      input: "count <n>", then per pass "pass <inside> <outside> <enter> <exit> <collider>"
      (actions 0 nothing, 1 kill, 2 report; collider 1 when the slot resolves), followed by
      "bits <n bits>" when the query ran.
      output, a line per pass: "inside <i...> | outside <i...> | enter <i...> | exit <i...> |
      killed <i...> | kept <bits or none>", the four lists (emptied after every pass, as the
      core does after its message), the particles killed and the inside state kept after it.

The pass: with all four actions 0 nothing happens (the kept state stays as it is). The state is
kept when enter is 2 or exit is 1 or 2 (new state all clear), else dropped. Without a collider
the particles that were inside leave (reported with exit 2, killed with exit 1), the state is
cleared and the outside action waits. Otherwise, per particle in index order: inside 2 reports
inside ones, outside 2 the others, enter 2 those inside that were not, exit 2 reports and exit 1
kills those outside that were inside; the state takes the new bit; inside 1 or enter 1 kill the
inside ones, outside 1 the others.
"""
import sys


def words(values):
    return "".join(" %d" % v for v in values)


def main():
    command, input_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    if command != "passes":
        raise SystemExit("unknown command " + command)
    with open(input_path) as handle:
        lines = [line.split() for line in handle if line.strip()]
    count = int(lines[0][1])
    kept = None
    out = []
    i = 1
    while i < len(lines):
        inside, outside, enter, exit_, collider = (int(v) for v in lines[i][1:6])
        i += 1
        bits = None
        if i < len(lines) and lines[i][0] == "bits":
            bits = [int(v) for v in lines[i][1:]]
            i += 1
        lists = {"inside": [], "outside": [], "enter": [], "exit": []}
        killed = set()
        if inside or outside or enter or exit_:
            keep = enter == 2 or exit_ in (1, 2)
            if keep and kept is None:
                kept = [0] * count
            elif not keep:
                kept = None
            if not collider:
                if kept is not None:
                    for p in range(count):
                        if kept[p]:
                            if exit_ == 2:
                                lists["exit"].append(p)
                            elif exit_ == 1:
                                killed.add(p)
                    kept = [0] * count
            else:
                assert bits is not None and len(bits) == count
                for p in range(count):
                    now = bits[p] == 1
                    was = kept is not None and kept[p] == 1
                    if inside == 2 and now:
                        lists["inside"].append(p)
                    if outside == 2 and not now:
                        lists["outside"].append(p)
                    if enter == 2 and now and not was:
                        lists["enter"].append(p)
                    if not now and was:
                        if exit_ == 2:
                            lists["exit"].append(p)
                        elif exit_ == 1:
                            killed.add(p)
                    if kept is not None:
                        kept[p] = 1 if now else 0
                    if now and (inside == 1 or enter == 1):
                        killed.add(p)
                    if not now and outside == 1:
                        killed.add(p)
        state = " none" if kept is None else " " + "".join(str(b) for b in kept)
        out.append("inside%s | outside%s | enter%s | exit%s | killed%s | kept%s"
                   % (words(lists["inside"]), words(lists["outside"]), words(lists["enter"]),
                      words(lists["exit"]), words(sorted(killed)), state))
    with open(output_path, "w") as handle:
        handle.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
