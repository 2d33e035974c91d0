#!/usr/bin/python3
"""A receiving mail server for the tests: aiosmtpd with STARTTLS required and AUTH.

Usage: mailserver.py --port N --dir DIR --cert PEM --key PEM --user NAME --password TEXT
                     [--host ADDRESS] [--tls starttls|implicit|none]

Port 0 picks a free one. --tls starttls (the default) requires STARTTLS before anything else;
implicit speaks TLS from the first byte (smtps); none offers no TLS at all. Prints "ready PORT" once it accepts connections. Every message it
accepts becomes DIR/NNNN.eml (the bytes as received) and DIR/NNNN.json (the envelope and the
message as Python's own e-mail parser reads it), written whole under a temporary name first;
a recipient whose local part is "refused" is refused for good (550); every sign-in attempt appends a line "OK NAME" or "FAIL NAME" to DIR/auth.log.
"""

import argparse
import asyncio
import json
import os
import signal
import socket
import ssl
import sys
import threading
from email import policy
from email.parser import BytesParser

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def write_whole(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.rename(temporary, path)


class Keeper:
    def __init__(self, folder):
        self.folder = folder
        self.count = len([n for n in os.listdir(folder) if n.endswith(".eml")])
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # A mailbox that does not exist, refused for good.
        if address.lower().startswith("refused@"):
            return "550 5.1.1 No such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "authenticated": bool(session.authenticated),
        }
        try:
            message = BytesParser(policy=policy.default).parsebytes(raw)
            body = message.get_body(preferencelist=("plain",))
            record.update({
                "headers": [[name, str(value)] for name, value in message.items()],
                "defects": [type(d).__name__ for d in message.defects],
                "content_type": message.get_content_type(),
                "charset": message.get_content_charset(),
                "transfer_encoding": message.get("Content-Transfer-Encoding", ""),
                "body": body.get_content() if body is not None else None,
            })
        except Exception as error:  # a message the parser cannot read is kept, and says so
            record.update({"headers": [], "defects": ["unparsable: %r" % error], "body": None})
        with self.lock:
            self.count += 1
            name = os.path.join(self.folder, "%04d" % self.count)
        write_whole(name + ".eml", raw)
        write_whole(name + ".json", json.dumps(record, ensure_ascii=False).encode("utf-8"))
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", choices=("starttls", "implicit", "none"), default="starttls")
    args = parser.parse_args()

    port = args.port
    if port == 0:
        with socket.socket() as probe:
            probe.bind((args.host, 0))
            port = probe.getsockname()[1]

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    auth_log = os.path.join(args.dir, "auth.log")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = False
        login = ""
        if isinstance(auth_data, LoginPassword):
            login = auth_data.login.decode("utf-8", "replace")
            ok = login == args.user and auth_data.password.decode("utf-8", "replace") == args.password
        with open(auth_log, "a") as f:
            f.write("%s %s\n" % ("OK" if ok else "FAIL", login))
        # handled=False: aiosmtpd itself answers 535 to a refusal.
        return AuthResult(success=ok, handled=False)

    tls = {
        "starttls": {"tls_context": context, "require_starttls": True, "auth_require_tls": True},
        # aiosmtpd's own TLS check looks for STARTTLS only; this connection is TLS throughout.
        "implicit": {"ssl_context": context, "auth_require_tls": False},
        "none": {"auth_require_tls": False},
    }[args.tls]
    controller = Controller(
        Keeper(args.dir),
        hostname=args.host,
        port=port,
        auth_required=True,
        authenticator=authenticator,
        **tls,
    )
    controller.start()
    print("ready %d" % port, flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
#The test's death closes our stdin: leave no server behind.
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
