#!/usr/bin/python3
"""The program as a desktop session meets it, read from outside its process.

    desktop_session_test.py CHECK PROGRAM DESKTOP_ENTRY ICON_DIR LSAN_XCB ASAN_XCB

CHECK is one of:
  accessibility  a screen reader's view over AT-SPI (run inside
                 dbus-run-session): the window's children in reading order,
                 each control's role, name, states and actions, the picture's
                 Image interface, and the buttons, text box and check box used
                 through that interface only; then the picture's Undo, Redo
                 and Revert actions, and its context menu, opened by Shift+F10,
                 found in the tree under the picture, its items' states and
                 keys, and used there; and the text events of
                 Ctrl+Z and Ctrl+Shift+Z in the text box;
  details        the Details window over AT-SPI, opened with --details: its
                 three charts in reading order, each focusable and described
                 in words that follow the text box and each change, reached
                 by Tab, and the timeline's bars named by the arrow keys;
  screen-reader  what Orca says, from its debug log (speech goes to no
                 speech server), on Xvfb with a window manager (mutter): at
                 start, on Tab through the window, after each button's change
                 with the focus kept, on Shift+F1 (the button's tooltip), after
                 Ctrl+Z, Ctrl+Shift+Z and Revert,
                 on opening the picture's menu from the keyboard (each item
                 with its shortcut and place) and on a
                 refused change (run inside
                 dbus-run-session). Orca runs in a process namespace of its
                 own, where it finds no other Orca of the user to stop or be
                 stopped by. Skipped (77) without Orca or mutter;
  x11-hints      on Xvfb, what the window tells a window manager: the actions
                 a window manager derives from WM_NORMAL_HINTS and the Motif
                 hints (no resize, no maximize), the icon at every installed
                 size, the title and class as the desktop entry names them;
  wayland-hints  on a headless weston, the toplevel's least and greatest
                 sizes as the program sends them (its protocol log), and the
                 title and app id. Skipped (77) without weston or Qt's
                 Wayland plugin.

ICON_DIR is the build's hicolor folder; LSAN_XCB and ASAN_XCB are the
sanitizer suppressions for programs on an X server, used when the program is
built with the sanitizers. Exits 0 when every check holds, 1 with the
differences, 77 when skipped.
"""

import ctypes
import ctypes.util
import glob
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import warnings
import zlib

CAPTION = "Zarvok's Brightness Example - DIB sections"
CLIENT_SIZE = (419, 433)
PICTURE_SIZE = (400, 300)
PICTURE_IN_WINDOW = (9, 9)  # inside the picture box's one-pixel frame
BOUND_SECONDS = 20


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(condition, what, seconds=BOUND_SECONDS):
    """Polls `condition` until it returns a true value, within a bound."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("message", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class Session:
    """The processes of one check, each ended by its pid when it closes."""

    def __init__(self, args):
        self.program, self.desktop_entry, self.icon_dir = args[0], args[1], args[2]
        self.lsan_xcb, self.asan_xcb = args[3], args[4]
        self.temp = tempfile.mkdtemp(prefix="brightness-session-")
        os.chmod(self.temp, 0o700)
        self.processes = []
        # A home of the check's own, as a new user's: what earlier runs or
        # other programs left in the caller's home (caches, settings) must
        # not change what the program does or what the sanitizers see at its
        # exit.
        self.env = dict(os.environ, HOME=self.temp, XDG_RUNTIME_DIR=self.temp, LC_ALL="C.UTF-8")
        for name in ("config", "data", "cache"):
            folder = os.path.join(self.temp, name)
            os.mkdir(folder)
            self.env["XDG_%s_HOME" % name.upper()] = folder
        self.program_log = os.path.join(self.temp, "program.log")

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.temp, ignore_errors=True)

    def start(self, argv, env=None, log=None):
        with open(log or os.devnull, "wb") as out:
            process = subprocess.Popen(argv, env=env or self.env, stdout=out,
                                       stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def start_xvfb(self):
        read_end, write_end = os.pipe()
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + BOUND_SECONDS
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                raise Failure("Xvfb reported no display number")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env["QT_QPA_PLATFORM"] = "xcb"

    def program_env(self, **extra):
        """The program's environment: the sanitizers' suppressions for a
        program on an X server joined to the suite's own."""
        env = dict(self.env, **extra)
        lsan = env.get("LSAN_OPTIONS", "")
        if lsan:
            joined = os.path.join(self.temp, "lsan.supp")
            with open(joined, "w") as out:
                for option in lsan.split(":"):
                    if option.startswith("suppressions="):
                        with open(option.split("=", 1)[1]) as own:
                            out.write(own.read())
                with open(self.lsan_xcb) as xcb:
                    out.write(xcb.read())
            options = [o for o in lsan.split(":") if not o.startswith("suppressions=")]
            env["LSAN_OPTIONS"] = ":".join(options + ["suppressions=" + joined])
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":suppressions=" + self.asan_xcb
        return env

    def start_program(self, *args, **extra):
        self.program_process = self.start([self.program, *args], self.program_env(**extra),
                                          self.program_log)

    def program_output(self):
        with open(self.program_log, errors="replace") as log:
            return log.read()

    def find_window(self):
        """The main window's X id, found by its caption."""
        return wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % CAPTION], env=self.env,
            capture_output=True, text=True).stdout.split(), "the window")[0]

    def close_program(self, window, tolerated=None):
        """Asks the window to close as a window manager asks (WM_DELETE_WINDOW)
        and checks that the program then ends with status 0 and has printed
        nothing: no warning, no sanitizer report, no leak; nothing but lines
        that match `tolerated`."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        expect(display, "the display cannot be opened")
        event = XEvent()
        event.message.type = 33  # ClientMessage
        event.message.window = window
        event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.message.format = 32
        event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay(display)
        try:
            status = self.program_process.wait(BOUND_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its window was closed")
        said = "".join(line for line in self.program_output().splitlines(keepends=True)
                       if tolerated is None or not re.search(tolerated, line))
        expect(status == 0 and said == "",
               "the program ended with status %d; it printed:\n%s" % (status, said))

    def tool(self, argv):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True,
                              timeout=BOUND_SECONDS, check=True).stdout


def desktop_entry_values(path):
    values = {}
    with open(path) as entry:
        for line in entry:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value
    return values


# --- Accessibility over AT-SPI ----------------------------------------------

def start_bus_launcher(session, launcher):
    """Starts the accessibility bus's launcher and waits until it owns its
    name: a program that starts while the name changes hands can see the
    change's signal after it has asked for the owner, and Qt then warns
    ("QDBusConnection: name 'org.a11y.Bus' had owner '' but we thought it
    was ...", seen on a loaded machine)."""
    from gi.repository import Gio, GLib
    session.start([launcher, "--launch-immediately"])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def owned():
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.Bus",)), GLib.VariantType("(b)"),
                              Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]
    wait_for(owned, "the accessibility bus's launcher to own its name")


def start_accessible_program(session, *args):
    """Starts Xvfb, the accessibility bus and the program with `args`, its
    accessibility on; returns libatspi's module."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    # libatspi 2.46 marks the action's name deprecated for a newer call that
    # its introspection data does not offer.
    warnings.filterwarnings("ignore", category=DeprecationWarning)

    launcher = "/usr/libexec/at-spi-bus-launcher"
    expect(os.access(launcher, os.X_OK), launcher + " is missing (package at-spi2-core)")
    expect("DBUS_SESSION_BUS_ADDRESS" in session.env, "no D-Bus session (run in dbus-run-session)")
    session.start_xvfb()
    start_bus_launcher(session, launcher)
    session.start_program(*args, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    return Atspi


def check_accessibility(session):
    Atspi = start_accessible_program(session)

    def application():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            if child is not None and child.get_name() == "brightness-example":
                return child if child.get_child_count() == 1 else None
        return None

    def action_names(accessible):
        if "Action" not in accessible.get_interfaces():
            return []
        return [Atspi.Action.get_action_name(accessible, i)
                for i in range(Atspi.Action.get_n_actions(accessible))]

    def do_action(accessible, name):
        return Atspi.Action.do_action(accessible, action_names(accessible).index(name))

    app = wait_for(application, "the program on the accessibility bus")
    frame = app.get_child_at_index(0)
    expect(frame.get_role() == Atspi.Role.FRAME, "the window is a " + frame.get_role_name())
    expect(frame.get_name() == CAPTION, "the window is named " + repr(frame.get_name()))

    # In reading order, which is the tab order: role, name, interfaces beyond
    # Accessible and Component, states and actions it has at least (Qt 6.8
    # adds "checkable" and a check box's Press to what Qt 6.4 gives).
    focusable = {"enabled", "sensitive", "showing", "visible", "focusable"}
    expected = [
        (Atspi.Role.IMAGE, "Picture", {"Action", "Image"}, focusable, ["SetFocus"]),
        (Atspi.Role.PUSH_BUTTON, "Change Brightness using DIB Sections", {"Action"}, focusable,
         ["Press", "SetFocus"]),
        (Atspi.Role.TEXT, "Brightness Change (%):", {"Action", "Text", "EditableText"},
         focusable | {"editable"}, ["SetFocus"]),
        (Atspi.Role.LABEL, "Brightness Change (%):", {"Action"},
         {"enabled", "sensitive", "showing", "visible", "read-only"}, []),
        (Atspi.Role.CHECK_BOX, "AutoRedraw", {"Action"}, focusable | {"checked"},
         ["Toggle", "SetFocus"]),
        (Atspi.Role.PUSH_BUTTON,
         "Change Brightness using BitmapBits (USE THIS ONLY IN 24/32-BIT COLOR MODES!!!)",
         {"Action"}, focusable, ["Press", "SetFocus"]),
    ]
    expect(frame.get_child_count() == len(expected),
           "the window has %d children" % frame.get_child_count())
    controls = []
    problems = []
    for index, (role, name, interfaces, states, actions) in enumerate(expected):
        child = frame.get_child_at_index(index)
        controls.append(child)
        seen = (child.get_role(), child.get_name(), set(child.get_interfaces()),
                {s.value_nick for s in child.get_state_set().get_states()},
                action_names(child))
        wanted = (role, name, interfaces | {"Accessible", "Component"}, states, actions)
        if seen[:3] != wanted[:3] or not states <= seen[3] or not set(actions) <= set(seen[4]) \
                or ("focusable" in seen[3]) != ("focusable" in states):
            problems.append("child %d is %r, not %r" % (index, seen, wanted))
        if child.get_index_in_parent() != index or child.get_parent() != frame:
            problems.append("child %d does not know its place" % index)
    expect(not problems, "\n".join(problems))
    picture, dib_button, text_box, _, auto_redraw, bits_button = controls

    # The Image interface: the picture's size and place, and what it shows.
    size = Atspi.Image.get_image_size(picture)
    expect((size.x, size.y) == PICTURE_SIZE, "the image is %d x %d" % (size.x, size.y))
    extents = Atspi.Image.get_image_extents(picture, Atspi.CoordType.WINDOW)
    expect((extents.x, extents.y, extents.width, extents.height) ==
           PICTURE_IN_WINDOW + PICTURE_SIZE,
           "the image lies at %d, %d, %d x %d in the window" %
           (extents.x, extents.y, extents.width, extents.height))
    on_screen = Atspi.Image.get_image_position(picture, Atspi.CoordType.SCREEN)
    window = Atspi.Component.get_position(frame, Atspi.CoordType.SCREEN)
    expect((on_screen.x - window.x, on_screen.y - window.y) == PICTURE_IN_WINDOW,
           "the image's screen position is not the window's plus its place")
    expect(Atspi.Image.get_image_locale(picture) == "en_GB",
           "the image's locale is " + repr(Atspi.Image.get_image_locale(picture)))
    expect(Atspi.Image.get_image_description(picture).startswith("The starting picture: "),
           "before any change the image is described as " +
           repr(Atspi.Image.get_image_description(picture)))

    # A user of the screen reader types, presses, toggles; the description
    # follows each change.
    def described(ending):
        return lambda: Atspi.Image.get_image_description(picture).endswith(ending)

    for text, button, ending in [
            ("37.5", bits_button, ", after a brightness change of 37.5 % using BitmapBits."),
            ("150", dib_button, ", after a brightness change of 150 % using DIB Sections.")]:
        expect(Atspi.EditableText.set_text_contents(text_box, text), "the text was not set")
        expect(Atspi.Text.get_text(text_box, 0, -1) == text, "the text box does not hold " + text)
        expect(do_action(button, "Press"), "Press was refused")
        wait_for(described(ending), "the description ending " + repr(ending))
    expect(do_action(auto_redraw, "Toggle"), "Toggle was refused")
    wait_for(lambda: not auto_redraw.get_state_set().contains(Atspi.StateType.CHECKED),
             "the check box to be cleared")

    # Undo, Redo and Revert are the picture's actions while they have
    # something to do, with their keys; the description follows each.
    def keyed_actions():
        return [(name, Atspi.Action.get_key_binding(picture, i))
                for i, name in enumerate(action_names(picture)) if name != "SetFocus"]

    revert = "Revert to the starting picture"
    details = ("Details\u2026", "Ctrl+D")
    help = ("What's This?", "Shift+F1")
    for name, ending, offered_after in [
            ("Undo", ", after a brightness change of 37.5 % using BitmapBits.",
             [("Undo", "Ctrl+Z"), ("Redo", "Ctrl+Shift+Z"), (revert, ""), details, help]),
            ("Redo", ", after a brightness change of 150 % using DIB Sections.",
             [("Undo", "Ctrl+Z"), (revert, ""), details, help]),
            (revert, None, [("Undo", "Ctrl+Z"), details, help])]:
        expect(do_action(picture, name), name + " was refused")
        if ending is None:
            wait_for(lambda: Atspi.Image.get_image_description(picture).startswith(
                "The starting picture: "), "the description of the starting picture")
        else:
            wait_for(described(ending), "the description ending " + repr(ending))
        expect(keyed_actions() == offered_after,
               "after %s the picture offers %r" % (name, keyed_actions()))

    # The picture's context menu, opened by its key, is in the tree (the
    # picture's child) with its commands, and its Undo, pressed there, takes
    # the revert back and closes the menu.
    window = session.find_window()
    # With no window manager here, the window is given the keyboard as one
    # would give it.
    session.tool(["xdotool", "windowfocus", "--sync", window])
    expect(do_action(picture, "SetFocus"), "SetFocus was refused")
    wait_for(lambda: picture.get_state_set().contains(Atspi.StateType.FOCUSED),
             "the picture to have the focus")
    session.tool(["xdotool", "key", "--window", window, "shift+F10"])

    def menu():
        for i in range(picture.get_child_count()):
            child = picture.get_child_at_index(i)
            if child is not None and child.get_role() in (Atspi.Role.POPUP_MENU, Atspi.Role.MENU):
                return child
        return None

    popup = wait_for(menu, "the context menu in the tree")
    # The menu knows its place under the picture, the way a screen reader
    # goes up from an item to the window.
    parent = popup.get_parent()
    expect(parent == picture and picture.get_child_at_index(popup.get_index_in_parent()) == popup,
           "the menu's parent is %r, its index there %d" %
           (parent and parent.get_role_name(), popup.get_index_in_parent()))
    items = [popup.get_child_at_index(i) for i in range(popup.get_child_count())]
    # Opened from the keyboard, the first item that can be chosen has the
    # focus; the items the arrow keys stop at can take it. Each item's Press
    # is bound to "access key;;shortcut", AT-SPI's form, whose last part
    # screen readers speak as its shortcut.
    wait_for(lambda: items and items[0].get_state_set().contains(Atspi.StateType.FOCUSED),
             "the menu's first item to have the focus")
    told = {"enabled", "focusable", "focused"}
    offered = [(item.get_role(), item.get_name(),
                {s.value_nick for s in item.get_state_set().get_states()} & told,
                Atspi.Action.get_key_binding(item, 0)) for item in items]
    can_choose = {"enabled", "focusable"}
    wanted = [(Atspi.Role.MENU_ITEM, "Undo", can_choose | {"focused"}, "U;;Ctrl+Z"),
              (Atspi.Role.MENU_ITEM, "Redo", set(), "R;;Ctrl+Shift+Z"),
              (Atspi.Role.MENU_ITEM, revert, set(), "V;;"),
              (Atspi.Role.MENU_ITEM, details[0], can_choose, "D;;Ctrl+D"),
              (Atspi.Role.MENU_ITEM, help[0], can_choose, "T;;Shift+F1")]
    expect(offered == wanted, "the context menu offers %r, not %r" % (offered, wanted))
    expect(do_action(items[0], "Press"), "Undo's Press was refused")
    wait_for(described(", after a brightness change of 150 % using DIB Sections."),
             "the description of the change before the revert")
    wait_for(lambda: menu() is None, "the context menu to close")

    # Ctrl+Z and Ctrl+Shift+Z in the text box tell what they changed in its
    # text, as typing does, so that a screen reader's copy follows.
    from gi.repository import GLib
    changes = []
    listener = Atspi.EventListener.new(
        lambda event: changes.append((event.type, event.detail1, event.any_data))
        if event.source == text_box else None)
    listener.register("object:text-changed")
    expect(do_action(text_box, "SetFocus"), "the text box's SetFocus was refused")
    wait_for(lambda: text_box.get_state_set().contains(Atspi.StateType.FOCUSED),
             "the text box to have the focus")
    session.tool(["xdotool", "key", "--window", window, "ctrl+a"])
    session.tool(["xdotool", "type", "--window", window, "--delay", "12", "75"])
    wait_for(lambda: Atspi.Text.get_text(text_box, 0, -1) == "75", "the typing")

    def told(text):
        def seen():
            GLib.MainContext.default().iteration(False)
            shown = Atspi.Text.get_text(text_box, 0, -1)
            return shown == text and ("object:text-changed:insert", 0, text) in changes
        return seen

    for keys, text in [("ctrl+z", "150"), ("ctrl+shift+z", "75")]:
        changes.clear()
        session.tool(["xdotool", "key", "--window", window, keys])
        try:
            wait_for(told(text), "the text events of %s" % keys)
        except Failure:
            raise Failure("after %s the text box holds %r and told %r" %
                          (keys, Atspi.Text.get_text(text_box, 0, -1), changes))
    listener.deregister("object:text-changed")
    session.close_program(int(window))


def check_details(session):
    Atspi = start_accessible_program(session, "--details")

    def frames():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "brightness-example":
                found = {app.get_child_at_index(j).get_name(): app.get_child_at_index(j)
                         for j in range(app.get_child_count())}
                return found if "Details" in found and CAPTION in found else None
        return None

    def descendants(accessible):
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is None:
                continue
            yield child
            yield from descendants(child)

    def states(accessible):
        return {s.value_nick for s in accessible.get_state_set().get_states()}

    found = wait_for(frames, "the main window and the Details window on the accessibility bus")
    main_frame, details = found[CAPTION], found["Details"]
    expect(details.get_role() == Atspi.Role.DIALOG, "Details is a " + details.get_role_name())
    names = ["Level table curve", "Histogram of the picture's levels",
             "Timeline of the last changes"]
    charts = [child for child in descendants(details) if child.get_name() in names]
    expect([c.get_name() for c in charts] == names,
           "the Details window's charts in reading order are %r" % [c.get_name() for c in charts])
    for chart in charts:
        expect("focusable" in states(chart), chart.get_name() + " cannot take the focus")
    curve, histogram, timeline = charts

    def describes(accessible, part):
        return lambda: part in accessible.get_description()

    wait_for(describes(curve, "The factor is 1.5: "), "the level table of 150 % in words")
    expect("Levels 170 to 255 are all clipped to 255: 86 of the 256 levels" in
           curve.get_description(), "the level table says " + repr(curve.get_description()))
    expect(histogram.get_description().startswith("Levels of the 120,000 pixels now: red mean "),
           "the levels are said as " + repr(histogram.get_description()))
    expect("DIB Sections: no change yet." in timeline.get_description(),
           "before any change the timeline says " + repr(timeline.get_description()))

    # The text typed in the main window's text box is the curve's; a change
    # is the timeline's and the histogram's.
    controls = [main_frame.get_child_at_index(i) for i in range(main_frame.get_child_count())]
    text_box = next(c for c in controls if c.get_role() == Atspi.Role.TEXT)
    dib_button = next(c for c in controls if c.get_name() == "Change Brightness using DIB Sections")
    expect(Atspi.EditableText.set_text_contents(text_box, "50"), "the text was not set")
    wait_for(describes(curve, "level 255 becomes 127. No level is clipped."),
             "the level table of 50 % in words")
    Atspi.Action.do_action(dib_button, 0)
    wait_for(describes(timeline, "DIB Sections, last change: whole "),
             "the timeline of the DIB change in words")
    expect("Steps: Reading: " in timeline.get_description() and
           "Sweep block 18: " in timeline.get_description(),
           "the timeline's steps are said as " + repr(timeline.get_description()))
    wait_for(describes(histogram, " Before the last change: red mean "),
             "the levels before the change in words")

    # The keyboard reaches each chart in turn and the timeline's bars.
    window = wait_for(lambda: session.tool(["xdotool", "search", "--onlyvisible", "--name",
                                            "^Details$"]).split(), "the Details window")[0]
    session.tool(["xdotool", "windowfocus", "--sync", window])
    Atspi.Component.grab_focus(curve)
    wait_for(lambda: "focused" in states(curve), "the level table to have the focus")
    for chart in (histogram, timeline):
        session.tool(["xdotool", "key", "--window", window, "Tab"])
        wait_for(lambda: "focused" in states(chart), chart.get_name() + " to have the focus")
    session.tool(["xdotool", "key", "--window", window, "Right"])
    wait_for(lambda: timeline.get_name().startswith(
        "Timeline of the last changes: DIB Sections, Reading: "),
        "the timeline named by its first bar")
    session.close_program(int(session.find_window()))


# --- What a screen reader says ----------------------------------------------

ORCA_CUSTOMIZATIONS = """\
# Speech goes to no speech server; every line Orca would speak is still
# written to its debug file, which is read as it is written.
import orca.debug
import orca.settings
orca.settings.speechServerFactory = ""
orca.debug.debugFile.reconfigure(line_buffering=True)
# Orca says an item's place in its menu ("1 of 5") only with this
# preference on (its "speak position" setting, off by default in Orca 43
# and 48), as a user who wants to hear it sets it.
orca.settings.enablePositionSpeaking = True
"""

# A spoken text, which may run over several lines of the log, up to the
# speech's voice settings ("{'established': ...}", in brackets on Orca 48).
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*\[?\{'", re.S)
# How an announcement begins: Orca 43 speaks it as a notification (the role's
# name first), Orca 48 as Qt 6.8 announces it, alone.
ANNOUNCED = r"^(notification )?"


class Speech:
    """What Orca has said, line by line, read from its debug log as it grows."""

    def __init__(self, path):
        self.path, self.lines, self.read, self.pending = path, [], 0, ""

    def update(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, "rb") as log:
            log.seek(self.read)
            data = log.read()
        self.pending += data.decode(errors="replace")
        self.read += len(data)
        end = 0
        for found in SPOKEN.finditer(self.pending):
            # Blanks and line breaks as one space.
            self.lines.append(" ".join(found[1].split()))
            end = found.end()
        self.pending = self.pending[end:]

    def heard(self):
        return "\n".join("  Orca: %r" % line for line in self.lines) or "  (Orca said nothing)"

    def wait(self, pattern, what, since, seconds=BOUND_SECONDS, joined=False):
        """The first line from index `since` on that matches `pattern`, within
        a bound; a failure quotes all that Orca said. With `joined`, the
        pattern is matched against the lines from `since` on joined by
        spaces, and the line where it first matches is returned: Orca 48
        speaks a menu item's name, shortcut and place as lines of their own,
        Orca 43 in two."""
        wanted = re.compile(pattern)
        deadline = time.monotonic() + seconds
        while True:
            self.update()
            for index in range(since, len(self.lines)):
                said = " ".join(self.lines[since:index + 1]) if joined else self.lines[index]
                if wanted.search(said):
                    return index
            if time.monotonic() > deadline:
                kept = os.path.abspath("orca-debug.log")
                shutil.copyfile(self.path, kept)
                raise Failure("Orca did not say %s (/%s/); it said:\n%s\n(Orca's log: %s)" %
                              (what, pattern, self.heard(), kept))
            time.sleep(0.05)


def orca_in_own_namespace(orca):
    """The command that runs Orca in a process namespace of its own, with a
    /proc of that namespace: Orca stops when it finds another Orca of the
    same user, and `orca --replace` would end every other one. Root needs no
    user namespace (and a chroot allows none)."""
    mount_proc = ["sh", "-c", 'mount --make-rprivate /proc && mount -t proc proc /proc && '
                  'exec "$@"', "sh"]
    user = [] if os.geteuid() == 0 else ["--user", "--map-current-user"]
    argv = (["unshare"] + user + ["--pid", "--fork", "--mount", "--propagation", "unchanged"] +
            mount_proc + [orca])
    probe = subprocess.run(argv[:-1] + ["true"], capture_output=True, text=True,
                           timeout=BOUND_SECONDS)
    if probe.returncode != 0:
        raise Skip("no process namespace of its own for Orca: " + probe.stderr.strip())
    return argv


def check_screen_reader(session):
    orca, mutter = shutil.which("orca"), shutil.which("mutter")
    if orca is None or mutter is None:
        raise Skip("Orca or mutter is not installed")
    launcher = "/usr/libexec/at-spi-bus-launcher"
    expect(os.access(launcher, os.X_OK), launcher + " is missing (package at-spi2-core)")
    expect("DBUS_SESSION_BUS_ADDRESS" in session.env, "no D-Bus session (run in dbus-run-session)")
    orca_argv = orca_in_own_namespace(orca)
    settings = os.path.join(session.temp, "orca")
    os.mkdir(settings)
    with open(os.path.join(settings, "orca-customizations.py"), "w") as out:
        out.write(ORCA_CUSTOMIZATIONS)
    session.start_xvfb()
    start_bus_launcher(session, launcher)
    # Without a window manager Orca speaks no window.
    session.start([mutter, "--x11", "--replace", "--sm-disable"],
                  log=os.path.join(session.temp, "mutter.log"))
    session.start_program(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    window = session.find_window()
    # Orca reads the window that is active when it starts; the window
    # manager is asked until it has made it so. Keys go to the active window,
    # which is made sure of before each, as a window of Orca's own may come
    # and take it.
    def make_active():
        def run(*argv):
            return subprocess.run(["xdotool"] + list(argv), env=session.env, capture_output=True,
                                  text=True, timeout=BOUND_SECONDS).stdout.strip()

        def active():
            if run("getactivewindow") == window:
                return True
            run("windowactivate", window)
            return False
        wait_for(active, "the window to be active")

    make_active()
    log = os.path.join(session.temp, "orca.log")
    session.start(orca_argv + ["-u", settings, "--debug-file=" + log],
                  log=os.path.join(session.temp, "orca.out"))
    speech = Speech(log)

    def key(*keys, in_window=True):
        if in_window:
            make_active()
        session.tool(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def typed(text):
        make_active()
        session.tool(["xdotool", "type", "--delay", "12", "--", text])

    # At start: the window and the picture, which has the focus.
    at = speech.wait(r"^Zarvok's Brightness Example - DIB sections frame", "the window", 0)
    at = speech.wait(r"^Picture image", "the picture with the focus", at)

    # Orca has spoken the window but may not yet have told the program which
    # events it listens to, and an event sent before is lost: Tab and
    # Shift+Tab until a move of the focus is heard.
    back = 0

    def focus_heard():
        nonlocal back
        start = len(speech.lines)
        key("Tab")
        try:
            speech.wait(r"^Change Brightness using DIB Sections", "the DIB button", start,
                        seconds=5)
            heard = True
        except Failure:
            heard = False
        back = len(speech.lines)
        key("shift+Tab")
        return heard

    wait_for(focus_heard, "Orca to hear the focus move", seconds=3 * BOUND_SECONDS)
    at = speech.wait(r"^Picture image", "the picture again", back)

    # Tab goes through the window in its tab order and back to the picture.
    for name in [r"Change Brightness using DIB Sections (push )?button",
                 r"Brightness Change \(%\): text", r"AutoRedraw check box",
                 r"Change Brightness using BitmapBits .* (push )?button", r"Picture image"]:
        key("Tab")
        at = speech.wait("^" + name, "the control reached by Tab: /%s/" % name, at + 1)

    # Each button's change is said once where the focus stays: one short
    # sentence of its own time and drawings.
    def change(said, keys):
        nonlocal at
        start = len(speech.lines)
        keys()
        at = speech.wait(ANNOUNCED + said + r": own time \d+\.?\d* ms, 17 drawings\.?$",
                         "what the change did", start)
        return at

    key("Tab")
    at = speech.wait(r"^Change Brightness using DIB Sections", "the DIB button", at + 1)
    change(r"Brightness 150 % by DIB Sections", lambda: key("space"))
    # Shift+F1 shows the button's tooltip, its figures, which Orca reads;
    # Escape closes it. On a loaded machine Orca was seen to leave the
    # tooltip unread when Shift's release reached it before the tooltip's
    # showing: so Shift is held until Orca has read it, as a person's is
    # still down when the tooltip shows. Should Orca still miss it, the keys
    # are pressed again, after Escape.
    def tooltip_heard():
        nonlocal at
        start = len(speech.lines)
        make_active()
        session.tool(["xdotool", "keydown", "shift"])
        try:
            session.tool(["xdotool", "key", "F1"])
            at = speech.wait(r"Copies the picture into .*Own time", "the DIB button's tooltip",
                             start, seconds=8)
            heard = True
        except Failure:
            heard = False
        finally:
            session.tool(["xdotool", "keyup", "shift"])
        key("Escape")
        return heard

    try:
        wait_for(tooltip_heard, "Orca to read the DIB button's tooltip",
                 seconds=3 * BOUND_SECONDS)
    except Failure as failure:
        raise Failure("%s; Orca said:\n%s" % (failure, speech.heard())) from None
    key("Tab")
    at = speech.wait(r"^Brightness Change \(%\): text", "the text box", at + 1)
    key("ctrl+a")
    typed("37.5")
    key("Tab", "Tab")
    at = speech.wait(r"^Change Brightness using BitmapBits", "the BitmapBits button", at + 1)
    change(r"Brightness 37\.5 % by BitmapBits", lambda: key("space"))

    # Undo, redo and revert, said where the focus is.
    for keys, said in [(["ctrl+z"], r"Undone: Brightness 37\.5 % by BitmapBits"),
                       (["ctrl+shift+z"], r"Redone: Brightness 37\.5 % by BitmapBits")]:
        start = len(speech.lines)
        key(*keys)
        at = speech.wait(ANNOUNCED + said + r"\.?$", said, start)
    # The picture's menu, opened from its key: each item the keys reach is
    # said with its shortcut and its place in the menu, and Orca stays in the
    # menu until Revert, chosen there, closes it (it does not go back to the
    # window, whose title it would read).
    key("Tab")
    at = speech.wait(r"^Picture image", "the picture", at + 1)
    start = len(speech.lines)
    key("shift+F10")
    at = speech.wait(r"(^| )Undo\.? Ctrl\+Z\.? 1 of 5\b", "the menu's first item, its shortcut "
                     "and its place", start, joined=True)
    # Up goes round to the last item, whose shortcut has no Ctrl in it (Orca
    # 48 guesses one from a lone key binding by its Ctrl); Down comes back,
    # and passes over Redo, which has nothing to do, to Revert, which has no
    # shortcut.
    key("Up", in_window=False)
    at = speech.wait(r"(^| )What's This\?\.? Shift\+F1\.? 5 of 5\b", "the last item, its shortcut "
                     "and its place", at + 1, joined=True)
    key("Down", "Down", in_window=False)
    at = speech.wait(r"(^| )Revert to the starting picture\.? 3 of 5\b", "Revert and its place",
                     at + 1, joined=True)
    key("Return", in_window=False)
    at = speech.wait(ANNOUNCED + r"Reverted to the starting picture\.?$", "the revert", at + 1)
    left = [line for line in speech.lines[start:at] if line.startswith(CAPTION)]
    expect(not left, "Orca read the window while its menu was open; it said:\n" + speech.heard())

    # The text box, where the refused change is typed.
    key("Tab", "Tab")
    at = speech.wait(r"^Brightness Change \(%\): text", "the text box", at + 1)

    # A refused change: its message box is read.
    key("ctrl+a")
    typed("1" + "0" * 39)
    key("Tab", "Tab")
    at = speech.wait(r"^Change Brightness using BitmapBits", "the BitmapBits button", at + 1)
    start = len(speech.lines)
    key("space")
    at = speech.wait(r"Zarvok's Brightness Example - DIB sections - change refused",
                     "the refusal's title", start)
    at = speech.wait(r'^The brightness "1000.*" is too large\. Type a percentage from ',
                     "the refusal's message", at)
    key("Return", in_window=False)

    # Every announcement was said once.
    for said in [r"Brightness 150 % by DIB Sections: ", r"Brightness 37\.5 % by BitmapBits: ",
                 r"Undone: ", r"Redone: ", r"Reverted to the starting picture"]:
        count = sum(1 for line in speech.lines if re.search(said, line))
        expect(count == 1, "Orca said /%s/ %d times; it said:\n%s" % (said, count, speech.heard()))
    expect(not any("Last change by" in line for line in speech.lines),
           "Orca read a button's figures whole; it said:\n" + speech.heard())
    make_active()
    # Qt's bridge waits a bounded time for the screen reader to take or
    # leave each key, and says so when Orca, busy speaking, did not answer
    # in time (and again when Orca's late answer comes for a key it has
    # already passed on); the key goes on to the program all the same.
    # Qt 6.8's bridge also says that it does not know one of Orca 48's event
    # subscriptions, and that Orca asked about the message box's objects, or
    # was to be told of its label's text, after the box had gone.
    session.close_program(int(window), tolerated=r"^(QSpiApplication::(keyEventError |"
                                                  r"notifyKeyboardListenerCallback with no queued "
                                                  r"key called$)|"
                                                  r"qt\.accessibility\.atspi: (Could not find "
                                                  r"accessible on path|Received text event for "
                                                  r"invalid interface|Subscription string not "
                                                  r"handled: \"Window:Destroy:\"))")
    print("Orca said:\n" + speech.heard())


# --- Window hints on X11 -----------------------------------------------------

# Motif hints: flags, functions, decorations.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, \
    MWM_FUNC_CLOSE = 1, 2, 4, 8, 16, 32
MWM_DECOR_ALL, MWM_DECOR_MAXIMIZE = 1, 64


def motif_functions(hints):
    """The functions the Motif hints allow (all when they say nothing)."""
    all_functions = (MWM_FUNC_RESIZE | MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE |
                     MWM_FUNC_CLOSE)
    if hints is None or not hints[0] & MWM_HINTS_FUNCTIONS:
        return all_functions
    functions = hints[1]
    return all_functions & ~functions if functions & MWM_FUNC_ALL else functions


def allowed_actions(normal_hints, motif_hints):
    """_NET_WM_ALLOWED_ACTIONS as an EWMH window manager derives them: no
    resizing where the least and greatest sizes are equal or the Motif
    functions leave it out, no maximizing where the window cannot be resized
    or the Motif functions leave it out."""
    functions = motif_functions(motif_hints)
    fixed = (normal_hints.get("minimum") is not None and
             normal_hints.get("minimum") == normal_hints.get("maximum"))
    actions = {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_FULLSCREEN"} if functions & MWM_FUNC_MOVE \
        else set()
    resizable = not fixed and functions & MWM_FUNC_RESIZE
    if resizable:
        actions.add("_NET_WM_ACTION_RESIZE")
    if resizable and functions & MWM_FUNC_MAXIMIZE:
        actions |= {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}
    if functions & MWM_FUNC_MINIMIZE:
        actions.add("_NET_WM_ACTION_MINIMIZE")
    if functions & MWM_FUNC_CLOSE:
        actions.add("_NET_WM_ACTION_CLOSE")
    return actions


def parse_normal_hints(xprop_text):
    """The least and greatest sizes of WM_NORMAL_HINTS as xprop prints them."""
    sizes = {}
    for line in xprop_text.splitlines():
        for kind in ("minimum", "maximum"):
            if "specified %s size:" % kind in line:
                width, _, height = line.split(":", 1)[1].split()
                sizes[kind] = (int(width), int(height))
    return sizes


def parse_numbers(xprop_text):
    """The numbers of a property printed by xprop -notype 32c."""
    if "=" not in xprop_text:
        return None
    return [int(n, 0) for n in xprop_text.split("=", 1)[1].replace(",", " ").split()]


def icon_images(numbers):
    """_NET_WM_ICON's images: {(width, height): ARGB values}."""
    images = {}
    at = 0
    while at + 2 <= len(numbers):
        width, height = numbers[at], numbers[at + 1]
        images[(width, height)] = numbers[at + 2:at + 2 + width * height]
        at += 2 + width * height
    expect(at == len(numbers), "_NET_WM_ICON's last image is cut short")
    return images


def png_rgba(path):
    """The pixels of an 8-bit RGBA PNG without interlacing, as (r, g, b, a)."""
    with open(path, "rb") as png:
        data = png.read()
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            expect((depth, colour, interlace) == (8, 6, 0), path + " is not 8-bit RGBA")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[x] = (line[x] + predictor) & 255
        rows.append(line)
        previous = line
    return [tuple(row[x:x + 4]) for row in rows for x in range(0, stride, 4)]


def icon_mismatch(argb_values, rgba_pixels):
    """The first pixel where the window icon differs from the installed one:
    alpha everywhere, the colour wherever it is opaque (elsewhere the
    window system's premultiplied copy may round it)."""
    for index, (argb, (r, g, b, a)) in enumerate(zip(argb_values, rgba_pixels)):
        if argb >> 24 != a or (a == 255 and argb & 0xFFFFFF != (r << 16) | (g << 8) | b):
            return "pixel %d: %08x instead of %02x%02x%02x%02x" % (index, argb, a, r, g, b)
    return None


def check_x11_hints(session):
    session.start_xvfb()
    session.start_program()
    window = session.find_window()
    properties = session.tool(
        ["xprop", "-id", window, "WM_NORMAL_HINTS", "WM_CLASS", "_NET_WM_NAME"])
    normal_hints = parse_normal_hints(properties)
    motif_hints = parse_numbers(session.tool(["xprop", "-id", window, "-notype", "32c",
                                              "_MOTIF_WM_HINTS"]))
    problems = []
    if normal_hints.get("minimum") != CLIENT_SIZE or normal_hints.get("maximum") != CLIENT_SIZE:
        problems.append("normal hints: %r" % normal_hints)
    actions = allowed_actions(normal_hints, motif_hints)
    wanted = {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
              "_NET_WM_ACTION_CLOSE"}
    if actions != wanted:
        problems.append("a window manager would allow %s" % sorted(actions))
    # Each source alone keeps the maximize button away, for a window manager
    # that reads only one of them.
    if allowed_actions({}, motif_hints) & {"_NET_WM_ACTION_MAXIMIZE_HORZ"}:
        problems.append("the Motif hints allow maximizing: %r" % motif_hints)
    if motif_hints and motif_hints[0] & MWM_HINTS_DECORATIONS and \
            motif_hints[2] & (MWM_DECOR_ALL | MWM_DECOR_MAXIMIZE):
        problems.append("the Motif hints ask for a maximize button: %r" % motif_hints)
    if allowed_actions(normal_hints, None) & {"_NET_WM_ACTION_MAXIMIZE_HORZ"}:
        problems.append("the normal hints allow maximizing")

    # The icon: each installed size, pixel for pixel.
    icons = icon_images(parse_numbers(session.tool(
        ["xprop", "-len", "100000000", "-id", window, "-notype", "32c", "_NET_WM_ICON"])) or [])
    sizes = sorted(int(name.split("x")[0]) for name in os.listdir(session.icon_dir)
                   if name.split("x")[0].isdigit())
    if sorted(icons) != [(s, s) for s in sizes]:
        problems.append("the window icon has the sizes %s, not %s" % (sorted(icons), sizes))
    for s in sizes:
        png = os.path.join(session.icon_dir, "%dx%d" % (s, s), "apps", "brightness-example.png")
        mismatch = icon_mismatch(icons.get((s, s), []), png_rgba(png))
        if mismatch:
            problems.append("the %d px window icon differs from %s: %s" % (s, png, mismatch))

    # The title and class a task switcher shows and matches with the desktop
    # entry.
    entry = desktop_entry_values(session.desktop_entry)
    entry_id = os.path.basename(session.desktop_entry).removesuffix(".desktop")
    title = properties.split("_NET_WM_NAME(UTF8_STRING) = ", 1)[-1].splitlines()[0].strip('"')
    if title != CAPTION or (" %s " % entry["Name"]) not in (" %s " % title):
        problems.append("the title %r does not name the entry's %r" % (title, entry["Name"]))
    if 'WM_CLASS(STRING) = "%s", "%s"' % (entry_id, entry_id) not in properties:
        problems.append("the window's class is not the entry's id %s: %s" % (entry_id, properties))
    if entry.get("Icon") != entry_id or entry.get("Exec") != entry_id:
        problems.append("the entry's Icon and Exec are not %s" % entry_id)
    expect(not problems, "\n".join(problems))
    session.close_program(int(window))


# --- Window hints on Wayland -------------------------------------------------

def check_wayland_hints(session):
    weston = shutil.which("weston")
    if weston is None:
        raise Skip("weston is not installed")
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        raise Skip("Qt's Wayland platform plugin (qt6-wayland) is not installed")
    socket = "brightness-session"
    session.start([weston, "--backend=headless-backend.so", "--use-pixman", "--idle-time=0",
                   "--socket=" + socket], log=os.path.join(session.temp, "weston.log"))
    wait_for(lambda: os.path.exists(os.path.join(session.temp, socket)), "weston's socket")
    session.env.pop("DISPLAY", None)
    session.start_program(WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland",
                          WAYLAND_DEBUG="client")

    # libwayland writes "xdg_toplevel@15.set_title(...)" (Debian 12) or
    # "xdg_toplevel#15.set_title(...)" (Debian 13), requests after "->".
    message = re.compile(r"(->)?\s*(\w+)[@#]\d+\.(\w+)\((.*)\)$")

    def messages():
        found = (message.search(line) for line in session.program_output().splitlines())
        return [(bool(m[1]), m[2], m[3], m[4]) for m in found if m]

    def toplevel(name):
        return [args for sent, kind, request, args in messages()
                if sent and kind == "xdg_toplevel" and request == name]

    def drawn_after_configure():
        seen = messages()
        configured = [i for i, m in enumerate(seen)
                      if m[:3] == (False, "xdg_toplevel", "configure")]
        return configured and any(m[:3] == (True, "wl_surface", "attach")
                                  for m in seen[configured[0]:])

    # The first buffer follows the first configure; by then every size is sent.
    wait_for(drawn_after_configure, "the window's first drawing")
    entry_id = os.path.basename(session.desktop_entry).removesuffix(".desktop")
    least, greatest = toplevel("set_min_size"), toplevel("set_max_size")
    problems = []
    # Qt 6.8 sends the sizes again with its decorations around the client area.
    if not least or least != greatest or least[0] != "%d, %d" % CLIENT_SIZE:
        problems.append("least sizes %r, greatest sizes %r" % (least, greatest))
    if toplevel("set_title") != ['"%s"' % CAPTION]:
        problems.append("titles %r" % toplevel("set_title"))
    if toplevel("set_app_id") != ['"%s"' % entry_id]:
        problems.append("app ids %r, not the entry's id %s" % (toplevel("set_app_id"), entry_id))
    expect(not problems, "\n".join(problems))
    expect(session.program_process.poll() is None,
           "the program ended:\n" + session.program_output())


CHECKS = {
    "accessibility": check_accessibility,
    "details": check_details,
    "screen-reader": check_screen_reader,
    "x11-hints": check_x11_hints,
    "wayland-hints": check_wayland_hints,
}


def main(argv):
    if len(argv) != 7 or argv[1] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    session = Session(argv[2:])
    try:
        CHECKS[argv[1]](session)
    except Skip as skip:
        print("skipped: %s" % skip)
        return 77
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        session.close()
    print("%s: every check holds" % argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
