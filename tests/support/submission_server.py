"""Real submission servers for the mail tests and the mail benchmark, on loopback.

One process, several listeners on ports 587 and 465 of loopback addresses from BASE on,
each with what a test needs (see LISTENERS). It makes its own test authority and
certificates in STATE/pki (STATE/ca.der is the authority to trust), stores each
listener's messages in STATE/<listener>/spool as the plain store does (N.envelope,
N.parsed, N.eml; the envelope also names the signed-in user as "AUTH:<user>"), writes
STATE/pid and, once every listener listens, STATE/ready. It ends by itself after
--lifetime seconds.

Run it with Debian's own /usr/bin/python3, which has python3-aiosmtpd and
python3-cryptography.
"""

import argparse
import asyncio
import datetime
import ipaddress
import os
import shutil
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

from smtp_store_server import Store, stopped_or_lived, write_file

USER = "notes@scrivlo.example"
PASSWORD = "letmein-42"
# A second account whose password is beyond ASCII: it is sent in UTF-8.
ACCOUNTS = {(USER, PASSWORD), ("unicode@scrivlo.example", "p\u00e4ssw\u00f6rd \u2713 \u65e5\u672c")}

# name: (address offset from BASE, port, how TLS starts, certificate, sign-in)
#   tls "starttls" (required before MAIL), "implicit" (from the first byte) or None;
#   certificate "good" (for its own address, from the trusted authority), "rogue"
#   (same address, an authority nobody trusts) or "otherhost" (trusted, another name);
#   auth "plain+login", "login" or None (no AUTH offered).
LISTENERS = {
    "starttls": (0, 587, "starttls", "good", "plain+login"),
    "implicit": (0, 465, "implicit", "good", "plain+login"),
    "nostarttls": (1, 587, None, "good", "plain+login"),
    "noauth": (2, 587, "starttls", "good", None),
    "rogue": (3, 465, "implicit", "rogue", "plain+login"),
    "otherhost": (4, 465, "implicit", "otherhost", "plain+login"),
    "loginonly": (5, 587, "starttls", "good", "login"),
}


def address_of(base, offset):
    return str(ipaddress.IPv4Address(base) + offset)


def new_key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def certificate(subject, key, issuer, issuer_key, authority, dns=(), ips=()):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=30))
               .add_extension(x509.BasicConstraints(ca=authority, path_length=None), critical=True))
    if authority:
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                          data_encipherment=False, key_agreement=False, key_cert_sign=True,
                          crl_sign=True, encipher_only=False, decipher_only=False), critical=True)
    else:
        names = [x509.DNSName(d) for d in dns] + [x509.IPAddress(ipaddress.ip_address(i)) for i in ips]
        builder = (builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
                   .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                                  critical=False))
    return builder.sign(issuer_key, hashes.SHA256())


def pem(cert, key):
    return (cert.public_bytes(serialization.Encoding.PEM),
            key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption()))


class Authorities:
    """The trusted test authority and a rogue one, and server certificates from them."""

    def __init__(self, pki):
        self.pki = pki
        os.makedirs(pki, exist_ok=True)
        self.trusted_key = new_key()
        self.trusted = certificate("Scrivlo Test Authority", self.trusted_key,
                                   "Scrivlo Test Authority", self.trusted_key, True)
        self.rogue_key = new_key()
        self.rogue = certificate("Rogue Test Authority", self.rogue_key,
                                 "Rogue Test Authority", self.rogue_key, True)
        write_file(os.path.join(pki, "ca.pem"), self.trusted.public_bytes(serialization.Encoding.PEM))
        write_file(os.path.join(pki, "ca.der"), self.trusted.public_bytes(serialization.Encoding.DER))

    def context(self, listener, host, kind):
        key = new_key()
        if kind == "otherhost":
            cert = certificate("other.example", key, "Scrivlo Test Authority", self.trusted_key,
                               False, dns=["other.example"])
        else:
            issuer, issuer_key = ((self.rogue, self.rogue_key) if kind == "rogue"
                                  else (self.trusted, self.trusted_key))
            cert = certificate(host, key, issuer.subject.rfc4514_string()[3:], issuer_key, False,
                               dns=[host], ips=[host])
        cert_pem, key_pem = pem(cert, key)
        cert_path = os.path.join(self.pki, listener + ".pem")
        key_path = os.path.join(self.pki, listener + ".key")
        write_file(cert_path, cert_pem)
        write_file(key_path, key_pem)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(cert_path, key_path)
        return context


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and any(
        auth_data.login == user.encode() and auth_data.password == password.encode("utf-8")
        for user, password in ACCOUNTS)
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


class ImplicitTlsSMTP(SMTP):
    """The server side of a connection that is TLS from its first byte: aiosmtpd knows
    TLS only from STARTTLS, so it is told here, and then offers AUTH."""

    def connection_made(self, transport):
        super().connection_made(transport)
        if transport.get_extra_info("sslcontext") is not None:
            self._tls_protocol = transport
            self.session.ssl = transport.get_extra_info("ssl_object")


class SignedInStore(Store):
    """The plain store, with the user that signed in on the envelope's last line."""

    async def handle_DATA(self, server, session, envelope):
        reply = await super().handle_DATA(server, session, envelope)
        user = session.auth_data.login.decode() if session.authenticated and session.auth_data else ""
        path = os.path.join(self.spool, "%d.envelope" % self.count)
        with open(path, "rb") as f:
            envelope_text = f.read()
        write_file(path, envelope_text + ("AUTH:%s\n" % user).encode())
        return reply


class NoAuthStore(SignedInStore):
    """A store whose server offers no sign-in at all."""

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return [r for r in responses if not r.startswith("250-AUTH")]


async def serve(args):
    loop = asyncio.get_running_loop()
    authorities = Authorities(os.path.join(args.state, "pki"))
    servers = []
    for listener, (offset, port, tls, cert, auth) in LISTENERS.items():
        host = address_of(args.base, offset)
        spool = os.path.join(args.state, listener, "spool")
        shutil.rmtree(spool, ignore_errors=True)  # a new server counts from 1 again
        os.makedirs(spool)
        store = (SignedInStore if auth else NoAuthStore)(spool)
        context = authorities.context(listener, host, cert)
        excluded = {"plain+login": (), "login": ("PLAIN",), None: ("PLAIN", "LOGIN")}[auth]
        options = dict(decode_data=False, hostname="submit.test", ident="submit",
                       authenticator=authenticate, auth_require_tls=True,
                       auth_required=auth is not None, auth_exclude_mechanism=excluded)
        if tls == "starttls":
            options.update(tls_context=context, require_starttls=True)
        kind = ImplicitTlsSMTP if tls == "implicit" else SMTP
        factory = (lambda store=store, options=options, kind=kind: kind(store, **options))
        servers.append(await loop.create_server(factory, host=host, port=port,
                                                ssl=context if tls == "implicit" else None))
        write_file(os.path.join(args.state, listener, "address"), ("%s %d\n" % (host, port)).encode())
    write_file(os.path.join(args.state, "ca.der"),
               authorities.trusted.public_bytes(serialization.Encoding.DER))
    write_file(os.path.join(args.state, "pid"), b"%d\n" % os.getpid())
    write_file(os.path.join(args.state, "ready"), b"ready\n")
    await stopped_or_lived(args.lifetime)
    for server in servers:
        server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", default="127.0.0.21")
    parser.add_argument("--state", required=True)
    parser.add_argument("--lifetime", type=float, default=1800)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
