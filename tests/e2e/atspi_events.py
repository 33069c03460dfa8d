"""Drives the player's window with the keyboard and records what a screen reader receives over
AT-SPI: every focus event and every change of the focused state, with the role and name of the
object it is about. Prints them and checks them; exits 1 on the first check that fails.

Usage: atspi_events.py PID WINDOW   (the player's process id and its X window, for xdotool)
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_common import fail, find_application

PID, WINDOW = int(sys.argv[1]), sys.argv[2]
CAPTION = "Анекдоты Tulv v0.2"
TABS = ["Бандиты", "Долг", "Свобода", "Военные", "Монолиты", "Одиночки"]

events = []


def describe(accessible):
    try:
        return f"{accessible.getRoleName()} \"{accessible.name}\""
    except Exception:  # the object went away
        return "(gone)"


def on_event(event):
    if event.type.startswith("object:state-changed:focused") and not event.detail1:
        return
    events.append((event.type.rstrip(":"), describe(event.source), event.source))


def pump(seconds):
    """Lets the listeners run for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def key(keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", WINDOW, "key", keys], check=True)


def record(what, keys, into_box=False):
    pump(0.3)
    events.clear()
    if into_box:
        # To whatever window has the keyboard: the message box, not the main window.
        subprocess.run(["xdotool", "key", keys], check=True)
    else:
        key(keys)
    pump(1.0)
    print(f"-- AT-SPI events of {what}:")
    for kind, described, _ in events:
        print(f"   {kind:32} {described}")
    return list(events)


def expect_one_focus(what, recorded, name, page):
    focus = [e for e in recorded if e[0] == "focus"]
    focused = [e for e in recorded if e[0] == "object:state-changed:focused"]
    if len(focus) != 1:
        fail(f"{what}: {len(focus)} focus events instead of one")
    if len(focused) != 1:
        fail(f"{what}: {len(focused)} objects became focused instead of one")
    if focus[0][1] != f"push button \"{name}\"":
        fail(f"{what}: the focus event names {focus[0][1]}, not the button \"{name}\"")
    parent = focus[0][2].parent
    if describe(parent) != f"page tab \"{page}\"":
        fail(f"{what}: the focused button lies in {describe(parent)}, not in the page \"{page}\"")
    # What the screen reader finds when it asks for the focused object's state.
    if not focus[0][2].getState().contains(pyatspi.STATE_FOCUSED):
        fail(f"{what}: the button does not report the focused state")
    if parent.getState().contains(pyatspi.STATE_FOCUSED):
        fail(f"{what}: the page reports the focused state as well")


def main():
    app = find_application(PID)
    frames = [child for child in app if child is not None and child.getRole() == pyatspi.ROLE_FRAME]
    print(f"-- the application's windows: {[describe(child) for child in app]}")
    if [f.name for f in frames] != [CAPTION]:
        fail(f"the main window is not one frame named \"{CAPTION}\"")

    pages = []

    def walk(node, depth=0):
        if depth > 8:
            return
        for child in node:
            if child is None:
                continue
            if child.getRole() == pyatspi.ROLE_PAGE_TAB and child.childCount > 0:
                pages.append(child)
            else:
                walk(child, depth + 1)

    walk(frames[0])
    print(f"-- pages: {[describe(p) for p in pages]}")
    if sorted(p.name for p in pages) != sorted(TABS):
        fail("the pages are not named after their tabs")
    first = next(p for p in pages if p.name == TABS[0])
    children = [describe(child) for child in first]
    print("-- the first children of \"Бандиты\":")
    for child in children[:6]:
        print(f"   {child}")
    roles = [c.split(" \"")[0] for c in children]
    if roles[:6] != ["label", "push button", "push button"] * 2:
        fail("a page's children are not in Tab order (title, play, stop, row by row)")
    title = first[0].name
    if children[1] != f"push button \"Слушать: {title}\"" or children[2] != f"push button \"Остановить: {title}\"":
        fail("a row's buttons do not follow its title")

    pyatspi.Registry.registerEventListener(on_event, "focus:", "object:state-changed:focused",
                                           "object:state-changed:selected")
    play_first = first[1].name
    recorded = record("Tab from the tab bar into the page", "Tab")
    expect_one_focus("Tab into the page", recorded, play_first, TABS[0])

    second = next(p for p in pages if p.name == TABS[1])
    recorded = record("Ctrl+Tab", "ctrl+Tab")
    expect_one_focus("Ctrl+Tab", recorded, second[1].name, TABS[1])

    # A stop press with nothing playing brings up the device's error box; once it is answered,
    # the keyboard is back on the stop button that was pressed, and the one focus event says so.
    recorded = record("Tab to the stop button", "Tab")
    expect_one_focus("Tab to the stop button", recorded, second[2].name, TABS[1])
    record("Space on the stop button", "space")
    recorded = record("Return in the error box", "Return", into_box=True)
    expect_one_focus("the error box answered", recorded, second[2].name, TABS[1])
    print("PASS", flush=True)


main()
