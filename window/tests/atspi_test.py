"""talvexview as a screen reader meets it, through AT-SPI on Linux.

On the X server in $DISPLAY the test starts a private session bus, the
accessibility bus (at-spi-bus-launcher, which brings the registry) and the
built program with accessibility on, then, as a screen reader would:
  - finds the application and its frame by name;
  - reads every label: the label role, named by its caption, and the four
    push buttons;
  - presses "Get Memory Size" through the button's action, waits for the
    memory lines to change, hears the change announced, and compares the
    figures with the library's own answers (the totals exactly, the others,
    which change from moment to moment, by form).
Every process it starts is ended on every path out.

Usage: atspi_test.py TALVEXVIEW QZFIGURES LIBRARY_DIR LAYOUT_TOOL
  QZFIGURES prints the memory lines as the library gives them; it is run
  with the library of LIBRARY_DIR, the one the program finds beside itself.
  LAYOUT_TOOL (talvexview_layout) prints the window's layout table as JSON.
"""

import ctypes
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

FRAME_NAME = "QZ TALVEX WIN32 DLL - demo"
APPLICATION_NAME = "talvexview"
MEMORY_BUTTON = "Get Memory Size"

# Generous limits: a fresh, busy machine may take long to start a bus or a
# Qt program; a healthy run takes a few seconds in all.
BUS_LIMIT = 30
WINDOW_LIMIT = 90
ANSWER_LIMIT = 60
POLL = 0.1

# What "Get Memory Size" writes: selector, label, text before the number;
# qzfigures prints the same lines in this order.
MEMORY_ROWS = [
    (1, "Label1", "Memory %   :"),
    (2, "Label2", "Memory Ph  :"),
    (3, "Label3", "Memory AvPh:"),
    (4, "Label4", "Memory Virt:"),
    (5, "Label5", "Memory AvVr:"),
    (6, "Label6", "Memory Page:"),
    (7, "Label7", "Memory AvPg:"),
]
TOTALS = {2, 4, 6}  # fixed while the machine runs; the rest move
PERCENT = re.compile(r" (100|[1-9]?[0-9])")
NUMBER = re.compile(r" [0-9]+|-[1-9][0-9]*")  # the program's number text


class Failure(Exception):
    pass


# --- the expected controls --------------------------------------------------

def expected_controls(layout_tool):
    """{name: (kind, caption)} of the labels and buttons, from the window's
    own layout table as its dump tool prints it."""
    try:
        dump = subprocess.run(
            [layout_tool], check=True, capture_output=True, text=True, timeout=60
        ).stdout
    except (OSError, subprocess.SubprocessError) as error:
        raise Failure(f"cannot read the layout from {layout_tool}: {error}") from None
    kinds = {"label": "L", "button": "B"}
    controls = {
        control["name"]: (kinds[control["kind"]], control["caption"])
        for control in json.loads(dump)["controls"]
        if control["kind"] in kinds
    }
    letters = [kind for kind, _ in controls.values()]
    if letters.count("L") != 41 or letters.count("B") != 4:
        raise Failure(
            f"{layout_tool}: {letters.count('L')} labels and {letters.count('B')} buttons in "
            "the table, not 41 and 4: has its layout changed?"
        )
    return controls


# --- processes --------------------------------------------------------------


class Processes:
    """Every process the test starts, each leading a process group of its own
    (so that what it starts in turn ends with it), ended in reverse order."""

    def __init__(self):
        self.started = []

    def start(self, argv, **kwargs):
        try:
            process = subprocess.Popen(argv, start_new_session=True, **kwargs)
        except OSError as error:
            raise Failure(f"cannot start {argv[0]}: {error}") from None
        self.started.append(process)
        return process

    def end_all(self):
        for process in reversed(self.started):
            for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
                try:
                    os.killpg(process.pid, sig)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=grace)
                    break
                except subprocess.TimeoutExpired:
                    continue
            else:
                print(f"warning: process {process.pid} ({process.args[0]}) did not end",
                      file=sys.stderr)
        self.started.clear()


def read_line(stream, limit, what):
    """One line from a child's pipe, waiting at most limit seconds."""
    deadline = time.monotonic() + limit
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise Failure(f"{what}: nothing after {limit} s")
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            raise Failure(f"{what}: ended without an answer")
        line += chunk
    return line.decode().strip()


def wait_for(condition, limit, what, alive=None, seen=None):
    """Polls condition() until it gives a true value, handling the events
    that arrive meanwhile; fails after limit seconds, saying what seen()
    gives, or when alive() says the program has ended."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + limit
    while True:
        while context.pending():
            context.iteration(False)
        value = condition()
        if value:
            return value
        if alive is not None:
            alive()
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {limit} s" + (f"; seen: {seen()}" if seen else ""))
        time.sleep(POLL)


# --- the X server -----------------------------------------------------------


class HeldDisplay:
    """A connection to the X server held for the whole test. An X server
    resets when its last client leaves, and refuses connections while it
    does: without this, the accessibility bus's launcher and the AT-SPI
    library, which each look in briefly to publish or read the bus's address,
    could leave the program starting in the middle of a reset."""

    def __init__(self):
        self._x = ctypes.CDLL("libX11.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = self._x.XOpenDisplay(None)
        if not self._display:
            raise Failure(f"cannot open the display {os.environ.get('DISPLAY')}")

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None


# --- the buses --------------------------------------------------------------


def start_buses(processes, work):
    """A session bus of the test's own and the accessibility bus on it; the
    environment points at them from here on. Their own output goes to a log,
    shown if they fail."""
    log_path = os.path.join(work, "buses.log")
    try:
        with open(log_path, "wb") as log:
            _start_buses(processes, work, log)
    except Failure as failure:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            raise Failure(f"{failure}\n{log.read()}") from None


def _start_buses(processes, work, log):
    bus = processes.start(
        ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
        stdout=subprocess.PIPE,
        stderr=log,
    )
    address = read_line(bus.stdout, BUS_LIMIT, "the session bus's address")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)  # never an outside desktop's bus
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime  # where the launcher puts its socket

    launcher = processes.start(
        ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1",
         "--screen-reader=1"],
        stdout=log,
        stderr=log,
    )

    connection = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None,
        None,
    )

    def owned():
        reply = connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), GLib.VariantType("(b)"),
            Gio.DBusCallFlags.NONE, BUS_LIMIT * 1000, None,
        )
        return reply.unpack()[0]

    def launcher_alive():
        if launcher.poll() is not None:
            raise Failure(f"at-spi-bus-launcher ended with status {launcher.returncode}")

    # Until the launcher holds its name nobody may ask for the bus: the
    # session bus would start a second launcher of its own.
    try:
        wait_for(owned, BUS_LIMIT, "the accessibility bus on the session bus", launcher_alive)
    finally:
        connection.close_sync(None)


# --- the window as AT-SPI shows it -----------------------------------------


def fresh(accessible):
    """The object as the program describes it now, not as remembered."""
    accessible.clear_cache()
    return accessible


def children(accessible):
    return [child for child in fresh(accessible) if child is not None]


def find_frame(pyatspi, program, log):
    def alive():
        if program.poll() is not None:
            raise Failure(f"talvexview ended with status {program.returncode}:\n{log()}")

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        found = [app for app in children(desktop) if app.name == APPLICATION_NAME]
        return found[0] if found else None

    app = wait_for(application, WINDOW_LIMIT,
                   f'the application "{APPLICATION_NAME}" among the accessible ones', alive)

    def frame():
        found = [
            window for window in children(app)
            if window.getRole() == pyatspi.ROLE_FRAME and window.name == FRAME_NAME
        ]
        return found[0] if found else None

    def windows():
        return [(window.getRoleName(), window.name) for window in children(app)]

    return wait_for(frame, WINDOW_LIMIT, f'the frame "{FRAME_NAME}"', alive, windows)


def check_controls(pyatspi, frame, controls):
    """Every label with the label role and its caption as its name, and the
    buttons; gives {caption: label} for finding labels by what they say."""
    shown = children(frame)
    labels = [c for c in shown if c.getRole() == pyatspi.ROLE_LABEL]
    buttons = [c for c in shown if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]

    def compare(what, got, want):
        missing = sorted(set(want) - set(got))
        extra = sorted(set(got) - set(want))
        if sorted(got) != sorted(want):
            raise Failure(
                f"{what}: {len(got)} shown, {len(want)} expected\n"
                f"  missing: {missing}\n  unexpected: {extra}"
            )

    compare("labels", [label.name for label in labels],
            [caption for kind, caption in controls.values() if kind == "L"])
    compare("push buttons", [button.name for button in buttons],
            [caption for kind, caption in controls.values() if kind == "B"])
    by_caption = {}
    for label in labels:
        by_caption.setdefault(label.name, []).append(label)
    return by_caption, {button.name: button for button in buttons}


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f'"{button.name}" offers no Press action, only {names}')
    if not action.doAction(names.index("Press")):
        raise Failure(f'"{button.name}" refused its Press action')


# --- the test ---------------------------------------------------------------


def library_totals(figures_path, library_dir):
    """{selector: line} of the totals as qzfigures prints them."""
    # Named for the loader: qzfigures asks for the library by name, and a
    # sanitizer's runtime, standing in for its dlopen, would not search
    # beside the program.
    environment = dict(os.environ, LD_LIBRARY_PATH=library_dir)
    try:
        done = subprocess.run([figures_path], env=environment, capture_output=True, text=True,
                              timeout=ANSWER_LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure(f"qzfigures: no answer within {ANSWER_LIMIT} s") from None
    lines = done.stdout.splitlines()
    if done.returncode != 0 or len(lines) != len(MEMORY_ROWS) or not all(
        line.startswith(text) for line, (_, _, text) in zip(lines, MEMORY_ROWS)
    ):
        raise Failure(f"qzfigures: status {done.returncode}\n{done.stdout}{done.stderr}")
    return {selector: lines[selector - 1] for selector in TOTALS}


def run(program_path, figures_path, library_dir, layout_tool, processes, work):
    controls = expected_controls(layout_tool)
    start_buses(processes, work)

    import pyatspi  # connects to the accessibility bus as it loads

    # Listen before the program starts, so that it knows from its first
    # moment that someone wants to hear of name changes.
    announced = []

    def heard(event):
        announced.append(event.source)

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")

    log_path = os.path.join(work, "talvexview.log")
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    environment.pop("LD_LIBRARY_PATH", None)  # the program finds its own library
    with open(log_path, "wb") as log_file:
        program = processes.start([program_path], env=environment, stdout=log_file,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def log():
        with open(log_path, encoding="utf-8", errors="replace") as output:
            return output.read()

    def alive():
        if program.poll() is not None:
            raise Failure(f"talvexview ended with status {program.returncode}:\n{log()}")

    frame = find_frame(pyatspi, program, log)
    labels, buttons = check_controls(pyatspi, frame, controls)

    memory_labels = {}
    for _, name, _ in MEMORY_ROWS:
        found = labels.get(controls[name][1], [])
        if len(found) != 1:
            raise Failure(f'{name}: {len(found)} labels read "{controls[name][1]}"')
        memory_labels[name] = found[0]

    totals_before = library_totals(figures_path, library_dir)
    press(buttons[MEMORY_BUTTON])

    def memory_lines():
        names = {name: fresh(memory_labels[name]).name for _, name, _ in MEMORY_ROWS}
        done = all(names[name].startswith(text) for _, name, text in MEMORY_ROWS)
        return names if done else None

    shown = wait_for(memory_lines, ANSWER_LIMIT,
                     f'the memory lines after pressing "{MEMORY_BUTTON}"', alive)
    totals_after = library_totals(figures_path, library_dir)

    wrong = []
    for selector, name, text in MEMORY_ROWS:
        figure = shown[name][len(text):]
        if selector in TOTALS:
            # The library's own line; should the machine's memory change
            # during the test, either side of the change will do.
            want = {totals_before[selector], totals_after[selector]}
            good = shown[name] in want
            expectation = " or ".join(f'"{line}"' for line in sorted(want))
        else:
            good = (PERCENT if selector == 1 else NUMBER).fullmatch(figure) is not None
            expectation = f'"{text}" and a number'
        if not good:
            wrong.append(f'{name}: "{shown[name]}", expected {expectation}')
    if wrong:
        raise Failure("memory lines:\n  " + "\n  ".join(wrong))

    # The change was announced to whoever listens: an event from the label
    # whose name changed (what the event carries besides differs between
    # versions of the toolkit; the name is read from the label).
    label2 = memory_labels["Label2"]
    wait_for(
        lambda: any(source == label2 for source in announced),
        ANSWER_LIMIT,
        "the announcement of Label2's new name",
        alive,
        lambda: [fresh(source).name for source in announced],
    )
    pyatspi.Registry.deregisterEventListener(heard, "object:property-change:accessible-name")
    print("talvexview through AT-SPI: 41 labels and 4 buttons read, "
          f'"{MEMORY_BUTTON}" pressed, figures as the library gives them')


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.environ.get("DISPLAY"):
        print("FAIL: no DISPLAY: run under with_xvfb.sh", file=sys.stderr)
        return 1

    # Ending by a signal still ends what was started.
    def ended(signum, _frame):
        raise SystemExit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, ended)

    processes = Processes()
    work = tempfile.mkdtemp(prefix="talvexview-atspi-")
    display = None
    try:
        display = HeldDisplay()
        run(*sys.argv[1:], processes, work)
        return 0
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        processes.end_all()
        if display is not None:
            display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
