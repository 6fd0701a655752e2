#!/usr/bin/python3
"""Hostile clients of quillo's single-instance socket.

  ipc_flood.py line SOCKET BYTES       sends BYTES without a newline; prints how many bytes
                                       went out before quillo closed the connection
  ipc_flood.py idle SOCKET N SECONDS   keeps up to N idle connections open for SECONDS
                                       (reopening those quillo closes); prints "ready" once N
                                       were attempted, then, at the end, how many were opened
                                       in all and how many quillo closed
"""
import errno
import os
import resource
import selectors
import socket
import sys
import time


def line(path, total):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    s.settimeout(10)
    chunk = b"x" * 65536
    sent = 0
    try:
        while sent < total:
            sent += s.send(chunk[: min(len(chunk), total - sent)])
    except (BrokenPipeError, ConnectionResetError, socket.timeout):
        pass
    # A closed connection reads as the end of the stream.
    closed = False
    try:
        closed = s.recv(1) == b""
    except (ConnectionResetError, socket.timeout):
        closed = True
    print(f"sent {sent} closed {int(closed)}", flush=True)


def idle(path, wanted, seconds):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, wanted + 64)), hard))
    sel = selectors.DefaultSelector()
    open_ = set()
    opened = closed = 0
    announced = False
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while len(open_) < wanted:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect(path)
            except (BlockingIOError, InterruptedError):
                pass  # in the listen queue
            except OSError as e:
                s.close()
                if e.errno in (errno.EAGAIN, errno.ECONNREFUSED):
                    break  # queue full: try again after a pause
                raise
            open_.add(s)
            sel.register(s, selectors.EVENT_READ)
            opened += 1
        if not announced and opened >= wanted:
            print("ready", flush=True)
            announced = True
        for key, _ in sel.select(timeout=0.05):
            s = key.fileobj
            try:
                data = s.recv(1)
            except OSError:
                data = b""
            if data == b"":
                sel.unregister(s)
                s.close()
                open_.discard(s)
                closed += 1
    if not announced:
        print("ready", flush=True)
    print(f"opened {opened} closed {closed}", flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "line":
        line(sys.argv[2], int(sys.argv[3]))
    else:
        idle(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
