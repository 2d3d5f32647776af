#include "TlsStream.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "MailText.h"
#include "Sockets.h"

#if defined(_WIN32)
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
#include <windows.h>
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
  bool Complete() const { return sspi && getChain && verifyPolicy && freeCertificate && freeChain; }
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
    if (const auto init =
            Find<INIT_SECURITY_INTERFACE_A>(LoadLibraryA("secur32.dll"), SECURITY_ENTRYPOINT_ANSIA))
      loaded.sspi = init();
    const HMODULE crypt32 = LoadLibraryA("crypt32.dll");
    loaded.getChain = Find<decltype(loaded.getChain)>(crypt32, "CertGetCertificateChain");
    loaded.verifyPolicy =
        Find<decltype(loaded.verifyPolicy)>(crypt32, "CertVerifyCertificateChainPolicy");
    loaded.freeCertificate =
        Find<decltype(loaded.freeCertificate)>(crypt32, "CertFreeCertificateContext");
    loaded.freeChain = Find<decltype(loaded.freeChain)>(crypt32, "CertFreeCertificateChain");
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
        &credentials_.handle, nullptr, const_cast<char*>(host_.c_str()), kContextFlags, 0, 0,
        nullptr, 0, &context_.handle, &outDesc, &flags, nullptr);
    if (status != SEC_I_CONTINUE_NEEDED) Fail("The TLS handshake could not start", status);
    context_.held = true;
    SendToken(out);
    Continue(deadline, false);
    CheckCertificate();
    if (tls_.sspi->QueryContextAttributesA(&context_.handle, SECPKG_ATTR_STREAM_SIZES, &sizes_) !=
        SEC_E_OK)
      throw ETcpIpError("The TLS connection gives no record sizes");
    SecPkgContext_ConnectionInfo info{};
    const bool known = tls_.sspi->QueryContextAttributesA(
                           &context_.handle, SECPKG_ATTR_CONNECTION_INFO, &info) == SEC_E_OK;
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

  void AcquireCredentials() {
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
    // The certificate is checked here, with the chain and the host name both.
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    SECURITY_STATUS status = tls_.sspi->AcquireCredentialsHandleA(
        nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr,
        nullptr, &credentials_.handle, nullptr);
    if (status != SEC_E_OK) {
      // A system without TLS 1.3 refuses the pair; TLS 1.2 alone is still enough.
      Trace("TLS 1.3 refused (" + Hex(static_cast<std::uint32_t>(status)) + "): TLS 1.2 only");
      cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
      status = tls_.sspi->AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A),
                                                    SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr,
                                                    nullptr, &credentials_.handle, nullptr);
    }
    if (status != SEC_E_OK) Fail("TLS is not available on this system", status);
    credentials_.held = true;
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
          &credentials_.handle, &context_.handle, const_cast<char*>(host_.c_str()), kContextFlags,
          0, 0, &inDesc, 0, nullptr, &outDesc, &flags, nullptr);
      if (status == SEC_E_INCOMPLETE_MESSAGE) continue;  // more bytes first
      SendToken(out);
      if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0)
        received_.erase(0, received_.size() - in[1].cbBuffer);
      else
        received_.clear();
      if (status == SEC_E_OK) return;
      if (status != SEC_I_CONTINUE_NEEDED)
        Fail("The TLS handshake with " + host_ + " failed", status);
      haveInput = !received_.empty();
    }
  }

  void CheckCertificate() {
    CertificateContext remote;
    if (tls_.sspi->QueryContextAttributesA(&context_.handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                           &remote.context) != SEC_E_OK ||
        !remote.context)
      throw ETcpIpError("The server's certificate is not trusted: the server sent none.");
    static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {serverAuth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    CertificateChain chain;
    if (!tls_.getChain(nullptr, remote.context, nullptr, remote.context->hCertStore, &para, 0,
                       nullptr, &chain.chain))
      throw ETcpIpError("The server's certificate is not trusted: " +
                        UntrustedReason(GetLastError(), 0, host_) + ".");
    std::wstring name = Wide(host_);
    HTTPSPolicyCallbackData https{};
    https.cbStruct = sizeof https;
    https.dwAuthType = AUTHTYPE_SERVER;
    https.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &https;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof result;
    std::uint32_t policyError = 0;
    if (!tls_.verifyPolicy(CERT_CHAIN_POLICY_SSL, chain.chain, &policy, &result))
      policyError = GetLastError();
    else
      policyError = result.dwError;
    const std::uint32_t chainErrors = chain.chain->TrustStatus.dwErrorStatus;
    if (policyError != 0 || chainErrors != 0)
      throw ETcpIpError("The server's certificate is not trusted: " +
                        UntrustedReason(policyError, chainErrors, host_) + ".");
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
