"""Our own rectangle packer for the sprite sheet: MaxRects with the best-short-side-fit rule.

Rotation is never used; every rectangle keeps its orientation, and each one is grown by the padding
before packing so neighbours never touch (linear filtering would bleed otherwise).
"""


class MaxRectsBin:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.free = [(0, 0, width, height)]

    def insert(self, w, h):
        """Places a w x h rectangle; returns (x, y) or None when it does not fit."""
        best = None
        for fx, fy, fw, fh in self.free:
            if w <= fw and h <= fh:
                short_side = min(fw - w, fh - h)
                long_side = max(fw - w, fh - h)
                score = (short_side, long_side, fy, fx)
                if best is None or score < best[0]:
                    best = (score, fx, fy)
        if best is None:
            return None
        _, x, y = best
        self._split(x, y, w, h)
        return x, y

    def _split(self, x, y, w, h):
        result = []
        for fx, fy, fw, fh in self.free:
            if x >= fx + fw or x + w <= fx or y >= fy + fh or y + h <= fy:
                result.append((fx, fy, fw, fh))
                continue
            # keep the up to four maximal pieces of the free rectangle around the placed one
            if x > fx:
                result.append((fx, fy, x - fx, fh))
            if x + w < fx + fw:
                result.append((x + w, fy, fx + fw - (x + w), fh))
            if y > fy:
                result.append((fx, fy, fw, y - fy))
            if y + h < fy + fh:
                result.append((fx, y + h, fw, fy + fh - (y + h)))
        self.free = [r for r in result if not any(r != o and _contains(o, r) for o in result)]
        # identical duplicates survive the filter above; drop them too
        self.free = list(dict.fromkeys(self.free))


def _contains(outer, inner):
    ox, oy, ow, oh = outer
    ix, iy, iw, ih = inner
    return ix >= ox and iy >= oy and ix + iw <= ox + ow and iy + ih <= oy + oh


def _try(sizes, order, width, height, padding):
    bin_ = MaxRectsBin(width - padding, height - padding)
    places = {}
    for name in order:
        w, h = sizes[name]
        spot = bin_.insert(w + padding, h + padding)
        if spot is None:
            return None
        places[name] = (spot[0] + padding, spot[1] + padding)
    return places


def _score(width, height):
    return max(width, height), width * height


def pack(sizes, padding=2, widths=(128, 256, 512, 1024, 2048)):
    """Packs {name: (w, h)} and returns (sheet_w, sheet_h, {name: (x, y)}).

    For each candidate width, finds the smallest height (a multiple of 4) at which every rectangle
    fits, and keeps the squarest layout (smallest longer side, then smallest area): texture size
    limits apply to the longer side. Padding is kept on every side, including the sheet's edges.
    """
    if not sizes:
        raise ValueError("nothing to pack")
    order = sorted(sizes, key=lambda n: (-max(sizes[n]), -sizes[n][0] * sizes[n][1], n))
    area = sum((w + padding) * (h + padding) for w, h in sizes.values())
    best = None
    for width in widths:
        if any(w + 2 * padding > width for w, _ in sizes.values()):
            continue
        height = max(max(h for _, h in sizes.values()) + 2 * padding, area // width)
        height = (height + 3) // 4 * 4
        limit = sum(h + padding for _, h in sizes.values()) + 2 * padding
        while height <= limit + 4:
            if best is not None and _score(width, height) >= _score(best[0], best[1]):
                break
            places = _try(sizes, order, width, height, padding)
            if places is not None:
                best = (width, height, places)
                break
            height += 4
    if best is None:
        raise ValueError("sprites do not fit in any candidate sheet width")
    check(sizes, best[2], best[0], best[1], padding)
    return best


def check(sizes, places, sheet_w, sheet_h, padding):
    """Raises ValueError when a frame leaves the sheet or comes closer than `padding` to another."""
    names = sorted(places)
    for name in names:
        x, y = places[name]
        w, h = sizes[name]
        if x < padding or y < padding or x + w + padding > sheet_w or y + h + padding > sheet_h:
            raise ValueError(f"{name} lies outside the sheet's padded area")
    for i, a in enumerate(names):
        ax, ay = places[a]
        aw, ah = sizes[a]
        for b in names[i + 1:]:
            bx, by = places[b]
            bw, bh = sizes[b]
            if ax < bx + bw + padding and bx < ax + aw + padding and ay < by + bh + padding and by < ay + ah + padding:
                raise ValueError(f"{a} and {b} overlap or touch")
