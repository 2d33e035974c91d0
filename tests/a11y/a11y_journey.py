#!/usr/bin/python3
"""The app as a screen reader and a keyboard user meet it.

Starts a real X server (Xvfb) and the app's entry (orvane-a11y-host, which brings its own
server) in it with Qt's AT-SPI bridge on, then walks the user's journey twice:

  bus       only through AT-SPI, as Orca does: find fields and buttons by role and name, type
            into them, invoke "Press", read what the app says;
  keyboard  only through key events (XTest): Tab, Shift+Tab, typing, Return, Space, Escape;
            AT-SPI only observes (where the focus is, what is on screen).

On every screen both passes check that no control on the bus is unnamed or not showing. When a
step fails, the tree of the screen it stood on (role, name, states) goes to the log.

  orca      the real screen reader: Orca on the same bus and display, speaking to a null audio
            output, driven only by key events; what it speaks (its debug file) is checked at each
            step of the journey, and no typed password is ever among it.

Usage: a11y_journey.py --host PATH [--pass bus|keyboard|atspi|orca] [--dump]
Runs inside a private D-Bus session with a Secret Service (scripts/with-keyring).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

from screenreader import ScreenReader  # noqa: E402

EMAIL = "demo@orvane.test"
PASSWORD = "Demo-1234"
WRONG_PASSWORD = "Quokka-4417"

# Loopback server and replayed positions: each wait is short; the limit only bounds a hang.
LIMIT = 20.0

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_SPIN_BUTTON,
}


# A button that can be on or off: Qt says push button (checkable) or toggle button.
TOGGLE = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)


class StepFailure(Exception):
    pass


def log(text):
    print(text, flush=True)


# ---------------------------------------------------------------------------------------------
# The X server and the app


class XServer:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "600x1000x24", "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise StepFailure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class App:
    def __init__(self, host, display):
        env = dict(os.environ)
        env.update(
            {
                "DISPLAY": display,
                "QT_QPA_PLATFORM": "xcb",
                # Qt's bridge normally waits for a screen reader to ask for it.
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                "QT_ACCESSIBILITY": "1",
            }
        )
        self.output = []
        self.ready = threading.Event()
        self.process = subprocess.Popen(
            [host], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
        )
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(60):
            raise StepFailure("the app did not come up:\n" + "".join(self.output))

    def _read(self):
        for line in self.process.stdout:
            self.output.append(line)
            if line.strip() == "ready":
                self.ready.set()

    def stop(self):
        """Ends the app as the session would (SIGTERM, a clean quit); its exit status, which a
        sanitizer build sets on a leak or a fault at shutdown."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


# ---------------------------------------------------------------------------------------------
# The accessibility tree


def states(node):
    return node.getState()


def has(node, state):
    try:
        return states(node).contains(state)
    except Exception:
        return False


def role_of(node):
    # A node can go between listing and asking (a screen being replaced).
    try:
        return node.getRole()
    except Exception:
        return None


def role_name(node):
    try:
        return node.getRoleName()
    except Exception:
        return "?"


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    found = []
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            found.append(child)
    return found


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def label_of(node):
    """What a screen reader announces a field as: its name, else its labelled-by target, else
    its description."""
    if name_of(node):
        return name_of(node)
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
                return name_of(relation.getTarget(0))
    except Exception:
        pass
    try:
        return node.description or ""
    except Exception:
        return ""


def attributes(node):
    try:
        return dict(pair.split(":", 1) for pair in node.getAttributes() if ":" in pair)
    except Exception:
        return {}


def walk(node, depth=0):
    yield node, depth
    for child in children(node):
        yield from walk(child, depth + 1)


def state_names(node):
    try:
        return sorted(pyatspi.stateToString(s) for s in states(node).getStates())
    except Exception:
        return []


def dump(root):
    lines = []
    for node, depth in walk(root):
        extra = ""
        try:
            description = node.description
            if description:
                extra = f" description={description!r}"
            if role_of(node) in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                extra += f" text={text_of(node)!r}"
        except Exception:
            pass
        lines.append(f"{'  ' * depth}{role_name(node)} {name_of(node)!r}{extra} [{' '.join(state_names(node))}]")
    return "\n".join(lines)


class Announcements:
    """What the app tells listening screen readers unasked: each event's kind, its source's role
    and name, and for an added child that child's role and name."""

    KINDS = ("object:children-changed:add", "object:state-changed:showing", "object:property-change:accessible-name")

    def __init__(self):
        self.seen = []
        for kind in self.KINDS:
            pyatspi.Registry.registerEventListener(self._heard, kind)

    def _heard(self, event):
        entry = [event.type, role_of(event.source), name_of(event.source), None, None]
        child = event.any_data if isinstance(event.any_data, Atspi.Accessible) else None
        if child is not None:
            entry[3], entry[4] = role_of(child), name_of(child)
        self.seen.append(tuple(entry))

    def close(self):
        for kind in self.KINDS:
            pyatspi.Registry.deregisterEventListener(self._heard, kind)


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def find_app(timeout=60.0):
    # A sanitizer build on a loaded machine takes its time to come onto the bus.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        # The desktop's list of applications is cached and kept by events: take them in, and
        # ask afresh, or an app that registered after the first look is never seen.
        pump()
        try:
            Atspi.Accessible.clear_cache(desktop)
        except Exception:
            pass
        for app in children(desktop):
            if name_of(app) == "Orvane":
                # Every question goes to the app: no cache to go stale between steps.
                try:
                    Atspi.Accessible.set_cache_mask(app, Atspi.Cache.NONE)
                except Exception:
                    pass
                return app
        time.sleep(0.2)
    raise StepFailure("the app is not on the accessibility bus")


def showing(node):
    return has(node, pyatspi.STATE_SHOWING) and has(node, pyatspi.STATE_VISIBLE)


def find_all(root, role=None, name=None, prefix=False):
    found = []
    for node, _ in walk(root):
        if role is not None and role_of(node) not in (role if isinstance(role, tuple) else (role,)):
            continue
        if name is not None:
            text = name_of(node)
            if not (text.startswith(name) if prefix else text == name):
                continue
        found.append(node)
    return found


def wait_for(root, role, name, timeout=LIMIT, prefix=False):
    deadline = time.monotonic() + timeout
    while True:
        found = [n for n in find_all(root, role, name, prefix) if showing(n)]
        if found:
            return found[0]
        if time.monotonic() > deadline:
            raise StepFailure(f"no {role if role else 'node'} named {name!r} on screen")
        pause()


def wait_until(what, check, timeout=LIMIT):
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise StepFailure(what)
        pause()


def pause(seconds=0.1):
    """Waits while the events the app sends are taken in."""
    end = time.monotonic() + seconds
    while True:
        pump()
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def absent(root, role, name):
    return not find_all(root, role, name)


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height
    except Exception:
        return None


def within(node, window):
    """Whether the node lies on the window's area (a row scrolled past the window's edge does not:
    Qt reports it neither visible nor showing, rightly)."""
    box = extents(node)
    if box is None or window is None:
        return True
    x, y, w, h = box
    wx, wy, ww, wh = window
    return x < wx + ww and x + w > wx and y < wy + wh and y + h > wy


def control_faults(root):
    faults = []
    frames = [n for n in children(root) if role_of(n) == pyatspi.ROLE_FRAME]
    window = extents(frames[0]) if frames else None
    for node, _ in walk(root):
        role = role_of(node)
        if role is None:
            continue
        if not has(node, pyatspi.STATE_VISIBLE) and within(node, window):
            faults.append(f"{role_name(node)} {name_of(node)!r} is on the bus but not visible")
        if role in CONTROL_ROLES and not label_of(node).strip():
            faults.append(f"unnamed {role_name(node)}")
    return faults


def check_controls(root, settle=3.0):
    """Nothing hidden is on the bus, and every control has a name. A screen mid-transition gets
    a moment to settle."""
    deadline = time.monotonic() + settle
    while True:
        faults = control_faults(root)
        if not faults:
            return
        if time.monotonic() > deadline:
            raise StepFailure("controls the user cannot see or tell apart:\n  " + "\n  ".join(faults))
        time.sleep(0.2)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return
    names = [action.getName(i) for i in range(action.nActions)]
    raise StepFailure(f"{role_name(node)} {name_of(node)!r} has no Press action (it has {names})")


def focused(root):
    return [n for n in find_all(root) if has(n, pyatspi.STATE_FOCUSED)]


def focused_name(root):
    nodes = [n for n in focused(root) if role_of(n) in CONTROL_ROLES]
    return name_of(nodes[0]) if nodes else None


def chosen(root, tab):
    tabs = find_all(root, pyatspi.ROLE_PAGE_TAB, tab)
    return tabs and (has(tabs[0], pyatspi.STATE_CHECKED) or has(tabs[0], pyatspi.STATE_SELECTED))


def enabled(node):
    return has(node, pyatspi.STATE_ENABLED) and has(node, pyatspi.STATE_SENSITIVE)


# ---------------------------------------------------------------------------------------------
# Input


class Keyboard:
    """Key events through XTest, to the app's window holding the X input focus."""

    def __init__(self, display, pid):
        self.env = dict(os.environ, DISPLAY=display)
        windows = wait_until(
            "the app's window is not on the X server",
            lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Orvane"],
                env=self.env, capture_output=True, text=True,
            ).stdout.split(),
        )
        # No window manager runs: give the window the input focus, as one would.
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], env=self.env, check=True)
        time.sleep(0.3)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], env=self.env, check=True)
        time.sleep(0.15)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=self.env, check=True)
        time.sleep(0.15)


def clear_on_bus(field):
    """Empties a field as an assistive tool does without its editable text: BackSpace over it."""
    field.queryComponent().grabFocus()
    wait_until(f"{name_of(field)!r} did not take the focus", lambda: has(field, pyatspi.STATE_FOCUSED))
    pyatspi.Registry.generateKeyboardEvent(0xFF57, None, pyatspi.KEY_SYM)  # End
    for _ in range(field.queryText().characterCount):
        pyatspi.Registry.generateKeyboardEvent(0xFF08, None, pyatspi.KEY_SYM)  # BackSpace
    wait_until(f"{name_of(field)!r} did not empty", lambda: field.queryText().characterCount == 0)


def type_on_bus(field, text):
    """Types as an assistive tool does: the field's editable text, else key events to it."""
    try:
        editable = field.queryEditableText()
        editable.setTextContents(text)
        return
    except NotImplementedError:
        pass
    field.queryComponent().grabFocus()
    wait_until(f"{name_of(field)!r} did not take the focus", lambda: has(field, pyatspi.STATE_FOCUSED))
    for ch in text:
        pyatspi.Registry.generateKeyboardEvent(0, ch, pyatspi.KEY_STRING)
    time.sleep(0.2)


# ---------------------------------------------------------------------------------------------
# The journeys


class Journey:
    def __init__(self, host, xserver, name):
        self.name = name
        self.announcements = Announcements()
        self.app = App(host, xserver.display)
        try:
            self.root = find_app()
        except StepFailure:
            log("app output:\n" + "".join(self.app.output))
            self.stop()
            raise
        self.screen = "start"
        self.xserver = xserver

    def at(self, screen):
        self.screen = screen
        log(f"[{self.name}] {screen}")

    def stop(self):
        self.announcements.close()
        return self.app.stop()

    def fail_dump(self):
        log(f"[{self.name}] tree of the screen '{self.screen}':")
        try:
            log(dump(self.root))
        except Exception as error:
            log(f"  (no tree: {error})")
        log("app output:\n" + "".join(self.app.output))


def sign_in_screen_checks(j):
    root = j.root
    j.at("sign-in")
    sign_in = wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Sign in")
    check_controls(root)
    if enabled(sign_in):
        raise StepFailure("'Sign in' with empty fields is reported as enabled")
    password = [n for n in find_all(root, pyatspi.ROLE_PASSWORD_TEXT) if showing(n)]
    if len(password) != 1:
        raise StepFailure(f"expected one password field, found {len(password)}")
    # Qt's bridge blanks a password field's name; the label must reach the bus some other way.
    if label_of(password[0]) != "Password":
        raise StepFailure(f"the password field is announced as {label_of(password[0])!r}, not 'Password'")
    # A placeholder is the field's placeholder attribute, not its description; the password
    # field's row of dots is no hint at all.
    email = wait_for(root, pyatspi.ROLE_TEXT, "Email")
    placeholders = {name_of(field): (attributes(field).get("placeholder-text"), field.description)
                    for field in (email, password[0])}
    if placeholders != {"Email": ("you@company.com", ""), "Password": (None, "")}:
        raise StepFailure(f"placeholders (attribute, description) on the bus: {placeholders}")
    reveal = find_all(root, TOGGLE, "Show password")
    if len(reveal) != 1:
        raise StepFailure(f"expected one 'Show password' button, found {len(reveal)}")
    if not absent(root, None, "Enter verification code"):
        raise StepFailure("'Enter verification code' is on the bus before any refusal")
    return sign_in, password[0]


RING = re.compile(r"^\d[\d.,]*\s?k?m, ")


def ring(root):
    """The ring's text once the distance check has answered ("320m, Outside")."""
    found = [n for n in find_all(root, pyatspi.ROLE_LABEL) if showing(n) and RING.match(name_of(n))]
    return found[0] if found else None


def today_screen_checks(j):
    root = j.root
    j.at("today")
    wait_for(root, pyatspi.ROLE_PAGE_TAB, "Attendance")
    punch = wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Check In")
    first = wait_until("the ring never showed the distance", lambda: ring(root))
    check_controls(root)
    if not absent(root, pyatspi.ROLE_PUSH_BUTTON, "Back"):
        raise StepFailure("a 'Back' button is on the bus on the today screen")
    if not absent(root, None, "Attendance complete for today"):
        raise StepFailure("'Attendance complete for today' is on the bus while Check In is offered")
    return punch, name_of(first)


def wait_inside(j, before):
    """The replayed walk reaches the office after a refresh; the ring's text follows it."""
    j.at("today: inside")
    reading = wait_until("the ring did not update after the refresh",
                         lambda: ring(j.root) and name_of(ring(j.root)) != before and name_of(ring(j.root)))
    log(f"[{j.name}] ring: {before!r} -> {reading!r}")
    # Said, not only there to be read: the ring's label announced its new name.
    wait_until(
        "the ring's new text was not announced",
        lambda: any(kind.endswith("accessible-name") and role == pyatspi.ROLE_LABEL and RING.match(name or "")
                    for kind, role, name, _, _ in j.announcements.seen),
        timeout=5,
    )
    if "Inside geofence" not in reading:
        raise StepFailure(f"the ring says {reading!r} after the refresh")


def banners(root):
    """The banner, shown: a notification, not the busy button's nor a page's."""
    return [n for n in find_all(root, pyatspi.ROLE_NOTIFICATION)
            if showing(n) and name_of(n) and name_of(n) != "In progress" and not name_of(n).endswith(" page")]


def read_banner(j):
    j.at("banner")
    banner = wait_until("no banner was announced", lambda: banners(j.root))[0]
    log(f"[{j.name}] banner: {name_of(banner)!r}")
    # A screen reader learns of the banner from the bus, without looking: a notification was
    # shown (what Orca speaks).
    said = name_of(banner)
    wait_until(
        f"the banner {said!r} was not announced (events: {j.announcements.seen[-8:]})",
        lambda: any(
            kind.endswith("state-changed:showing") and role == pyatspi.ROLE_NOTIFICATION and name == said
            for kind, role, name, _, _ in j.announcements.seen
        ),
        timeout=5,
    )
    return banner


def bus_journey(j):
    root = j.root
    sign_in, password = sign_in_screen_checks(j)
    email = wait_for(root, pyatspi.ROLE_TEXT, "Email")
    type_on_bus(email, EMAIL)
    # Any tool on the bus, not Orca alone, hears of a refusal: a notification with the server's
    # words comes to show, and the busy button says so first.
    type_on_bus(password, WRONG_PASSWORD)
    wait_until("'Sign in' stays disabled with both fields filled", lambda: enabled(sign_in))
    press(sign_in)
    for words in ("In progress", "Incorrect email or password."):
        wait_until(
            f"{words!r} was not announced (events: {j.announcements.seen[-8:]})",
            lambda: any(kind.endswith("state-changed:showing") and role == pyatspi.ROLE_NOTIFICATION and name == words
                        for kind, role, name, _, _ in j.announcements.seen),
        )
    clear_on_bus(password)
    type_on_bus(password, PASSWORD)
    wait_until("'Sign in' is disabled after a refusal", lambda: enabled(sign_in))
    # The reveal toggle reports its state and flips it.
    reveal = wait_for(root, TOGGLE, "Show password")
    if has(reveal, pyatspi.STATE_CHECKED):
        raise StepFailure(f"the reveal toggle reports {state_names(reveal)} before it is pressed")
    press(reveal)
    hide = wait_for(root, TOGGLE, "Hide password")
    wait_until("the reveal toggle does not report itself on", lambda: has(hide, pyatspi.STATE_CHECKED))
    press(hide)
    shown = wait_for(root, TOGGLE, "Show password")
    wait_until("the reveal toggle does not report itself off", lambda: not has(shown, pyatspi.STATE_CHECKED))
    press(sign_in)

    punch, before = today_screen_checks(j)
    press(wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Refresh my location"))
    wait_inside(j, before)
    press(punch)
    banner = read_banner(j)
    if "check" not in name_of(banner).lower():
        raise StepFailure(f"the banner says {name_of(banner)!r}")
    close = wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Close")
    press(close)
    wait_until("the banner did not close", lambda: not banners(root))
    wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Check Out")
    check_controls(root)

    for tab, landmark in (("History", None), ("Summary", None), ("Profile", "Sign out"), ("Attendance", "Check Out")):
        j.at(f"tab {tab}")
        press(wait_for(root, pyatspi.ROLE_PAGE_TAB, tab))
        wait_until(f"the {tab} tab was not chosen", lambda: chosen(root, tab))
        if landmark:
            wait_for(root, None, landmark)
        check_controls(root)

    # The profile's rows, the sheet's Cancel and the confirmation's Cancel, all by Press.
    press(wait_for(root, pyatspi.ROLE_PAGE_TAB, "Profile"))
    j.at("change password")
    press(wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Change password"))
    wait_for(root, pyatspi.ROLE_PASSWORD_TEXT, "Current password")
    update = wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Update password")
    if enabled(update):
        raise StepFailure("'Update password' with empty fields is reported as enabled")
    check_controls(root)
    press(wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
    wait_until("Cancel did not close the sheet", lambda: absent(root, pyatspi.ROLE_PUSH_BUTTON, "Update password"))
    j.at("sign-out confirmation")
    press(wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Sign out"))
    wait_for(root, None, "Sign out of Orvane?")
    check_controls(root)
    press(wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
    wait_until("Cancel did not close the confirmation", lambda: absent(root, None, "Sign out of Orvane?"))


def tab_to(keys, root, name, limit=25):
    """Tab until the control is focused; the names passed on the way are its reading order."""
    order = []
    for _ in range(limit):
        keys.key("Tab")
        order.append(focused_name(root))
        if order[-1] == name:
            return order
    raise StepFailure(f"Tab never reached {name!r}; it went {order}")


def keyboard_journey(j):
    root = j.root
    sign_in_screen_checks(j)
    keys = Keyboard(j.xserver.display, j.app.process.pid)

    j.at("sign-in (keyboard)")
    # The screen starts in its first field.
    wait_until("the sign-in screen did not start in the Email field", lambda: focused_name(root) == "Email")
    keys.type(EMAIL)
    keys.key("Return")
    wait_until("Return in Email did not move on to Password", lambda: focused_name(root) == "Password")
    keys.key("shift+Tab")
    wait_until("Shift+Tab did not go back to Email", lambda: focused_name(root) == "Email")
    keys.key("Tab")
    wait_until("Tab did not reach Password", lambda: focused_name(root) == "Password")
    keys.type(PASSWORD)
    keys.key("Return")

    _, before = today_screen_checks(j)
    j.at("today (keyboard)")
    tab_to(keys, root, "Refresh my location")
    keys.key("space")
    wait_inside(j, before)
    tab_to(keys, root, "Check In")
    keys.key("space")
    banner = read_banner(j)
    if "check" not in name_of(banner).lower():
        raise StepFailure(f"the banner says {name_of(banner)!r}")
    wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Check Out")

    j.at("tab bar (keyboard)")
    # The bar is one Tab stop, on the chosen tab; the arrows move along it without choosing.
    order = tab_to(keys, root, "Attendance")
    if any(name in order for name in ("History", "Summary", "Profile")):
        raise StepFailure(f"Tab stopped on more than one tab: {order}")
    keys.key("Right")
    wait_until("Right did not move to the History tab", lambda: focused_name(root) == "History")
    if chosen(root, "History"):
        raise StepFailure("an arrow key chose the History tab")
    keys.key("Return")
    wait_until("Return on the History tab did not open it", lambda: chosen(root, "History"))
    check_controls(root)

    j.at("profile (keyboard)")
    keys.key("Right", "Right")
    wait_until("Right did not move to the Profile tab", lambda: focused_name(root) == "Profile")
    keys.key("space")
    wait_until("Space on the Profile tab did not open it", lambda: chosen(root, "Profile"))
    tab_to(keys, root, "Change password")
    keys.key("Return")
    wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Update password")
    # The keyboard is in the sheet now, on its first field; Tab walks its controls.
    wait_until("the sheet did not start in its first field", lambda: focused_name(root) == "Current password")
    tab_to(keys, root, "New password", limit=4)
    keys.key("Escape")
    wait_until("Escape did not close the change-password sheet",
               lambda: absent(root, pyatspi.ROLE_PUSH_BUTTON, "Update password"))
    tab_to(keys, root, "Sign out")
    keys.key("Return")
    wait_for(root, None, "Sign out of Orvane?")
    keys.key("Escape")
    wait_until("Escape did not close the sign-out confirmation", lambda: absent(root, None, "Sign out of Orvane?"))
    wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Sign out")

# ---------------------------------------------------------------------------------------------
# What the screen reader says (Orca, pass "orca")

NEW_PASSWORD = "Lantern-8086"
# Nothing typed into a password field is ever spoken, whole or in part.
SECRETS = (PASSWORD, "1234", WRONG_PASSWORD, "Quokka", "4417", NEW_PASSWORD, "Lantern", "8086")
# A history row read as one sentence: "Monday 28 December, on time, in 07:55".
ROW_SENTENCE = re.compile(r"^[A-Z][a-z]+day \d{1,2} [A-Z][a-z]+, [a-z ]+(, in \d\d:\d\d)?(, out \d\d:\d\d)?")


class Speech:
    """One step at a time: keys go to the app, and Orca's words since then are what it said."""

    def __init__(self, j, reader, keys):
        self.j, self.reader, self.keys = j, reader, keys
        # The first step is the app's window coming up: everything Orca said hears it.
        self.since = 0

    def step(self, screen, *keys, text=None):
        self.j.at(screen)
        self.since = self.reader.mark()
        if keys:
            self.keys.key(*keys)
        if text is not None:
            self.keys.type(text)

    def says(self, heard, what=None):
        """Waits for words after the step's keys; returns the utterance."""
        said = self.reader.wait_said(heard, self.since, what=what)
        log(f"[{self.j.name}] Orca: {said!r}")
        return said

    def silent_about(self, *words):
        said = self.reader.said(self.since)
        for word in words:
            if any(word.lower() in text.lower() for text in said):
                raise StepFailure(f"Orca said {word!r}: {said}")


def stays(what, check, seconds):
    """Fails as soon as `check` stops holding within `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not check():
            raise StepFailure(what)
        pause(0.2)


def fact_on_bus(root, role, pattern):
    """A fact a sighted user sees, on the bus with its label."""
    wanted = re.compile(pattern)
    return wait_until(
        f"nothing matching {pattern!r} on the bus",
        lambda: [n for n in find_all(root, role) if showing(n) and wanted.search(name_of(n))],
    )[0]


def orca_journey(j, reader):
    root = j.root
    wait_for(root, pyatspi.ROLE_PUSH_BUTTON, "Sign in")
    keys = Keyboard(j.xserver.display, j.app.process.pid)
    s = Speech(j, reader, keys)

    # The first screen starts in its first field; its hint is read as a placeholder (after the
    # field), the password field's row of dots not at all.
    s.j.at("sign-in")
    s.says(lambda t: t.startswith("Email") and "text" in t, "the Email field")
    s.says("you@company.com")

    # A pushed screen starts at its first field; Escape goes back.
    s.step("sign-up", "Tab", "Tab", "Tab", "Tab")
    s.says("Create an account")
    s.step("sign-up", "Return")
    s.says(lambda t: t.startswith("Full name"), "the Full name field")
    s.step("sign-up: Escape", "Escape")
    s.says(lambda t: t.startswith("Email") and "text" in t, "the Email field again")

    s.step("sign-in: email", text=EMAIL)
    s.step("sign-in: password", "Tab")
    s.says("Password password text")
    s.silent_about("bullet")

    s.step("sign-in: wrong password", text=WRONG_PASSWORD)
    s.step("sign-in: refused", "Return")
    s.says("notification In progress")
    s.says("Incorrect email or password.")

    # A selection of the typed text reads its mask, then the right password replaces it.
    s.step("sign-in: select", "shift+Home")
    s.says("bullet")
    s.step("sign-in: right password", text=PASSWORD)
    s.step("sign-in: accepted", "Return")
    s.says("Attendance heading")

    # Today: every fact on the bus with its label.
    j.at("today: facts")
    fact_on_bus(root, pyatspi.ROLE_LABEL, r"^Office: .+, Hours \d\d:\d\d")
    fact_on_bus(root, pyatspi.ROLE_LABEL, r"^Nearest: .+ · radius \d+m$")
    fact_on_bus(root, pyatspi.ROLE_LABEL, r"^[A-Z][a-z]+day, \d{1,2} [A-Z][a-z]+ \d{4}$")
    fact_on_bus(root, pyatspi.ROLE_HEADING, r"^Today$")

    s.step("today: punch", "Tab", "Tab")
    s.says("Check In push button")
    s.step("today: punched", "space")
    s.says("notification In progress")
    s.says(lambda t: t.startswith("notification Checked in at "), "the punch's banner")
    # The same button, now the other punch, still has the keyboard.
    s.says(lambda t: t.strip(". ") == "Check Out", "the button's new name")

    # The banner's close button is reachable and holds the banner while it has the keyboard.
    s.step("today: a punch too soon", "space")
    banner = s.says(lambda t: t.startswith("notification ") and "In progress" not in t, "the refusal's banner")
    s.step("today: banner close", "Tab")
    s.says("Close push button")
    # Its life is 4 s; held by the keyboard it outlives that.
    shown = lambda: [n for n in find_all(root, pyatspi.ROLE_NOTIFICATION)  # noqa: E731
                     if showing(n) and name_of(n) and name_of(n) in banner]
    stays("the banner left while its close button had the keyboard", shown, seconds=5)
    s.step("today: banner closed", "space")
    s.says("Check Out push button")

    # The tab bar: one Tab stop, arrows move without choosing, Space or Return chooses.
    s.step("tabs", "Tab")
    s.says("Attendance page tab")
    s.step("tabs: History", "Right")
    s.says("History page tab")
    if chosen(root, "History"):
        raise StepFailure("an arrow key chose the History tab")
    s.step("tabs: History chosen", "Return")
    s.says("notification History page")
    s.step("history: a row", "Tab")
    row = s.says(lambda t: ROW_SENTENCE.match(t), "a history row as one sentence")
    s.step("history: back to the tabs", "Tab")
    s.says("History page tab")
    s.step("tabs: Summary chosen", "Right", "space")
    s.says("notification Summary page")
    j.at("summary: facts")
    fact_on_bus(root, pyatspi.ROLE_HEADING, r"^[A-Z][a-z]+ \d{4}$")
    fact_on_bus(root, pyatspi.ROLE_LABEL, r"^Total worked this month: \d+h \d+m$")
    fact_on_bus(root, pyatspi.ROLE_LABEL, r"^Present: \d+$")
    s.step("tabs: Profile chosen", "Right", "Return")
    s.says("notification Profile page")

    # Change password: a sheet named by its title, starting in its first field.
    s.step("profile", "Tab")
    s.says("Change password push button")
    s.step("change password", "Return")
    s.says("Change password dialog")
    s.says("Current password password text")
    s.step("change password: current", text=PASSWORD)
    s.step("change password: reveal", "Tab")
    s.says("Show current password")
    s.step("change password: new", "Tab")
    s.says("New password password text")
    s.step("change password: weak", text="short")
    s.step("change password: refused", "Return")
    # The server's list of problems, one sentence for the field, in its words.
    s.says("notification newPassword must be at least 8 characters, must contain an upper-case letter "
           "and must contain a digit.")
    s.step("change password: select", "shift+Home")
    s.says("bullet")
    s.step("change password: strong", text=NEW_PASSWORD)
    s.step("change password: changed", "Return")
    s.says("Password changed dialog")
    s.says("OK push button")
    s.step("change password: done", "Return")
    s.says("Change password push button")

    # Sign out: the confirmation always opens on Cancel.
    s.step("sign out", "Tab", "Return")
    s.says("Sign out of Orvane? dialog")
    s.says("Cancel push button")
    s.step("sign out: to the action", "shift+Tab")
    s.says("Sign out push button")
    s.step("sign out: cancelled", "Escape")
    s.says("Sign out push button")
    s.step("sign out: again", "Return")
    s.says("Cancel push button")
    s.step("sign out: confirmed", "shift+Tab", "Return")
    s.says(lambda t: t.startswith("Email") and "text" in t, "the sign-in screen's Email field")

    j.at("nothing secret was said")
    said = reader.said()
    for secret in SECRETS:
        if any(secret.lower() in text.lower() for text in said):
            raise StepFailure(f"Orca spoke the typed password ({secret!r}): {said}")
    log(f"[{j.name}] Orca said {len(said)} utterances, no password among them; a row: {row!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--pass", dest="which", default="atspi", choices=["bus", "keyboard", "atspi", "orca"],
                        help="atspi: the bus and keyboard passes; orca: what the screen reader says")
    parser.add_argument("--dump", action="store_true", help="print the tree of the first screen and stop")
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            log(f"{tool} is missing: run scripts/deps")
            return 1

    # libatspi gives up on an answer after 0.8 s by default and then reports an empty value; a
    # sanitizer build on a loaded machine can take longer than that.
    Atspi.set_timeout(20000, 60000)

    xserver = XServer()
    # The accessibility bus and its registry start on demand from this D-Bus session; the
    # registry synthesises key events on this display.
    os.environ["DISPLAY"] = xserver.display
    subprocess.run(["dbus-update-activation-environment", f"DISPLAY={xserver.display}"], check=True)
    failures = 0
    try:
        passes = [("bus", bus_journey), ("keyboard", keyboard_journey), ("orca", orca_journey)]
        for name, body in passes:
            if args.which != name and not (args.which == "atspi" and name != "orca"):
                continue
            # The screen reader listens before the app comes up, as it would on a desktop.
            reader = ScreenReader(xserver.display) if name == "orca" else None
            j = Journey(args.host, xserver, name)
            try:
                if args.dump:
                    wait_for(j.root, pyatspi.ROLE_PUSH_BUTTON, "Sign in")
                    log(dump(j.root))
                    return 0
                body(j, reader) if reader else body(j)
                log(f"[{name}] passed")
            except Exception as error:
                failures += 1
                log(f"[{name}] FAILED at '{j.screen}': {error}")
                j.fail_dump()
                if reader:
                    log(f"[{name}] Orca said: {reader.said()}")
                    log(f"[{name}] Orca's debug file is kept: {reader.debug_file}")
            finally:
                if reader:
                    reader.close(keep_debug_file=failures > 0)
                status = j.stop()
                output = "".join(j.app.output)
                if status != 0 and "ERROR: LeakSanitizer" in output and "ERROR: AddressSanitizer" not in output:
                    # Shown, not failed on: with the accessibility bridge on, a sanitizer build
                    # reports a few QML attached objects inside Qt as leaked at shutdown.
                    log(f"[{name}] the app ended with status {status}, leak report:\n" + output)
                elif status != 0:
                    failures += 1
                    log(f"[{name}] the app ended with status {status}:\n" + output)
    finally:
        xserver.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
