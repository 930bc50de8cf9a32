"""Starts the game as argv[4:] on the terminal whose descriptor is argv[1]:
  leader      the game leads a session of its own with that controlling
              terminal; its process group is orphaned (its parent, the test,
              is in another session), so the kernel drops its stops
  fg, bg      a session led by this script, as a job-control shell is, with
              the game in a process group of its own, in the foreground or
              in the background; this script reports the game's pid and then
              its wait status on descriptor argv[2]; SIGUSR1 makes it take
              the terminal back from the game
  script      as fg, but the job is a script whose child is the game, in
              the script's group; the script reports for it
argv[3] lists signals to ignore, or "-"; "close-stdout" among them closes
standard output instead, and "block-" before a name holds that signal off.
The game's environment comes as JSON in VISELICA_ENV: this script runs in a
locale Python knows. Run as a program of its own (harness.LAUNCHER), never
imported."""

import fcntl, json, os, resource, signal, sys, termios
tty, report, ignore, argv = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:]
mode, game_env = os.environ["VISELICA_MODE"], json.loads(os.environ["VISELICA_ENV"])
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
os.setsid()
fcntl.ioctl(tty, termios.TIOCSCTTY, 0)

def become_game():
    for sig in (signal.SIGPIPE, signal.SIGXFSZ):  # Python's own, not the game's
        signal.signal(sig, signal.SIG_DFL)
    for name in ignore.split(","):
        if name == "close-stdout":
            os.close(1)
        elif name.startswith("block-"):
            signal.pthread_sigmask(signal.SIG_BLOCK, [getattr(signal, name[6:])])
        elif name != "-":
            signal.signal(getattr(signal, name), signal.SIG_IGN)
    for fd in (tty, report):
        if fd > 2:
            os.close(fd)
    os.execve(argv[0], argv, game_env)

if mode == "leader":
    become_game()
signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # the shell's own terminal calls
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    if mode in ("fg", "script"):
        os.tcsetpgrp(tty, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    if mode == "script":
        # A script run as a job: the game is its child, in its group.
        game = os.fork()
        if game == 0:
            become_game()
        os.write(report, b"%d\n" % game)
        os.write(report, b"%d\n" % os.waitpid(game, 0)[1])
        os._exit(0)
    become_game()
try:
    os.setpgid(pid, pid)
    if mode in ("fg", "script"):
        os.tcsetpgrp(tty, pid)
except OSError:
    pass  # the child did it first, or is gone
# SIGUSR1 takes the terminal back, as a shell does once its job has stopped.
signal.signal(signal.SIGUSR1, lambda *_: os.tcsetpgrp(tty, os.getpgrp()))
if mode != "script":
    os.write(report, b"%d\n" % pid)
    os.write(report, b"%d\n" % os.waitpid(pid, 0)[1])
else:
    os.waitpid(pid, 0)
