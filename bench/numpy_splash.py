#!/usr/bin/python3
"""The batch's filter written with numpy and Pillow, exact: each pixel's hue
and gray level follow the same float steps as Zelvane's, so the pixels equal
Zelvane's. It stands for the script a user would otherwise write.

    numpy_splash.py KEEP OUT_FOLDER FILE...   (KEEP: red,orange)
"""
import os
import sys

import numpy as np
from PIL import Image, ImageOps

# Tried in order; the first inclusive range holding the hue decides.
RANGES = [(0, 10, "red"), (345, 360, "red"), (30, 70, "yellow"), (71, 159, "green"),
          (160, 191, "cyan"), (190, 250, "blue"), (249, 344, "violet"), (9, 29, "orange")]
WEIGHTS = (0.2126, 0.7152, float.fromhex("0x1.27bb2fec56d5ep-4"))


def hue(r, g, b):
    mx = np.maximum(np.maximum(r, g), b)
    mn = np.minimum(np.minimum(r, g), b)
    d = (mx - mn).astype(np.float64)
    safe = np.where(d == 0, 1.0, d)
    q = np.where(mx == r, (g - b) / safe,
                 np.where(mx == g, (b - r) / safe + 2.0, (r - g) / safe + 4.0))
    t = (q.astype(np.float32) * np.float32(60.0)).astype(np.float64)
    h = np.where(t > 0, np.floor(t + 0.5), np.ceil(t - 0.5)).astype(np.int32)
    h = np.where(h < 0, h + 360, h)
    return np.where(d == 0, 0, h)


def splash(pixels, keep):
    r, g, b = (pixels[..., i].astype(np.int32) for i in range(3))
    h = hue(r, g, b)
    gray_out = np.ones(h.shape, dtype=bool)
    decided = np.zeros(h.shape, dtype=bool)
    for low, high, name in RANGES:
        inside = (low <= h) & (h <= high) & ~decided
        gray_out[inside] = name not in keep
        decided |= inside
    level = r * WEIGHTS[0]
    level = level + g * WEIGHTS[1]
    level = level + b * WEIGHTS[2]
    level = np.rint(level).astype(np.uint8)
    out = pixels.copy()
    for i in range(3):
        out[..., i] = np.where(gray_out, level, pixels[..., i])
    return out


def main():
    keep = set(sys.argv[1].lower().split(","))
    folder = sys.argv[2]
    for path in sys.argv[3:]:
        picture = ImageOps.exif_transpose(Image.open(path)).convert("RGB")
        out = splash(np.asarray(picture), keep)
        name = os.path.splitext(os.path.basename(path))[0] + ".jpg"
        Image.fromarray(out).save(os.path.join(folder, name), quality=80)


if __name__ == "__main__":
    main()
