#!/usr/bin/env python3
"""Draws the program's own pictures from the descriptions in res/art/*.txt.

Every description line names one picture file in res/images/ and says its
size, colours and label (format in README.md). Run it again after changing a
description; any produced file may also be replaced by hand.
Only the standard library is used: the PNG files are written with zlib.
"""

import glob
import os
import shlex
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "images"))

# 5 x 7 pixel letters; "#" is ink. Lower case is drawn as upper case.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
    "?": [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    ":": [".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    "+": [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    "/": ["....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."],
    "<": ["...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."],
    ">": [".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."],
}


class DescriptionError(Exception):
    pass


def parse_colour(text, where):
    t = text.strip()
    if len(t) != 7 or not t.startswith("#"):
        raise DescriptionError("%s: colour %r is not #rrggbb" % (where, text))
    try:
        return tuple(int(t[i:i + 2], 16) for i in (1, 3, 5))
    except ValueError:
        raise DescriptionError("%s: colour %r is not #rrggbb" % (where, text))


def parse_line(line, where):
    if line.lstrip().startswith("#"):
        return None
    try:
        fields = shlex.split(line)
    except ValueError as e:
        raise DescriptionError("%s: %s" % (where, e))
    if not fields:
        return None
    if len(fields) < 2:
        raise DescriptionError("%s: need a file name and a size" % where)
    name, size = fields[0], fields[1]
    if "/" in name or "\\" in name or name.startswith(".") or not name.endswith(".png"):
        raise DescriptionError("%s: %r must be a plain .png file name" % (where, name))
    try:
        w, h = (int(v) for v in size.lower().split("x"))
    except ValueError:
        raise DescriptionError("%s: size %r is not WxH" % (where, size))
    if not (1 <= w <= 4096 and 1 <= h <= 4096):
        raise DescriptionError("%s: size %r out of range" % (where, size))
    pic = {"name": name, "w": w, "h": h, "bg": (212, 208, 200), "bg2": None, "fg": (0, 0, 0),
            "border": None, "bevel": "none", "label": "", "scale": 0, "shift": 0}
    for item in fields[2:]:
        if "=" not in item:
            raise DescriptionError("%s: %r is not key=value" % (where, item))
        key, value = item.split("=", 1)
        if key in ("bg", "bg2", "fg", "border"):
            pic[key] = parse_colour(value, where)
        elif key == "bevel":
            if value not in ("none", "raised", "sunken"):
                raise DescriptionError("%s: bevel must be none, raised or sunken" % where)
            pic[key] = value
        elif key == "label":
            bad = [c for c in value.upper() if c not in GLYPHS]
            if bad:
                raise DescriptionError("%s: label characters %r have no glyph" % (where, "".join(bad)))
            pic[key] = value.upper()
        elif key in ("scale", "shift"):
            pic[key] = int(value)
        else:
            raise DescriptionError("%s: unknown key %r" % (where, key))
    return pic


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def shade(c, d):
    return tuple(max(0, min(255, v + d)) for v in c)


def draw(pic):
    w, h = pic["w"], pic["h"]
    rows = []
    for y in range(h):
        c = pic["bg"] if pic["bg2"] is None or h == 1 else mix(pic["bg"], pic["bg2"], y / (h - 1))
        rows.append([c] * w)

    def put(x, y, c):
        if 0 <= x < w and 0 <= y < h:
            rows[y][x] = c

    if pic["bevel"] != "none" and w > 2 and h > 2:
        light, dark = shade(pic["bg"], 70), shade(pic["bg"], -80)
        tl, br = (light, dark) if pic["bevel"] == "raised" else (dark, light)
        for x in range(w):
            put(x, 0, tl)
            put(x, h - 1, br)
        for y in range(h):
            put(0, y, tl)
            put(w - 1, y, br)
    if pic["border"] is not None:
        for x in range(w):
            put(x, 0, pic["border"])
            put(x, h - 1, pic["border"])
        for y in range(h):
            put(0, y, pic["border"])
            put(w - 1, y, pic["border"])

    label = pic["label"]
    if label:
        scale = pic["scale"]
        if scale <= 0:
            scale = 1
            for s in (3, 2):
                if len(label) * 6 * s - s <= w - 4 and 7 * s <= h - 4:
                    scale = s
                    break
        tw, th = len(label) * 6 * scale - scale, 7 * scale
        x0 = (w - tw) // 2 + pic["shift"]
        y0 = (h - th) // 2 + pic["shift"]
        for i, ch in enumerate(label):
            glyph = GLYPHS[ch]
            for gy, line in enumerate(glyph):
                for gx, px in enumerate(line):
                    if px != "#":
                        continue
                    for sy in range(scale):
                        for sx in range(scale):
                            put(x0 + i * 6 * scale + gx * scale + sx, y0 + gy * scale + sy, pic["fg"])
    return rows


def png_bytes(rows):
    h, w = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    files = sorted(glob.glob(os.path.join(HERE, "*.txt")))
    pics, seen = [], {}
    try:
        for path in files:
            with open(path, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    where = "%s:%d" % (os.path.basename(path), n)
                    pic = parse_line(line, where)
                    if pic is None:
                        continue
                    if pic["name"] in seen:
                        raise DescriptionError("%s: %s already described at %s" % (where, pic["name"],
                                                                                    seen[pic["name"]]))
                    seen[pic["name"]] = where
                    pics.append(pic)
    except DescriptionError as e:
        print("make_art: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(OUT, exist_ok=True)
    for pic in pics:
        data = png_bytes(draw(pic))
        target = os.path.join(OUT, pic["name"])
        tmp = target + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, target)
    print("make_art: %d pictures from %d description files into %s" % (len(pics), len(files), OUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
