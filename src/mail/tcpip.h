// The mail components: a blocking line-oriented TCP client (T_TcpIp), the SMTP
// dialogue over it (T_SMTP), and the composition of a plain-text message (T_MailNews,
// T_Mail). Everything blocks the calling thread, which may be a worker beside the
// windows: every wait is bounded, and another thread can stop a send.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes.h"
#include "MailErrors.h"
#include "Submission.h"
#include "SysUtils.h"
#include "ip_misc.h"

// A socket's handle; -1 is none.
using TSocket = std::int32_t;

enum TConnectionState { csInvalid, csNotConnected, csConnected, csFailed };

// What the base component's Execute collected from the peer, read from the start.
class TReceiveStream {
 public:
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }
  void Write(const char* bytes, int count) {
    bytes_.append(bytes, static_cast<std::size_t>(count));
    position_ = bytes_.size();
  }
  void Rewind() { position_ = 0; }
  std::size_t Position() const { return position_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// One outgoing TCP connection to Hostname, with line input and output whose every wait
// is bounded.
class T_TcpIp : public TComponent {
 public:
  // The bounds of the waits, one a kind: the connect; a send that makes no progress;
  // the TLS handshake as a whole; a whole reply, all its lines together (for
  // ReceiveLine and ReceiveBytes: for one call).
  static constexpr int kConnectTimeoutMs = 25000;
  static constexpr int kSendTimeoutMs = 60000;
  static constexpr int kTlsHandshakeTimeoutMs = 60000;
  static constexpr int kReceiveTimeoutMs = 60000;
  static constexpr int kReceiveBufferSize = 32512;

  explicit T_TcpIp(TComponent* owner);
  ~T_TcpIp() override;

  const std::string& Hostname() const { return hostname_; }
  void SetHostname(const std::string& hostname) { hostname_ = hostname; }
  std::uint16_t Port() const { return port_; }
  void SetPort(std::uint16_t port) { port_ = port; }
  TTraceProc OnTrace;

  // The socket held (-1: none), the open flag and the address of the last resolution.
  TSocket Socket() const { return socket_; }
  bool IsOpen() const { return open_; }
  TIpAddress Address() const { return address_; }

  // The bounds of the waits in milliseconds, the constants above unless set otherwise
  // (for a server on this machine that answers at once, or not at all).
  struct TWaitBounds {
    int connectMs = kConnectTimeoutMs;
    int sendMs = kSendTimeoutMs;
    int handshakeMs = kTlsHandshakeTimeoutMs;
    int receiveMs = kReceiveTimeoutMs;
  };
  TWaitBounds WaitBounds() const {
    return {connectTimeoutMs_, sendTimeoutMs_, handshakeTimeoutMs_, receiveTimeoutMs_};
  }
  void SetWaitBounds(const TWaitBounds& bounds) {
    connectTimeoutMs_ = bounds.connectMs;
    sendTimeoutMs_ = bounds.sendMs;
    handshakeTimeoutMs_ = bounds.handshakeMs;
    receiveTimeoutMs_ = bounds.receiveMs;
  }

  virtual void OpenConnection(TSocket& s, std::uint16_t port, TIpAddress address);
  // Connects, then collects whatever the peer sends until it ends the connection.
  virtual void Execute();
  virtual void WriteCommand(const std::string& s);
  virtual void Connect();
  virtual void Disconnect();
  virtual bool AtEnd(TSocket s);

  void CloseConnection(TSocket& s);
  TConnectionState ConnectionState(TSocket s);
  void ReceiveBytes(TSocket s, char* buffer, int& count, int size);
  // One line without CR and LF; empty when the stream ended before its LF.
  std::string ReceiveLine(TSocket s);
  void SendBytes(TSocket s, const char* buffer, int size);
  void SendText(TSocket s, const std::string& text);

  // From any thread, while Execute runs on another: the connection is shut at once,
  // every wait ends, nothing more is sent, and Execute raises ESendStopped. The stop
  // holds until AllowSends.
  void StopSends();
  void AllowSends();
  bool SendsStopped() const { return stopped_; }

  const TReceiveStream& ReceiveStream() const { return receiveStream_; }

 protected:
  void Trace(const std::string& s, TTraceLevel level);
  // The moment by which a wait that starts now must have ended.
  std::int64_t ReceiveDeadline() const;
  std::int64_t HandshakeDeadline() const;
  // ReceiveLine with a deadline and a budget of bytes that it uses up (CR and LF
  // included); none when the budget ran out before the line's LF.
  std::optional<std::string> ReceiveLineUntil(TSocket s, std::int64_t deadline,
                                              std::size_t& bytesLeft);
  // Every byte, with as many send calls as the socket needs (one when it has room);
  // raises when the send makes no progress within its bound, or was stopped. False
  // when the connection failed (which shows in the reply that then never comes).
  bool SendAll(TSocket s, const char* bytes, std::size_t size);
  // Some bytes by `deadline`: their count, 0 at the end of the connection; raises when
  // nothing came in time, or the send was stopped.
  int ReceiveSome(TSocket s, char* buffer, int size, std::int64_t deadline);
  // Bytes that were received from the socket but are not yet read.
  int BytesWaiting(TSocket s);
  // ESendStopped once the send was stopped.
  void RaiseIfStopped() const;

  TSocket socket_ = -1;
  std::uint16_t port_ = 0;

 private:
  void ReceiveBytesUntil(TSocket s, char* buffer, int& count, int size, std::int64_t deadline);
  // Waits in short steps, so that a stop is seen at once. False when the time ran out.
  bool Await(TSocket s, bool forSending, std::int64_t deadline);
  [[noreturn]] void RaiseNoAnswer() const;
  // 0 when `s` is connected; else the error, with `timedOut` set when time ran out.
  int ConnectWithin(TSocket s, std::uint16_t port, TIpAddress address, bool& timedOut);

  std::string hostname_;
  TIpAddress address_ = kNoAddress;
  bool endOfStream_ = false;
  TReceiveStream receiveStream_;
  std::vector<char> receiveBuffer_;
  bool open_ = false;
  int connectTimeoutMs_ = kConnectTimeoutMs;
  int sendTimeoutMs_ = kSendTimeoutMs;
  int handshakeTimeoutMs_ = kTlsHandshakeTimeoutMs;
  int receiveTimeoutMs_ = kReceiveTimeoutMs;
  mutable int waitBoundMs_ = kReceiveTimeoutMs;  // the bound of the deadline made last
  // What the last wait found ready to be received on waitingOn_, less what came since.
  TSocket waitingOn_ = -1;
  int bytesWaiting_ = 0;
  // How the last OpenConnection failed: no socket made, the connect's error, its time.
  bool socketMade_ = false;
  int connectError_ = 0;
  bool connectTimedOut_ = false;
  // The stop: the socket it shuts, held only under the lock (the socket is closed
  // under it too, so that a stop never shuts a number that was given out again).
  std::mutex stopLock_;
  TSocket stoppable_ = -1;
  std::atomic<bool> stopped_{false};
};

// Hands one message to an SMTP server on port 25: HELO, MAIL FROM, RCPT TO for every
// address of every recipient entry, DATA, the lines and ".". No QUIT is sent; the
// connection stays open until the next Connect or destruction.
// On port 587 or 465 it submits the message instead: EHLO, TLS (STARTTLS on 587, from
// the first byte on 465), the sign-in when the server offers it, the message, QUIT.
class T_SMTP : public T_TcpIp {
 public:
  static constexpr int kMaxReplyLines = ::kMaxReplyLines;
  static constexpr std::size_t kMaxReplyBytes = ::kMaxReplyBytes;
  static constexpr std::size_t kMaxShownReplyChars = ::kMaxShownReplyChars;

  explicit T_SMTP(TComponent* owner);

  void SetEnvelopeRecipients(const TStrings* list);
  void SetMessageLines(const TStrings* list);
  // The lines themselves: `lines` is left empty.
  void TakeMessageLines(TStringList& lines);

  // The text whose first address becomes the MAIL FROM address.
  const std::string& EnvelopeSender() const { return envelopeSender_; }
  void SetEnvelopeSender(const std::string& sender) { envelopeSender_ = sender; }
  TStrings& EnvelopeRecipients() { return envelopeRecipients_; }
  const TStrings& MessageLines() const { return messageLines_; }

  // Where a submission server's sign-in comes from; without one a server that asks
  // for it gets no message.
  TSignInSource* SignIn = nullptr;

  const std::string& LocalName() const { return localHostName_; }
  int ReplyCode() const { return replyCode_; }
  const std::string& ReplyText() const { return replyText_; }

  void Execute() override;

 protected:
  // One whole reply, within the receive time-out and the size limits.
  void ReadReply();

 private:
  friend class SmtpLink;
  void Submit();
  // Every address of the recipients' entries, in order (an entry may list several).
  std::vector<std::string> RecipientAddresses() const;
  void RaiseAtOrAbove300() const;
  void TakeReply(const TReply& reply);

  std::string envelopeSender_;
  std::string localHostName_;
  int replyCode_ = 0;
  std::string replyText_;
  TStringList envelopeRecipients_;
  TStringList messageLines_;
};

// The parts of an Internet message and the composition of its header block.
class T_MailNews : public TComponent {
 public:
  explicit T_MailNews(TComponent* owner) : TComponent(owner) {}

  const std::string& Sender() const { return sender_; }
  void SetSender(const std::string& sender) { sender_ = sender; }
  const std::string& From() const { return from_; }
  void SetFrom(const std::string& from) { from_ = from; }
  TStrings& Body() { return body_; }
  void SetBody(const TStrings* lines) { CopyLines(body_, lines); }
  TStrings& Header() { return header_; }
  void SetHeader(const TStrings* lines) { CopyLines(header_, lines); }
  const std::string& Subject() const { return subject_; }
  void SetSubject(const std::string& subject) { subject_ = subject; }
  const std::string& References() const { return references_; }
  void SetReferences(const std::string& references) { references_ = references; }
  const std::string& ReplyTo() const { return replyTo_; }
  void SetReplyTo(const std::string& replyTo) { replyTo_ = replyTo; }

  // Adds the header lines, an empty line and the body to the composed lines.
  virtual void Execute();

  const TStrings& ComposedLines() const { return composed_; }

 protected:
  static void CopyLines(TStrings& to, const TStrings* from);
  // Raises ETcpIpError naming the first of the message's fields that holds a CR, an
  // LF or a zero byte.
  void RefuseLineBreaksInHeader() const;
  // The header values and the body hold US-ASCII alone.
  bool AllAscii() const;
  // A header field's line(s), inserted at `at`, which moves past them.
  void AddHeader(int& at, std::string_view name, std::string_view value);

  TStringList composed_;
  // False while a descendant's own header values (its recipients) hold more than ASCII.
  bool asciiOutside_ = true;

 private:
  std::string from_;
  std::string sender_;
  std::string subject_;
  TStringList body_;
  TStringList header_;
  std::string references_;
  std::string replyTo_;
};

// A message to its recipients, composed and sent through SMTP.
class T_Mail : public T_MailNews {
 public:
  explicit T_Mail(TComponent* owner) : T_MailNews(owner) {}

  T_SMTP* SMTP() const { return smtp_; }
  void SetSMTP(T_SMTP* smtp) { smtp_ = smtp; }
  bool Disclose_Receipts() const { return discloseReceipts_; }
  void SetDisclose_Receipts(bool disclose) { discloseReceipts_ = disclose; }
  TStrings& Recipients() { return recipients_; }
  void SetRecipients(const TStrings* lines) { CopyLines(recipients_, lines); }
  TStrings& CC() { return cc_; }
  void SetCC(const TStrings* lines) { CopyLines(cc_, lines); }
  TStrings& BCC() { return bcc_; }
  void SetBCC(const TStrings* lines) { CopyLines(bcc_, lines); }

  // Composes and sends; nothing happens without SMTP, recipients or From.
  void Execute() override;

 private:
  void Send();

  T_SMTP* smtp_ = nullptr;
  TStringList recipients_;
  TStringList cc_;
  TStringList bcc_;
  bool discloseReceipts_ = false;
};
