#!/usr/bin/env python3
"""What the program costs when it is left alone.

Starts the real `velodar` under a private Xvfb (with openbox as the window
manager and trayer as the tray host, when they are installed) against the
stand-in service on 127.0.0.1, logs in automatically and prints:

  - the time from start to the main window and to the login's end;
  - the CPU share of one core used by the program and its web processes
    over a window of N seconds (default 30), with the window shown on its
    home page (with --pages on every page too), minimised and hidden to the
    tray, and their wake-ups per second, in all and per process kind (the
    program, the web renderer);
  - the memory of the program and its web processes (Pss and Rss) at rest,
    after opening and closing the help window, the settings, the notes box
    and the user manager once (with --windows; N times with --rounds N, the
    growth of each round printed apart, so a first use's cost can be told
    from a leak), and over a longer soak (with --soak MINUTES).

With --threads each CPU window also lists the program's busiest threads by
their name, with their CPU share and their wake-ups (voluntary switches) per
second, so a thread that keeps waking at rest can be told apart.

Usage: bench/rest_cost.py [--build DIR] [--seconds N] [--settle N]
                          [--pages] [--windows [--rounds N]] [--soak MINUTES]
                          [--threads] [--keep]
Extra environment for the program can be given as NAME=VALUE arguments
(for example QT_QUICK_BACKEND=software).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

USER_ID = "bench"
USER_PW = "bench123"
LOGGED_IN_TEXT = "서버 인증작업이 끝났습니다. 서버를 시작합니다."
TICKS = os.sysconf("SC_CLK_TCK")


def fail(text):
    print("rest_cost: " + text, file=sys.stderr)
    sys.exit(1)


def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return b"" if "b" in mode else ""


# ---------------------------------------------------------------- processes

def children_map():
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        stat = read("/proc/%s/stat" % name)
        if not stat:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        kids.setdefault(int(fields[1]), []).append(int(name))
    return kids


def tree(pid):
    """The process and all its descendants."""
    kids = children_map()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def cpu_ticks(pid):
    stat = read("/proc/%d/stat" % pid)
    if not stat:
        return None
    fields = stat[stat.rfind(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def parent(pid):
    stat = read("/proc/%d/stat" % pid)
    return int(stat[stat.rfind(")") + 2:].split()[1]) if stat else 0


def web_type(pid):
    for a in read("/proc/%d/cmdline" % pid, "rb").split(b"\0"):
        if a.startswith(b"--type="):
            return a[7:].decode()
    return ""


def kind(pid):
    args = read("/proc/%d/cmdline" % pid, "rb").split(b"\0")
    for a in args:
        if a.startswith(b"--type="):
            t = a[7:].decode()
            # A zygote's children keep its command line: they are the renderers.
            if t == "zygote" and web_type(parent(pid)) == "zygote":
                return "web renderer"
            if t == "utility":
                for b in args:
                    if b.startswith(b"--utility-sub-type="):
                        return "web " + b[19:].decode().split(".")[-1]
            return "web " + t
    return os.path.basename(args[0].decode()) if args and args[0] else "?"


def threads(pid):
    """Per thread of the process: (name, CPU ticks, voluntary switches)."""
    out = {}
    folder = "/proc/%d/task" % pid
    try:
        names = os.listdir(folder)
    except OSError:
        return out
    for tid in names:
        stat = read("%s/%s/stat" % (folder, tid))
        if not stat:
            continue
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        fields = stat[stat.rfind(")") + 2:].split()
        switches = 0
        for line in read("%s/%s/status" % (folder, tid)).splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                switches = int(line.split()[1])
        out[int(tid)] = (name, int(fields[11]) + int(fields[12]), switches)
    return out


def thread_report(before, after, elapsed, top=8):
    """The threads that used CPU or woke, busiest first, as one line each."""
    rows = []
    for tid, (name, ticks, switches) in after.items():
        first = before.get(tid, (name, 0, 0))
        used = (ticks - first[1]) * 100.0 / (TICKS * elapsed)
        wakes = (switches - first[2]) / elapsed
        if used > 0 or wakes >= 0.05:
            rows.append((wakes, used, name, tid))
    rows.sort(reverse=True)
    return ["    thread %-16s %6d  %6.2f wake-ups/s  %5.2f %%" % (name, tid, wakes, used)
            for wakes, used, name, tid in rows[:top]]


def wakeups(pids):
    """Voluntary switches of every thread of the processes, by thread, with
    the kind of process each thread belongs to."""
    out = {}
    for p in pids:
        k = kind(p)
        for tid, (_, _, switches) in threads(p).items():
            out[tid] = (k, switches)
    return out


def wakeups_between(first, last):
    """Switches made between two readings, total and per process kind; a
    thread that ended in between is left out, one that began counts whole."""
    per = {}
    for tid, (k, n) in last.items():
        per[k] = per.get(k, 0) + n - first.get(tid, (k, 0))[1]
    return sum(per.values()), per


def cpu_share(pid, seconds, per_thread=None):
    """Share of one core over the window, total and per process kind, and
    the wake-ups per second of all their threads (on a loaded machine each
    wake-up costs more than its own work, so they tell more than the share);
    the program's thread lines are appended to per_thread when it is a list."""
    start = {p: cpu_ticks(p) for p in tree(pid)}
    first_wakes = wakeups(start)
    first_threads = threads(pid) if per_thread is not None else {}
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    last_wakes = wakeups(tree(pid))
    if per_thread is not None:
        per_thread.extend(thread_report(first_threads, threads(pid), elapsed))
    per = {}
    total = 0
    for p in tree(pid):
        now = cpu_ticks(p)
        if now is None:
            continue
        used = now - (start.get(p) or 0)
        total += used
        k = kind(p)
        per[k] = per.get(k, 0) + used
    scale = 100.0 / (TICKS * elapsed)
    wakes, wakes_per = wakeups_between(first_wakes, last_wakes)
    return (total * scale, {k: v * scale for k, v in per.items()}, wakes / elapsed,
            {k: v / elapsed for k, v in wakes_per.items()})


def memory(pid):
    """Pss and Rss in MiB of the process tree, and the count of renderers."""
    pss = rss = 0
    per = {}
    renderers = 0
    for p in tree(pid):
        text = read("/proc/%d/smaps_rollup" % p)
        values = {}
        for line in text.splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                values[parts[0][:-1]] = int(parts[1])
        pss += values.get("Pss", 0)
        rss += values.get("Rss", 0)
        k = kind(p)
        per[k] = per.get(k, 0) + values.get("Pss", 0)
        if k == "web renderer":
            renderers += 1
    return pss / 1024.0, rss / 1024.0, {k: v / 1024.0 for k, v in per.items()}, renderers


# ---------------------------------------------------------------- display

class Display:
    def __init__(self, folder):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "xvfb.log"), "w"))
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            c = os.read(read_fd, 1)
            if not c:
                fail("Xvfb did not start")
            number += c
        os.close(read_fd)
        self.name = ":" + number.decode().strip()
        self.helpers = []
        env = dict(os.environ, DISPLAY=self.name)
        if shutil.which("openbox"):
            self.helpers.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL))
        if shutil.which("trayer"):
            self.helpers.append(subprocess.Popen(
                ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        self.has_wm = shutil.which("openbox") is not None
        self.has_tray = shutil.which("trayer") is not None

    def xdotool(self, *args):
        r = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.name),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return r.stdout.strip()

    def find(self, name, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
        out = self.xdotool(*args).split()
        return out[0] if out else ""

    def map_state(self, window):
        out = subprocess.run(["xwininfo", "-id", window], env=dict(os.environ, DISPLAY=self.name),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        for line in out.splitlines():
            if "Map State:" in line:
                return line.split(":")[1].strip()
        return ""

    def close(self):
        for h in self.helpers + [self.xvfb]:
            h.terminate()
            try:
                h.wait(5)
            except subprocess.TimeoutExpired:
                h.kill()


# ---------------------------------------------------------------- service and folder

def start_service(build, folder):
    web = os.path.join(folder, "web")
    os.makedirs(os.path.join(web, "adv"))
    os.makedirs(os.path.join(web, "help"))
    page = ("<html><head><meta charset='utf-8'><title>벨로다</title></head>"
            "<body><h1>벨로다</h1><p>%s</p></body></html>")
    with open(os.path.join(web, "index.html"), "w") as f:
        f.write(page % "홈페이지")
    with open(os.path.join(web, "adv", "adv.html"), "w") as f:
        f.write(page % "광고")
    with open(os.path.join(web, "help", "menual1.php"), "w") as f:
        f.write(page % "도움말")
    ports_file = os.path.join(folder, "ports")
    service = subprocess.Popen(
        [os.path.join(build, "bin", "velodar-testservice"), "--user", "%s:%s:10000" % (USER_ID, USER_PW),
         "--web", web, "--wait-signal"],
        stdout=open(ports_file, "w"), stderr=open(os.path.join(folder, "service.log"), "w"))
    ports = {}
    for _ in range(100):
        ports = dict(line.split()[:2] for line in read(ports_file).splitlines() if len(line.split()) >= 2)
        if "http" in ports:
            break
        time.sleep(0.1)
    if "http" not in ports:
        fail("the stand-in service did not start")
    return service, ports


def prepare_home(build, home, ports, auto_login=True):
    os.makedirs(os.path.join(home, "share"))
    os.makedirs(os.path.join(home, "down"))
    with open(os.path.join(home, "share", "a.txt"), "w") as f:
        f.write("velodar\n")
    os.symlink(os.path.join(build, "bin", "res"), os.path.join(home, "res"))
    shutil.copy(os.path.join(build, "bin", "velodar.dat"), os.path.join(home, "velodar.dat"))
    commands = "\n".join([
        "set ServerName bench",
        "share add s " + os.path.join(home, "share"),
        "set DownloadPath " + os.path.join(home, "down"),
        "set UserID " + USER_ID,
        "set UserPW " + USER_PW,
        "set SavePassword 1",
        "set AutoLogin %d" % (1 if auto_login else 0),
        "set WriteLog 1",
        "set AUTOPORT 1",
        "quit",
    ]) + "\n"
    node = subprocess.run(
        [os.path.join(build, "bin", "velodar-node"), "--home", home, "--list-host", "127.0.0.1",
         "--list-port", ports["list"], "--cash-port", ports["cash"], "--auth-port", ports["auth"],
         "--probe-port", ports["probe"], "--web-host", "http://127.0.0.1:" + ports["http"]],
        input=commands, text=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if "error" in node.stdout:
        fail("the program folder could not be set up:\n" + node.stdout)


def log_has(home, text):
    folder = os.path.join(home, "Log")
    if not os.path.isdir(folder):
        return False
    return any(text in read(os.path.join(folder, f)) for f in os.listdir(folder))


def wait(what, predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.01)
    return False


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=10, help="seconds of rest before each window")
    parser.add_argument("--windows", action="store_true", help="open and close every window once")
    parser.add_argument("--rounds", type=int, default=1, help="times every window is opened and closed (--windows)")
    parser.add_argument("--soak", type=float, default=0, help="minutes of rest with memory samples")
    parser.add_argument("--pages", action="store_true", help="the CPU share with each page of the window shown")
    parser.add_argument("--threads", action="store_true", help="list the program's threads that woke")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("env", nargs="*", help="NAME=VALUE for the program")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.path.exists(os.path.join(build, "bin", "velodar")):
        fail("no program in " + build + "/bin (build the velodar, velodar-node and velodar-testservice targets)")
    for tool in ("Xvfb", "xdotool", "xwininfo"):
        if not shutil.which(tool):
            fail(tool + " is missing")

    folder = tempfile.mkdtemp(prefix="velodar-rest-")
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "rt")
    os.makedirs(runtime, mode=0o700)
    display = Display(folder)
    service, ports = start_service(build, folder)
    program = None
    try:
        prepare_home(build, home, ports)
        env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb", VELODAR_HOME=home,
                   XDG_RUNTIME_DIR=runtime)
        if os.getuid() == 0 and "QTWEBENGINE_CHROMIUM_FLAGS" not in env:
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox"
        for pair in args.env:
            name, _, value = pair.partition("=")
            env[name] = value
        print("program environment: " + " ".join("%s=%s" % (k, env[k]) for k in sorted(env)
                                                 if k.startswith(("QT", "QSG", "LIBGL", "GALLIUM"))))

        t0 = time.monotonic()
        program = subprocess.Popen([os.path.join(build, "bin", "velodar")], env=env, cwd=home,
                                   stdout=open(os.path.join(folder, "velodar.out"), "w"), stderr=subprocess.STDOUT)
        window = ""

        def found():
            nonlocal window
            window = display.find("Build 501")
            return bool(window)

        if not wait("window", found, 30):
            fail("no main window; see " + folder + "/velodar.out")
        t_window = time.monotonic() - t0
        if not wait("login", lambda: log_has(home, LOGGED_IN_TEXT), 30):
            fail("no login; see " + folder)
        t_login = time.monotonic() - t0
        print("start to main window: %.2f s" % t_window)
        print("start to logged in:   %.2f s" % t_login)

        def report_cpu(title):
            time.sleep(args.settle)
            lines = [] if args.threads else None
            total, per, wakes, wakes_per = cpu_share(program.pid, args.seconds, lines)
            detail = ", ".join("%s %.2f" % (k, v) for k, v in sorted(per.items(), key=lambda kv: -kv[1]))
            wakes_detail = ", ".join("%s %.1f" % (k, v)
                                     for k, v in sorted(wakes_per.items(), key=lambda kv: -kv[1]) if v >= 0.05)
            print("CPU %-22s %6.2f %% of one core over %d s, %.1f wake-ups/s  (%s; wake-ups/s: %s)"
                  % (title + ":", total, args.seconds, wakes, detail, wakes_detail))
            for line in lines or []:
                print(line)

        def report_memory(title):
            pss, rss, per, renderers = memory(program.pid)
            detail = ", ".join("%s %.0f" % (k, v) for k, v in sorted(per.items(), key=lambda kv: -kv[1]))
            print("memory %-19s Pss %6.1f MiB, Rss %6.1f MiB, %d renderer(s)  (Pss: %s)"
                  % (title + ":", pss, rss, renderers, detail))
            # Pss shares a library's pages among every process that maps
            # them, other programs' too: growth reads right in Rss as well.
            return pss, rss

        def growth(title, now, then):
            print("memory growth %s: %+.1f MiB Pss, %+.1f MiB Rss" % (title, now[0] - then[0], now[1] - then[1]))

        report_cpu("shown, home page")
        rest = report_memory("at rest")

        if args.pages:
            # The page buttons along the header, left to right; home last.
            for x, name in ((210, "servers"), (291, "search"), (372, "explorer"), (453, "transfers"),
                            (534, "server op"), (131, "home")):
                display.xdotool("windowactivate", "--sync", window)
                display.xdotool("mousemove", "--window", window, str(x), "35", "click", "1")
                report_cpu("shown, " + name + " page")

        if display.has_wm:
            display.xdotool("windowminimize", window)
            if not wait("minimised", lambda: display.map_state(window) != "IsViewable", 5):
                print("CPU minimised: the window did not minimise")
            else:
                report_cpu("minimised")
            display.xdotool("windowactivate", window)
            wait("shown", lambda: display.map_state(window) == "IsViewable", 5)
        else:
            print("CPU minimised: skipped (no openbox)")

        if display.has_wm and display.has_tray:
            time.sleep(1)
            display.xdotool("windowactivate", "--sync", window)
            display.xdotool("key", "alt+F4")
            if not wait("hidden", lambda: display.map_state(window) != "IsViewable", 5):
                print("CPU hidden to the tray: the window did not hide")
            else:
                report_cpu("hidden to the tray")
                report_memory("hidden")
            # A second start shows the running copy the way the program
            # itself does (a window mapped from outside would stay hidden to it).
            subprocess.run([os.path.join(build, "bin", "velodar")], env=env, cwd=home, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait("shown", lambda: display.map_state(window) == "IsViewable", 10):
                print("the second start did not show the window; it is mapped from outside")
                display.xdotool("windowmap", window)
                display.xdotool("windowactivate", window)
                wait("shown", lambda: display.map_state(window) == "IsViewable", 5)
        else:
            print("CPU hidden to the tray: skipped (needs openbox and trayer)")

        if args.windows:
            before = rest
            for round_ in range(1, max(1, args.rounds) + 1):
                open_close_windows(display, window)
                time.sleep(args.settle)
                after = report_memory("after every window, %d" % round_)
                growth("over round %d" % round_, after, before)
                before = after
            if args.rounds > 1:
                growth("since rest", before, rest)
            # A window closed by hiding (the help window) must rest as well.
            report_cpu("shown, after the windows")

        if args.soak > 0:
            end = time.monotonic() + args.soak * 60
            first = last = None
            while time.monotonic() < end:
                time.sleep(min(60, max(1, end - time.monotonic())))
                last = report_memory("soak %.0f min" % ((args.soak * 60 - (end - time.monotonic())) / 60))
                first = last if first is None else first
            growth("over the soak", last, first)
        if program.poll() is not None:
            fail("the program ended during the run (code %s); see %s" % (program.returncode, folder))
    finally:
        if program and program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(15)
            except subprocess.TimeoutExpired:
                for p in tree(program.pid):
                    os.kill(p, signal.SIGKILL)
        service.send_signal(signal.SIGTERM)
        service.wait(10)
        display.close()
        if args.keep:
            print("kept: " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def open_close_windows(display, window):
    """The help window, the settings, the notes box and the user manager, each opened and closed once."""
    geometry = display.xdotool("getwindowgeometry", window)
    width = 800
    for line in geometry.splitlines():
        if "Geometry:" in line:
            width = int(line.split(":")[1].strip().split("x")[0])
    # The three buttons at the header's right edge, one above the other.
    right = width - 64 + 30
    steps = [
        ((right, 2 * 22 + 11), "벨로다 - HELP"),   # help: the web page window
        ((right, 1 * 22 + 11), "환경 설정"),        # settings
        ((610, 34), "쪽지함"),                     # notes box
        ((right, 0 * 22 + 11), "친구 관리"),        # user management
    ]
    for (x, y), name in steps:
        display.xdotool("windowactivate", "--sync", window)
        display.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
        shown = wait("window", lambda: display.find(name), 10)
        other = display.find(name)
        print("window %-14s %s" % (name + ":", "opened" if shown else "did not open"))
        if other:
            time.sleep(2)
            display.xdotool("windowactivate", "--sync", other)
            display.xdotool("key", "alt+F4")
            if not wait("closed", lambda: not display.find(name), 5):
                # A dialog that keeps its window on the close key ends with Escape.
                display.xdotool("key", "Escape")
                wait("closed", lambda: not display.find(name), 5)


if __name__ == "__main__":
    main()
