#!/usr/bin/env python3
"""Checks the Big5 half of the built code table against oracles of its own:
Python's GBK and code page 950 codecs, the opencc command's Taiwan standard
conversion (s2tw) and Unihan's semantic variants, read here from the file.

Every character whose Taiwan standard form (converted one character at a
time) has a code page 950 code must be stored as that form; else a character
with a code page 950 code of its own must be stored as itself. Neither may be
the placeholder A1 40. Else a character with a semantic variant
(kSemanticVariant, kSpecializedSemanticVariant) that code page 950 has must
not be A1 40 either, nor a symbol code page 950 maps one way (☉ as ⊙, which
must be stored as that code). The count of records whose stored form is not
the Taiwan standard form is printed, and the count of A1 40 records.

Usage: big5_forms.py TABLE UNIHAN_VARIANTS
"""
import bz2
import subprocess
import sys

PLACEHOLDER = 0xA140
RECORDS = 126 * 191


def cp950_code(text):
    """The two-byte code page 950 code of a single character, or None.

    Only codes that decode back to the character count (Python maps a few
    characters one way only), and Python's rows C6A1..C8FE (the ETEN
    extension: kana, Cyrillic, circled numbers) are left out: Windows' code
    page 950 keeps them for user-defined characters."""
    if len(text) != 1:
        return None
    try:
        code = text.encode("cp950")
    except UnicodeEncodeError:
        return None
    if len(code) != 2 or code.decode("cp950") != text:
        return None
    if b"\xc6\xa1" <= code <= b"\xc8\xfe":
        return None
    return code[0] << 8 | code[1]


def one_way_cp950_code(text):
    """The code page 950 code Python's codec writes the character as when it
    decodes to another character (a best fit, ☉ as ⊙), or None."""
    try:
        code = text.encode("cp950")
    except UnicodeEncodeError:
        return None
    if len(code) != 2 or b"\xc6\xa1" <= code <= b"\xc8\xfe":
        return None
    return code[0] << 8 | code[1]


def semantic_variants(path):
    """Each character's semantic variants, from Unihan_Variants (plain or bzip2)."""
    opener = bz2.open if path.endswith(".bz2") else open
    variants = {}
    with opener(path, "rt", encoding="utf-8") as lines:
        for line in lines:
            if not line.startswith("U+"):
                continue
            code_point, field, values = line.rstrip("\n").split("\t", 2)
            if field not in ("kSemanticVariant", "kSpecializedSemanticVariant"):
                continue
            variants.setdefault(chr(int(code_point[2:], 16)), []).extend(
                chr(int(value.split("<")[0][2:], 16)) for value in values.split()
            )
    return variants


def taiwan_forms(characters):
    """s2tw of each character, one conversion per line."""
    result = subprocess.run(
        ["opencc", "-c", "s2tw.json"],
        input="".join(c + "\n" for c in characters),
        capture_output=True,
        text=True,
        check=True,
    )
    forms = result.stdout.split("\n")[: len(characters)]
    if len(forms) != len(characters):
        sys.exit("opencc gave %d lines for %d characters" % (len(forms), len(characters)))
    return forms


def main():
    with open(sys.argv[1], "rb") as table_file:
        table = table_file.read()
    if len(table) != 4 * RECORDS:
        sys.exit("the table holds %d bytes, not %d" % (len(table), 4 * RECORDS))

    entries = []  # (GBK code, character, stored Big5 code)
    for record in range(RECORDS):
        lead, trail = 0x81 + record // 191, 0x40 + record % 191
        try:
            character = bytes([lead, trail]).decode("gbk")
        except UnicodeDecodeError:
            continue
        stored = table[4 * record] | table[4 * record + 1] << 8
        entries.append((lead << 8 | trail, character, stored))

    faults = []
    forms = taiwan_forms([character for _, character, _ in entries])
    semantic = semantic_variants(sys.argv[2])
    own_codes = taiwan_codes = not_taiwan_form = by_meaning = one_way = 0
    placeholders = sum(stored == PLACEHOLDER for _, character, stored in entries if character != "\u3000")
    for (gbk, character, stored), form in zip(entries, forms):
        stored_character = bytes([stored >> 8, stored & 0xFF]).decode("cp950", "replace")
        not_taiwan_form += stored_character != form
        if cp950_code(form) is not None:
            expected = form
        elif cp950_code(character) is not None:
            expected = character
        elif any(cp950_code(variant) is not None for variant in semantic.get(character, [])):
            by_meaning += 1
            if stored == PLACEHOLDER:
                faults.append("%04X %s (semantic variants %s) is stored as A140"
                              % (gbk, character, "".join(semantic[character])))
            continue
        elif one_way_cp950_code(character) is not None:
            one_way += 1
            if stored != one_way_cp950_code(character):
                faults.append("%04X %s: stored %04X, code page 950 writes it %04X"
                              % (gbk, character, stored, one_way_cp950_code(character)))
            continue
        else:
            continue
        if expected == character:
            own_codes += 1
        else:
            taiwan_codes += 1
        if stored == PLACEHOLDER and expected != "\u3000":
            faults.append("%04X %s (Taiwan form %s) is stored as A140" % (gbk, character, form))
        elif stored_character != expected:
            # Big5 has a few characters twice: the decoded form is compared, not the code.
            faults.append("%04X %s: stored %04X (%s), expected %s" % (gbk, character, stored, stored_character, expected))

    print("%d characters expected as their Taiwan form, %d as themselves" % (taiwan_codes, own_codes))
    print("%d of %d records differ from the Taiwan form" % (not_taiwan_form, len(entries)))
    print("%d characters expected by a semantic variant, %d as code page 950 writes them"
          % (by_meaning, one_way))
    print("%d records hold A1 40 (the ideographic space left out)" % placeholders)
    if own_codes < 11000 or taiwan_codes < 2000 or by_meaning < 500:
        faults.append("too few characters compared: the oracles are not working")
    for fault in faults[:50]:
        print(fault)
    if faults:
        print("%d faults" % len(faults))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
