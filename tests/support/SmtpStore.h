// The real SMTP server of the test run (smtp-server, the fixture smtp_server) as the
// tests see it: its address, and the messages it stored.
#pragma once

#include <cstdint>
#include <string>

struct StoredMessage {
  std::string raw;       // the bytes the server received, after the removal of stuffing
  std::string envelope;  // "MAIL FROM:..." and "RCPT TO:..." lines
  std::string parsed;    // Python's email package's reading of raw
};

class SmtpStore {
 public:
  // Another server of the run than the mail tests' own, by its state directory.
  explicit SmtpStore(std::string stateDir) : stateDir_(std::move(stateDir)) {}
  bool ServerAddress(std::string& host, std::uint16_t& port) const;
  // Why the server did not start (empty when it did).
  std::string Unavailable() const;
  int StoredCount() const;
  bool Stored(int n, StoredMessage& message) const;

  // False when the server's address cannot be read (the fixture did not run).
  static bool Address(std::string& host, std::uint16_t& port);
  // How many messages the server has stored so far.
  static int MessageCount();
  // Message n (from 1), waiting for it a few seconds at most. False when it never came.
  static bool Message(int n, StoredMessage& message);

 private:
  std::string Path(const std::string& name) const;
  std::string stateDir_;
};
