#!/usr/bin/python3
"""An independent reference of the shader expression language's evaluation: random programs
over bools, ints, floats, vectors, casts, swizzles and assignments, evaluated here by the
language's rules with NumPy's 32-bit types.

Usage: expression_reference.py <count> <seed>
Prints "bind <name> <type> <count> <hex of 16 data bytes>" for the values the programs read,
then one "<program>\t<type> <count> <hex>" line per program."""

import random
import struct
import sys

import numpy as np

np.seterr(all="ignore")

NONE, BOOL, INT, FLOAT = 0, 1, 2, 3
INT_MIN, INT_MAX = -(2 ** 31), 2 ** 31 - 1
ARITHMETIC = ("+", "-", "*", "/")
COMPARISONS = ("==", "!=", "<", "<=", ">", ">=")
LOGIC = ("&&", "||")


class Value:
    def __init__(self, type_, count, data=None):
        self.type = type_
        self.count = count
        self.data = bytearray(16) if data is None else bytearray(data)

    def copy(self):
        return Value(self.type, self.count, self.data)


def width(type_):
    return 1 if type_ == BOOL else 4


def wrap(x):
    return (x + 2 ** 31) % 2 ** 32 - 2 ** 31


def get_int(v, i):
    return struct.unpack_from("<i", v.data, 4 * i)[0]


def get_float(v, i):
    return np.float32(struct.unpack_from("<f", v.data, 4 * i)[0])


def put_int(v, i, x):
    struct.pack_into("<i", v.data, 4 * i, wrap(int(x)))


def put_float(v, i, f):
    struct.pack_into("<f", v.data, 4 * i, float(np.float32(f)))


def as_bool(v, i):
    if v.type == BOOL:
        return v.data[i] != 0
    if v.type == INT:
        return get_int(v, i) != 0
    if v.type == FLOAT:
        return bool(get_float(v, i) != 0.0)
    return False


def as_int(v, i):
    if v.type == BOOL:
        return 1 if v.data[i] != 0 else 0
    if v.type == INT:
        return get_int(v, i)
    if v.type == FLOAT:
        f = float(get_float(v, i))
        if f != f:
            return 0
        if f >= 2.0 ** 31:
            return INT_MAX
        if f < -(2.0 ** 31):
            return INT_MIN
        return int(f)
    return 0


def as_float(v, i):
    if v.type == BOOL:
        return np.float32(1.0 if v.data[i] != 0 else 0.0)
    if v.type == INT:
        return np.float32(get_int(v, i))
    if v.type == FLOAT:
        return get_float(v, i)
    return np.float32(0.0)


def int_divide(a, b):
    if b == 0:
        return 0
    if a == INT_MIN and b == -1:
        return INT_MIN
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def compare(op, x, y):
    return {"==": x == y, "!=": x != y, "<": x < y, "<=": x <= y, ">": x > y, ">=": x >= y}[op]


def binary(op, a, b):
    if a.type == NONE or b.type == NONE:
        return a
    wider = max(a.type, b.type)
    if op in ARITHMETIC and wider == BOOL:
        return a
    na, nb = min(a.count, 4), min(b.count, 4)
    length = max(na, nb)
    result = Value(wider if op in ARITHMETIC else BOOL, length)
    if na == 0:
        return result
    for i in range(length):
        ia = min(i, na - 1)
        ib = min(i, nb - 1) if nb > 0 else 0
        if op in LOGIC:
            x, y = as_bool(a, ia), as_bool(b, ib)
            result.data[i] = 1 if ((x and y) if op == "&&" else (x or y)) else 0
        elif op in COMPARISONS:
            if wider == BOOL:
                x, y = int(as_bool(a, ia)), int(as_bool(b, ib))
            elif wider == INT:
                x, y = as_int(a, ia), as_int(b, ib)
            else:
                x, y = float(as_float(a, ia)), float(as_float(b, ib))
            result.data[i] = 1 if compare(op, x, y) else 0
        elif wider == INT:
            x, y = as_int(a, ia), as_int(b, ib)
            r = {"+": lambda: x + y, "-": lambda: x - y, "*": lambda: x * y, "/": lambda: int_divide(x, y)}[op]()
            put_int(result, i, r)
        else:
            x, y = as_float(a, ia), as_float(b, ib)
            r = {"+": lambda: x + y, "-": lambda: x - y, "*": lambda: x * y, "/": lambda: x / y}[op]()
            put_float(result, i, r)
    return result


def negate(c):
    if c.type not in (INT, FLOAT):
        return c
    result = Value(c.type, c.count)
    for i in range(min(c.count, 4)):
        if c.type == INT:
            put_int(result, i, -get_int(c, i))
        else:
            bits = struct.unpack_from("<I", c.data, 4 * i)[0] ^ 0x80000000
            struct.pack_into("<I", result.data, 4 * i, bits)
    return result


def logical_not(c):
    if c.type == NONE:
        return c
    result = Value(BOOL, c.count)
    for i in range(min(c.count, 4)):
        if c.type == BOOL:
            result.data[i] = c.data[i] ^ 1
        elif c.type == INT:
            result.data[i] = 1 if get_int(c, i) == 0 else 0
        else:
            result.data[i] = 1 if get_float(c, i) == 0.0 else 0
    return result


def cast(type_, c):
    result = Value(type_, 1)
    if type_ == BOOL:
        result.data[0] = 1 if as_bool(c, 0) else 0
    elif type_ == INT:
        put_int(result, 0, as_int(c, 0))
    else:
        put_float(result, 0, as_float(c, 0))
    return result


def swizzle(c, indices):
    result = Value(c.type, len(indices))
    w = width(c.type)
    for i, index in enumerate(indices):
        result.data[i * w:(i + 1) * w] = c.data[index * w:(index + 1) * w]
    return result


def assign_swizzled(slot, indices, v):
    """The slot keeps its type (an untyped slot takes the value's): each named component gets
    the value's component, in order, converted to the slot's type and stored at the slot's
    width. No broadcast; components the swizzle does not name stay."""
    if slot.type == NONE:
        slot.type = v.type
    for i, index in enumerate(indices):
        if slot.type == BOOL:
            slot.data[index] = 1 if as_bool(v, i) else 0
        elif slot.type == INT:
            put_int(slot, index, as_int(v, i))
        elif slot.type == FLOAT:
            put_float(slot, index, as_float(v, i))
    slot.count = max(slot.count, max(indices) + 1)
    if slot.type != NONE:
        used = min(slot.count, 4) * width(slot.type)
        slot.data[used:] = bytes(16 - used)
    return slot.copy()


LETTERS = "xyzw"


def evaluate(node, env):
    kind = node[0]
    if kind == "const":
        return node[2].copy()
    if kind == "var":
        return env.get(node[1], Value(NONE, 0)).copy()
    if kind == "call":
        return Value(NONE, 1)
    if kind == "swizzle":
        return swizzle(evaluate(node[2], env), node[1])
    if kind == "cast":
        return cast(node[1], evaluate(node[2], env))
    if kind == "not":
        return logical_not(evaluate(node[1], env))
    if kind == "neg":
        return negate(evaluate(node[1], env))
    if kind == "binary":
        a = evaluate(node[2], env)
        b = evaluate(node[3], env)
        return binary(node[1], a, b)
    if kind == "assign":
        v = evaluate(node[2], env)
        env[node[1]] = v.copy()
        return v
    if kind == "assign_swizzled":
        v = evaluate(node[3], env)
        slot = env.setdefault(node[1], Value(NONE, 0))
        return assign_swizzled(slot, node[2], v)
    raise ValueError(kind)


def bound_values():
    def ints(*xs):
        v = Value(INT, len(xs))
        for i, x in enumerate(xs):
            put_int(v, i, x)
        return v

    def floats(*xs):
        v = Value(FLOAT, len(xs))
        for i, x in enumerate(xs):
            put_float(v, i, x)
        return v

    def bools(*xs):
        v = Value(BOOL, len(xs), bytes(xs) + bytes(16 - len(xs)))
        return v

    return {
        "b1": bools(1),
        "b2": bools(0, 1),
        "b4": bools(1, 1, 0, 1),
        "i1": ints(-7),
        "i2": ints(INT_MAX, 3),
        "i3": ints(1, -2, 3),
        "i4": ints(INT_MIN, 0, 100000, -1),
        "f1": floats(2.5),
        "f2": floats(-0.0, 1e30),
        "f3": floats(float("nan"), 0.1, -3.75),
        "f4": floats(float("inf"), -2.5e9, 3e9, 1.5),
    }


TEMPORARIES = ("t0", "t1", "t2")
BOUND_NAMES = sorted(bound_values().keys())


class Generator:
    def __init__(self, rng):
        self.rng = rng

    def literal(self):
        r = self.rng
        choice = r.randrange(6)
        if choice == 0:
            truth = r.random() < 0.5
            return ("const", "true" if truth else "false", Value(BOOL, 1, bytes([1 if truth else 0]) + bytes(15)))
        if choice <= 2:
            digits = r.choice(["0", "1", "2", "3", "7", "10", "255", "65536", "2147483647", "2147483648", "4294967297",
                               str(r.randrange(0, 100000)), "".join(r.choice("0123456789") for _ in range(r.randrange(1, 22)))])
            wide = min(int(digits), 2 ** 63 - 1)
            v = Value(INT, 1)
            struct.pack_into("<I", v.data, 0, wide & 0xFFFFFFFF)
            return ("const", digits, v)
        whole = str(r.randrange(0, 1000)) if r.random() < 0.8 else str(r.randrange(0, 10 ** 12))
        fraction = "".join(r.choice("0123456789") for _ in range(r.randrange(1, 8)))
        text = whole + "." + fraction
        v = Value(FLOAT, 1)
        put_float(v, 0, np.float32(float(text)))
        return ("const", text + ("f" if r.random() < 0.3 else ""), v)

    def indices(self):
        return [self.rng.randrange(4) for _ in range(self.rng.randrange(1, 5))]

    def expression(self, depth):
        r = self.rng
        if depth <= 0 or r.random() < 0.2:
            if r.random() < 0.45:
                return self.literal()
            if r.random() < 0.2:
                return ("var", r.choice(TEMPORARIES))
            return ("var", r.choice(BOUND_NAMES))
        choice = r.randrange(100)
        if choice < 40:
            op = r.choice(ARITHMETIC + COMPARISONS + LOGIC)
            return ("binary", op, self.expression(depth - 1), self.expression(depth - 1))
        if choice < 52:
            return ("swizzle", self.indices(), self.expression(depth - 1))
        if choice < 64:
            return ("cast", r.choice((BOOL, INT, FLOAT)), self.expression(depth - 1))
        if choice < 72:
            return ("not", self.expression(depth - 1))
        if choice < 80:
            return ("neg", self.expression(depth - 1))
        if choice < 88:
            return ("assign", r.choice(TEMPORARIES), self.expression(depth - 1))
        if choice < 98:
            return ("assign_swizzled", r.choice(TEMPORARIES), self.indices(), self.expression(depth - 1))
        return ("call", "g", [self.expression(depth - 1) for _ in range(r.randrange(1, 5))])


def text(node):
    """Fully bracketed source: every operand that is not a name or a literal is parenthesised,
    so that the grammar's precedence and swizzle readings never come into question."""
    kind = node[0]
    if kind == "const":
        return node[1]
    if kind == "var":
        return node[1]
    if kind == "call":
        return node[1] + "(" + ", ".join(text(argument) for argument in node[2]) + ")"
    if kind == "swizzle":
        return operand(node[2]) + "." + "".join(LETTERS[i] for i in node[1])
    if kind == "cast":
        return {BOOL: "(bool)", INT: "(int)", FLOAT: "(float)"}[node[1]] + operand(node[2])
    if kind == "not":
        return "!" + operand(node[1])
    if kind == "neg":
        return "-" + operand(node[1])
    if kind == "binary":
        return operand(node[2]) + " " + node[1] + " " + operand(node[3])
    if kind == "assign":
        return node[1] + " = " + text(node[2])
    if kind == "assign_swizzled":
        return node[1] + "." + "".join(LETTERS[i] for i in node[2]) + " = " + text(node[3])
    raise ValueError(kind)


def operand(node):
    if node[0] == "var" or (node[0] == "const" and not node[1].startswith("-")):
        # A literal followed by a swizzle reads as a number and a swizzle ("1.x", "1.5.x").
        return node[1]
    return "(" + text(node) + ")"


def describe(v):
    return "%d %d %s" % (v.type, v.count, bytes(v.data).hex())


def main():
    count = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]))
    bound = bound_values()
    for name, v in bound.items():
        print("bind %s %s" % (name, describe(v)))
    generator = Generator(rng)
    emitted = 0
    while emitted < count:
        statements = [generator.expression(rng.randrange(1, 6)) for _ in range(rng.randrange(1, 4))]
        env = {name: v.copy() for name, v in bound.items()}
        result = Value(NONE, 0)
        for statement in statements:
            result = evaluate(statement, env)
        print("%s\t%s" % ("; ".join(text(s) for s in statements), describe(result)))
        emitted += 1


if __name__ == "__main__":
    main()
