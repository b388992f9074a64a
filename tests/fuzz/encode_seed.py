#!/usr/bin/env python3
"""Writes a seed in the token-tree mode of the fuzz targets (see
token_decoder.hpp), for trees that source text cannot write.

    python3 tests/fuzz/encode_seed.py SELECTOR STREAM [STREAM] > seed

SELECTOR is the first byte (a row digit for the macro targets, an entry
point letter for the parser). Each STREAM is a description made of atoms
separated by blanks:

    ( ) [ ] { }      groups; « » an invisible group
    name             an identifier from the decoder's vocabulary
    ::  ->  'a       an operator or lifetime from its operator table
    +   +~           one punctuation character, alone or joint (~)
    1u8  "x"  -1     a literal from its literal table
    str:VALUE        a string literal with that value (up to 31 bytes)
    int:N:SUFFIX     an integer literal 0..255 with a suffix from the table
    deep:D:ARG       a chain of nested groups (D: ( { [ «) around what follows,
                     up to the matching `end`; ARG is the level byte
    end              closes a `deep` chain

The tables are read from token_decoder.cpp, so seeds follow it.
"""
import re
import sys
from pathlib import Path

SOURCE = (Path(__file__).parent / "token_decoder.cpp").read_text()
OPS = {"end": 0, "ident": 1, "punct": 4, "operator": 6, "literal": 7, "string": 9, "integer": 10, "group": 11, "deep": 14}
DELIMITERS = {"(": 0, "{": 1, "[": 2, "«": 3}
CLOSERS = {")": "(", "}": "{", "]": "[", "»": "«"}


def table(name):
    body = re.search(name + r"\{(.*?)\};", SOURCE, re.S).group(1)
    return [unescape(m) for m in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


IDENTS = table("kIdents")
OPERATORS = table("kOperators")
LITERALS = table("kLiterals")
SUFFIXES = table("kIntegerSuffixes")
PUNCTS = re.search(r'kPuncts = "(.*?)";', SOURCE).group(1)


def encode(description):
    out = bytearray()
    for atom in description.split():
        if atom in DELIMITERS:
            out += bytes([OPS["group"], DELIMITERS[atom]])
        elif atom in CLOSERS or atom == "end":
            out.append(OPS["end"])
        elif atom.startswith("deep:"):
            _, delimiter, level = atom.split(":")
            out += bytes([OPS["deep"], DELIMITERS[delimiter], int(level)])
        elif atom.startswith("str:"):
            value = atom[4:].encode()
            out += bytes([OPS["string"], len(value)]) + value
        elif atom.startswith("int:"):
            _, value, suffix = atom.split(":")
            out += bytes([OPS["integer"], int(value), SUFFIXES.index(suffix)])
        elif atom in LITERALS:
            out += bytes([OPS["literal"], LITERALS.index(atom)])
        elif atom in OPERATORS:
            out += bytes([OPS["operator"], OPERATORS.index(atom)])
        elif atom in IDENTS:
            out += bytes([OPS["ident"], IDENTS.index(atom)])
        elif len(atom) in (1, 2) and atom[0] in PUNCTS and atom[1:] in ("", "~"):
            out += bytes([OPS["punct"], PUNCTS.index(atom[0]) << 1 | (len(atom) == 2)])
        else:
            sys.exit(f"not in the decoder's tables: {atom}")
    return bytes(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    selector, streams = sys.argv[1], sys.argv[2:]
    data = selector.encode() + b"d"
    # Every stream but the last ends with `end`.
    data += b"".join(encode(s) + bytes([OPS["end"]]) for s in streams[:-1]) + encode(streams[-1])
    sys.stdout.buffer.write(data)


main()
