#include "tcpip.h"

#include <algorithm>

#include "MailText.h"
#include "Sockets.h"
#include "SubmissionText.h"
#include "TlsStream.h"

namespace {

// A CR or LF would end the command or header line early and let the rest of the
// value pass for a line of its own; a zero byte cuts it short.
void RefuseLineBreaks(std::string_view value, const std::string& field) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw ETcpIpError(field + " must not contain a line break or a zero byte");
}

void RefuseLineBreaks(const TStrings& values, const std::string& field) {
  for (int i = 0; i < values.Count(); ++i) RefuseLineBreaks(values[i], field);
}

// Neither dialogue offers addresses beyond ASCII (the servers' SMTPUTF8 is not used).
void RefuseNonAsciiAddress(const std::string& address) {
  if (!IsAscii(address))
    throw ETcpIpError("The mail address \"" + address +
                      "\" holds characters beyond ASCII, which the mail server cannot take; "
                      "nothing was sent.");
}

// A bound as the texts name it: "60 seconds" (the tests' shorter bounds in milliseconds).
std::string Duration(int milliseconds) {
  if (milliseconds % 1000 != 0) return IntToStr(milliseconds) + " milliseconds";
  const int seconds = milliseconds / 1000;
  return IntToStr(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

// ---------------------------------------------------------------------------------
// T_TcpIp

T_TcpIp::T_TcpIp(TComponent* owner)
    : TComponent(owner), receiveBuffer_(static_cast<std::size_t>(kReceiveBufferSize)) {}

T_TcpIp::~T_TcpIp() {
  OnTrace = nullptr;
  if (socket_ != -1) Disconnect();
}

void T_TcpIp::Trace(const std::string& s, TTraceLevel level) {
  if (OnTrace) OnTrace(s, level);
}

void T_TcpIp::Connect() {
  if (open_) Disconnect();
  RaiseIfStopped();
  address_ = ResolveHost(hostname_);
  if (address_ == kNoAddress) throw ETcpIpError("Couldn't resolve hostname " + hostname_);
  OpenConnection(socket_, port_, address_);
  if (socket_ == -1) {
    RaiseIfStopped();
    if (!socketMade_) throw ESocketError(static_cast<std::uint16_t>(sockets::LastError()));
    const std::string where = "Could not connect to " + hostname_ + ":" + IntToStr(port_);
    throw ESocketError(static_cast<std::uint16_t>(connectError_),
                       connectTimedOut_ ? where + " within " + Duration(connectTimeoutMs_) : where);
  }
  endOfStream_ = false;
  open_ = true;
}

void T_TcpIp::Disconnect() {
  CloseConnection(socket_);
  socket_ = -1;
  open_ = false;
}

void T_TcpIp::StopSends() {
  const std::lock_guard<std::mutex> lock(stopLock_);
  stopped_ = true;
  if (stoppable_ != -1) sockets::ShutdownBoth(stoppable_);
}

void T_TcpIp::AllowSends() { stopped_ = false; }

void T_TcpIp::RaiseIfStopped() const {
  if (stopped_) throw ESendStopped();
}

void T_TcpIp::RaiseNoAnswer() const {
  throw ETcpIpError("The mail server " + hostname_ + " did not answer within " +
                    Duration(waitBoundMs_));
}

bool T_TcpIp::Await(TSocket s, bool forSending, std::int64_t deadline) {
  // Short steps: a stop also shuts the socket, which ends a wait at once where the
  // system does so, and is seen at the next step where it does not.
  constexpr int kStepMs = 100;
  for (;;) {
    RaiseIfStopped();
    const std::int64_t left = deadline - SteadyMs();
    if (left <= 0) return false;
    const int step = static_cast<int>(std::min<std::int64_t>(left, kStepMs));
    if (sockets::WaitReady(s, step, forSending)) {
      RaiseIfStopped();
      return true;
    }
  }
}

int T_TcpIp::ConnectWithin(TSocket s, std::uint16_t port, TIpAddress address, bool& timedOut) {
  timedOut = false;
  // The connect only starts; its wait is bounded here.
  if (!sockets::SetNonBlocking(s)) return sockets::LastError();
  if (sockets::ConnectTo(s, sockets::PortToNet(port), address)) return 0;
  const int started = sockets::LastError();
  if (!sockets::IsConnectPending(started)) return started;
  if (!Await(s, true, SteadyMs() + connectTimeoutMs_)) {
    timedOut = true;
    return 0;
  }
  return sockets::ConnectError(s);
}

void T_TcpIp::OpenConnection(TSocket& s, std::uint16_t port, TIpAddress address) {
  CloseConnection(s);
  // The variable holds the socket from here on; CloseConnection gives it back.
  s = sockets::OpenStream().release();
  socketMade_ = s != -1;
  connectError_ = 0;
  connectTimedOut_ = false;
  const std::string where = IntToStr(port) + " to host " + DottedAddress(address);
  if (s != -1) {
    {
      const std::lock_guard<std::mutex> lock(stopLock_);
      stoppable_ = s;
      if (stopped_) sockets::ShutdownBoth(s);
    }
    try {
      connectError_ = ConnectWithin(s, port, address, connectTimedOut_);
    } catch (...) {
      CloseConnection(s);
      throw;
    }
    if (connectError_ == 0 && !connectTimedOut_) {
      Trace("Opened output socket " + where + " successfully; ID " + IntToStr(s), tlSocket);
      return;
    }
  }
  CloseConnection(s);
  Trace("Failed to open output socket " + where, tlSocket);
}

void T_TcpIp::CloseConnection(TSocket& s) {
  if (s == -1) return;
  {
    const std::lock_guard<std::mutex> lock(stopLock_);
    if (s == stoppable_) stoppable_ = -1;
    sockets::UniqueSocket(s).reset();
  }
  if (s == waitingOn_) bytesWaiting_ = 0;  // a new socket may get the same number
  Trace("Closed socket ID " + IntToStr(s), tlSocket);
  s = -1;
}

TConnectionState T_TcpIp::ConnectionState(TSocket s) {
  if (s == -1) return csInvalid;
  const int error = sockets::PeerError(s);
  if (error == 0) return csConnected;
  return sockets::IsNotConnected(error) ? csNotConnected : csFailed;
}

bool T_TcpIp::AtEnd(TSocket s) { return endOfStream_ || ConnectionState(s) != csConnected; }

void T_TcpIp::WriteCommand(const std::string& s) {
  SendText(socket_, s + "\r\n");
  Trace(s, tlCommand);
}

void T_TcpIp::SendText(TSocket s, const std::string& text) {
  SendBytes(s, text.data(), static_cast<int>(text.size()));
}

void T_TcpIp::SendBytes(TSocket s, const char* buffer, int size) {
  // Its trace text is built only for a listener: a message sends a line at a time.
  if (SendAll(s, buffer, static_cast<std::size_t>(std::max(size, 0))) && OnTrace)
    Trace("Sent " + IntToStr(size) + " bytes on socket ID " + IntToStr(s), tlSocket);
}

bool T_TcpIp::SendAll(TSocket s, const char* bytes, std::size_t size) {
  RaiseIfStopped();
  std::int64_t deadline = SteadyMs() + sendTimeoutMs_;
  do {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    const int sent = sockets::Send(s, bytes, chunk);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<std::size_t>(sent);
      deadline = SteadyMs() + sendTimeoutMs_;  // progress: the bound starts again
      continue;
    }
    if (sent == 0 || !sockets::IsWouldBlock(sockets::LastError())) return false;
    if (!Await(s, true, deadline))
      throw ETcpIpError("The mail server " + hostname_ + " took nothing more of the message for " +
                        Duration(sendTimeoutMs_));
  } while (size > 0);
  return true;
}

std::int64_t T_TcpIp::ReceiveDeadline() const {
  waitBoundMs_ = receiveTimeoutMs_;
  return SteadyMs() + receiveTimeoutMs_;
}

std::int64_t T_TcpIp::HandshakeDeadline() const {
  waitBoundMs_ = handshakeTimeoutMs_;
  return SteadyMs() + handshakeTimeoutMs_;
}

void T_TcpIp::ReceiveBytes(TSocket s, char* buffer, int& count, int size) {
  ReceiveBytesUntil(s, buffer, count, size, ReceiveDeadline());
}

int T_TcpIp::BytesWaiting(TSocket s) {
  if (s != waitingOn_) return sockets::BytesWaiting(s);
  return std::max(bytesWaiting_, 0) + sockets::BytesWaiting(s);
}

void T_TcpIp::ReceiveBytesUntil(TSocket s, char* buffer, int& count, int size,
                                std::int64_t deadline) {
  if (s != waitingOn_) {
    waitingOn_ = s;
    bytesWaiting_ = 0;
  }
  do {
    // Bytes known to be there need no wait: a reply is received byte by byte, and
    // under Wine every wait costs as much as the receive itself.
    if (bytesWaiting_ <= 0) {
      if (!Await(s, false, deadline)) RaiseNoAnswer();
      bytesWaiting_ = sockets::BytesWaiting(s);
    }
    count = sockets::Receive(s, buffer, size);
    if (count > 0) {
      bytesWaiting_ -= count;
      Trace("Received " + IntToStr(count) + " bytes on socket ID " + IntToStr(s), tlSocket);
    } else {
      bytesWaiting_ = 0;
      RaiseIfStopped();
      endOfStream_ = count == 0 || !sockets::IsWouldBlock(sockets::LastError());
    }
  } while (!endOfStream_ && count <= 0);
}

int T_TcpIp::ReceiveSome(TSocket s, char* buffer, int size, std::int64_t deadline) {
  int count = 0;
  ReceiveBytesUntil(s, buffer, count, size, deadline);
  return std::max(count, 0);
}

std::string T_TcpIp::ReceiveLine(TSocket s) {
  std::size_t unlimited = SIZE_MAX;
  return *ReceiveLineUntil(s, ReceiveDeadline(), unlimited);
}

std::optional<std::string> T_TcpIp::ReceiveLineUntil(TSocket s, std::int64_t deadline,
                                                     std::size_t& bytesLeft) {
  std::string line;
  for (;;) {
    if (bytesLeft == 0) return std::nullopt;
    char byte;
    int count;
    ReceiveBytesUntil(s, &byte, count, 1, deadline);
    if (count > 0) {
      --bytesLeft;
      if (AddLineByte(line, byte)) return line;
    }
    if (AtEnd(s)) return std::string();
  }
}

void T_TcpIp::Execute() {
  Connect();
  receiveStream_.Clear();
  while (!AtEnd(socket_)) {
    int count;
    ReceiveBytes(socket_, receiveBuffer_.data(), count, kReceiveBufferSize);
    if (count > 0) receiveStream_.Write(receiveBuffer_.data(), count);
  }
  receiveStream_.Rewind();
}

// ---------------------------------------------------------------------------------
// T_SMTP

T_SMTP::T_SMTP(TComponent* owner) : T_TcpIp(owner) { port_ = 25; }

void T_SMTP::SetEnvelopeRecipients(const TStrings* list) {
  if (list)
    envelopeRecipients_.Assign(*list);
  else
    envelopeRecipients_.Clear();
}

void T_SMTP::TakeMessageLines(TStringList& lines) {
  messageLines_.Clear();
  messageLines_.Swap(lines);
}

void T_SMTP::SetMessageLines(const TStrings* list) {
  if (list)
    messageLines_.Assign(*list);
  else
    messageLines_.Clear();
}

// The SMTP component's connection as the dialogues see it: the socket's own lines, or
// TLS records once TLS has started.
class SmtpLink : public TMailLink {
 public:
  explicit SmtpLink(T_SMTP& smtp) : smtp_(smtp) {}

  void SendLine(const std::string& line, const std::string& shown) override {
    smtp_.RaiseIfStopped();
    // One buffer for every line of a message; a sign-in's line holds the password, so
    // no copy of it is left behind.
    wire_.assign(line);
    wire_ += "\r\n";
    if (tls_)
      tls_->Send(wire_);
    else
      smtp_.SendText(smtp_.socket_, wire_);
    WipeString(wire_);
    if (!shown.empty()) smtp_.Trace(shown, tlCommand);
  }
  std::optional<std::string> ReceiveLine(std::int64_t deadline, std::size_t& bytesLeft) override {
    if (!tls_) return smtp_.ReceiveLineUntil(smtp_.socket_, deadline, bytesLeft);
    std::string line;
    for (;;) {
      while (taken_ < plain_.size()) {
        if (bytesLeft == 0) return std::nullopt;
        --bytesLeft;
        if (AddLineByte(line, plain_[taken_++])) return line;
      }
      plain_.clear();
      taken_ = 0;
      if (ended_ || !tls_->Receive(plain_, deadline)) {
        ended_ = true;
        return std::string();
      }
    }
  }
  bool AtEnd() override { return tls_ ? ended_ : smtp_.AtEnd(smtp_.socket_); }
  std::int64_t ReplyDeadline() override { return smtp_.ReceiveDeadline(); }
  void Trace(const std::string& s, TTraceLevel level) override { smtp_.Trace(s, level); }
  void StartTls(const std::string& host) override {
    // Bytes already there were sent before the handshake, in the clear: whatever they
    // are, they would pass for a part of the protected connection.
    if (smtp_.BytesWaiting(smtp_.socket_) > 0)
      throw ETcpIpError("The mail server " + smtp_.Hostname() +
                        " sent more after its answer to STARTTLS; nothing was sent.");
    tls_ = ::StartTls(transport_, host, smtp_.HandshakeDeadline(), smtp_.OnTrace);
  }
  bool Secure() const override { return tls_ != nullptr; }

 private:
  // The socket under the TLS records, with the component's bounds and stop.
  struct Transport : TTlsTransport {
    explicit Transport(T_SMTP& component) : smtp(component) {}
    void SendAll(const char* bytes, std::size_t size) override {
      smtp.SendAll(smtp.socket_, bytes, size);
    }
    int ReceiveSome(char* buffer, int size, std::int64_t deadline) override {
      return smtp.ReceiveSome(smtp.socket_, buffer, size, deadline);
    }
    T_SMTP& smtp;
  };

  T_SMTP& smtp_;
  Transport transport_{smtp_};
  std::unique_ptr<TTlsStream> tls_;
  std::string wire_;   // the line being sent
  std::string plain_;  // received over TLS, from taken_ on not yet read
  std::size_t taken_ = 0;
  bool ended_ = false;
};

std::vector<std::string> T_SMTP::RecipientAddresses() const {
  std::vector<std::string> addresses;
  for (int i = 0; i < envelopeRecipients_.Count(); ++i)
    for (int n = 1;; ++n) {
      std::string address = ExtractAddress(envelopeRecipients_.Line(i), n);
      if (address.empty()) break;
      addresses.push_back(std::move(address));
    }
  return addresses;
}

void T_SMTP::TakeReply(const TReply& reply) {
  replyCode_ = reply.Code;
  replyText_ = reply.Text;
}

void T_SMTP::ReadReply() {
  SmtpLink link(*this);
  TakeReply(::ReadReply(link));
}

void T_SMTP::RaiseAtOrAbove300() const {
  if (replyCode_ >= 300) RaiseReply({replyCode_, replyText_, {}});
}

void T_SMTP::Execute() {
  if (envelopeRecipients_.Count() == 0 || messageLines_.Count() == 0 || envelopeSender_.empty())
    return;
  RefuseLineBreaks(Hostname(), "Host name");
  RefuseLineBreaks(envelopeSender_, "Envelope sender");
  RefuseLineBreaks(envelopeRecipients_, "Recipient");
  RefuseNonAsciiAddress(ExtractAddress(envelopeSender_, 1));
  for (const std::string& address : RecipientAddresses()) RefuseNonAsciiAddress(address);
  if (port_ == kStartTlsPort || port_ == kImplicitTlsPort) return Submit();

  Connect();
  localHostName_ = LocalHostName();
  ReadReply();  // the greeting

  WriteCommand("HELO " + localHostName_);
  ReadReply();
  RaiseAtOrAbove300();

  WriteCommand("MAIL FROM: <" + ExtractAddress(envelopeSender_, 1) + ">");
  ReadReply();
  RaiseAtOrAbove300();

  // A refused recipient does not stop the message; DATA fails when all were refused.
  for (const std::string& address : RecipientAddresses()) {
    WriteCommand("RCPT TO: <" + address + ">");
    ReadReply();
  }

  WriteCommand("DATA");
  ReadReply();
  // Anything but "start mail input", a 2xx included, means that no message is sent.
  if (replyCode_ != 354) RaiseReply({replyCode_, replyText_, {}});
  // One buffer for every line, and the lines themselves rather than copies: each line
  // still goes out in a send call of its own, with nothing else made for it.
  std::string wire;
  for (int i = 0; i < messageLines_.Count(); ++i) {
    wire.clear();
    AppendDataLine(wire, messageLines_.Line(i));
    wire += "\r\n";
    SendText(socket_, wire);
  }
  SendText(socket_, ".\r\n");
  ReadReply();
  RaiseAtOrAbove300();
}

void T_SMTP::Submit() {
  TSubmission message;
  message.Host = Hostname();
  message.ImplicitTls = port_ == kImplicitTlsPort;
  message.Sender = ExtractAddress(envelopeSender_, 1);
  message.Recipients = RecipientAddresses();
  message.Lines.reserve(static_cast<std::size_t>(messageLines_.Count()));
  for (int i = 0; i < messageLines_.Count(); ++i) message.Lines.push_back(messageLines_.Line(i));
  // Without a source a server that asks for a sign-in gets nothing.
  struct NoSignIn : TSignInSource {
    bool Ask(const std::string&, std::string&, std::string&) override { return false; }
    void Refused(const std::string&, const std::string&) override {}
  } none;

  Connect();
  // Whatever ends the dialogue, the connection ends with it (its TLS first, with the
  // link: nothing more goes over it).
  struct Closing {
    T_SMTP& smtp;
    ~Closing() { smtp.Disconnect(); }
  } closing{*this};
  localHostName_ = LocalHostName();
  message.LocalName = localHostName_;
  SmtpLink link(*this);
  TakeReply(::Submit(link, message, SignIn ? *SignIn : none));
}

// ---------------------------------------------------------------------------------
// T_MailNews

void T_MailNews::CopyLines(TStrings& to, const TStrings* from) {
  if (from)
    to.Assign(*from);
  else
    to.Clear();
}

void T_MailNews::RefuseLineBreaksInHeader() const {
  RefuseLineBreaks(from_, "From");
  RefuseLineBreaks(sender_, "Sender");
  RefuseLineBreaks(subject_, "Subject");
  RefuseLineBreaks(references_, "References");
  RefuseLineBreaks(replyTo_, "Reply-To");
  RefuseLineBreaks(header_, "Header line");
}

bool T_MailNews::AllAscii() const {
  auto ascii = [](const TStringList& lines) {
    for (int i = 0; i < lines.Count(); ++i)
      if (!IsAscii(lines.Line(i))) return false;
    return true;
  };
  return IsAscii(from_) && IsAscii(sender_) && IsAscii(subject_) && IsAscii(references_) &&
         IsAscii(replyTo_) && ascii(header_) && ascii(body_);
}

void T_MailNews::AddHeader(int& at, std::string_view name, std::string_view value) {
  for (std::string& line : HeaderLines(name, value)) composed_.Insert(at++, line);
}

void T_MailNews::Execute() {
  RefuseLineBreaksInHeader();
  // A message of ASCII alone goes out as it always did; any other as UTF-8 text in
  // quoted-printable, which stays 7-bit on every server, with encoded words in its
  // header.
  const bool mime = !asciiOutside_ || !AllAscii();
  int at = 0;
  AddHeader(at, "From", from_);
  composed_.Insert(at++, "Message-ID: <" + IntToStr(SecondsSince1970(LocalClock())) + "@" +
                             LocalHostName() + ">");
  composed_.Insert(at++, "Date: " + MailDate(LocalClock()));
  AddHeader(at, "Subject", subject_);
  at = composed_.Count();
  if (!sender_.empty()) AddHeader(at, "Sender", sender_);
  if (!references_.empty()) AddHeader(at, "References", references_);
  if (!replyTo_.empty()) AddHeader(at, "Reply-To", replyTo_);
  composed_.AddStrings(header_);
  if (mime) {
    composed_.Add("MIME-Version: 1.0");
    composed_.Add("Content-Type: text/plain; charset=utf-8");
    composed_.Add("Content-Transfer-Encoding: quoted-printable");
  }
  composed_.Add("");
  if (!mime) {
    // The lines themselves, one copy each.
    for (int i = 0; i < body_.Count(); ++i) composed_.Add(body_.Line(i));
    return;
  }
  std::vector<std::string> encoded;
  for (int i = 0; i < body_.Count(); ++i) {
    encoded.clear();
    AppendQuotedPrintable(encoded, body_.Line(i));
    for (const std::string& line : encoded) composed_.Add(line);
  }
}

// ---------------------------------------------------------------------------------
// T_Mail

void T_Mail::Execute() {
  if (!smtp_ || recipients_.Count() == 0 || From().empty()) return;
  RefuseLineBreaksInHeader();
  RefuseLineBreaks(recipients_, "To");
  RefuseLineBreaks(cc_, "CC");
  RefuseLineBreaks(bcc_, "BCC");

  // A sender given for this message alone is forgotten after it.
  const bool borrowed = smtp_->EnvelopeSender().empty();
  if (borrowed) smtp_->SetEnvelopeSender(!Sender().empty() ? Sender() : From());
  auto cleanUp = [&] {
    composed_.Clear();
    if (borrowed) smtp_->SetEnvelopeSender("");
  };
  try {
    Send();
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

void T_Mail::Send() {
  auto ascii = [](const TStringList& lines) {
    for (int i = 0; i < lines.Count(); ++i)
      if (!IsAscii(lines.Line(i))) return false;
    return true;
  };
  asciiOutside_ = ascii(recipients_) && ascii(cc_);
  int at = composed_.Count();
  if (discloseReceipts_) {
    composed_.Add("To: disclosed recipients list");
  } else {
    for (int i = 0; i < recipients_.Count(); ++i) AddHeader(at, "To", recipients_.Line(i));
  }
  smtp_->SetEnvelopeRecipients(&recipients_);
  at = composed_.Count();
  for (int i = 0; i < cc_.Count(); ++i) {
    AddHeader(at, "CC", cc_.Line(i));
    smtp_->EnvelopeRecipients().Add(cc_[i]);
  }
  for (int i = 0; i < bcc_.Count(); ++i) smtp_->EnvelopeRecipients().Add(bcc_[i]);
  T_MailNews::Execute();
  asciiOutside_ = true;
  // The composed lines become the message lines as they are: no copy is made.
  smtp_->TakeMessageLines(composed_);
  smtp_->Execute();
}
