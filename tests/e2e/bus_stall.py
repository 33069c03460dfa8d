#!/usr/bin/env python3
"""Session buses that stop answering part-way, for bus_faults_e2e.sh.

  bus_stall.py authenticated SOCKET
      Listens at SOCKET and, on every connection, completes the D-Bus authentication (SASL
      EXTERNAL, and the file-descriptor negotiation when asked) and then never says another word.

  bus_stall.py relay SOCKET DAEMON_SOCKET DAEMON_PID STAGE
      Listens at SOCKET and relays every connection to the bus daemon listening at DAEMON_SOCKET.
      It stops the daemon (SIGSTOP to DAEMON_PID) once, the first time that any connection
      reaches STAGE:
        accept   a client connects (the daemon is stopped before a byte is relayed);
        auth     the daemon's authentication answer (OK) has reached the client;
        hello    the daemon's first message after the authentication (the answer to Hello) has
                 reached the client.
      A number after the stage (hello2) waits for that many connections to reach it.
      Relaying goes on while the daemon is stopped, so the client sees a bus that hangs, and the
      bus works again once the daemon is continued.

Either mode prints "ready" on standard output once it listens, and "stopped" when it stopped the
daemon.
"""

import os
import select
import signal
import socket
import sys
import threading


def listen(path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(64)
    print("ready", flush=True)
    return server


def authenticated(path):
    server = listen(path)
    held = []

    def serve(client):
        held.append(client)
        pending = b""
        while True:
            data = client.recv(4096)
            if not data:
                return
            pending += data
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                line = line.lstrip(b"\0")
                if line.startswith(b"AUTH"):
                    client.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
                elif line.startswith(b"NEGOTIATE_UNIX_FD"):
                    client.sendall(b"AGREE_UNIX_FD\r\n")
                elif line.startswith(b"BEGIN"):
                    # From here on the client speaks messages; nothing ever answers them.
                    while client.recv(4096):
                        pass
                    return

    while True:
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()


def relay(path, daemon_path, daemon_pid, stage_and_count):
    stage = stage_and_count.rstrip("0123456789")
    count = int(stage_and_count[len(stage):] or "1")
    server = listen(path)
    stop_lock = threading.Lock()
    reached = []

    def stop_daemon():
        with stop_lock:
            reached.append(True)
            if len(reached) == count:
                os.kill(daemon_pid, signal.SIGSTOP)
                print("stopped", flush=True)

    def pump(client):
        upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        upstream.connect(daemon_path)
        authenticated_seen = False
        hello_seen = False
        to_client = b""
        while True:
            readable, _, _ = select.select([client, upstream], [], [])
            for source in readable:
                data = source.recv(65536)
                if not data:
                    client.close()
                    upstream.close()
                    return
                if source is client:
                    upstream.sendall(data)
                    continue
                client.sendall(data)
                if not authenticated_seen or (stage == "hello" and not hello_seen):
                    to_client += data
                if not authenticated_seen:
                    if b"OK " not in to_client or b"\r\n" not in to_client.split(b"OK ", 1)[1]:
                        continue
                    authenticated_seen = True
                    to_client = to_client.split(b"OK ", 1)[1].split(b"\r\n", 1)[1]
                    if stage == "auth":
                        stop_daemon()
                if stage == "hello":
                    # Text lines (the answer to NEGOTIATE_UNIX_FD) still belong to the
                    # authentication; a message starts with its byte order, l or B.
                    while to_client.startswith((b"AGREE_UNIX_FD", b"ERROR")) and b"\r\n" in to_client:
                        to_client = to_client.split(b"\r\n", 1)[1]
                    if to_client[:1] in (b"l", b"B") and not hello_seen:
                        hello_seen = True
                        stop_daemon()

    while True:
        client, _ = server.accept()
        if stage == "accept":
            stop_daemon()
        threading.Thread(target=pump, args=(client,), daemon=True).start()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "authenticated":
        authenticated(sys.argv[2])
    elif len(sys.argv) == 6 and sys.argv[1] == "relay" and sys.argv[5].rstrip("0123456789") in ("accept", "auth", "hello"):
        relay(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
