"""stopped_clock(): the environment of a run whose clock stands still at a
given second."""

import calendar
import ctypes
import glob
import itertools
import os
import time

from .program import VISELICA, sanitized


def stopped_clock(test, env, when):
    """`env` for a run whose clock stands at `when` ("YYYY-MM-DD hh:mm:ss",
    UTC). libfaketime is preloaded directly, without the faketime wrapper,
    and shares its state through a semaphore and memory of the test's own:
    otherwise it makes them under the game's pid in /dev/shm, where a killed
    run leaves them behind. Under AddressSanitizer, whose start-up deadlocks
    with libfaketime's, the test clock built beside the tests stands in."""
    env = {k: v for k, v in env.items() if not k.startswith("FAKETIME")}
    env["TZ"] = "UTC"
    if sanitized():
        shim = os.environ.get("VISELICA_STOPPED_CLOCK", os.path.join(
            os.path.dirname(os.path.dirname(VISELICA)), "tests", "libstopped_clock.so"))
        if not os.path.exists(shim):
            test.fail(f"{shim} is not built")
        seconds = calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S"))
        env.update(LD_PRELOAD=shim, VISELICA_TEST_TIME=str(seconds))
        # The library is preloaded ahead of the sanitizers' runtime.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        return env
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
                   + glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not found:
        test.skipTest("libfaketime is not installed (tools/deps.sh test installs faketime)")
    name = f"/viselica-clock-{os.getpid()}-{next(_clocks)}"
    libc = ctypes.CDLL(None, use_errno=True)
    libc.sem_open.restype = ctypes.c_void_p
    libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
    sem = libc.sem_open(name.encode(), os.O_CREAT | os.O_EXCL, 0o600, 1)
    if sem is None or sem == ctypes.c_void_p(-1).value:
        raise OSError(ctypes.get_errno(), f"sem_open {name}")
    libc.sem_close(ctypes.c_void_p(sem))
    test.addCleanup(os.remove, f"/dev/shm/sem.{name[1:]}")
    with open(f"/dev/shm/{name[1:]}", "xb") as f:
        f.truncate(4096)  # room for libfaketime's shared counters, all zero
    test.addCleanup(os.remove, f"/dev/shm/{name[1:]}")
    # A stopped clock for the time of day only: the key waits keep a running
    # monotonic clock.
    env.update(LD_PRELOAD=found[0], FAKETIME=when, FAKETIME_SHARED=f"{name} {name}",
               FAKETIME_DONT_FAKE_MONOTONIC="1")
    return env


_clocks = itertools.count()
