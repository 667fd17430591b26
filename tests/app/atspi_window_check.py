"""Reads the Sondrix window over AT-SPI and checks what a screen reader is offered.

Usage: atspi_window_check.py [--russian] SOURCE  (the file the program was started with)
"""
import re
import sys
import time

import pyatspi

russian = "--russian" in sys.argv[1:]
source = [a for a in sys.argv[1:] if a != "--russian"][0]
failures = []
# Names that are the same in every language: formats, file patterns, keys.
NAMES = re.compile(r"Sondrix|TGM-3M|ODV|NetCDF|Ctrl\+\w+|Esc|F1|\*\.\w+|\.\w+\b|/[^ ]*")


def check(condition, what):
    if not condition:
        failures.append(what)


def find_application(timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == "sondrix" and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


app = find_application()
if app is None:
    print("FAIL: the sondrix application did not appear on the accessibility bus")
    sys.exit(1)
frame = app.getChildAtIndex(0)
check(frame.getRoleName() == "frame", "the window's role is %r, not frame" % frame.getRoleName())

controls = [frame.getChildAtIndex(i) for i in range(frame.childCount)]
names = [c.name for c in controls]
if russian:
    # Every name and description read out is Russian: no English word outside the names above.
    for control in [frame] + controls:
        for text in (control.name, control.description):
            word = re.search(r"[A-Za-z]{2,}", NAMES.sub("", text or ""))
            check(word is None, "English %r in %r (%s)" % (word and word.group(), text,
                                                         control.getRoleName()))
    check(len(controls) >= 8, "only %d controls under Russian: %s" % (len(controls), names))
    if failures:
        for failure in failures:
            print("FAIL: " + failure)
        sys.exit(1)
    print("PASS: %d controls, every name and description in Russian" % len(controls))
    sys.exit(0)
for hidden in ("Settings", "Exit", "Stop", "Progress"):
    check(hidden not in names, "%s is in the tree while hidden: %s" % (hidden, names))
for shown in ("Choose source file", "Choose target file", "Convert", "About", "Source file",
              "Target file", "Log", "Help"):
    check(shown in names, "%s is missing from the tree: %s" % (shown, names))
# The labels' mnemonic markers are for the keyboard, not read out.
check(not [n for n in names if "&" in n], "a name keeps its mnemonic marker: %s" % names)
for control in controls:
    states = control.getState()
    check(states.contains(pyatspi.STATE_SHOWING),
          "%s (%s) is offered but not showing" % (control.name, control.getRoleName()))
described = [c.description for c in controls if c.description]
check(len(described) == len(set(described)), "descriptions repeat: %s" % described)

edits = [c for c in controls if c.getRoleName() in ("text", "entry")
         and c.name == "Source file"]
check(len(edits) == 1, "no single source box: %s" % names)
if edits:
    text = edits[0].queryText()
    shown_text = text.getText(0, text.characterCount)
    check(shown_text == source, "the source box shows %r, not %r" % (shown_text, source))
    check(edits[0].getState().contains(pyatspi.STATE_FOCUSABLE), "the source box takes no focus")

if failures:
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1)
print("PASS: %d controls, frame, descriptions distinct, source from the command line" %
      len(controls))
