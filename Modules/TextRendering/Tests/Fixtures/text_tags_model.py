#!/usr/bin/env python3
"""A model of the rich-text tag scanner, its values, quad attributes, nesting check and format
stack, written from the tag rules alone.

Texts are lists of UTF-16 code units. Ten names are tried in the order b, i, color, size,
material, quad, x, y, width, height; a name's letters match a unit's low byte with A-Z lowered,
and the unit after the name must exist: "=" counts for an opening tag only, ">" for both, a
space after "quad" only. A record (start, length, colour, size, material, quad rectangle, flags)
covers from the "<" to the position p the tag ends on (length p + 1 - start, never past the
text). Colours are read as html colours (22 names or #RGB, #RGBA, #RRGGBB, #RRGGBBAA), numbers
as strtol reads them (saturated to 32 bits), quad floats as the C library's "%f" in the "C"
locale. A list that does not nest is emptied.

The format stack starts from a bottom entry; before character k every record not applied yet
whose start is at or before k is applied in list order: an opening record pushes a copy of the
top with its changes, a closing one pops (never the bottom).

usage: text_tags_model.py <input file> <output file>
The input holds one text per line as hexadecimal code units separated by spaces (an empty line
is the empty text). For each text the output holds "text <n>", one "tag" line per record and
one "stack" line per character index 0..n (the stack before that character).
"""

import ctypes
import sys

NAMES = ["b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"]
QUAD = 5
CLOSING = 0x8000
WHITE = (255, 255, 255, 255)

COLOR_NAMES = [
    ("red", (255, 0, 0, 255)), ("cyan", (0, 255, 255, 255)), ("blue", (0, 0, 255, 255)),
    ("darkblue", (0, 0, 160, 255)), ("lightblue", (173, 216, 230, 255)), ("purple", (128, 0, 128, 255)),
    ("yellow", (255, 255, 0, 255)), ("lime", (0, 255, 0, 255)), ("fuchsia", (255, 0, 255, 255)),
    ("white", (255, 255, 255, 255)), ("silver", (192, 192, 192, 255)), ("grey", (128, 128, 128, 255)),
    ("black", (0, 0, 0, 255)), ("orange", (255, 165, 0, 255)), ("brown", (165, 42, 42, 255)),
    ("maroon", (128, 0, 0, 255)), ("green", (0, 128, 0, 255)), ("olive", (128, 128, 0, 255)),
    ("navy", (0, 0, 128, 255)), ("teal", (0, 128, 128, 255)), ("aqua", (0, 255, 255, 255)),
    ("magenta", (255, 0, 255, 255)),
]

LIBC = ctypes.CDLL(None)


def c_text(value):
    """The bytes a C function sees: up to the first NUL."""
    cut = value.find(b"\0")
    return value if cut < 0 else value[:cut]


def lower_ascii(data):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in data)


def parse_color(value):
    text = c_text(value)
    if not text.startswith(b"#"):
        for name, colour in COLOR_NAMES:
            if lower_ascii(text) == name.encode():
                return colour
        return WHITE
    digits = text[1:]
    if len(text) > 9 or any(chr(c) not in "0123456789abcdefABCDEF" for c in digits):
        return WHITE
    if len(digits) in (3, 4):
        digits = bytes(c for c in digits for _ in range(2))
    if len(digits) not in (6, 8):
        return WHITE
    values = [int(digits[k:k + 2], 16) for k in range(0, len(digits), 2)]
    if len(values) == 3:
        values.append(255)
    return tuple(values)


def parse_int(value):
    text = c_text(value)
    k = 0
    while k < len(text) and text[k] in b" \t\n\v\f\r":
        k += 1
    sign = 1
    if k < len(text) and text[k] in b"+-":
        sign = -1 if text[k] == ord("-") else 1
        k += 1
    number = 0
    while k < len(text) and 48 <= text[k] <= 57:
        number = number * 10 + text[k] - 48
        k += 1
    return max(-2**31, min(2**31 - 1, sign * number))


def read_float(value, current):
    """sscanf "%f" in the C locale (this process never sets LC_NUMERIC); a failed read keeps."""
    out = ctypes.c_float(0.0)
    if LIBC.sscanf(c_text(value), b"%f", ctypes.byref(out)) == 1:
        return out.value
    return current


def name_matches(units, pos, name):
    if pos < 0 or len(units) - pos < len(name):
        return False
    for j, letter in enumerate(name):
        c = units[pos + j] & 0xFF
        if 65 <= c <= 90:
            c += 32
        if c != ord(letter):
            return False
    return True


def read_value(units, pos, space_ends):
    if pos < 0 or pos >= len(units) or units[pos] != ord("="):
        return b"", pos
    pos += 1
    out = bytearray()
    while pos < len(units):
        c = units[pos]
        if c == ord(">") or (space_ends and c == ord(" ")):
            break
        out.append(c & 0xFF)
        pos += 1
    if len(out) > 2 and out[0] == out[-1] and out[0] in (ord("'"), ord('"')):
        out = out[1:-1]
    return bytes(out), pos


def new_tag():
    return {"start": 0, "length": 0, "color": WHITE, "size": 0, "material": 0,
            "quad": [0.0, 0.0, 1.0, 1.0], "flags": 0}


def parse_quad(units, pos, tag):
    while 0 <= pos < len(units) and units[pos] != ord(">"):
        found = None
        for k, name in enumerate(NAMES):
            end = pos + len(name)
            if name_matches(units, pos, name) and end < len(units) and units[end] == ord("="):
                found = k
                break
        if found is None:
            pos += 1
            continue
        pos += len(NAMES[found])
        name = NAMES[found]
        if name == "color":
            tag["flags"] |= 4
            value, pos = read_value(units, pos, True)
            tag["color"] = parse_color(value)
        elif name == "size":
            tag["flags"] |= 8
            value, pos = read_value(units, pos, True)
            tag["size"] = parse_int(value)
        elif name == "material":
            tag["flags"] |= 16
            value, pos = read_value(units, pos, True)
            tag["material"] = parse_int(value)
        elif name in ("x", "y", "width", "height"):
            slot = ["x", "y", "width", "height"].index(name)
            value, pos = read_value(units, pos, True)
            tag["quad"][slot] = read_float(value, tag["quad"][slot])
    return pos


def validate(tags):
    stack = []
    for tag in tags:
        if tag["flags"] & CLOSING == 0:
            stack.append(tag["flags"])
            continue
        if not stack or stack[-1] != tag["flags"] & ~CLOSING:
            return False
        stack.pop()
    return not stack


def parse_tags(units):
    tags = []
    n = len(units)
    i = 0
    while i < n:
        if units[i] != ord("<") or i == n - 1:
            i += 1
            continue
        closing = units[i + 1] == ord("/")
        name_start = i + (2 if closing else 1)
        chosen = None
        for k, name in enumerate(NAMES):
            end = name_start + len(name)
            if not name_matches(units, name_start, name) or end >= n:
                continue
            after = units[end]
            if (after == ord("=") and not closing) or after == ord(">") or (after == ord(" ") and k == QUAD):
                chosen = k
                break
        if chosen is None:
            i += 1
            continue
        name = NAMES[chosen]
        p = name_start + len(name)
        tag = new_tag()
        tag["flags"] = CLOSING
        if name == "b":
            tag["flags"] = 1
        elif name == "i":
            tag["flags"] = 2
        elif name == "color":
            tag["flags"] = 4
            if not closing:
                value, p = read_value(units, p, False)
                tag["color"] = parse_color(value)
        elif name == "size":
            tag["flags"] = 8
            if not closing:
                value, p = read_value(units, p, False)
                tag["size"] = parse_int(value)
        elif name == "material":
            tag["flags"] = 16
            if not closing:
                value, p = read_value(units, p, False)
                tag["material"] = parse_int(value)
        elif name == "quad":
            tag["flags"] = 32
            if not closing:
                p = parse_quad(units, p, tag)
        if closing and chosen <= QUAD:
            tag["flags"] |= CLOSING
        tag["start"] = i
        tag["length"] = min(p + 1, n) - i
        tags.append(tag)
        if chosen == QUAD:
            closer = dict(tag)
            closer["quad"] = list(tag["quad"])
            closer["flags"] |= CLOSING
            closer["length"] = 0
            tags.append(closer)
        i = p + 1
    if not validate(tags):
        return []
    return tags


def stack_states(units, tags, bottom):
    """(depth, top) before each character index 0..n."""
    stack = [bottom]
    next_tag = 0
    states = []
    for k in range(len(units) + 1):
        while next_tag < len(tags) and tags[next_tag]["start"] <= k:
            tag = tags[next_tag]
            next_tag += 1
            if tag["flags"] & CLOSING:
                if len(stack) > 1:
                    stack.pop()
                continue
            style, colour, size, material = stack[-1]
            if tag["flags"] & 1:
                style |= 1
            if tag["flags"] & 2:
                style |= 2
            if tag["flags"] & 4:
                colour = tag["color"]
            if tag["flags"] & 8:
                size = tag["size"]
            if tag["flags"] & 16:
                material = tag["material"]
            stack.append((style, colour, size, material))
        states.append((len(stack), stack[-1]))
    return states


def format_float(value):
    return repr(float(ctypes.c_float(value).value))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    # The bottom entry the engine's test gives its stack.
    bottom = (0, (10, 20, 30, 40), 16, 0)
    out = []
    with open(sys.argv[1]) as source:
        for line in source:
            units = [int(word, 16) for word in line.split()]
            tags = parse_tags(units)
            out.append("text %d" % len(units))
            for tag in tags:
                out.append("tag %d %d %d %s %d %d %s" % (
                    tag["start"], tag["length"], tag["flags"], " ".join(str(c) for c in tag["color"]),
                    tag["size"], tag["material"], " ".join(format_float(v) for v in tag["quad"])))
            for k, (depth, top) in enumerate(stack_states(units, tags, bottom)):
                style, colour, size, material = top
                out.append("stack %d %d %d %s %d %d" % (k, depth, style, " ".join(str(c) for c in colour), size, material))
    with open(sys.argv[2], "w") as target:
        target.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
