#!/usr/bin/env python3
"""Writes src/editor/unicode51tables.h: the East Asian Width classes and the combining
marks (general category M) of Unicode 5.1, which the editor's column rules follow.

Run once by hand; the output is committed and nothing derives it at build or run time.

Unicode 5.1's own data files are not packaged for Debian, so the tables are rebuilt here
from two sources:
  * the Wide/Fullwidth ranges of EastAsianWidth-5.1.0.txt and the Mn/Me ranges of
    DerivedGeneralCategory-5.1.0.txt, transcribed below as they stand in those files;
  * the Debian package unicode-data (/usr/share/unicode: EastAsianWidth.txt,
    DerivedAge.txt, UnicodeData.txt) for the classes A, Na, H and the category Mc,
    restricted to the characters that Unicode 5.1 had assigned (DerivedAge <= 5.1).
Characters assigned by 5.1 that later became Wide (the emoji of Unicode 9.0) are not in
the 5.1 Wide list and get their 5.1 class, Neutral. The New Tai Lue vowel signs
U+19B0..19C0 and U+19C8..19C9 were Mc in 5.1 (Lo since Unicode 8.0).

One deliberate deviation from the file: the private-use planes 15 and 16 are Neutral,
not Ambiguous.

Usage: apt-get install unicode-data && scripts/gen-unicode51.py
"""
import os
import sys

UCD = "/usr/share/unicode"
OUT = os.path.join(os.path.dirname(__file__), "..", "src", "editor", "unicode51tables.h")

# EastAsianWidth-5.1.0.txt, classes W and F together.
WIDE_OR_FULL_51 = [
    (0x1100, 0x1159), (0x115F, 0x115F), (0x2329, 0x232A), (0x2E80, 0x2E99),
    (0x2E9B, 0x2EF3), (0x2F00, 0x2FD5), (0x2FF0, 0x2FFB), (0x3000, 0x303E),
    (0x3041, 0x3096), (0x3099, 0x30FF), (0x3105, 0x312D), (0x3131, 0x318E),
    (0x3190, 0x31B7), (0x31C0, 0x31E3), (0x31F0, 0x321E), (0x3220, 0x3243),
    (0x3250, 0x32FE), (0x3300, 0x4DB5), (0x4E00, 0x9FC3), (0xA000, 0xA48C),
    (0xA490, 0xA4C6), (0xAC00, 0xD7A3), (0xF900, 0xFA2D), (0xFA30, 0xFA6A),
    (0xFA70, 0xFAD9), (0xFE10, 0xFE19), (0xFE30, 0xFE52), (0xFE54, 0xFE66),
    (0xFE68, 0xFE6B), (0xFF01, 0xFF60), (0xFFE0, 0xFFE6), (0x20000, 0x2FFFD),
    (0x30000, 0x3FFFD),
]
FULL_51 = [(0x3000, 0x3000), (0xFF01, 0xFF60), (0xFFE0, 0xFFE6)]

# DerivedGeneralCategory-5.1.0.txt, categories Mn and Me together.
NONSPACING_OR_ENCLOSING_51 = [
    (0x0300, 0x036F), (0x0483, 0x0489), (0x0591, 0x05BD), (0x05BF, 0x05BF),
    (0x05C1, 0x05C2), (0x05C4, 0x05C5), (0x05C7, 0x05C7), (0x0610, 0x061A),
    (0x064B, 0x065E), (0x0670, 0x0670), (0x06D6, 0x06DC), (0x06DE, 0x06E4),
    (0x06E7, 0x06E8), (0x06EA, 0x06ED), (0x0711, 0x0711), (0x0730, 0x074A),
    (0x07A6, 0x07B0), (0x07EB, 0x07F3), (0x0901, 0x0902), (0x093C, 0x093C),
    (0x0941, 0x0948), (0x094D, 0x094D), (0x0951, 0x0954), (0x0962, 0x0963),
    (0x0981, 0x0981), (0x09BC, 0x09BC), (0x09C1, 0x09C4), (0x09CD, 0x09CD),
    (0x09E2, 0x09E3), (0x0A01, 0x0A02), (0x0A3C, 0x0A3C), (0x0A41, 0x0A42),
    (0x0A47, 0x0A48), (0x0A4B, 0x0A4D), (0x0A51, 0x0A51), (0x0A70, 0x0A71),
    (0x0A75, 0x0A75), (0x0A81, 0x0A82), (0x0ABC, 0x0ABC), (0x0AC1, 0x0AC5),
    (0x0AC7, 0x0AC8), (0x0ACD, 0x0ACD), (0x0AE2, 0x0AE3), (0x0B01, 0x0B01),
    (0x0B3C, 0x0B3C), (0x0B3F, 0x0B3F), (0x0B41, 0x0B44), (0x0B4D, 0x0B4D),
    (0x0B56, 0x0B56), (0x0B62, 0x0B63), (0x0B82, 0x0B82), (0x0BC0, 0x0BC0),
    (0x0BCD, 0x0BCD), (0x0C3E, 0x0C40), (0x0C46, 0x0C48), (0x0C4A, 0x0C4D),
    (0x0C55, 0x0C56), (0x0C62, 0x0C63), (0x0CBC, 0x0CBC), (0x0CBF, 0x0CBF),
    (0x0CC6, 0x0CC6), (0x0CCC, 0x0CCD), (0x0CE2, 0x0CE3), (0x0D41, 0x0D44),
    (0x0D4D, 0x0D4D), (0x0D62, 0x0D63), (0x0DCA, 0x0DCA), (0x0DD2, 0x0DD4),
    (0x0DD6, 0x0DD6), (0x0E31, 0x0E31), (0x0E34, 0x0E3A), (0x0E47, 0x0E4E),
    (0x0EB1, 0x0EB1), (0x0EB4, 0x0EB9), (0x0EBB, 0x0EBC), (0x0EC8, 0x0ECD),
    (0x0F18, 0x0F19), (0x0F35, 0x0F35), (0x0F37, 0x0F37), (0x0F39, 0x0F39),
    (0x0F71, 0x0F7E), (0x0F80, 0x0F84), (0x0F86, 0x0F87), (0x0F90, 0x0F97),
    (0x0F99, 0x0FBC), (0x0FC6, 0x0FC6), (0x102D, 0x1030), (0x1032, 0x1037),
    (0x1039, 0x103A), (0x103D, 0x103E), (0x1058, 0x1059), (0x105E, 0x1060),
    (0x1071, 0x1074), (0x1082, 0x1082), (0x1085, 0x1086), (0x108D, 0x108D),
    (0x135F, 0x135F), (0x1712, 0x1714), (0x1732, 0x1734), (0x1752, 0x1753),
    (0x1772, 0x1773), (0x17B7, 0x17BD), (0x17C6, 0x17C6), (0x17C9, 0x17D3),
    (0x17DD, 0x17DD), (0x180B, 0x180D), (0x18A9, 0x18A9), (0x1920, 0x1922),
    (0x1927, 0x1928), (0x1932, 0x1932), (0x1939, 0x193B), (0x1A17, 0x1A18),
    (0x1B00, 0x1B03), (0x1B34, 0x1B34), (0x1B36, 0x1B3A), (0x1B3C, 0x1B3C),
    (0x1B42, 0x1B42), (0x1B6B, 0x1B73), (0x1B80, 0x1B81), (0x1BA2, 0x1BA5),
    (0x1BA8, 0x1BA9), (0x1C2C, 0x1C33), (0x1C36, 0x1C37), (0x1DC0, 0x1DE6),
    (0x1DFE, 0x1DFF), (0x20D0, 0x20F0), (0x2DE0, 0x2DFF), (0x302A, 0x302F),
    (0x3099, 0x309A), (0xA66F, 0xA672), (0xA67C, 0xA67D), (0xA802, 0xA802),
    (0xA806, 0xA806), (0xA80B, 0xA80B), (0xA825, 0xA826), (0xA8C4, 0xA8C4),
    (0xA926, 0xA92D), (0xA947, 0xA951), (0xAA29, 0xAA2E), (0xAA31, 0xAA32),
    (0xAA35, 0xAA36), (0xAA43, 0xAA43), (0xAA4C, 0xAA4C), (0xFB1E, 0xFB1E),
    (0xFE00, 0xFE0F), (0xFE20, 0xFE26), (0x101FD, 0x101FD), (0x10A01, 0x10A03),
    (0x10A05, 0x10A06), (0x10A0C, 0x10A0F), (0x10A38, 0x10A3A), (0x10A3F, 0x10A3F),
    (0x1D167, 0x1D169), (0x1D17B, 0x1D182), (0x1D185, 0x1D18B), (0x1D1AA, 0x1D1AD),
    (0x1D242, 0x1D244), (0xE0100, 0xE01EF),
]
SPACING_MARKS_51_SINCE_CHANGED = [(0x19B0, 0x19C0), (0x19C8, 0x19C9)]

CLASS_NAMES = {"N": "eawNeutral", "F": "eawFullwidth", "H": "eawHalfwidth",
               "W": "eawWide", "Na": "eawNarrow", "A": "eawAmbiguous"}


def read_ranges(name):
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            first, _, last = fields[0].partition("..")
            yield int(first, 16), int(last or first, 16), fields[1]


def expand(ranges):
    return {c for lo, hi in ranges for c in range(lo, hi + 1)}


def compress(values):
    """Runs of equal values as (first, last, value), leaving out None."""
    runs, start, prev = [], None, None
    for c in range(0x110000 + 1):
        v = values.get(c) if c <= 0x10FFFF else None
        if start is not None and (v != prev or c != last + 1):
            runs.append((start, last, prev))
            start = None
        if v is not None and start is None:
            start, prev = c, v
        last = c
    return runs


def main():
    age = {}
    for lo, hi, v in read_ranges("DerivedAge.txt"):
        version = tuple(int(x) for x in v.split("."))
        for c in range(lo, hi + 1):
            age[c] = version
    assigned_51 = {c for c, v in age.items() if v <= (5, 1)}

    wide_or_full, full = expand(WIDE_OR_FULL_51), expand(FULL_51)
    current = {}
    for lo, hi, v in read_ranges("EastAsianWidth.txt"):
        for c in range(lo, hi + 1):
            current[c] = v

    width = {}
    for c in range(0x110000):
        if c in wide_or_full:
            cls = "F" if c in full else "W"
        elif c in assigned_51 and current.get(c, "N") not in ("W", "F"):
            cls = current.get(c, "N")
        else:
            cls = "N"
        if c >= 0xF0000:  # private-use planes 15 and 16
            cls = "N" if cls == "A" else cls
        if cls != "N":
            width[c] = cls

    marks = expand(NONSPACING_OR_ENCLOSING_51) | expand(SPACING_MARKS_51_SINCE_CHANGED)
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            c = int(fields[0], 16)
            if fields[2] == "Mc" and c in assigned_51:
                marks.add(c)

    out = ["// Unicode 5.1 East Asian Width classes (every range that is not neutral) and",
           "// combining marks (general category M). Written by scripts/gen-unicode51.py;",
           "// do not edit by hand.",
           "#pragma once",
           "",
           "#include \"editor/edtchars.h\"",
           "",
           "namespace unicode51 {",
           "",
           "struct WidthRange { char32_t first; char32_t last; TEastAsianWidth cls; };",
           "struct CodeRange { char32_t first; char32_t last; };",
           "",
           "inline constexpr WidthRange kEastAsianWidths[] = {"]
    for lo, hi, v in compress(width):
        out.append(f"    {{0x{lo:05X}, 0x{hi:05X}, {CLASS_NAMES[v]}}},")
    out += ["};", "", "inline constexpr CodeRange kCombiningMarks[] = {"]
    for lo, hi, _ in compress({c: True for c in marks}):
        out.append(f"    {{0x{lo:05X}, 0x{hi:05X}}},")
    out += ["};", "", "} // namespace unicode51", ""]
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    print(f"wrote {OUT}", file=sys.stderr)


if __name__ == "__main__":
    main()
