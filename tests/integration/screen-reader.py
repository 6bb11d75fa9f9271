#!/usr/bin/python3
# The running program read and used as a screen reader reads and uses it, over AT-SPI: both
# windows' trees (roles, names, ranges, values, states), the reader's own actions on a sample of
# each kind of control, and their effect on the mixer (the speaker's volume) and on the saved
# settings. Usage: screen-reader.py WORK, where WORK is the program's home (its settings under
# WORK/config) and the desktop lists "reader 1" … "reader 8" and one application whose name starts
# with a right-to-left override. Prints what fails and exits 1 when anything does.
import json
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, Gio, GLib

work = sys.argv[1]
settings_file = work + "/config/quillmere/tessaphone.conf"
failures = []

# The directional controls that must never reach a name: embeddings and overrides; isolates only
# in pairs.
RAW_CONTROLS = re.compile("[\u202a-\u202e]")
FSI, PDI = "\u2068", "\u2069"
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_LIST,
}


def fail(what):
    failures.append(what)
    print("FAIL:", what, flush=True)


def wait_for(condition, what, seconds=60):
    """Polls `condition` until it gives a true value, which it returns; a failure after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = condition()
        except Exception as error:  # an object that went away in between reads again
            value, last = None, error
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
            return None
        time.sleep(0.1)


def program():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "tessaphone":
            return application
    return None


def fresh(accessible):
    # Read every property from the program, not from the reader's cache of it.
    accessible.set_cache_mask(Atspi.Cache.NONE)
    accessible.clearCache()
    return accessible


def states(accessible):
    return set(accessible.getState().getStates())


def window(title):
    """The program's showing window titled `title`."""
    def find():
        application = program()
        if application is None:
            return None
        for frame in fresh(application):
            if frame is not None and frame.name == title and pyatspi.STATE_SHOWING in states(frame):
                return frame
        return None
    return wait_for(find, "the window " + title)


def descendants(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def controls(frame):
    return [a for a in descendants(fresh(frame)) if a.getRole() in CONTROL_ROLES]


def named(title, name):
    for accessible in descendants(window(title)):
        if accessible.name == name:
            return accessible
    return None


def control(title, name):
    """The control named `name` in the window titled `title`, read anew."""
    found = wait_for(lambda: named(title, name), "a control named " + repr(name))
    if found is None:
        print("The window's controls:", [a.name for a in controls(window(title))])
        raise SystemExit(report())
    return found


def do_action(accessible, action):
    actions = accessible.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        fail("%r offers no %s (it offers %s)" % (accessible.name, action, names))
        return
    actions.doAction(names.index(action))


def app_settings(bundle):
    """The saved settings of the application `bundle`, or None while there are none."""
    try:
        text = open(settings_file, encoding="utf-8").read()
    except OSError:
        return None
    match = re.search(r'^com\.quillmere\.tessaphone\.appSettings="@ByteArray\((.*)\)"$', text, re.M)
    if not match:
        return None
    return json.loads(match.group(1).replace('\\"', '"').replace("\\\\", "\\")).get(bundle)


def saved(key):
    try:
        text = open(settings_file, encoding="utf-8").read()
    except OSError:
        return None
    match = re.search("^com\\.quillmere\\.tessaphone\\." + key + "=(.*)$", text, re.M)
    return match.group(1) if match else None


def speaker():
    return subprocess.run(["wpctl", "get-volume", "@DEFAULT_AUDIO_SINK@"], capture_output=True, text=True).stdout


def check_tree(title, app_names):
    """What every control of a window must say: a name of its own, a slider its range and value."""
    seen = {}
    frame = window(title)
    found = controls(frame)
    if len(found) < 20:
        fail("%s: only %d controls" % (title, len(found)))
    for accessible in found:
        role, name = accessible.getRoleName(), accessible.name
        if not name.strip():
            fail("%s: a %s without a name (index %d in %r)" % (title, role, accessible.getIndexInParent(),
                                                               accessible.parent.name))
        seen.setdefault(name, []).append(role)
        if RAW_CONTROLS.search(name) or name.count(FSI) != name.count(PDI):
            fail("%s: %r holds a raw or unbalanced directional control" % (title, name))
        for app in app_names:
            if app in name and FSI + app + PDI not in name:
                fail("%s: %r holds the application's name without isolating it" % (title, name))
        if accessible.getRole() == pyatspi.ROLE_SLIDER:
            value = accessible.queryValue()
            low, high, current = value.minimumValue, value.maximumValue, value.currentValue
            if not low < high or not low <= current <= high:
                fail("%s: slider %r reads %s in %s…%s" % (title, name, current, low, high))
            if not accessible.description:
                fail("%s: slider %r does not read its value out" % (title, name))
        if accessible.getRole() == pyatspi.ROLE_FILLER and pyatspi.STATE_FOCUSABLE in states(accessible):
            fail("%s: %r is a focusable filler" % (title, name))
    for name, roles in seen.items():
        if len(roles) > 1:
            fail("%s: %d controls named %r (%s)" % (title, len(roles), name, ", ".join(roles)))
    for accessible in descendants(fresh(frame)):
        if accessible.getRole() == pyatspi.ROLE_FILLER and pyatspi.STATE_FOCUSABLE in states(accessible):
            fail("%s: %r is a focusable filler" % (title, accessible.name))


def row_order():
    """The applications in the order the mixer window reads their rows (by each row's tap button)."""
    order = []
    for accessible in descendants(window(MIXER)):
        match = re.match("(?:Remove tap from |Tap )" + FSI + "(reader \\d)" + PDI, accessible.name)
        if match and match.group(1) not in order:
            order.append(match.group(1))
    return order


def tap_button(app):
    for accessible in descendants(window(MIXER)):
        if accessible.name in ("Tap " + FSI + app + PDI + " audio", "Remove tap from " + FSI + app + PDI):
            return accessible
    return None


def scroll_list(clicks):
    """Turns the wheel over the mixer window's list: button 5 scrolls down, 4 up."""
    window_id = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tessaphone$"],
                               capture_output=True, text=True).stdout.split()[0]
    button = "5" if clicks > 0 else "4"
    subprocess.run(["xdotool", "mousemove", "--window", window_id, "180", "260", "click", "--repeat",
                    str(abs(clicks)), "--delay", "5", button], check=True)


def list_audio_apps():
    """The answer of the program's ListAudioApps shortcut action on the session bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("com.quillmere.tessaphone", "/com/quillmere/tessaphone", "com.quillmere.tessaphone.Shortcuts",
                          "ListAudioApps", None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    return reply.unpack()[0]


def report():
    print("%d failures" % len(failures), flush=True)
    return 1 if failures else 0


MIXER, CONSOLE = "Tessaphone", "Tessaphone Command Center"
readers = ["reader %d" % n for n in range(1, 9)]
outside = "evil.exe RTL"

# The mixer window.
wait_for(lambda: len(row_order()) >= 3, "the rows of the first readers")
check_tree(MIXER, readers + [outside])

# The shortcut action's answer isolates each name as the windows do.
answer = list_audio_apps()
if RAW_CONTROLS.search(answer) or FSI + outside + PDI not in answer or FSI + "reader 1" + PDI not in answer:
    fail("ListAudioApps answers %r" % answer)

# Reading order: the rows as the list shows them, also after the list has been scrolled to its
# end and back, which builds its first rows anew.
before = row_order()
if before != sorted(before):
    fail("the mixer window reads its rows as %s" % before)
scroll_list(60)
wait_for(lambda: tap_button("reader 1") is None
         or pyatspi.STATE_SHOWING not in states(tap_button("reader 1")),
         "reader 1's row to scroll out of view")
scroll_list(-60)
wait_for(lambda: tap_button("reader 1") is not None
         and pyatspi.STATE_SHOWING in states(tap_button("reader 1")), "reader 1's row back in view")
after = row_order()
if after != sorted(after) or after[:1] != ["reader 1"]:
    fail("after scrolling the mixer window reads its rows as %s (before: %s)" % (after, before))

# A slider: a value the reader sets is the user's; it is saved, and stays after the next refresh.
volume = control(MIXER, FSI + "reader 1" + PDI + " volume")
volume.queryValue().currentValue = 0.5
wait_for(lambda: (app_settings("org.example.reader1") or {}).get("volume") == 0.5, "reader 1's saved volume 0.5")
time.sleep(3)  # past the list's next refresh
if abs(fresh(volume).queryValue().currentValue - 0.5) > 1e-6:
    fail("reader 1's volume slider reads %s after a refresh" % volume.queryValue().currentValue)
if fresh(volume).description != "50 percent":
    fail("reader 1's volume slider reads out %r" % volume.description)

master = control(MIXER, "Master volume")
master.queryValue().currentValue = 0.4
wait_for(lambda: "0.40" in speaker(), "the speaker's volume 0.40 (it reads %r)" % speaker())

# A button: the reader's Press mutes the application as a click does.
do_action(control(MIXER, "Mute " + FSI + "reader 2" + PDI), "Press")
wait_for(lambda: (app_settings("org.example.reader2") or {}).get("isMuted") is True, "reader 2 saved as muted")
control(MIXER, "Unmute " + FSI + "reader 2" + PDI)
# Its volume slider, disabled while it is muted, reads so.
muted_volume = control(MIXER, FSI + "reader 2" + PDI + " volume")
wait_for(lambda: pyatspi.STATE_ENABLED not in states(fresh(muted_volume)), "reader 2's muted volume slider disabled")

# A switch: Toggle turns auto-tap off and saves it; the switch then reads unchecked.
auto_tap = control(MIXER, "Auto-tap")
do_action(auto_tap, "Toggle")
wait_for(lambda: saved("autoTapEnabled") == "false", "auto-tap saved as off")
wait_for(lambda: pyatspi.STATE_CHECKED not in states(fresh(auto_tap)), "the auto-tap switch unchecked")

# A check box: the noise gate of reader 3, in the equaliser's section the reader opens.
do_action(control(MIXER, "Equalizer for " + FSI + "reader 3" + PDI), "Press")
gate = control(MIXER, "Noise gate for " + FSI + "reader 3" + PDI)
do_action(gate, "Toggle")
wait_for(lambda: pyatspi.STATE_CHECKED in states(fresh(gate)), "reader 3's noise gate on")

# A menu button: the equaliser preset menu of reader 3, and a preset chosen in it.
do_action(control(MIXER, "Switch to 10-band EQ for " + FSI + "reader 3" + PDI), "Press")
do_action(control(MIXER, "Equalizer preset for " + FSI + "reader 3" + PDI), "Press")
menu = control(MIXER, "Equalizer presets for " + FSI + "reader 3" + PDI)
if menu.getRole() != pyatspi.ROLE_POPUP_MENU:
    fail("the equaliser preset menu reads as a %s" % menu.getRoleName())
# Its section titles are no items to choose.
titles = [item.name for item in descendants(menu) if item.name in ("Genre", "Context", "Voice & Utility")]
if titles:
    fail("the preset menu offers its section titles %s" % titles)
check_tree(MIXER, readers + [outside])
do_action(control(MIXER, "Rock"), "Press")
wait_for(lambda: "eqPreset" in (app_settings("org.example.reader3") or {}), "reader 3's saved equaliser preset")
wait_for(lambda: named(MIXER, "Equalizer presets for " + FSI + "reader 3" + PDI) is None, "the preset menu closed")

# The console, opened by the reader's Press on the footer's link.
do_action(control(MIXER, "Open Tessaphone Command Center"), "Press")
check_tree(CONSOLE, readers + [outside])

strip = control(CONSOLE, "Volume for " + FSI + "reader 3" + PDI)
strip.queryValue().currentValue = 1.5
wait_for(lambda: (app_settings("org.example.reader3") or {}).get("volume") == 1.5, "reader 3's saved volume 1.5")
pan = control(CONSOLE, "Pan for " + FSI + "reader 3" + PDI)
pan.queryValue().currentValue = -0.5
wait_for(lambda: (app_settings("org.example.reader3") or {}).get("balance") == -0.5, "reader 3's saved balance")
if abs(fresh(pan).queryValue().currentValue + 0.5) > 1e-6:
    fail("reader 3's pan slider reads %s" % pan.queryValue().currentValue)

do_action(control(CONSOLE, "Mute All"), "Press")
wait_for(lambda: "MUTED" in speaker() or "Volume: 0.00" in speaker(), "the speaker muted (%r)" % speaker())
do_action(control(CONSOLE, "Unmute All"), "Press")
wait_for(lambda: "0.40" in speaker(), "the speaker back at 0.40 (it reads %r)" % speaker())

# A strip the reader presses is the selected channel, whose panels the detail pane then shows.
channel = control(CONSOLE, FSI + "reader 3" + PDI + " channel")
do_action(channel, "Press")
wait_for(lambda: pyatspi.STATE_SELECTED in states(fresh(channel)), "reader 3's strip selected")
limiter = control(CONSOLE, "Limiter for " + FSI + "reader 3" + PDI)
do_action(limiter, "Toggle")
wait_for(lambda: (app_settings("org.example.reader3") or {}).get("limiterEnabled") is True,
         "reader 3's limiter saved as on")
wait_for(lambda: pyatspi.STATE_CHECKED in states(fresh(limiter)), "the limiter check box checked")

sys.exit(report())
