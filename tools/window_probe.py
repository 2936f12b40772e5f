#!/usr/bin/python3
"""Drives a window on an X display the way a user would, for the window benchmarks.

  window_probe.py move WINDOW SECONDS RATE X1 Y1 X2 Y2
      moves the pointer to and fro between two points inside the window, RATE moves a second
  window_probe.py latency WINDOW COUNT X Y W H KEY1 KEY2
      presses KEY1 and KEY2 in turn, COUNT times, and prints for each press the milliseconds
      until the window's rectangle X Y W H shows a change
  window_probe.py cursor WINDOW X Y
      moves the pointer to X Y in the window and prints "shown" when the display shows a pointer
      there, "hidden" when the pointer is invisible (XFIXES tells the pointer's image)
  window_probe.py ready X Y R G B FILE
      waits until the screen has stopped changing and shows the colour R G B at X Y (a touch
      target's face), then keeps the screen in FILE
  window_probe.py changed FILE X Y W H
      waits until the screen differs from the one kept in FILE outside the box W x H from X Y
      (a touched target: the program's answer, not the target's own look)
  window_probe.py fullscreen WINDOW
      asks the window manager for the window full screen (_NET_WM_STATE_FULLSCREEN), as its
      own menu would

Input goes through the XTEST extension, as a real device's would; the window is read with
XGetImage. Only the system's libX11 and libXtst are needed.
"""
import ctypes
import ctypes.util
import statistics
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XTranslateCoordinates.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]



class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong))]


xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):  # the leading fields of Xlib's XImage
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int)]


def open_display():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("window_probe: no X display")
    return display


def window_origin(display, window):
    x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, x11.XDefaultRootWindow(display), 0, 0,
                              ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
    return x.value, y.value


def grab(display, window, x, y, w, h):
    image = x11.XGetImage(display, window, x, y, w, h, ALL_PLANES, ZPIXMAP)
    if not image:
        return b""
    img = XImage.from_address(image)
    data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    x11.XFree(img.data)
    x11.XFree(image)
    return data


def move(window, seconds, rate, x1, y1, x2, y2):
    display = open_display()
    ox, oy = window_origin(display, window)
    steps = int(seconds * rate)
    start = time.monotonic()
    for i in range(steps):
        t = (i % 40) / 39.0  # to and fro in 40 steps
        f = t if (i // 40) % 2 == 0 else 1.0 - t
        xtst.XTestFakeMotionEvent(display, -1, ox + int(x1 + f * (x2 - x1)),
                                  oy + int(y1 + f * (y2 - y1)), 0)
        x11.XFlush(display)
        wait = start + (i + 1) / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)
    print(f"{steps} moves in {time.monotonic() - start:.1f} s")


def latency(window, count, x, y, w, h, keys):
    display = open_display()
    codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(k.encode())) for k in keys]
    times = []
    for i in range(count):
        before = grab(display, window, x, y, w, h)
        code = codes[i % len(codes)]
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XFlush(display)
        start = time.monotonic()
        while grab(display, window, x, y, w, h) == before:
            if time.monotonic() - start > 2:
                sys.exit("window_probe: the window did not change after a key")
        times.append((time.monotonic() - start) * 1000)
        time.sleep(0.3)  # the menu drops keys typed ahead: one key at a time
    print(f"key to changed frame: median {statistics.median(times):.1f} ms, "
          f"max {max(times):.1f} ms over {count} keys")


def cursor(window, x, y):
    display = open_display()
    ox, oy = window_origin(display, window)
    # Two moves, so that the window sees the pointer move within it.
    for dx in (1, 0):
        xtst.XTestFakeMotionEvent(display, -1, ox + x + dx, oy + y, 0)
        x11.XSync(display, 0)
        time.sleep(0.4)
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("window_probe: no cursor image")
    c = image.contents
    opaque = sum(1 for i in range(c.width * c.height) if (c.pixels[i] >> 24) & 0xFF)
    print("shown" if opaque else "hidden")


def screen(display):
    root = x11.XDefaultRootWindow(display)
    width = x11.XDisplayWidth(display, 0)
    height = x11.XDisplayHeight(display, 0)
    return grab(display, root, 0, 0, width, height), width


def pixel(data, width, x, y):
    at = (y * width + x) * 4  # a 24-bit visual's pixels are 4 bytes, blue first
    return data[at + 2], data[at + 1], data[at]


def wait_until(test, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.05)
    return False


def ready(x, y, rgb, path):
    display = open_display()
    last = [b""]

    def settled():
        data, width = screen(display)
        same = data == last[0]
        last[0] = data
        if same and pixel(data, width, x, y) == rgb:
            return True
        time.sleep(0.2)  # a screen that holds still this long is drawn
        return False

    if not wait_until(settled):
        data, width = screen(display)
        sys.exit(f"window_probe: no target at {x} {y}: the screen shows {pixel(data, width, x, y)}")
    with open(path, "wb") as out:
        out.write(last[0])


def changed(path, x, y, w, h):
    display = open_display()
    with open(path, "rb") as kept:
        before = bytearray(kept.read())

    def outside(data, width):
        data = bytearray(data)
        for row in range(y, y + h):
            data[(row * width + x) * 4:(row * width + x + w) * 4] = bytes(w * 4)
        return data

    width = x11.XDisplayWidth(display, 0)
    before = outside(before, width)
    if not wait_until(lambda: outside(screen(display)[0], width) != before):
        sys.exit("window_probe: the screen did not change")


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def fullscreen(window):
    display = open_display()
    atom = lambda name: x11.XInternAtom(display, name, 0)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = atom(b"_NET_WM_STATE")
    event.xclient.format = 32
    event.xclient.data[0] = 1  # add
    event.xclient.data[1] = atom(b"_NET_WM_STATE_FULLSCREEN")
    event.xclient.data[3] = 1  # from an application
    mask = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
    x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, mask, ctypes.byref(event))
    x11.XSync(display, 0)


def main(argv):
    if len(argv) >= 9 and argv[1] == "move":
        move(int(argv[2], 0), float(argv[3]), float(argv[4]), *map(int, argv[5:9]))
    elif len(argv) >= 5 and argv[1] == "cursor":
        cursor(int(argv[2], 0), int(argv[3]), int(argv[4]))
    elif len(argv) >= 10 and argv[1] == "latency":
        latency(int(argv[2], 0), int(argv[3]), *map(int, argv[4:8]), argv[8:])
    elif len(argv) >= 8 and argv[1] == "ready":
        ready(int(argv[2]), int(argv[3]), tuple(map(int, argv[4:7])), argv[7])
    elif len(argv) >= 7 and argv[1] == "changed":
        changed(argv[2], *map(int, argv[3:7]))
    elif len(argv) >= 3 and argv[1] == "fullscreen":
        fullscreen(int(argv[2], 0))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
