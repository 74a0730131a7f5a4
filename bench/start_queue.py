#!/usr/bin/env python3
"""How long a restored transfer list holds up the start.

Starts the real `velodar` under a private Xvfb (with openbox when it is
installed) against the stand-in service on 127.0.0.1, with automatic login
off, and prints the time from the start to the main window and to the login
dialog: once with an empty transfer list and once with "rtfl.db" holding N
items (default 20,000), each case started R times (default 5), alternating.
The cases share one program folder; only "rtfl.db" differs.

Usage: bench/start_queue.py [--build DIR] [--items N] [--peers P] [--rounds R]
                            [--keep]
"""

import argparse
import os
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rest_cost  # noqa: E402  (the display, the stand-in service, the program folder)

MAIN_TITLE = "Build 501"
LOGIN_TITLE = "로그인"


def fill_transfer_list(path, items, peers):
    """A transfer list as the program writes it: downloads queued and never
    started (State 8) spread over the peers, every tenth an upload (State 2)."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE RTFL ( UserID varchar(20), FileName varchar(255), VirDirName varchar(255), "
               "FileSize bigint, IP int, Port int, Mode int, State int, ErrorMessage varchar(50) )")
    rows = []
    for i in range(items):
        peer = "peer%02d" % (i % peers)
        upload = i % 10 == 9
        name = ("/home/user/보낼파일/file%05d.bin" % i) if upload else ("폴더\\노래 %05d.mp3" % i)
        rows.append((peer, name, "\\음악\\모음", 1000000 + i, 16777343, 32796, 2 if upload else 1,
                     2 if upload else 8, ""))
    db.executemany("INSERT INTO RTFL VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()


def one_start(build, display, env, home, folder, label):
    """Seconds from the start to the main window and to the login dialog."""
    out = open(os.path.join(folder, "velodar-%s.out" % label), "w")
    t0 = time.monotonic()
    program = subprocess.Popen([os.path.join(build, "bin", "velodar")], env=env, cwd=home,
                               stdout=out, stderr=subprocess.STDOUT)
    times = {}
    try:
        end = t0 + 60
        while time.monotonic() < end and len(times) < 2:
            for key, title in (("window", MAIN_TITLE), ("login", LOGIN_TITLE)):
                if key not in times and display.find(title):
                    times[key] = time.monotonic() - t0
            if program.poll() is not None:
                rest_cost.fail("the program ended (code %s); see %s" % (program.returncode, folder))
            time.sleep(0.005)
        if len(times) < 2:
            rest_cost.fail("no %s within 60 s; see %s" % (" and ".join(
                k for k in ("window", "login") if k not in times), folder))
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(15)
        except subprocess.TimeoutExpired:
            for p in rest_cost.tree(program.pid):
                os.kill(p, signal.SIGKILL)
            program.wait()
        out.close()
    return times["window"], times["login"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--items", type=int, default=20000)
    parser.add_argument("--peers", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.path.exists(os.path.join(build, "bin", "velodar")):
        rest_cost.fail("no program in " + build + "/bin (build velodar, velodar-node and velodar-testservice)")
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            rest_cost.fail(tool + " is missing")

    folder = tempfile.mkdtemp(prefix="velodar-startq-")
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "rt")
    os.makedirs(runtime, mode=0o700)
    display = rest_cost.Display(folder)
    service, ports = rest_cost.start_service(build, folder)
    try:
        rest_cost.prepare_home(build, home, ports, auto_login=False)
        env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb", VELODAR_HOME=home,
                   XDG_RUNTIME_DIR=runtime)
        if os.getuid() == 0 and "QTWEBENGINE_CHROMIUM_FLAGS" not in env:
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox"
        rtfl = os.path.join(home, "rtfl.db")
        full = os.path.join(folder, "rtfl-full.db")
        empty = os.path.join(folder, "rtfl-empty.db")
        fill_transfer_list(full, args.items, max(1, args.peers))
        fill_transfer_list(empty, 0, 1)

        results = {"none": [], "items": []}
        # One start first, uncounted: the first start of a fresh folder warms
        # the caches (fonts, the web engine's files) for both cases alike.
        shutil.copy(empty, rtfl)
        one_start(build, display, env, home, folder, "warm")
        for round_ in range(args.rounds):
            for case in (("none", "items") if round_ % 2 == 0 else ("items", "none")):
                shutil.copy(full if case == "items" else empty, rtfl)
                window, login = one_start(build, display, env, home, folder, "%s-%d" % (case, round_))
                results[case].append((window, login))
                print("round %d, %-5s: main window %.2f s, login dialog %.2f s"
                      % (round_ + 1, case if case == "none" else str(args.items), window, login))
        print()
        for case, title in (("none", "no restored items"), ("items", "%d restored items" % args.items)):
            windows = [w for w, _ in results[case]]
            logins = [l for _, l in results[case]]
            print("%-22s main window median %.2f s (min %.2f), login dialog median %.2f s (min %.2f)"
                  % (title + ":", statistics.median(windows), min(windows),
                     statistics.median(logins), min(logins)))
        difference = statistics.median(l for _, l in results["items"]) - statistics.median(
            l for _, l in results["none"])
        print("login dialog, restored items against none: %+.2f s" % difference)
    finally:
        service.send_signal(signal.SIGTERM)
        service.wait(10)
        display.close()
        if args.keep:
            print("kept: " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
