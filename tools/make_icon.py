#!/usr/bin/env python3
"""Draws the Vostrane icon (a globe with a routing arrow) and writes it as a .ico file.

The file holds nine images, 48, 32 and 16 pixels square at 4, 8 and 24 bits per pixel,
in that order, each a bottom-up DIB followed by its 1-bit AND mask. Every image is drawn
from the same geometry, so the three colour depths of one size share their mask and shapes.

Usage: make_icon.py [OUTPUT]   (default: res/vostrane.ico beside this tool's folder)
"""

import math
import struct
import sys
from pathlib import Path

SIZES = (48, 32, 16)
DEPTHS = (4, 8, 24)
SUPERSAMPLES = 6  # per axis

BACKGROUND, OCEAN, GRID, RIM, ARROW, ARROW_EDGE = range(6)

# The 16-colour depth only has the classic VGA colours, so each part of the picture is
# given one of those; the deeper images use richer colours of the same hue.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
FLAT_COLOUR = {
    OCEAN: (0, 0, 255),
    GRID: (255, 255, 255),
    RIM: (0, 0, 128),
    ARROW: (255, 255, 0),
    ARROW_EDGE: (0, 0, 0),
}
# Thin lines lose a plain majority vote against the area around them and would vanish
# from the 16-colour images; these weights keep them.
VOTE_WEIGHT = {OCEAN: 1.0, GRID: 1.8, RIM: 1.8, ARROW: 1.2, ARROW_EDGE: 1.5}


def median_cut(colours, count):
    """Reduces a list of colours (with repeats, so that common ones weigh more) to count."""
    boxes = [list(colours)]
    while len(boxes) < count:
        splittable = [b for b in boxes if len(set(b)) > 1]
        if not splittable:
            break
        box = max(splittable, key=lambda b: max(max(c[i] for c in b) - min(c[i] for c in b)
                                                for i in range(3)))
        boxes.remove(box)
        axis = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: c[axis])
        half = len(box) // 2
        # Never split a run of equal values, or one colour would land in both halves.
        while 0 < half < len(box) and box[half - 1][axis] == box[half][axis]:
            half += 1
        if half >= len(box):
            half = len(box) // 2
            while half > 0 and box[half - 1][axis] == box[half][axis]:
                half -= 1
        boxes += [box[:half], box[half:]]
    return [tuple(int(round(sum(c[i] for c in b) / len(b))) for i in range(3)) for b in boxes]


def palette_256(renders):
    """The VGA colours first, then colours fitted to the deep images."""
    colours = [c for opaque, _, smooth in renders for c, o in zip(smooth, opaque) if o]
    fitted = median_cut(colours, 256 - len(VGA16))
    return VGA16 + fitted + [(0, 0, 0)] * (256 - len(VGA16) - len(fitted))


class Picture:
    """The icon's geometry at one pixel size; coordinates are in pixels, y down."""

    def __init__(self, size):
        self.size = size
        line = max(1.0, size / 32.0)
        self.half_line = line / 2
        # Centred on a pixel centre so that the straight grid lines fill whole pixels.
        self.cx = math.floor(size * 0.44) + 0.5
        self.cy = self.cx
        self.radius = size * 0.41
        self.rim = max(1.0, size / 24.0)
        self.meridian_a = self.radius * 0.5
        self.show_parallels = size >= 32

        # Whole-pixel widths on a pixel boundary keep the arrow crisp at 16 pixels, and
        # its outlined head must end inside the image.
        self.edge = max(1.0, size / 28.0)
        self.shaft_half = max(1, round(size * 0.07))
        head_half = max(3, round(size * 0.19))
        self.arrow_y = min(round(size * 0.78), math.floor(size - self.edge - head_half))
        self.shaft_x0 = size * 0.46
        self.head = [
            (size * 0.64, self.arrow_y - head_half),
            (size - 2 * self.edge, self.arrow_y),
            (size * 0.64, self.arrow_y + head_half),
        ]

    def _arrow_distance(self, x, y):
        """Signed distance to the arrow: negative inside."""
        dx = max(self.shaft_x0 - x, x - self.head[0][0], 0.0)
        dy = abs(y - self.arrow_y) - self.shaft_half
        if dx == 0.0:
            shaft = dy
        else:
            shaft = math.hypot(dx, max(dy, 0.0))
        return min(shaft, _triangle_distance(self.head, x, y))

    def label(self, x, y):
        d = self._arrow_distance(x, y)
        if d < 0:
            return ARROW
        if d < self.edge:
            return ARROW_EDGE
        dx, dy = x - self.cx, y - self.cy
        r = math.hypot(dx, dy)
        if r > self.radius:
            return BACKGROUND
        if r > self.radius - self.rim:
            return RIM
        h = self.half_line
        if abs(dx) < h or abs(dy) < h:
            return GRID
        if self.show_parallels and abs(abs(dy) - self.radius * 0.5) < h:
            return GRID
        if _ellipse_distance(dx, dy, self.meridian_a, self.radius) < h:
            return GRID
        return OCEAN

    def colour(self, part, x, y):
        """Colour of a part in the deep images, lit from the top left."""
        if part in (OCEAN, GRID, RIM):
            light = 1.0 - 0.55 * _clamp(
                math.hypot(x - (self.cx - self.radius * 0.45), y - (self.cy - self.radius * 0.45))
                / (self.radius * 1.6))
            if part == OCEAN:
                return _scale((40, 120, 235), 0.6 + 0.5 * light)
            if part == GRID:
                return _scale((215, 240, 255), 0.85 + 0.15 * light)
            return (20, 45, 120)
        if part == ARROW:
            t = _clamp((y - (self.arrow_y - self.size * 0.2)) / (self.size * 0.4))
            return _mix((255, 220, 60), (240, 150, 0), t)
        return (90, 45, 0)


def _triangle_distance(points, x, y):
    inside = True
    best = float("inf")
    for i in range(3):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % 3]
        ex, ey = bx - ax, by - ay
        t = _clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey))
        best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
        if ex * (y - ay) - ey * (x - ax) < 0:
            inside = False
    # The vertices run clockwise on screen, so inside every cross product is positive.
    return -best if inside else best


def _ellipse_distance(dx, dy, a, b):
    f = (dx / a) ** 2 + (dy / b) ** 2 - 1.0
    grad = math.hypot(2 * dx / (a * a), 2 * dy / (b * b))
    return abs(f) / grad if grad else float("inf")


def _clamp(v):
    return min(1.0, max(0.0, v))


def _scale(rgb, k):
    return tuple(min(255, int(round(c * k))) for c in rgb)


def _mix(a, b, t):
    return tuple(int(round(p + (q - p) * t)) for p, q in zip(a, b))


def render(size):
    """Returns (opaque, flat, smooth): per pixel, row by row from the top."""
    picture = Picture(size)
    n = SUPERSAMPLES
    opaque, flat, smooth = [], [], []
    for py in range(size):
        for px in range(size):
            votes = {}
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n
                    y = py + (sy + 0.5) / n
                    part = picture.label(x, y)
                    if part == BACKGROUND:
                        continue
                    covered += 1
                    votes[part] = votes.get(part, 0.0) + VOTE_WEIGHT[part]
                    for i, c in enumerate(picture.colour(part, x, y)):
                        total[i] += c
            is_opaque = covered * 2 >= n * n
            opaque.append(is_opaque)
            if is_opaque:
                flat.append(FLAT_COLOUR[max(votes, key=votes.get)])
                smooth.append(tuple(int(round(c / covered)) for c in total))
            else:
                flat.append((0, 0, 0))
                smooth.append((0, 0, 0))
    return opaque, flat, smooth


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], rgb)))


def pack_rows(size, bpp, row_values):
    """Packs rows (top first) of indices or BGR triples into a bottom-up DIB body."""
    stride = (size * bpp + 31) // 32 * 4
    out = bytearray()
    for row in reversed(row_values):
        data = bytearray()
        if bpp == 24:
            for r, g, b in row:
                data += bytes((b, g, r))
        else:
            per_byte = 8 // bpp
            for i in range(0, size, per_byte):
                byte = 0
                for j in range(per_byte):
                    byte = (byte << bpp) | row[i + j]
                data.append(byte)
        out += data + bytes(stride - len(data))
    return bytes(out)


def dib(size, bpp, opaque, flat, smooth, palette256):
    rows = lambda values: [values[y * size:(y + 1) * size] for y in range(size)]
    if bpp == 4:
        palette = VGA16
        pixels = pack_rows(size, 4, rows([VGA16.index(c) for c in flat]))
    elif bpp == 8:
        palette = palette256
        cache = {}
        indices = [cache.setdefault(c, nearest(palette256, c)) if o else 0
                   for c, o in zip(smooth, opaque)]
        pixels = pack_rows(size, 8, rows(indices))
    else:
        palette = []
        pixels = pack_rows(size, 24, rows(smooth))
    mask = pack_rows(size, 1, rows([0 if o else 1 for o in opaque]))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + colours + pixels + mask


def build_icon():
    rendered = {size: render(size) for size in SIZES}
    palette256 = palette_256(rendered.values())
    images = [(size, bpp, dib(size, bpp, *rendered[size], palette256))
              for bpp in DEPTHS for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, bpp, data in images:
        colour_count = 1 << bpp if bpp < 8 else 0
        directory += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, bpp,
                                 len(data), offset)
        offset += len(data)
    return directory + b"".join(data for _, _, data in images)


def main(argv):
    default = Path(__file__).resolve().parent.parent / "res" / "vostrane.ico"
    target = Path(argv[1]) if len(argv) > 1 else default
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(build_icon())
    print(f"wrote {target}")


if __name__ == "__main__":
    main(sys.argv)
