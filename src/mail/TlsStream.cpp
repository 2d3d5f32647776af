#include "TlsStream.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "MailText.h"
#include "Sockets.h"

#if defined(_WIN32)
#define SECURITY_WIN32
// The newer credential structure (SCH_CREDENTIALS) and the chain's URL retrieval time.
#define SCHANNEL_USE_BLACKLISTS
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>
// The structures above need windows.h's types and subauth.h's UNICODE_STRING.
#include <subauth.h>
#include <wincrypt.h>
// schannel.h and security.h come after the certificate types they use.
#include <schannel.h>
#include <security.h>

#include "SystemDlls.h"
#endif

namespace {

std::string Hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

}  // namespace

std::string UntrustedReason(std::uint32_t policyError, std::uint32_t chainErrors,
                            const std::string& host) {
  // The chain's own bits first: the policy alone lets an unknown authority pass on
  // some systems.
  constexpr std::uint32_t kNotTimeValid = 0x00000001, kRevoked = 0x00000004,
                          kBadSignature = 0x00000008, kWrongUsage = 0x00000010,
                          kUntrustedRoot = 0x00000020, kPartialChain = 0x00010000;
  if (chainErrors & (kUntrustedRoot | kPartialChain))
    return "it was issued by an authority that this system does not trust";
  if (chainErrors & kNotTimeValid) return "it has expired or is not yet valid";
  if (chainErrors & kRevoked) return "it has been revoked";
  if (chainErrors & kBadSignature) return "its signature is not valid";
  if (chainErrors & kWrongUsage) return "it is not meant for a server";
  switch (policyError) {
    case 0x800B010F:  // the name does not match
      return "it is not for the host " + host;
    case 0x800B0109:  // untrusted root
    case 0x800B010A:  // no chain to a trusted root
      return "it was issued by an authority that this system does not trust";
    case 0x800B0101:  // expired
      return "it has expired or is not yet valid";
    case 0x800B010C:  // revoked
    case 0x80092010:
      return "it has been revoked";
    case 0x800B0110:  // wrong usage
      return "it is not meant for a server";
    default:
      break;
  }
  return "error " + Hex(policyError ? policyError : chainErrors);
}

TServerFlight ReadServerFlight(const std::string& records) {
  constexpr unsigned char kChangeCipherSpec = 20, kAlert = 21, kHandshake = 22;
  constexpr unsigned char kProtocolVersion = 70;  // the alert's description
  constexpr unsigned char kServerHello = 2, kServerKeyExchange = 12;
  const auto byte = [](const std::string& s, std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
  };
  TServerFlight flight;
  // The handshake messages may be split over records, or share one: their bytes first.
  std::string messages;
  for (std::size_t at = 0; at + 5 <= records.size();) {
    const std::uint32_t type = byte(records, at);
    const std::size_t length = byte(records, at + 3) << 8 | byte(records, at + 4);
    if (at + 5 + length > records.size()) break;
    if (type == kChangeCipherSpec) break;  // what follows is encrypted
    if (type == kHandshake) messages.append(records, at + 5, length);
    if (type == kAlert && length == 2 && byte(records, at + 6) == kProtocolVersion)
      flight.versionRefused = true;
    at += 5 + length;
  }
  for (std::size_t at = 0; at + 4 <= messages.size();) {
    const std::uint32_t type = byte(messages, at);
    const std::size_t length =
        byte(messages, at + 1) << 16 | byte(messages, at + 2) << 8 | byte(messages, at + 3);
    const std::size_t body = at + 4;
    if (body + length > messages.size()) break;
    if (type == kServerHello && length >= 2)
      flight.version =
          static_cast<std::uint16_t>(byte(messages, body) << 8 | byte(messages, body + 1));
    if (type == kServerKeyExchange && length >= 2) {
      // A finite-field exchange starts with its prime: a 16-bit length, then the bytes.
      std::size_t size = byte(messages, body) << 8 | byte(messages, body + 1);
      std::size_t first = body + 2;
      if (size > length - 2) break;
      while (size > 0 && byte(messages, first) == 0) ++first, --size;
      if (size > 0) {
        std::uint64_t bits = (size - 1) * std::uint64_t{8};
        for (std::uint32_t top = byte(messages, first); top; top >>= 1) ++bits;
        flight.dhPrimeBits = static_cast<std::uint32_t>(std::min<std::uint64_t>(bits, 0xFFFFFFFF));
      }
    }
    at = body + length;
  }
  return flight;
}

bool Ipv4Literal(const std::string& host, std::uint8_t (&address)[4]) {
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (at >= host.size() || host[at++] != '.')) return false;
    std::size_t digits = 0;
    unsigned value = 0;
    while (at < host.size() && host[at] >= '0' && host[at] <= '9' && digits < 3) {
      value = value * 10 + static_cast<unsigned>(host[at++] - '0');
      ++digits;
    }
    // A leading zero would be octal to the address parser of the connection.
    if (digits == 0 || value > 255 || (digits > 1 && host[at - digits] == '0')) return false;
    address[part] = static_cast<std::uint8_t>(value);
  }
  return at == host.size();
}

#if !defined(_WIN32)

std::unique_ptr<TTlsStream> StartTls(TTlsTransport&, const std::string&, std::int64_t,
                                     const TTraceProc&) {
  throw ETcpIpError("TLS is not available in this build");
}

#else

namespace {

[[noreturn]] void Fail(const std::string& what, SECURITY_STATUS status) {
  throw ETcpIpError(what + " (" + Hex(static_cast<std::uint32_t>(status)) + ")");
}

// The security package's functions and the certificate functions, loaded at the first
// TLS connection rather than with the program: the two DLLs, and the packages that the
// security DLL loads with it, made every start wait for a feature most runs never use.
struct SystemTls {
  PSecurityFunctionTableA sspi = nullptr;
  decltype(&CertGetCertificateChain) getChain = nullptr;
  decltype(&CertVerifyCertificateChainPolicy) verifyPolicy = nullptr;
  decltype(&CertFreeCertificateContext) freeCertificate = nullptr;
  decltype(&CertFreeCertificateChain) freeChain = nullptr;
  decltype(&CertFindExtension) findExtension = nullptr;
  decltype(&CryptDecodeObjectEx) decode = nullptr;
  decltype(&CertGetPublicKeyLength) keyLength = nullptr;
  bool Complete() const {
    return sspi && getChain && verifyPolicy && freeCertificate && freeChain && findExtension &&
           decode && keyLength;
  }
};

template <class Function>
Function Find(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once; the owners below free through it what they could only hold once it was.
const SystemTls& LoadedTls() {
  static const SystemTls tls = [] {
    SystemTls loaded;
    if (const auto init = Find<INIT_SECURITY_INTERFACE_A>(LoadSystemDll(L"secur32.dll"),
                                                          SECURITY_ENTRYPOINT_ANSIA))
      loaded.sspi = init();
    const HMODULE crypt32 = LoadSystemDll(L"crypt32.dll");
    loaded.getChain = Find<decltype(loaded.getChain)>(crypt32, "CertGetCertificateChain");
    loaded.verifyPolicy =
        Find<decltype(loaded.verifyPolicy)>(crypt32, "CertVerifyCertificateChainPolicy");
    loaded.freeCertificate =
        Find<decltype(loaded.freeCertificate)>(crypt32, "CertFreeCertificateContext");
    loaded.freeChain = Find<decltype(loaded.freeChain)>(crypt32, "CertFreeCertificateChain");
    loaded.findExtension = Find<decltype(loaded.findExtension)>(crypt32, "CertFindExtension");
    loaded.decode = Find<decltype(loaded.decode)>(crypt32, "CryptDecodeObjectEx");
    loaded.keyLength = Find<decltype(loaded.keyLength)>(crypt32, "CertGetPublicKeyLength");
    return loaded;
  }();
  return tls;
}

const SystemTls& Tls() {
  const SystemTls& tls = LoadedTls();
  if (!tls.Complete()) throw ETcpIpError("TLS is not available on this system");
  return tls;
}

// Owners of the security package's handles and buffers.
struct Credentials {
  CredHandle handle{};
  bool held = false;
  ~Credentials() {
    if (held) LoadedTls().sspi->FreeCredentialsHandle(&handle);
  }
};
struct Context {
  CtxtHandle handle{};
  bool held = false;
  ~Context() {
    if (held) LoadedTls().sspi->DeleteSecurityContext(&handle);
  }
};
struct ContextBuffer {
  void* bytes = nullptr;
  ~ContextBuffer() {
    if (bytes) LoadedTls().sspi->FreeContextBuffer(bytes);
  }
};
struct CertificateContext {
  PCCERT_CONTEXT context = nullptr;
  ~CertificateContext() {
    if (context) LoadedTls().freeCertificate(context);
  }
};
struct CertificateChain {
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  ~CertificateChain() {
    if (chain) LoadedTls().freeChain(chain);
  }
};

std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

std::string ProtocolName(DWORD protocol) {
  if (protocol & SP_PROT_TLS1_3_CLIENT) return "TLS 1.3";
  if (protocol & SP_PROT_TLS1_2_CLIENT) return "TLS 1.2";
  return "protocol " + Hex(protocol);
}

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
// TLS 1.2 and 1.3 only; the certificate is checked here, the chain and the host both.
constexpr DWORD kProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
constexpr DWORD kCredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
// The least size of an RSA key in the chain and of a Diffie-Hellman prime.
constexpr std::uint32_t kLeastBits = 2048;
// The SSL policy's checks of the name, left out where the host is an IP address, and of
// revocation, which the chain's status tells.
constexpr DWORD kIgnoreNameMismatch = 0x00001000;
constexpr DWORD kIgnoreRevocation = 0x00000080;
// The most that the lists of revocation servers get, all of them together.
constexpr std::int64_t kRevocationWaitMs = 15000;
// The server's handshake bytes kept for ReadServerFlight, at most.
constexpr std::size_t kFlightBytes = 65536;

[[noreturn]] void Untrusted(const std::string& reason) {
  throw ETcpIpError("The server's certificate is not trusted: " + reason + ".");
}

// The name of a signature algorithm that no longer protects a certificate; null for one
// that does.
const char* WeakSignature(const char* algorithm) {
  static const struct {
    const char* oid;
    const char* name;
  } weak[] = {{szOID_RSA_SHA1RSA, "SHA-1"}, {szOID_OIWSEC_sha1RSASign, "SHA-1"},
              {szOID_ECDSA_SHA1, "SHA-1"},  {szOID_X957_SHA1DSA, "SHA-1"},
              {szOID_RSA_MD5RSA, "MD5"},    {szOID_RSA_MD2RSA, "MD2"}};
  for (const auto& w : weak)
    if (algorithm && std::strcmp(algorithm, w.oid) == 0) return w.name;
  return nullptr;
}

class SchannelStream : public TTlsStream {
 public:
  SchannelStream(TTlsTransport& transport, std::string host, const TTraceProc& trace)
      : tls_(Tls()), transport_(transport), host_(std::move(host)), trace_(trace) {}

  void Handshake(std::int64_t deadline) {
    AcquireCredentials();
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    DWORD flags = 0;
    // The host as typed names the server to it (SNI) and to the certificate check.
    SECURITY_STATUS status = tls_.sspi->InitializeSecurityContextA(
        &credentials_.handle, nullptr, const_cast<char*>(host_.c_str()), contextFlags_, 0, 0,
        nullptr, 0, &context_.handle, &outDesc, &flags, nullptr);
    if (status != SEC_I_CONTINUE_NEEDED) Fail("The TLS handshake could not start", status);
    context_.held = true;
    SendToken(out);
    Continue(deadline, false);
    SecPkgContext_ConnectionInfo info{};
    const bool known = tls_.sspi->QueryContextAttributesA(
                           &context_.handle, SECPKG_ATTR_CONNECTION_INFO, &info) == SEC_E_OK;
    // Not every system holds to the protocols the credentials name.
    constexpr DWORD kOldProtocols =
        SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
    if (known && (info.dwProtocol & kOldProtocols)) RefuseOldVersions();
    CheckCertificate(deadline);
    if (known) CheckKeyExchange(info);
    flight_.clear();
    recording_ = false;
    if (tls_.sspi->QueryContextAttributesA(&context_.handle, SECPKG_ATTR_STREAM_SIZES, &sizes_) !=
        SEC_E_OK)
      throw ETcpIpError("The TLS connection gives no record sizes");
    Trace("TLS started with " + host_ + (known ? ", " + ProtocolName(info.dwProtocol) : ""));
  }

  void Send(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::size_t size = std::min<std::size_t>(bytes.size() - done, sizes_.cbMaximumMessage);
      std::vector<char> record(sizes_.cbHeader + size + sizes_.cbTrailer);
      std::memcpy(record.data() + sizes_.cbHeader, bytes.data() + done, size);
      SecBuffer parts[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
          {static_cast<unsigned long>(size), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + size},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
      const SECURITY_STATUS status = tls_.sspi->EncryptMessage(&context_.handle, 0, &desc, 0);
      if (status != SEC_E_OK) Fail("A TLS record could not be made", status);
      SendAll(record.data(), parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
      done += size;
    }
  }

  bool Receive(std::string& plain, std::int64_t deadline) override {
    for (;;) {
      if (!received_.empty()) {
        SecBuffer parts[4] = {
            {static_cast<unsigned long>(received_.size()), SECBUFFER_DATA, received_.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
        const SECURITY_STATUS status =
            tls_.sspi->DecryptMessage(&context_.handle, &desc, 0, nullptr);
        if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE) {
          std::size_t before = plain.size();
          std::string extra;
          for (const SecBuffer& part : parts) {
            if (part.BufferType == SECBUFFER_DATA && part.pvBuffer)
              plain.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
            if (part.BufferType == SECBUFFER_EXTRA && part.pvBuffer)
              extra.assign(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
          }
          received_ = std::move(extra);
          // After the handshake the server may send more of it (new session tickets).
          if (status == SEC_I_RENEGOTIATE) Continue(deadline, true);
          if (plain.size() > before) return true;
          continue;
        }
        if (status == SEC_I_CONTEXT_EXPIRED) return false;  // the server closed TLS
        if (status != SEC_E_INCOMPLETE_MESSAGE) return false;
      }
      if (!ReceiveMore(deadline)) return false;
    }
  }

 private:
  void Trace(const std::string& s) {
    if (trace_) trace_(s, tlSocket);
  }

  SECURITY_STATUS Acquire(void* credential) {
    const SECURITY_STATUS status = tls_.sspi->AcquireCredentialsHandleA(
        nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr, credential,
        nullptr, nullptr, &credentials_.handle, nullptr);
    credentials_.held = status == SEC_E_OK;
    return status;
  }

  void AcquireCredentials() {
    // The newer structure first (Windows 10 1809 and later): the only one with which
    // the system negotiates TLS 1.3 (Windows 11, Server 2022). It names the protocols
    // to leave out: every one but TLS 1.2 and 1.3.
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols = ~kProtocols;
    SCH_CREDENTIALS newer{};
    newer.dwVersion = SCH_CREDENTIALS_VERSION;
    newer.dwFlags = kCredentialFlags;
    newer.cTlsParameters = 1;
    newer.pTlsParameters = &parameters;
    SECURITY_STATUS status = Acquire(&newer);
    if (status == SEC_E_OK) return;
    // An older system does not know it (SEC_E_UNKNOWN_CREDENTIALS, or an algorithm
    // mismatch, or another refusal): the older structure, which names the protocols
    // to use.
    Trace("TLS credentials of the newer kind refused (" + Hex(static_cast<std::uint32_t>(status)) +
          "): the older kind");
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.grbitEnabledProtocols = kProtocols;
    older.dwFlags = kCredentialFlags;
    status = Acquire(&older);
    if (status != SEC_E_OK) {
      // A system without TLS 1.3 refuses the pair; TLS 1.2 alone is still enough.
      Trace("TLS 1.3 refused (" + Hex(static_cast<std::uint32_t>(status)) + "): TLS 1.2 only");
      older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
      status = Acquire(&older);
    }
    if (status != SEC_E_OK) Fail("TLS is not available on this system", status);
  }

  // Keeps the server's handshake bytes, until the handshake is done, for what they show.
  void Record(const std::string& bytes, std::size_t count) {
    if (recording_ && flight_.size() < kFlightBytes)
      flight_.append(bytes, 0, std::min(count, kFlightBytes - flight_.size()));
  }

  // The handshake's rounds after the first, until the context is complete.
  void Continue(std::int64_t deadline, bool haveInput) {
    for (;;) {
      if (!haveInput && !ReceiveMore(deadline))
        throw ETcpIpError("The mail server ended the connection during the TLS handshake");
      haveInput = false;
      SecBuffer in[2] = {
          {static_cast<unsigned long>(received_.size()), SECBUFFER_TOKEN, received_.data()},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
      SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
      DWORD flags = 0;
      const SECURITY_STATUS status = tls_.sspi->InitializeSecurityContextA(
          &credentials_.handle, &context_.handle, const_cast<char*>(host_.c_str()), contextFlags_,
          0, 0, &inDesc, 0, nullptr, &outDesc, &flags, nullptr);
      if (status == SEC_E_INCOMPLETE_MESSAGE) continue;  // more bytes first
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && !(contextFlags_ & ISC_REQ_USE_SUPPLIED_CREDS)) {
        // The server asks for a client certificate. This program has none: the same
        // bytes again, now to go on without one. A server that only asks carries on; one
        // that insists ends the handshake itself.
        ContextBuffer unsent{out.pvBuffer};
        contextFlags_ |= ISC_REQ_USE_SUPPLIED_CREDS;
        Trace("The server asked for a client certificate: going on without one");
        haveInput = true;
        continue;
      }
      SendToken(out);
      const bool more = in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0;
      const std::size_t taken =
          FAILED(status) || !more ? received_.size() : received_.size() - in[1].cbBuffer;
      Record(received_, taken);
      received_.erase(0, taken);
      if (status == SEC_E_OK) return;
      if (status != SEC_I_CONTINUE_NEEDED) RefuseHandshake(status);
      haveInput = !received_.empty();
    }
  }

  // A failed handshake, with the reason where the server's records tell it.
  [[noreturn]] void RefuseHandshake(SECURITY_STATUS status) {
    const TServerFlight flight = ReadServerFlight(flight_);
    constexpr std::uint16_t kTls12 = 0x0303;
    if (flight.versionRefused || (flight.version != 0 && flight.version < kTls12))
      RefuseOldVersions();
    Fail("The TLS handshake with " + host_ + " failed", status);
  }

  [[noreturn]] void RefuseOldVersions() {
    throw ETcpIpError("The TLS handshake with " + host_ +
                      " was refused: the server speaks only TLS versions older than 1.2, "
                      "which are not safe; nothing was sent.");
  }

  void CheckCertificate(std::int64_t deadline) {
    CertificateContext remote;
    if (tls_.sspi->QueryContextAttributesA(&context_.handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                           &remote.context) != SEC_E_OK ||
        !remote.context)
      Untrusted("the server sent none");
    static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {serverAuth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    // Revocation lists are fetched within the handshake's time, and never for long.
    para.dwUrlRetrievalTimeout = static_cast<DWORD>(
        std::max<std::int64_t>(1000, std::min(kRevocationWaitMs, deadline - SteadyMs())));
    // Every certificate but the root is checked for revocation.
    constexpr DWORD kRevocation =
        CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT;
    CertificateChain chain;
    if (!tls_.getChain(nullptr, remote.context, nullptr, remote.context->hCertStore, &para,
                       kRevocation, nullptr, &chain.chain))
      Untrusted(UntrustedReason(GetLastError(), 0, host_));
    // An IP address typed is checked against the certificate's IP addresses below: the
    // policy knows names only.
    std::uint8_t address[4];
    const bool literal = Ipv4Literal(host_, address);
    std::wstring name = Wide(host_);
    HTTPSPolicyCallbackData https{};
    https.cbStruct = sizeof https;
    https.dwAuthType = AUTHTYPE_SERVER;
    // The policy leaves revocation to the chain's bits below: some systems' policies
    // fail a revocation they could not check whatever the flags of unknown revocation
    // say, and then check no further.
    https.fdwChecks = kIgnoreRevocation | (literal ? kIgnoreNameMismatch : 0);
    https.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policy.pvExtraPolicyPara = &https;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof result;
    std::uint32_t policyError = 0;
    if (!tls_.verifyPolicy(CERT_CHAIN_POLICY_SSL, chain.chain, &policy, &result))
      policyError = GetLastError();
    else
      policyError = result.dwError;
    // Revocation that could not be checked (no list named, or its server not reached)
    // lets the send go on; only a certificate known to be revoked fails, by the chain's
    // own bit.
    const std::uint32_t chainErrors =
        chain.chain->TrustStatus.dwErrorStatus &
        ~static_cast<std::uint32_t>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                    CERT_TRUST_IS_OFFLINE_REVOCATION);
    if (policyError != 0 || chainErrors != 0)
      Untrusted(UntrustedReason(policyError, chainErrors, host_));
    if (literal && !NamesAddress(remote.context, address))
      Untrusted("it is not for the host " + host_);
    CheckStrength(*chain.chain);
  }

  // Whether the certificate's alternative names hold the IPv4 address.
  bool NamesAddress(PCCERT_CONTEXT certificate, const std::uint8_t (&address)[4]) {
    const CERT_INFO& info = *certificate->pCertInfo;
    const PCERT_EXTENSION names =
        tls_.findExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
    if (!names) return false;
    CERT_ALT_NAME_INFO* decoded = nullptr;
    DWORD size = 0;
    if (!tls_.decode(X509_ASN_ENCODING, X509_ALTERNATE_NAME, names->Value.pbData,
                     names->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
      return false;
    bool found = false;
    for (DWORD i = 0; i < decoded->cAltEntry && !found; ++i) {
      const CERT_ALT_NAME_ENTRY& entry = decoded->rgAltEntry[i];
      found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
              entry.IPAddress.cbData == sizeof address &&
              std::memcmp(entry.IPAddress.pbData, address, sizeof address) == 0;
    }
    LocalFree(decoded);
    return found;
  }

  // The signatures and RSA keys of the chain below its root, as today's browsers take
  // them: no SHA-1 (nor older), no RSA key under 2048 bits.
  void CheckStrength(const CERT_CHAIN_CONTEXT& chain) {
    if (chain.cChain == 0) return;
    const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
    for (DWORD i = 0; i + 1 < simple.cElement; ++i) {
      const CERT_INFO& info = *simple.rgpElement[i]->pCertContext->pCertInfo;
      const bool leaf = i == 0;
      if (const char* weak = WeakSignature(info.SignatureAlgorithm.pszObjId))
        Untrusted(std::string(leaf ? "it" : "a certificate above it") + " is signed with " + weak +
                  ", which is no longer safe");
      const CERT_PUBLIC_KEY_INFO& key = info.SubjectPublicKeyInfo;
      if (!key.Algorithm.pszObjId || std::strcmp(key.Algorithm.pszObjId, szOID_RSA_RSA) != 0)
        continue;
      const DWORD size = tls_.keyLength(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                        const_cast<PCERT_PUBLIC_KEY_INFO>(&key));
      if (size != 0 && size < kLeastBits)
        Untrusted(
            (leaf ? "its RSA key has only " : "a certificate above it has an RSA key of only ") +
            std::to_string(size) + " bits; at least 2048 are needed");
    }
  }

  // A finite-field Diffie-Hellman exchange in a group under 2048 bits is refused before
  // anything is sent. The size is the system's where it gives one, else the prime's in
  // the server's key exchange message.
  void CheckKeyExchange(const SecPkgContext_ConnectionInfo& info) {
    if (info.aiExch != CALG_DH_EPHEM) return;
    std::uint32_t bits = info.dwExchStrength;
    if (bits == 0) bits = ReadServerFlight(flight_).dhPrimeBits;
    if (bits != 0 && bits < kLeastBits)
      throw ETcpIpError("The TLS handshake with " + host_ +
                        " was refused: the server's Diffie-Hellman key exchange has only " +
                        std::to_string(bits) + " bits (2048 are needed); nothing was sent.");
  }

  void SendToken(SecBuffer& token) {
    ContextBuffer owned{token.pvBuffer};
    if (token.cbBuffer > 0 && token.pvBuffer)
      SendAll(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
  }

  void SendAll(const char* bytes, std::size_t size) { transport_.SendAll(bytes, size); }

  // Appends what the connection has by `deadline`; false at its end (a time-out or a
  // stop raises in the transport).
  bool ReceiveMore(std::int64_t deadline) {
    char buffer[16384];
    const int count = transport_.ReceiveSome(buffer, sizeof buffer, deadline);
    if (count <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  const SystemTls& tls_;
  TTlsTransport& transport_;
  std::string host_;
  TTraceProc trace_;
  Credentials credentials_;
  Context context_;
  DWORD contextFlags_ = kContextFlags;
  bool recording_ = true;  // the server's handshake bytes go to flight_
  std::string flight_;
  SecPkgContext_StreamSizes sizes_{};
  std::string received_;  // bytes from the server not yet taken apart
};

}  // namespace

std::unique_ptr<TTlsStream> StartTls(TTlsTransport& transport, const std::string& host,
                                     std::int64_t deadline, const TTraceProc& trace) {
  auto stream = std::make_unique<SchannelStream>(transport, host, trace);
  stream->Handshake(deadline);
  return stream;
}

#endif
