"""Reads the bench's window back from the pixels of an X screen.

Grabs go straight through Xlib (ctypes, no extra package), a few milliseconds each, so a test can
watch the window change buffer by buffer; pictures for people are written by ImageMagick's import.
Coordinates are the window's client coordinates unless a name says otherwise.
"""
import ctypes
import ctypes.util

CLIENT_W, CLIENT_H = 198, 222
FREQS = (697, 770, 852, 941, 1209, 1336, 1477, 1633)
# Left columns of the detector bars: SinSos then Goertzel, in rising frequency.
SINSOS_X = tuple(16 + 8 * i for i in range(8))
GOERTZEL_X = tuple(120 + 8 * i for i in range(8))
BAR_TOP, BAR_BLOCKS = 23, 25
LEVEL_X, LEVEL_Y, LEVEL_W, LEVEL_H, LEVEL_BLOCKS = 11, 107, 150, 8, 50
LEVEL_ZONES = (35, 9, 6)
SCALE_X, SCALE_Y, SCALE_W, SCALE_H = 12, 116, 164, 12
PANEL_TOP = 152
COMBO = (8, 160, 193, 181)
START = (24, 192, 169, 217)
CAPTIONS = {"SinSos": (24, 80, 33, 13), "Goertzel": (128, 80, 39, 13)}

BLACK = (0, 0, 0)
LIME, YELLOW, RED = (0, 255, 0), (255, 255, 0), (255, 0, 0)
SILVER = (192, 192, 192)
SCALE_GREEN = (0, 174, 0)

# The dB scale picture: its green columns, row by row (inclusive ranges); every other pixel is black.
SCALE_ROWS = {
    0: "7,34,73,103,130,148", 1: "7,34,73,103,130,148", 2: "7,34,73,103,130,148", 3: "7,34,73,103,130,148",
    4: "", 5: "",
    6: "4-5,10,32,35-36,73-74,103-104,130,148-149,156-157,159-162",
    7: "3,6,9-10,31-32,34,37,72,102,105,129-130,147,150,157,160,163",
    8: "6,9-10,32,37,72-74,104,130,147,150,155-157,160-162",
    9: "0-1,4-5,8,10,28-29,32,35-36,69-70,72,75,99-100,105,126-127,130,147,150,154,157,160,163",
    10: "3,8-11,32,34,72,75,102,105,130,147,150,154,157,160,163",
    11: "3-6,10,32,34-37,73-74,103-104,130,148-149,155-157,159-162",
}


def scale_green(row):
    cols = set()
    for part in filter(None, SCALE_ROWS[row].split(",")):
        lo, _, hi = part.partition("-")
        cols.update(range(int(lo), int(hi or lo) + 1))
    return cols


def bar_block_row(n):
    """Window row of detector-bar block n (1 = the bottom one): each block is one row, gaps between."""
    return BAR_TOP + 51 - 2 * n


def level_block_x(n):
    """Window column of level-bar block n (1 = the left one): one-pixel columns on a 3-pixel pitch."""
    return LEVEL_X + 3 * n - 2


def level_zone_colour(n):
    a, b, _ = LEVEL_ZONES
    return LIME if n <= a else YELLOW if n <= a + b else RED


def expected_bar(level):
    """Lit blocks of a detector bar for an analyser level (signed 32-bit, truncating)."""
    return max(0, min(BAR_BLOCKS, int(level * BAR_BLOCKS / 20000) if level >= 0 else 0))


def expected_level_bar(peak):
    return max(0, min(LEVEL_BLOCKS, peak * LEVEL_BLOCKS // 32767))


class Frame:
    """The client area's pixels, RGB, row-major."""

    def __init__(self, data, width=CLIENT_W, height=CLIENT_H, time=0.0):
        self.data, self.width, self.height, self.time = data, width, height, time

    def px(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def key(self):
        """What a reading depends on, to tell one buffer's picture from the next."""
        return bytes(self.data[3 * self.width * BAR_TOP:3 * self.width * (LEVEL_Y + LEVEL_H)])


class BadPixels(Exception):
    pass


def read_vertical_bar(frame, left, dead):
    """Lit count of one detector bar. Lit blocks must run up from the bottom without a hole."""
    states = []
    for n in range(1, BAR_BLOCKS + 1):
        y = bar_block_row(n)
        row = {frame.px(x, y) for x in range(left, left + 3)}
        if row == {LIME}:
            states.append(True)
        elif row == {dead}:
            states.append(False)
        else:
            raise BadPixels(f"bar at x={left}: block {n} (row {y}) has colours {sorted(row)}")
    lit = states.count(True)
    if states != [True] * lit + [False] * (BAR_BLOCKS - lit):
        raise BadPixels(f"bar at x={left}: lit blocks are not contiguous from the bottom: {states}")
    return lit


def read_level_bar(frame, dead):
    states = []
    for n in range(1, LEVEL_BLOCKS + 1):
        x = level_block_x(n)
        col = {frame.px(x, y) for y in range(LEVEL_Y + 2, LEVEL_Y + LEVEL_H - 2)}
        if col == {level_zone_colour(n)}:
            states.append(True)
        elif col == {dead}:
            states.append(False)
        else:
            raise BadPixels(f"level bar block {n} (x={x}) has colours {sorted(col)}")
    lit = states.count(True)
    if states != [True] * lit + [False] * (LEVEL_BLOCKS - lit):
        raise BadPixels(f"level bar: lit blocks are not contiguous from the left: {states}")
    return lit


class Reading:
    def __init__(self, level, sinsos, goertzel, time=0.0):
        self.level, self.sinsos, self.goertzel, self.time = level, tuple(sinsos), tuple(goertzel), time

    def __eq__(self, other):
        return (self.level, self.sinsos, self.goertzel) == (other.level, other.sinsos, other.goertzel)

    def __repr__(self):
        return f"level {self.level}, SinSos {list(self.sinsos)}, Goertzel {list(self.goertzel)}"


def read(frame, colours):
    """The seventeen lit counts that the window shows."""
    dd = colours["3ddkshadow"]
    return Reading(read_level_bar(frame, colours["btnshadow"]),
                   [read_vertical_bar(frame, x, dd) for x in SINSOS_X],
                   [read_vertical_bar(frame, x, dd) for x in GOERTZEL_X], frame.time)


def strongest(counts):
    """The frequencies whose bars are highest in the low and the high group (None on a tie for the top)."""
    out = []
    for group in (range(0, 4), range(4, 8)):
        best = max(counts[i] for i in group)
        top = [i for i in group if counts[i] == best]
        out.append(FREQS[top[0]] if len(top) == 1 and best > 0 else None)
    return tuple(out)


def static_faults(frame, colours):
    """Every way the window's fixed parts differ from the layout, as readable lines (none when right)."""
    faults = []
    dd, shadow, face = colours["3ddkshadow"], colours["btnshadow"], colours["btnface"]
    owned = set()  # pixels that some check below accounts for

    def expect(x, y, want, what):
        owned.add((x, y))
        got = frame.px(x, y)
        if got != want and len(faults) < 40:
            faults.append(f"{what} at ({x}, {y}): {got}, expected {want}")

    for left in SINSOS_X + GOERTZEL_X:
        for y in range(BAR_TOP, BAR_TOP + 50):
            for x in range(left, left + 3):
                lit_row = (BAR_TOP + 51 - y) % 2 == 0 and y > BAR_TOP
                expect(x, y, dd if lit_row else BLACK, f"bar x={left}")
    for n in range(1, LEVEL_BLOCKS + 1):
        for y in range(LEVEL_Y + 2, LEVEL_Y + LEVEL_H - 2):
            expect(level_block_x(n), y, shadow, "level bar")
    for row in range(SCALE_H):
        green = scale_green(row)
        for col in range(SCALE_W):
            expect(SCALE_X + col, SCALE_Y + row, SCALE_GREEN if col in green else BLACK, "dB scale")
    # Captions: silver ink on black inside their labels, both on the same text rows.
    ink_rows = {}
    for name, (lx, ly, lw, lh) in CAPTIONS.items():
        rows = set()
        for y in range(ly, ly + lh):
            for x in range(lx, lx + lw):
                owned.add((x, y))
                p = frame.px(x, y)
                if p == SILVER:
                    rows.add(y)
                elif p != BLACK:
                    faults.append(f"caption {name} at ({x}, {y}): {p}, neither silver nor black")
        ink_rows[name] = sorted(rows)
        if not rows:
            faults.append(f"caption {name}: no silver text")
    if len({tuple(r) for r in ink_rows.values()}) != 1:
        faults.append(f"captions on different rows: {ink_rows}")
    # Everything else above the panel is the window's black.
    for y in range(PANEL_TOP):
        for x in range(CLIENT_W):
            if (x, y) not in owned:
                expect(x, y, BLACK, "background")
    # The panel is button face around its two controls.
    for y in range(PANEL_TOP, CLIENT_H):
        for x in range(CLIENT_W):
            inside = any(r[0] <= x < r[2] and r[1] <= y < r[3] for r in (COMBO, START))
            if not inside:
                expect(x, y, face, "panel")
    return faults, ink_rows


class Grabber:
    """A connection to an X display that reads rectangles of the root window."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                    ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(self.XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage = None  # a macro in Xlib: the image is freed through XFree below
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open X display {display}")
        self.root = x.XDefaultRootWindow(self.dpy)

    def grab(self, left, top, width, height):
        """RGB bytes of a rectangle of the screen."""
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        img = self.x.XGetImage(self.dpy, self.root, left, top, width, height, all_planes, z_pixmap)
        if not img:
            raise RuntimeError("XGetImage failed")
        im = img.contents
        try:
            if im.bits_per_pixel != 32 or im.red_mask != 0xFF0000:
                raise RuntimeError(f"unexpected screen format: {im.bits_per_pixel} bpp, red mask {im.red_mask:x}")
            raw = ctypes.string_at(im.data, im.bytes_per_line * height)
        finally:
            self.x.XFree(im.data)
            self.x.XFree(img)
        out = bytearray(3 * width * height)
        for y in range(height):
            row = raw[y * im.bytes_per_line:y * im.bytes_per_line + 4 * width]
            out[3 * width * y + 0:3 * width * (y + 1):3] = row[2::4]
            out[3 * width * y + 1:3 * width * (y + 1):3] = row[1::4]
            out[3 * width * y + 2:3 * width * (y + 1):3] = row[0::4]
        return bytes(out)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None
