#!/usr/bin/env python3
"""The whole drawing pipeline of Quillo against gromit-mpx's, side by side.

Both programs run on one Xvfb with xcompmgr; pipeline_driver feeds both the same XTest
drags and times what reaches the screen. CPU comes from /proc (schedstat of every thread)
for the program, the X server and the compositor. Rounds alternate which program goes
first; every figure is the median over rounds, ratios are medians of the per-round ratios.
It reports and never fails on a figure.

    benchmarks/pipeline/pipeline.py [--build build] [--rounds 3] [--sizes 1920x1080,3840x2160]
"""

import argparse
import glob
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def cpu_seconds(pid):
    """Run time of every thread of a process, in seconds."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def switches(pid):
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def parse(output):
    values = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                values[parts[0]] = parts[1]
    return values


class Session:
    """One X server with a compositor, Quillo and gromit-mpx."""

    def __init__(self, build, size, tmp, quillo_bin=None):
        self.build = build
        self.quillo_bin = quillo_bin or os.path.join(build, "src", "app", "quillo")
        self.width, self.height = (int(v) for v in size.split("x"))
        self.size = size
        self.tmp = tmp
        self.driver = os.path.join(build, "benchmarks", "pipeline_driver")
        self.procs = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SESSION_MANAGER"):
            self.env.pop(name, None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["HOME"] = os.path.join(tmp, "home")
        self.env["XDG_CONFIG_HOME"] = os.path.join(tmp, "home", ".config")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(tmp, "run")
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "gromit-mpx.ini"), "w") as f:
            f.write("[General]\nShowIntroOnStartup=false\n")

    def spawn(self, name, argv):
        log = open(os.path.join(self.tmp, name + ".log"), "w")
        p = subprocess.Popen(argv, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def run(self, *argv, timeout=120):
        r = subprocess.run([self.driver, *map(str, argv)], env=self.env, capture_output=True,
                           text=True, timeout=timeout)
        if r.returncode != 0:
            raise RuntimeError(f"pipeline_driver {' '.join(map(str, argv))}: {r.stderr.strip()}")
        return parse(r.stdout)

    def tool(self, *argv):
        return subprocess.run(list(map(str, argv)), env=self.env, capture_output=True, text=True,
                              timeout=60)

    def mapped(self, name):
        r = subprocess.run([self.driver, "wait-map", name, "0.05"], env=self.env,
                           capture_output=True, timeout=30)
        return r.returncode == 0

    def wait(self, what, condition, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise RuntimeError(f"timed out waiting for {what}")

    def start(self):
        rfd, wfd = os.pipe()
        log = open(os.path.join(self.tmp, "xvfb.log"), "w")
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", f"{self.size}x24", "-wr",
             "+extension", "RANDR", "-nolisten", "tcp", "-noreset"],
            pass_fds=(wfd,), stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        os.close(wfd)
        self.procs.append(xvfb)
        display = b""
        while not display.endswith(b"\n"):
            chunk = os.read(rfd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            display += chunk
        os.close(rfd)
        self.env["DISPLAY"] = ":" + display.decode().strip()
        self.xvfb = xvfb.pid
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.env, capture_output=True, text=True,
                             timeout=30)
        address, pid = bus.stdout.split()[:2]
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.bus_pid = int(pid)
        self.compositor = self.spawn("xcompmgr", ["xcompmgr"]).pid
        time.sleep(0.5)

        self.quillo = self.spawn("quillo", [self.quillo_bin]).pid
        # With no tray the settings window opens at launch: out of the way.
        def settings_window():
            r = self.tool("xdotool", "search", "--onlyvisible", "--classname", "^quillo$")
            return r.stdout.split()
        self.wait("Quillo's window", settings_window)
        for w in settings_window():
            self.tool("xdotool", "windowunmap", w)

        self.gromit = self.spawn("gromit-mpx", ["gromit-mpx", "--active"]).pid
        self.run("wait-map", "gromit-mpx", 30)
        time.sleep(0.5)
        # gromit-mpx stays in painting mode; showing and hiding is its visibility toggle,
        # which takes the pointer grab along.
        self.run("key", "control", "F9")
        time.sleep(0.3)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    # --- measuring

    def cpu(self, app_pid):
        return {"app": cpu_seconds(app_pid), "xserver": cpu_seconds(self.xvfb),
                "compositor": cpu_seconds(self.compositor), "switches": switches(app_pid)}

    def settle(self, pid, quiet=0.002, seconds=5):
        """Waits until the program and the X server have been (nearly) idle for 100 ms."""
        deadline = time.monotonic() + seconds
        last = cpu_seconds(pid) + cpu_seconds(self.xvfb)
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = cpu_seconds(pid) + cpu_seconds(self.xvfb)
            if now - last < quiet:
                return
            last = now

    def measure_drag(self, pid, rate, samples, button=1, modifier="-", window="-", tail=None,
                     settle_after=0.25, path="band"):
        """CPU per sample from before the drag until the program is idle again (or `tail`
        seconds after the driver is done); the part after the release separately."""
        x, y = self.width // 2 - 300, self.height // 2
        if path == "rows":
            x, y = 40, self.height // 3
        before = self.cpu(pid)
        d = self.run("drag", x, y, rate, samples, button, modifier, window, settle_after, path)
        after_drag = self.cpu(pid)
        if tail is None:
            self.settle(pid)
        else:
            time.sleep(tail)
        after = self.cpu(pid)
        result = {}
        for k in ("app", "xserver", "compositor"):
            result[k] = (after[k] - before[k]) * 1e3 / samples  # ms per sample
            result[k + "_tail"] = (after[k] - after_drag[k]) * 1e3
        result["total"] = result["app"] + result["xserver"] + result["compositor"]
        result["per_second"] = (after["app"] + after["xserver"] + after["compositor"]
                                - before["app"] - before["xserver"] - before["compositor"]) \
            * 1e3 / d["duration"]
        result["app_per_second"] = (after["app"] - before["app"]) * 1e3 / d["duration"]
        result["switches"] = (after["switches"] - before["switches"]) / samples
        result["damage_events"] = d.get("damage_events", 0) / samples
        result["damage_pixels"] = d.get("damage_pixels", 0) / samples
        result["damage_after"] = d.get("damage_after", 0)
        return result


class Quillo:
    name = "quillo"
    window = "quillo-overlay"

    def __init__(self, s):
        self.s = s
        self.pid = s.quillo

    def show(self):
        s = self.s
        s.tool("xdotool", "mousemove", s.width // 2, s.height // 2)
        # The toolbar, bottom right.
        r = s.run("show", self.window, s.width - 300, s.height - 55, 250, 24,
                  "shift", "super", "g")
        s.wait("the overlay", lambda: s.mapped(self.window))
        time.sleep(0.3)
        return r

    def key(self, *keys):
        self.s.run("key", *keys)
        time.sleep(0.15)

    def pen(self):
        self.key("1")

    def laser(self):
        self.key("8")

    def eraser(self):
        self.key("2")

    def hide(self):
        self.key("Escape")
        time.sleep(0.3)


class Gromit:
    name = "gromit-mpx"
    window = "gromit-mpx"

    def __init__(self, s):
        self.s = s
        self.pid = s.gromit

    def show(self):
        s = self.s
        s.tool("xdotool", "mousemove", s.width // 2, s.height // 2)
        # Its ink stays while hidden: the marker stroke drawn before hiding comes back.
        r = s.run("show", self.window, 90, 50, 320, 24, "control", "F9")
        time.sleep(0.3)
        return r

    def pen(self):
        pass

    def hide(self):
        s = self.s
        s.run("key", "shift", "F9")  # clear
        time.sleep(0.2)
        s.run("drag", 100, 60, 1000, 100, 1, "-", "-", 0.1)  # the marker for the next showing
        time.sleep(0.2)
        s.run("key", "control", "F9")
        time.sleep(0.3)


SHOWINGS = 5


def one_turn(s, app, quick):
    """Everything measured for one program in one round."""
    fig = {}
    # A few showings, each figure their median: one showing moves with whatever the server
    # happens to be doing (allocating the window's picture for the compositor, above all).
    showings = []
    for _ in range(SHOWINGS - 1):
        showings.append(app.show())
        app.hide()
    showings.append(app.show())
    for figure, key in (("show_mapped_ms", "mapped_ms"), ("show_cursor_ms", "cursor_ms"),
                        ("show_pixels_ms", "pixels_ms")):
        fig[figure] = statistics.median(shown[key] for shown in showings)
    fig["show_ready_ms"] = statistics.median(max(shown["mapped_ms"], shown["cursor_ms"])
                                             for shown in showings)
    samples125, samples1000 = (250, 1000) if quick else (500, 2000)
    app.pen()
    fig["pen125"] = s.measure_drag(app.pid, 125, samples125, window=app.window)
    fig["pen1000"] = s.measure_drag(app.pid, 1000, samples1000, window=app.window)
    lat = s.run("latency", 200, s.height - 300, 60, 0)
    fig["latency_idle_ms"] = lat["latency_ms"]
    # Within a drag a probe waits for the next frame, anything from nothing to a whole one,
    # and then for what follows. Twice: on the drag's own 8 ms steps, as a mouse reports,
    # every fourth step a probe (which phases of the frames they find is set by the steps'
    # clock alone); and at moments set by when the last probe was seen, spread evenly over a
    # frame. With probes on the first step after such a moment, as before, a program's own
    # latency moved which phases its probes found (gromit-mpx's fell 0.17 ms nearer their
    # next frame than Quillo's in one comparison) and the median of 270 moved by 0.3 to
    # 0.5 ms from round to round. The mean shows what follows the wait as well as the median.
    # Each on screen of its own, above and below the pen's band: a probe onto ink already
    # there is never seen.
    for key, y, how in (("latency_125", s.height - 200, ("steps",)),
                        ("latency_125_any", s.height // 2 - 300, ())):
        lat = s.run("latency", 200, y, 270, 125, *how)
        fig[key + "_ms"] = lat["latency_ms"]
        fig[key + "_mean_ms"] = lat["latency_mean_ms"]
        fig[key + "_max_ms"] = lat["latency_max_ms"]
        fig[key + "_seen"] = lat["latency_seen"]
    if isinstance(app, Quillo):
        app.laser()
        # Release at the end; damage is counted through 1 s of the 1.1 s rest (nothing on
        # screen changes), CPU for the second after that (the fade) separately.
        fig["laser125"] = s.measure_drag(app.pid, 125, samples125, window=app.window,
                                         tail=1.0, settle_after=1.0)
        time.sleep(0.8)  # the fade ends
        app.pen()
    if not quick:
        s.run("fill", 3000, 7, 20, 20, s.width - 80, s.height - 140, timeout=600)
        # Everything drawn, before anything is measured (gromit-mpx keeps a copy of its
        # whole picture per stroke for undo: at 3840x2160 that takes a while).
        s.settle(app.pid, seconds=600)
        fig["dense_pen125"] = s.measure_drag(app.pid, 125, samples125, window=app.window)
        fig["dense_pen1000"] = s.measure_drag(app.pid, 1000, samples1000, window=app.window)
        # Across fresh ink: the eraser finds strokes to take at most samples.
        if isinstance(app, Quillo):
            app.eraser()
            fig["dense_eraser125"] = s.measure_drag(app.pid, 125, samples125, window=app.window,
                                                    path="rows")
            app.pen()
        fig["dense_rows125"] = s.measure_drag(app.pid, 125, samples125, window=app.window,
                                              path="rows")
    app.hide()
    s.settle(app.pid, seconds=600)
    return fig


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(v, digits=3):
    if v is None:
        return "-"
    return f"{v:.{digits}f}"


def report(size, rounds):
    q = [r["quillo"] for r in rounds]
    g = [r["gromit-mpx"] for r in rounds]

    def get(figs, path):
        out = []
        for f in figs:
            v = f
            for k in path:
                v = v.get(k) if isinstance(v, dict) else None
            out.append(v)
        return out

    def ratio(qv, gv):
        return median([a / b if a is not None and b else None for a, b in zip(qv, gv)])

    lines = [f"### {size}, {len(rounds)} rounds", "",
             "| figure | Quillo | gromit-mpx | ratio |", "|---|---|---|---|"]

    def row(label, qpath, gpath=None, digits=3):
        qv = get(q, qpath)
        gv = get(g, gpath) if gpath else [None] * len(qv)
        lines.append(f"| {label} | {fmt(median(qv), digits)} | {fmt(median(gv), digits)} | "
                     f"{fmt(ratio(qv, gv), 2) if gpath else '-'} |")

    for scen, label in (("pen125", "pen, 125/s"), ("pen1000", "pen, 1000/s"),
                        ("dense_pen125", "pen, 3,000 strokes, 125/s"),
                        ("dense_pen1000", "pen, 3,000 strokes, 1000/s")):
        if q and scen not in q[0]:
            continue
        row(f"{label}: app ms/sample", (scen, "app"), (scen, "app"))
        row(f"{label}: X server ms/sample", (scen, "xserver"), (scen, "xserver"))
        row(f"{label}: compositor ms/sample", (scen, "compositor"), (scen, "compositor"))
        row(f"{label}: all three ms/sample", (scen, "total"), (scen, "total"))
        if scen.endswith("1000"):
            row(f"{label}: all three, ms CPU per s of input", (scen, "per_second"),
                (scen, "per_second"), 1)
        row(f"{label}: damage reports/sample", (scen, "damage_events"), (scen, "damage_events"))
        row(f"{label}: damaged pixels/sample", (scen, "damage_pixels"), (scen, "damage_pixels"),
            0)
        row(f"{label}: app thread switches/sample", (scen, "switches"), (scen, "switches"), 2)
    if q and "laser125" in q[0]:
        row("laser, 125/s: all three ms/sample (vs gromit-mpx pen)", ("laser125", "total"),
            ("pen125", "total"))
        lines.append(f"| laser / Quillo's own pen, all three | "
                     f"{fmt(ratio(get(q, ('laser125', 'total')), get(q, ('pen125', 'total'))), 2)}"
                     f" | | |")
        row("laser: damage reports in the rest, 0.25 to 1 s after release",
            ("laser125", "damage_after"), None, 0)
        row("laser: app ms from 1 to 2 s after release (the fade)", ("laser125", "app_tail"))
    if q and "dense_eraser125" in q[0]:
        row("eraser across 3,000 strokes, 125/s: all three ms/sample (vs gromit-mpx pen)",
            ("dense_eraser125", "total"), ("dense_rows125", "total"))
        row("pen across 3,000 strokes, 125/s: all three ms/sample", ("dense_rows125", "total"),
            ("dense_rows125", "total"))
    row("ink latency after an idle moment, ms", ("latency_idle_ms",), ("latency_idle_ms",))
    for key, how in (("latency_125", "probes on its steps"),
                     ("latency_125_any", "probes at any moment")):
        if not any(key + "_ms" in f for f in q):
            continue
        row(f"ink latency within a 125/s drag, {how}, ms (median)", (key + "_ms",),
            (key + "_ms",))
        if any(key + "_mean_ms" in f for f in q):
            row(f"ink latency within a 125/s drag, {how}, ms (mean)", (key + "_mean_ms",),
                (key + "_mean_ms",))
        row(f"ink latency within a 125/s drag, {how}, ms (max)", (key + "_max_ms",),
            (key + "_max_ms",))
    row("hot key to window mapped, ms", ("show_mapped_ms",), ("show_mapped_ms",))
    row("hot key to cursor set, ms", ("show_cursor_ms",), ("show_cursor_ms",))
    row("hot key to mapped with its cursor, ms", ("show_ready_ms",), ("show_ready_ms",))
    row("hot key to first pixels, ms", ("show_pixels_ms",), ("show_pixels_ms",))
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(SOURCE, "build"))
    ap.add_argument("--quillo", help="the quillo binary (default: the build's)")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--sizes", default="1920x1080,3840x2160")
    ap.add_argument("--quick", action="store_true", help="fewer samples, no dense ink")
    ap.add_argument("--json", help="write every round's figures to this file")
    ap.add_argument("--report", nargs="+", metavar="JSON",
                    help="measure nothing: the tables of the rounds in these files, together")
    args = ap.parse_args()
    if args.report:
        pooled = {}
        for path in args.report:
            with open(path) as f:
                for size, rounds in json.load(f).items():
                    pooled.setdefault(size, []).extend(rounds)
        for size, rounds in pooled.items():
            print(report(size, rounds))
        return 0
    for tool in ("Xvfb", "xcompmgr", "gromit-mpx", "xdotool", "dbus-daemon"):
        if not shutil.which(tool):
            print(f"{tool} is not installed (scripts/install-deps.sh)", file=sys.stderr)
            return 77
    everything = {}
    for size in args.sizes.split(","):
        tmp = tempfile.mkdtemp(prefix="quillo-pipeline.")
        s = Session(os.path.abspath(args.build), size, tmp,
                    os.path.abspath(args.quillo) if args.quillo else None)
        try:
            s.start()
            apps = [Quillo(s), Gromit(s)]
            # One showing each first: the numbers are those of a program already running.
            for app in apps:
                app.show()
                app.hide()
            rounds = []
            for n in range(args.rounds):
                order = apps if n % 2 == 0 else apps[::-1]
                figures = {}
                for app in order:
                    figures[app.name] = one_turn(s, app, args.quick)
                rounds.append(figures)
                print(f"[{size}] round {n + 1} done", file=sys.stderr)
            everything[size] = rounds
            print(report(size, rounds))
            sys.stdout.flush()
        except Exception:
            for log in sorted(glob.glob(os.path.join(tmp, "*.log"))):
                with open(log, errors="replace") as f:
                    print(f"---- {os.path.basename(log)}\n{f.read()[-3000:]}", file=sys.stderr)
            raise
        finally:
            s.stop()
            shutil.rmtree(tmp, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(everything, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
