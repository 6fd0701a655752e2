#!/usr/bin/python3
"""Serves the folder given as the first argument on 127.0.0.1, on a port of its own choice,
which it writes to the file given as the second argument. Every request is a line on stderr."""
import functools
import http.server
import sys


def main():
    folder, port_file = sys.argv[1], sys.argv[2]
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    with open(port_file, "w") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
