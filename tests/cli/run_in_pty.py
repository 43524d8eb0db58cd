#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of a given width and copies what it
draws, byte for byte, to standard output; exits with the command's status.

    run_in_pty.py COLUMNS COMMAND [ARG...]
"""
import fcntl
import os
import pty
import struct
import sys
import termios


def main() -> int:
    columns = int(sys.argv[1])
    command = sys.argv[2:]
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        os.execv(command[0], command)
    out = sys.stdout.buffer
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal closes when the command has ended
            break
        if not chunk:
            break
        out.write(chunk)
    out.flush()
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
