#!/usr/bin/python3
"""Times one start of the connector as the window waits for it.

first_answer.py install COMMAND...   runs COMMAND (an --install) to its end, then
                                     polls for the desktop document
first_answer.py alone COMMAND...     starts COMMAND (the connector itself), polls,
                                     and ends it once it has answered
first_answer.py listens              exits 0 when something takes connections
                                     on the port, 1 otherwise

Prints two numbers of milliseconds: how long COMMAND ran (0 for alone), and the
time from its start to the first valid desktop document on 127.0.0.1:8093,
asked for every 5 ms. Exits 1 when no document came within 20 seconds.
"""
import http.client
import signal
import socket
import subprocess
import sys
import time

POLL = 0.005
LIMIT = 20.0
FORMAT = b"zorva-connector-desktop/2"


def valid_document():
    connection = http.client.HTTPConnection("127.0.0.1", 8093, timeout=2)
    try:
        connection.request("GET", "/api/connector/desktop")
        reply = connection.getresponse()
        return reply.status == 200 and reply.read().split(b"\n", 1)[0] == FORMAT
    except OSError:
        return False
    finally:
        connection.close()


def listens():
    try:
        socket.create_connection(("127.0.0.1", 8093), timeout=1).close()
        return True
    except OSError:
        return False


def main():
    mode, command = sys.argv[1], sys.argv[2:]
    if mode == "listens":
        return 0 if listens() else 1
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    ran = 0.0
    if mode == "install":
        if process.wait() != 0:
            print("first_answer: %s exited with %d" % (command[0], process.returncode), file=sys.stderr)
            return 1
        ran = time.monotonic() - start
    answered = None
    while time.monotonic() - start < LIMIT:
        if valid_document():
            answered = time.monotonic() - start
            break
        time.sleep(POLL)
    if mode == "alone":
        process.send_signal(signal.SIGTERM)
        process.wait()
    if answered is None:
        print("first_answer: no valid document within %d s" % LIMIT, file=sys.stderr)
        return 1
    print("%.1f %.1f" % (ran * 1000, answered * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main())
