#!/usr/bin/python3
"""Measures, in a screenshot of the settings window, how well its secondary text and the
hot-key field's edge stand out (WCAG contrast ratios, 1 to 21).

  contrast.py SHOT.png

prints one line per measurement, "NAME RATIO":
  state      the state text beside the green dot (secondary text on the header's card)
  band@Y     each line of text between the cards (section headers and the secondary
             footers under them, on the window's background)
  recorder   the hot-key field's edge against its fill and against the card around it
Exits 1 when something to measure is not found.
"""
import subprocess
import sys


def load(path):
    ppm = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maximum, with comments skipped
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos) + 1
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    data = ppm[pos + 1:]

    def pixel(x, y):
        i = 3 * (y * width + x)
        return data[i], data[i + 1], data[i + 2]
    return width, height, pixel


def luminance(c):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def distance(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))


def most_common(colours):
    counts = {}
    for c in colours:
        counts[c] = counts.get(c, 0) + 1
    return max(counts, key=counts.get)


def strongest(colours, background):
    """The text's own colour: of antialiased glyphs, the pixel furthest from the background."""
    return max(colours, key=lambda c: contrast(c, background))


def main():
    width, height, pixel = load(sys.argv[1])
    found_all = True

    # The state line: the text right of the green dot.
    greens = [(x, y) for y in range(0, min(height, 200)) for x in range(0, min(width, 300))
              if any(distance(pixel(x, y), g) < 40 for g in ((52, 199, 89), (48, 209, 88)))]
    if greens:
        cx = sum(p[0] for p in greens) // len(greens)
        cy = sum(p[1] for p in greens) // len(greens)
        region = [pixel(x, y) for y in range(cy - 8, cy + 9) for x in range(cx + 8, cx + 70)]
        background = most_common(region)
        print("state %.2f" % contrast(strongest(region, background), background))
    else:
        print("state not-found")
        found_all = False

    # Lines of text on the window's background, between the cards: the left margin shows
    # the window's colour, the cards start a little to its right.
    window = pixel(4, height // 2)
    left, right = 24, width - 60
    band, bands = [], []
    for y in range(height):
        if distance(pixel(left, y), window) > 2 or distance(pixel(8, y), window) > 2:
            row = None
        else:
            row = [pixel(x, y) for x in range(left, right)]
            inked = [c for c in row if distance(c, window) > 24]
            # A card's rounded corner lets the window show at the left while its edge runs on.
            row = inked if inked and len(inked) < 0.5 * len(row) else None
        if row:
            band.append((y, row))
        elif band:
            bands.append(band)
            band = []
    for band in bands:
        if len(band) < 5:
            continue
        colours = [c for _, row in band for c in row]
        print("band@%d %.2f" % (band[0][0], contrast(strongest(colours, window), window)))

    # The hot-key field: the top edge is a run of 150 to 166 pixels of one colour in the
    # window's right half, with the field's fill below it.
    recorder = None
    for y in range(height - 10):
        x = width // 2
        while x < width - 20 and recorder is None:
            c = pixel(x, y)
            run = 1
            while x + run < width - 20 and distance(pixel(x + run, y), c) <= 3:
                run += 1
            around = pixel(x + run // 2, y - 3)
            if 150 <= run <= 166 and distance(c, around) > 3:
                fill = pixel(x + 12, y + 4)
                recorder = min(contrast(c, fill), contrast(c, around))
            x += run
        if recorder is not None:
            break
    if recorder is None:
        print("recorder not-found")
        found_all = False
    else:
        print("recorder %.2f" % recorder)
    sys.exit(0 if found_all else 1)


if __name__ == "__main__":
    main()
