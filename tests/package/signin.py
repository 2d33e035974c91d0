#!/usr/bin/python3
"""Inside the installed system: the installed app, started from its desktop entry's command in
a headless X server (Xvfb), signs in as a user would and shows the today screen.

The app is read through the accessibility bus (AT-SPI), the way a screen reader sees it, and
typed into with key events (XTest): the e-mail and the password into the sign-in screen's
X
"""

import os
import shlex
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

LIMIT = 60.0
DESKTOP_ENTRY = "/usr/share/applications/io.vantrel.orvane.desktop"


APP = None  # the app's node on the bus, once found: its tree goes with a failure


def fail(text):
    print(f"signin: no {text}", flush=True)
    if APP is not None:
        print("signin: what the app shows on the bus:", flush=True)
        for node in walk(APP):
            if showing(node):
                print(f"  {node.getRoleName()} {name_of(node)!r}", flush=True)
    sys.exit(1)


def entry_command():
    """What a launcher runs: the Exec line of the installed desktop entry."""
    with open(DESKTOP_ENTRY, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith("Exec="):
                return [part for part in shlex.split(line[5:].strip()) if not part.startswith("%")]
    fail(f"Exec line in {DESKTOP_ENTRY}")


def start_x():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().decode().strip()
    if not number:
        fail("X server (Xvfb did not start)")
    return server, ":" + number


def children(node):
    try:
        return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None]
    except Exception:
        return []


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def role_of(node):
    try:
        return node.getRole()
    except Exception:
        return None


def showing(node):
    try:
        state = node.getState()
        return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def wait(what, look):
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        found = look()
        if found:
            return found
        time.sleep(0.2)
    fail(f"{what} within {LIMIT:.0f} s")


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    Atspi.Accessible.clear_cache(desktop)
    for app in children(desktop):
        if name_of(app) == "Orvane":
            Atspi.Accessible.set_cache_mask(app, Atspi.Cache.NONE)
            return app
    return None


def on_screen(root, roles, name=None):
    return [n for n in walk(root)
            if role_of(n) in roles and (name is None or name_of(n) == name) and showing(n)]


class Keyboard:
    """Key events to the app's window, which takes the X input focus (no window manager runs)."""

    def __init__(self, display, pid):
        self.env = dict(os.environ, DISPLAY=display)
        window = wait("window of the app on the X server", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Orvane"],
            env=self.env, capture_output=True, text=True).stdout.split())[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, check=True)

    def type_into(self, field, text):
        field.queryComponent().grabFocus()
        wait(f"focus in the field {name_of(field)!r}",
             lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True)


def main():
    email, password, first_name = sys.argv[1:4]
    x_server, display = start_x()
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    app = subprocess.Popen(entry_command(), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    try:
        global APP
        root = APP = wait("app on the accessibility bus", find_app)
        text_roles = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
        field = wait("e-mail field on the sign-in screen", lambda: on_screen(root, text_roles, "Email"))[0]
        secret = wait("password field", lambda: on_screen(root, (pyatspi.ROLE_PASSWORD_TEXT,)))[0]
        keyboard = Keyboard(display, app.pid)
        keyboard.type_into(field, email)
        keyboard.type_into(secret, password)
        button = wait("enabled 'Sign in' button",
                      lambda: [b for b in on_screen(root, (pyatspi.ROLE_PUSH_BUTTON,), "Sign in")
                               if b.getState().contains(pyatspi.STATE_SENSITIVE)])[0]
        action = button.queryAction()
        action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "Press"))
        print("signin: signing in", flush=True)
        wait("today tab", lambda: on_screen(root, (pyatspi.ROLE_PAGE_TAB,), "Attendance"))
        greeting = wait(f"greeting of {first_name!r} on the today screen",
                        lambda: [n for n in on_screen(root, (pyatspi.ROLE_HEADING,))
                                 if name_of(n).endswith(", " + first_name)])
        buttons = wait("punch button on the today screen",
                       lambda: [b for b in on_screen(root, (pyatspi.ROLE_PUSH_BUTTON,))
                                if name_of(b) in ("Check In", "Check Out")])
        print(f"signin: the today screen shows {name_of(greeting[0])!r} and {name_of(buttons[0])!r}",
              flush=True)
    finally:
        app.terminate()
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            app.kill()
        bus.terminate()
        x_server.terminate()


if __name__ == "__main__":
    main()
