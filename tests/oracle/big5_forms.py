#!/usr/bin/env python3
"""Checks the Big5 half of the built code table against oracles of its own:
Python's GBK and code page 950 codecs and the opencc command's Taiwan
standard conversion (s2tw).

Every character whose Taiwan standard form (converted one character at a
time) has a code page 950 code must be stored as that form; else a character
with a code page 950 code of its own must be stored as itself. Neither may be
the placeholder A1 40. The count of records whose stored form is not the
Taiwan standard form is printed: those the table has to find elsewhere.

Usage: big5_forms.py TABLE
"""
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
    own_codes = taiwan_codes = not_taiwan_form = 0
    for (gbk, character, stored), form in zip(entries, forms):
        stored_character = bytes([stored >> 8, stored & 0xFF]).decode("cp950", "replace")
        not_taiwan_form += stored_character != form
        if cp950_code(form) is not None:
            expected = form
        elif cp950_code(character) is not None:
            expected = character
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
    if own_codes < 11000 or taiwan_codes < 2000:
        faults.append("too few characters compared: the oracles are not working")
    for fault in faults[:50]:
        print(fault)
    if faults:
        print("%d faults" % len(faults))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
