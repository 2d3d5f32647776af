"""Real submission servers for the mail tests and the mail benchmark, on loopback.

One process, several listeners on ports 587 and 465 of loopback addresses from BASE on,
each with what a test needs (see LISTENERS). It makes its own test authority and
certificates in STATE/pki (STATE/ca.der is the authority to trust), stores each
listener's messages in STATE/<listener>/spool as the plain store does (N.envelope,
N.parsed, N.eml; the envelope also names the signed-in user as "AUTH:<user>"), writes
STATE/pid and, once every listener listens, STATE/ready. It ends by itself after
--lifetime seconds.

Certificates that name a revocation list point at a small HTTP listener of the same
process on BASE, which publishes the authority's list (revoking the "revoked"
listener's certificate) and notes each request in STATE/revocation.log, or at a port of
BASE that the process holds without listening, where every connection is refused. The
lists' paths are new for every start, so that a list kept by a client from an earlier
run is never the one it uses.

Run it with Debian's own /usr/bin/python3, which has python3-aiosmtpd and
python3-cryptography.
"""

import argparse
import asyncio
import datetime
import ipaddress
import os
import shutil
import socket
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dh, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

from smtp_store_server import Store, stopped_or_lived, write_file

# The weak variants below are made on purpose: the libraries' warnings about them would
# only fill the server's log.
warnings.simplefilter("ignore", DeprecationWarning)
warnings.filterwarnings("ignore", message="SHA1 signatures are deprecated")

USER = "notes@scrivlo.example"
PASSWORD = "letmein-42"
# A second account whose password is beyond ASCII: it is sent in UTF-8.
ACCOUNTS = {(USER, PASSWORD), ("unicode@scrivlo.example", "p\u00e4ssw\u00f6rd \u2713 \u65e5\u672c")}

# name: (address offset from BASE, port, how TLS starts, certificate, sign-in, settings)
#   tls "starttls" (required before MAIL), "implicit" (from the first byte) or None;
#   certificate "good" (for its own address as DNS name and IP address, from the trusted
#   authority), "rogue" (same address, an authority nobody trusts), "otherhost"
#   (trusted, another name), "revoked" (good, but its revocation list revokes it),
#   "crloffline" (good, its revocation list where nobody answers),
#   "iponly" (only the IP address names the host), "sha1" (signed with SHA-1), "sha1ca"
#   (from an intermediate authority that the trusted one signed with SHA-1) or
#   "rsa1024" (a 1024-bit RSA key);
#   auth "plain+login", "login" or None (no AUTH offered);
#   settings "modern" (TLS 1.2 and 1.3), "dhe1024" / "dhe2048" (TLS 1.2, key exchange
#   only by finite-field Diffie-Hellman in a group of that many bits), "clientcert"
#   (asks for a client certificate and goes on without one) or "tls11" (TLS 1.0 and
#   1.1 only).
LISTENERS = {
    "starttls": (0, 587, "starttls", "good", "plain+login", "modern"),
    "implicit": (0, 465, "implicit", "good", "plain+login", "modern"),
    "nostarttls": (1, 587, None, "good", "plain+login", "modern"),
    "noauth": (2, 587, "starttls", "good", None, "modern"),
    "rogue": (3, 465, "implicit", "rogue", "plain+login", "modern"),
    "otherhost": (4, 465, "implicit", "otherhost", "plain+login", "modern"),
    "loginonly": (5, 587, "starttls", "good", "login", "modern"),
    "revoked": (6, 465, "implicit", "revoked", "plain+login", "modern"),
    # The same for the desktop test, with a certificate of its own: Wine keeps the result
    # of a revocation check for each certificate in the prefix, and the next process
    # reads a revoked one back as good (docs/platform-notes.md).
    "revokedui": (15, 465, "implicit", "revoked", "plain+login", "modern"),
    "crloffline": (7, 465, "implicit", "crloffline", "plain+login", "modern"),
    "iponly": (8, 465, "implicit", "iponly", "plain+login", "modern"),
    "sha1": (9, 465, "implicit", "sha1", "plain+login", "modern"),
    "rsa1024": (10, 465, "implicit", "rsa1024", "plain+login", "modern"),
    "dhe1024": (11, 465, "implicit", "good", "plain+login", "dhe1024"),
    "dhe2048": (12, 465, "implicit", "good", "plain+login", "dhe2048"),
    "clientcert": (13, 465, "implicit", "good", "plain+login", "clientcert"),
    "tls11": (14, 465, "implicit", "good", "plain+login", "tls11"),
    "sha1ca": (16, 465, "implicit", "sha1ca", "plain+login", "modern"),
}

# The finite-field groups of the DHE listeners: the 1024-bit MODP group (RFC 2409's
# second Oakley group) and the 2048-bit one (RFC 3526's group 14), both with generator 2.
DH_PRIMES = {
    "dhe1024": int("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
                   "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
                   "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                   "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF", 16),
    "dhe2048": int("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
                   "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
                   "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                   "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF05"
                   "98DA48361C55D39A69163FA8FD24CF5F83655D23DCA3AD961C62F356208552BB"
                   "9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
                   "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF695581718"
                   "3995497CEA956AE515D2261898FA051015728E5A8AACAA68FFFFFFFFFFFFFFFF", 16),
}
DHE_CIPHERS = "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES128-SHA256"


def address_of(base, offset):
    return str(ipaddress.IPv4Address(base) + offset)


def new_key(bits=2048):
    return rsa.generate_private_key(public_exponent=65537, key_size=bits)


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def certificate(subject, key, issuer, issuer_key, authority, dns=(), ips=(), crl=None,
                digest=hashes.SHA256):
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
        if crl:
            point = x509.DistributionPoint(full_name=[x509.UniformResourceIdentifier(crl)],
                                           relative_name=None, reasons=None, crl_issuer=None)
            builder = builder.add_extension(x509.CRLDistributionPoints([point]), critical=False)
    return builder.sign(issuer_key, digest())


def pem(cert, key):
    return (cert.public_bytes(serialization.Encoding.PEM),
            key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption()))


class Authorities:
    """The trusted test authority and a rogue one, server certificates from them, and
    the trusted authority's revocation list."""

    def __init__(self, pki, points):
        self.pki = pki
        self.points = points
        self.revoked = []  # serial numbers
        os.makedirs(pki, exist_ok=True)
        self.trusted_key = new_key()
        self.trusted = certificate("Scrivlo Test Authority", self.trusted_key,
                                   "Scrivlo Test Authority", self.trusted_key, True)
        self.rogue_key = new_key()
        self.rogue = certificate("Rogue Test Authority", self.rogue_key,
                                 "Rogue Test Authority", self.rogue_key, True)
        write_file(os.path.join(pki, "ca.pem"), self.trusted.public_bytes(serialization.Encoding.PEM))
        write_file(os.path.join(pki, "ca.der"), self.trusted.public_bytes(serialization.Encoding.DER))

    def server_certificate(self, host, kind):
        """The certificate, its key and the certificates the server sends after it."""
        trusted = "Scrivlo Test Authority"
        if kind == "otherhost":
            key = new_key()
            return certificate("other.example", key, trusted, self.trusted_key, False,
                               dns=["other.example"]), key, []
        if kind == "iponly":
            key = new_key()
            return certificate("iponly.test", key, trusted, self.trusted_key, False,
                               ips=[host]), key, []
        if kind == "rogue":
            key = new_key()
            return certificate(host, key, "Rogue Test Authority", self.rogue_key, False,
                               dns=[host], ips=[host]), key, []
        if kind == "sha1ca":
            between_key, key = new_key(), new_key()
            between = certificate("Scrivlo Test Intermediate", between_key, trusted,
                                  self.trusted_key, True, digest=hashes.SHA1)
            return certificate(host, key, "Scrivlo Test Intermediate", between_key, False,
                               dns=[host], ips=[host]), key, [between]
        key = new_key(1024 if kind == "rsa1024" else 2048)
        crl = {"revoked": self.points.published, "crloffline": self.points.offline}.get(kind)
        cert = certificate(host, key, trusted, self.trusted_key, False, dns=[host], ips=[host],
                           crl=crl, digest=hashes.SHA1 if kind == "sha1" else hashes.SHA256)
        if kind == "revoked":
            self.revoked.append(cert.serial_number)
        return cert, key, []

    def context(self, listener, host, kind, settings):
        cert, key, chain = self.server_certificate(host, kind)
        cert_pem, key_pem = pem(cert, key)
        cert_pem += b"".join(c.public_bytes(serialization.Encoding.PEM) for c in chain)
        cert_path = os.path.join(self.pki, listener + ".pem")
        key_path = os.path.join(self.pki, listener + ".key")
        write_file(cert_path, cert_pem)
        write_file(key_path, key_pem)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        # The weak variants are what this server must still be able to offer: its library
        # refuses them at its default security level.
        if kind in ("sha1", "sha1ca", "rsa1024") or settings != "modern":
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
        if settings in DH_PRIMES:
            context.maximum_version = ssl.TLSVersion.TLSv1_2
            context.set_ciphers(DHE_CIPHERS + ":@SECLEVEL=0")
            params = dh.DHParameterNumbers(DH_PRIMES[settings], 2).parameters()
            dh_path = os.path.join(self.pki, listener + ".dh")
            write_file(dh_path, params.parameter_bytes(serialization.Encoding.PEM,
                                                       serialization.ParameterFormat.PKCS3))
            context.load_dh_params(dh_path)
        elif settings == "clientcert":
            context.verify_mode = ssl.CERT_OPTIONAL
            context.load_verify_locations(os.path.join(self.pki, "ca.pem"))
        elif settings == "tls11":
            context.minimum_version = ssl.TLSVersion.TLSv1
            context.maximum_version = ssl.TLSVersion.TLSv1_1
        context.load_cert_chain(cert_path, key_path)
        return context

    def revocation_list(self):
        now = datetime.datetime.now(datetime.timezone.utc)
        builder = (x509.CertificateRevocationListBuilder().issuer_name(self.trusted.subject)
                   .last_update(now - datetime.timedelta(days=1))
                   .next_update(now + datetime.timedelta(days=30)))
        for serial in self.revoked:
            builder = builder.add_revoked_certificate(
                x509.RevokedCertificateBuilder().serial_number(serial)
                .revocation_date(now - datetime.timedelta(hours=1)).build())
        return builder.sign(self.trusted_key, hashes.SHA256()).public_bytes(
            serialization.Encoding.DER)


class RevocationPoints:
    """The places named by the certificates' distribution points: `published`, an HTTP
    listener that serves the list (GET of its path, anything else 404), each request
    waiting at most a few seconds for its header; `offline`, a port held bound and never
    listened on, so that nobody else takes it and every connection to it is refused."""

    def __init__(self, state):
        self.log = os.path.join(state, "revocation.log")
        self.token = os.urandom(8).hex()
        self.crl = b""

    async def start(self, host):
        write_file(self.log, b"")
        self.server = await asyncio.start_server(self.answer, host=host, port=0)
        self.held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.held.bind((host, 0))
        self.path = "/%s/test-authority.crl" % self.token
        self.published = "http://%s:%d%s" % (host, self.server.sockets[0].getsockname()[1], self.path)
        self.offline = "http://%s:%d%s" % (host, self.held.getsockname()[1], self.path)

    async def answer(self, reader, writer):
        try:
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 5)
            request = head.split(b"\r\n", 1)[0]
            with open(self.log, "ab") as f:
                f.write(request + b"\n")
            found = request.split(b" ")[:2] == [b"GET", self.path.encode()]
            body = self.crl if found else b""
            writer.write(b"HTTP/1.1 %s\r\nContent-Type: application/pkix-crl\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n"
                         % (b"200 OK" if found else b"404 Not Found", len(body)) + body)
            await writer.drain()
        except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()

    def close(self):
        self.server.close()
        self.held.close()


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
    points = RevocationPoints(args.state)
    await points.start(args.base)
    authorities = Authorities(os.path.join(args.state, "pki"), points)
    servers = []
    for listener, (offset, port, tls, cert, auth, settings) in LISTENERS.items():
        host = address_of(args.base, offset)
        spool = os.path.join(args.state, listener, "spool")
        shutil.rmtree(spool, ignore_errors=True)  # a new server counts from 1 again
        os.makedirs(spool)
        store = (SignedInStore if auth else NoAuthStore)(spool)
        context = authorities.context(listener, host, cert, settings)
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
    points.crl = authorities.revocation_list()
    write_file(os.path.join(args.state, "ca.der"),
               authorities.trusted.public_bytes(serialization.Encoding.DER))
    write_file(os.path.join(args.state, "pid"), b"%d\n" % os.getpid())
    write_file(os.path.join(args.state, "ready"), b"ready\n")
    await stopped_or_lived(args.lifetime)
    for server in servers:
        server.close()
    points.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", default="127.0.0.21")
    parser.add_argument("--state", required=True)
    parser.add_argument("--lifetime", type=float, default=1800)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
