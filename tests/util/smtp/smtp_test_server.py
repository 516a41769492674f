"""A real SMTP server for the mail tests, on a free port of 127.0.0.1.

Prints "PORT <n>" once it listens and serves until its standard input closes. Each message it
accepts is written to DIR/NNNN.json: the envelope, the login, every header as a mail reader
decodes it, the text body and the attachments, and the parser's complaints.

    smtp_test_server.py DIR [--user U --password P [--refuse-logins N]] [--refuse PREFIX] [--tls CERT KEY]
                        [--read-rate BYTES_PER_S] [--answer-delay-ms MS]

With --user, AUTH is offered (without TLS) and required, and the first N logins are refused even
when right; a recipient that starts with PREFIX is refused with 550; with --tls, STARTTLS is
offered with that certificate. The STARTTLS and AUTH commands received are written, one a line,
to DIR/commands. With --read-rate, the server reads at most that many bytes a second through a
small receive buffer; with --answer-delay-ms, a message is recorded at once and accepted that long
after.
"""
import argparse
import asyncio
import base64
import json
import os
import socket
import ssl
import sys
import threading
import time
from email import policy
from email.parser import BytesParser

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class RecordingSMTP(SMTP):
    folder = ""
    read_rate = 0

    def data_received(self, data):
        super().data_received(data)
        if self.read_rate:
            # Nothing more is read until these bytes have taken their time (the tests hold one
            # connection at a time, so the whole server may wait).
            time.sleep(len(data) / self.read_rate)

    def record(self, verb):
        with open(os.path.join(self.folder, "commands"), "a") as f:
            f.write(verb + "\n")

    async def smtp_STARTTLS(self, arg):
        self.record("STARTTLS")
        return await super().smtp_STARTTLS(arg)

    async def smtp_AUTH(self, arg):
        self.record("AUTH")
        return await super().smtp_AUTH(arg)


class Handler:
    def __init__(self, folder, refuse, answer_delay):
        self.folder = folder
        self.refuse = refuse
        self.answer_delay = answer_delay
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and address.startswith(self.refuse):
            return "550 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        msg = BytesParser(policy=policy.default).parsebytes(raw)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "mechanism": getattr(session, "korv_mechanism", ""),
            "login": getattr(session, "korv_login", ""),
            "headers": [[k, str(v)] for k, v in msg.items()],
            "raw": raw.decode("latin-1"),
            "defects": [repr(d) for d in msg.defects],
            "attachments": [],
        }
        body = msg.get_body(preferencelist=("plain",))
        if body is not None:
            record["body"] = body.get_content()
            record["body_type"] = body.get("Content-Type", "")
            record["defects"] += [repr(d) for d in body.defects]
        for part in msg.iter_attachments():
            record["attachments"].append({
                "filename": part.get_filename() or "",
                "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
            })
        self.count += 1
        path = os.path.join(self.folder, "%04d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(path + ".tmp", path)
        if self.answer_delay:
            await asyncio.sleep(self.answer_delay)
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--refuse-logins", type=int, default=0)
    parser.add_argument("--read-rate", type=int, default=0)
    parser.add_argument("--answer-delay-ms", type=int, default=0)
    args = parser.parse_args()
    logins = {"refused": 0}

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        if ok and logins["refused"] < args.refuse_logins:
            logins["refused"] += 1
            ok = False
        if ok:
            session.korv_mechanism = mechanism
            session.korv_login = auth_data.login.decode()
        # handled=False: the server answers the refusal itself (535).
        return AuthResult(success=ok, handled=False)

    handler = Handler(args.folder, args.refuse, args.answer_delay_ms / 1000.0)
    extra = {}
    if args.user:
        extra = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])
        extra["tls_context"] = context
    RecordingSMTP.folder = args.folder
    RecordingSMTP.read_rate = args.read_rate

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if args.read_rate:
        # Set before listening, so that accepted connections offer a small window.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(
        loop.create_server(lambda: RecordingSMTP(handler, decode_data=False, **extra), sock=sock))

    def watch_stdin():
        sys.stdin.buffer.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % sock.getsockname()[1], flush=True)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
