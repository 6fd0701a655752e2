#!/usr/bin/python3
# A real Tk listbox for the tests to put under the overlay. Usage:
#   tklistbox.py LOG TITLE GEOMETRY
# One line of LOG per thing that reaches it: "key KEYSYM", "press N", "release N",
# "b1motion", "select INDEX...", and "top LINE PIXELS" whenever its first visible line
# changes (PIXELS: how far the content has moved, in pixels). "ready PITCH" first, with
# the height of one line.
import sys
import tkinter as tk

log_path, title, geometry = sys.argv[1:4]
log = open(log_path, "w", buffering=1)


def note(text):
    log.write(text + "\n")


root = tk.Tk(className="tklistbox")
root.title(title)
root.geometry(geometry)
# A font of a fixed pixel size, as Tk's default is on most desktops, so that the line height
# (and how far a notch scrolls: 5 lines) does not depend on the fonts installed.
box = tk.Listbox(root, selectmode=tk.BROWSE, exportselection=False, activestyle="none",
                 font=("DejaVu Sans", -13))
for i in range(2000):
    box.insert(tk.END, f"line {i}")
box.pack(fill=tk.BOTH, expand=True)
box.focus_set()

box.bind("<KeyPress>", lambda e: note(f"key {e.keysym}"), add="+")
box.bind("<ButtonPress>", lambda e: note(f"press {e.num}"), add="+")
box.bind("<ButtonRelease>", lambda e: note(f"release {e.num}"), add="+")
box.bind("<B1-Motion>", lambda e: note("b1motion"), add="+")
box.bind("<<ListboxSelect>>",
         lambda e: note("select " + " ".join(str(i) for i in box.curselection())))

state = {"top": None, "pitch": None}


def watch():
    top = box.nearest(0)
    if state["pitch"] is None:
        first, second = box.bbox(0), box.bbox(1)
        if first and second:
            state["pitch"] = second[1] - first[1]
            note(f"ready {state['pitch']}")
    if state["pitch"] is not None and top != state["top"]:
        state["top"] = top
        note(f"top {top} {top * state['pitch']}")
    root.after(20, watch)


root.after(50, watch)
root.mainloop()
