#include "tcpip.h"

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
  address_ = ResolveHost(hostname_);
  if (address_ == kNoAddress) throw ETcpIpError("Couldn't resolve hostname " + hostname_);
  OpenConnection(socket_, port_, address_);
  if (socket_ == -1) throw ESocketError(static_cast<std::uint16_t>(sockets::LastError()));
  endOfStream_ = false;
  open_ = true;
}

void T_TcpIp::Disconnect() {
  CloseConnection(socket_);
  socket_ = -1;
  open_ = false;
}

void T_TcpIp::OpenConnection(TSocket& s, std::uint16_t port, TIpAddress address) {
  CloseConnection(s);
  s = sockets::OpenStream();
  const std::string where = IntToStr(port) + " to host " + DottedAddress(address);
  if (s != -1 && sockets::ConnectTo(s, sockets::PortToNet(port), address)) {
    Trace("Opened output socket " + where + " successfully; ID " + IntToStr(s), tlSocket);
    return;
  }
  CloseConnection(s);
  Trace("Failed to open output socket " + where, tlSocket);
}

void T_TcpIp::CloseConnection(TSocket& s) {
  if (s == -1) return;
  sockets::Close(s);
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
  if (sockets::Send(s, buffer, size) != -1 && OnTrace)
    Trace("Sent " + IntToStr(size) + " bytes on socket ID " + IntToStr(s), tlSocket);
}

std::int64_t T_TcpIp::ReceiveDeadline() const { return SteadyMs() + receiveTimeoutMs_; }

void T_TcpIp::ReceiveBytes(TSocket s, char* buffer, int& count, int size) {
  ReceiveBytesUntil(s, buffer, count, size, ReceiveDeadline());
}

void T_TcpIp::ReceiveBytesUntil(TSocket s, char* buffer, int& count, int size,
                                std::int64_t deadline) {
  if (s != waitingOn_) {
    waitingOn_ = s;
    bytesWaiting_ = 0;
  }
  do {
    const std::int64_t left = deadline - SteadyMs();
    // Bytes known to be there need no wait: a reply is received byte by byte, and
    // under Wine every wait costs as much as the receive itself.
    if (left <= 0 || (bytesWaiting_ <= 0 && !sockets::WaitReadable(s, static_cast<int>(left)))) {
      // Nothing came in time: the same as a peer that ended the connection.
      count = 0;
      endOfStream_ = true;
      return;
    }
    if (bytesWaiting_ <= 0) bytesWaiting_ = sockets::BytesWaiting(s);
    count = sockets::Receive(s, buffer, size);
    if (count > 0) {
      bytesWaiting_ -= count;
      Trace("Received " + IntToStr(count) + " bytes on socket ID " + IntToStr(s), tlSocket);
    } else {
      bytesWaiting_ = 0;
      endOfStream_ = count == 0 || !sockets::IsWouldBlock(sockets::LastError());
    }
  } while (!endOfStream_ && count <= 0);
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
    tls_ = ::StartTls(smtp_.socket_, host, smtp_.ReceiveDeadline(), smtp_.OnTrace);
  }
  bool Secure() const override { return tls_ != nullptr; }

 private:
  T_SMTP& smtp_;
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
  for (int i = 0; i < messageLines_.Count(); ++i) message.Lines.push_back(messageLines_[i]);
  // Without a source a server that asks for a sign-in gets nothing.
  struct NoSignIn : TSignInSource {
    bool Ask(const std::string&, std::string&, std::string&) override { return false; }
    void Refused(const std::string&, const std::string&) override {}
  } none;

  Connect();
  localHostName_ = LocalHostName();
  message.LocalName = localHostName_;
  SmtpLink link(*this);
  TakeReply(::Submit(link, message, SignIn ? *SignIn : none));
  // The connection's TLS ends with the link: nothing more goes over it.
  Disconnect();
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

void T_MailNews::Execute() {
  RefuseLineBreaksInHeader();
  composed_.Insert(0, "From: " + from_);
  if (!sender_.empty()) composed_.Add("Sender: " + sender_);
  composed_.Insert(
      1, "Message-ID: <" + IntToStr(SecondsSince1970(LocalClock())) + "@" + LocalHostName() + ">");
  composed_.Insert(2, "Date: " + MailDate(LocalClock()));
  composed_.Insert(3, "Subject: " + subject_);
  if (!references_.empty()) composed_.Add("References: " + references_);
  if (!replyTo_.empty()) composed_.Add("Reply-To: " + replyTo_);
  composed_.AddStrings(header_);
  composed_.Add("");
  composed_.AddStrings(body_);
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
  if (discloseReceipts_) {
    composed_.Add("To: disclosed recipients list");
  } else {
    for (int i = 0; i < recipients_.Count(); ++i) composed_.Add("To: " + recipients_[i]);
  }
  smtp_->SetEnvelopeRecipients(&recipients_);
  for (int i = 0; i < cc_.Count(); ++i) {
    composed_.Add("CC: " + cc_[i]);
    smtp_->EnvelopeRecipients().Add(cc_[i]);
  }
  for (int i = 0; i < bcc_.Count(); ++i) smtp_->EnvelopeRecipients().Add(bcc_[i]);
  T_MailNews::Execute();
  smtp_->SetMessageLines(&composed_);
  smtp_->Execute();
}
