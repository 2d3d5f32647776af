// Sending a 1 MiB message of 15,000 lines to a real SMTP server on loopback (the mail
// tests' server, started by bench/run.sh, which also has Python's smtplib send the same
// message to the same server), beside a floor that sends the same lines on one socket
// with one send call each, as the program does, and no more.
//   mail_bench STATE_DIR [ROUNDS [SUBMISSION_STATE_DIR]]
// STATE_DIR is the server's (tests/support/smtp-server); the message composed is left
// there as message.eml. After one round of each to warm up, prints
// "path<TAB>who<TAB>milliseconds" for each round, ours and the floor in turn. With the
// submission servers' directory (smtp-server try-submission) the same message also
// goes to their STARTTLS server on 587 with a sign-in, beside ours on port 25.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "MailFixtures.h"
#include "Sockets.h"
#include "ip_misc.h"
#include "tcpip.h"

namespace {

constexpr int kLines = 15000;
constexpr std::size_t kMessageBytes = 1u << 20;

// CPU time of this process so far (the C library's clock() is wall time on Windows).
double CpuSeconds() {
#if defined(_WIN32)
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Body lines of words, some beginning with a period, sized so that the whole message
// with its header comes to 1 MiB.
void FillBody(TStrings& body, std::size_t bodyBytes) {
  static const char* words[] = {"meeting",  "call",   "Anna",  "about", "the",      "invoice",
                                "tomorrow", "ticket", "12:30", "-",     "remember", "draft"};
  unsigned seed = 12345;
  std::size_t left = bodyBytes;
  for (int i = 0; i < kLines; ++i) {
    const std::size_t target = left / static_cast<std::size_t>(kLines - i) - 2;  // CR LF
    std::string line = i % 50 == 0 ? "." : "";
    while (line.size() < target) {
      seed = seed * 1103515245u + 12345u;
      line += words[(seed >> 16) % (sizeof words / sizeof *words)];
      line += ' ';
    }
    line.resize(target);
    body.Add(line);
    left -= line.size() + 2;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The number of the last message stored in a server's spool.
int LastStored(const std::string& spool) {
  int stored = 0;
  for (const auto& entry : std::filesystem::directory_iterator(spool))
    if (entry.path().extension() == ".eml")
      stored = std::max(stored, std::atoi(entry.path().stem().string().c_str()));
  return stored;
}

// Reads one whole reply (its last line has a space after the code); false when the
// server closed the connection or its code is 400 or above.
bool ReadReply(sockets::Handle s) {
  std::string reply;
  char buffer[4096];
  for (;;) {
    if (reply.size() >= 6 && reply.compare(reply.size() - 2, 2, "\r\n") == 0) {
      const std::size_t end = reply.rfind("\r\n", reply.size() - 3);
      const std::size_t last = end == std::string::npos ? 0 : end + 2;
      if (reply.size() - last >= 6 && reply[last + 3] == ' ') return reply[last] < '4';
    }
    const int got = sockets::Receive(s, buffer, sizeof buffer);
    if (got <= 0) return false;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
}

// The sign-in of the submission servers' one user.
struct BenchSignIn : TSignInSource {
  bool Ask(const std::string&, std::string& user, std::string& password) override {
    user = "notes@scrivlo.example";
    password = "letmein-42";
    return true;
  }
  void Refused(const std::string&, const std::string&) override {}
};

bool SendLine(sockets::Handle s, const std::string& line) {
  return sockets::Send(s, line.data(), static_cast<int>(line.size())) ==
         static_cast<int>(line.size());
}

// The floor: the same dialogue and the same message lines, dot-stuffed, one send call
// a line, with nothing else done per line.
bool SendFloor(const std::string& host, unsigned port, const std::vector<std::string>& data) {
  const sockets::UniqueSocket owned(sockets::OpenStream());
  const sockets::Handle s = owned.get();
  bool ok = s != sockets::kNoSocket &&
            sockets::ConnectTo(s, sockets::PortToNet(static_cast<std::uint16_t>(port)),
                               sockets::DottedToAddress(host.c_str())) &&
            ReadReply(s);
  for (const char* command : {"HELO bench\r\n", "MAIL FROM: <anna@a.example>\r\n",
                              "RCPT TO: <bob@b.example>\r\n", "DATA\r\n"})
    ok = ok && SendLine(s, command) && ReadReply(s);
  for (std::size_t i = 0; ok && i < data.size(); ++i) ok = SendLine(s, data[i]);
  ok = ok && SendLine(s, ".\r\n") && ReadReply(s) && SendLine(s, "QUIT\r\n") && ReadReply(s);
  return ok;
}

int Run(const std::string& state, int rounds, const std::string& submission) {
  std::string host;
  unsigned port = 0;
  std::istringstream(ReadFile(state + "/address")) >> host >> port;
  if (port == 0) {
    std::fprintf(stderr, "mail_bench: no SMTP server address in %s\n", state.c_str());
    return 1;
  }

  FixedClock clock{{2024, 5, 6, 7, 8, 9, 0}};
  TComponent owner(nullptr);
  auto* smtp = new T_SMTP(&owner);
  auto* mail = new T_Mail(&owner);
  smtp->SetHostname(host);
  smtp->SetPort(static_cast<std::uint16_t>(port));
  mail->SetSMTP(smtp);
  mail->SetFrom("Anna <anna@a.example>");
  mail->Recipients().Add("bob@b.example");
  mail->SetSubject("Notes");

  // The message as composed, to size the body and to hand the same bytes to smtplib.
  T_MailNews header(nullptr);
  header.SetFrom(mail->From());
  header.SetSubject(mail->Subject());
  header.Execute();
  const std::string toLine = "To: bob@b.example";
  FillBody(mail->Body(), kMessageBytes - header.ComposedLines().Text().size() - toLine.size() - 2);
  T_MailNews composed(nullptr);
  composed.SetFrom(mail->From());
  composed.SetSubject(mail->Subject());
  composed.SetBody(&mail->Body());
  composed.Execute();
  TStringList lines;
  lines.Assign(composed.ComposedLines());
  lines.Insert(4, toLine);
  const std::string message = lines.Text();
  std::ofstream(state + "/message.eml", std::ios::binary) << message;

  // The floor's lines: each message line as it goes on the wire, CR LF included.
  std::vector<std::string> data;
  for (int i = 0; i < lines.Count(); ++i)
    data.push_back((lines[i].starts_with(".") ? "." : "") + lines[i] + "\r\n");

  const std::string path = "mail, " + std::to_string(message.size() >> 20) + " MiB of " +
                           std::to_string(lines.Count()) + " lines";
  const std::string tlsPath =
      "mail over TLS (587, sign-in), " + std::to_string(message.size() >> 20) + " MiB";
  // The same message to the submission server, by a second component of its own.
  BenchSignIn signIn;
  auto* tlsSmtp = new T_SMTP(&owner);
  auto* tlsMail = new T_Mail(&owner);
  std::string tlsHost;
  unsigned tlsPort = 0;
  if (!submission.empty()) {
    std::istringstream(ReadFile(submission + "/starttls/address")) >> tlsHost >> tlsPort;
    if (tlsPort == 0) {
      std::fprintf(stderr, "mail_bench: no submission server address in %s\n", submission.c_str());
      return 1;
    }
    tlsSmtp->SetHostname(tlsHost);
    tlsSmtp->SetPort(static_cast<std::uint16_t>(tlsPort));
    tlsSmtp->SignIn = &signIn;
    tlsMail->SetSMTP(tlsSmtp);
    tlsMail->SetFrom(mail->From());
    tlsMail->Recipients().Add("bob@b.example");
    tlsMail->SetSubject(mail->Subject());
    tlsMail->SetBody(&mail->Body());
  }
  for (int i = 0; i <= rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    mail->Execute();
    const double ours = Seconds(std::chrono::steady_clock::now() - start);
    const double cpu = CpuSeconds() - cpuStart;
    double overTls = 0;
    if (!submission.empty()) {
      const auto tlsStart = std::chrono::steady_clock::now();
      tlsMail->Execute();
      overTls = Seconds(std::chrono::steady_clock::now() - tlsStart);
    }
    const auto floorStart = std::chrono::steady_clock::now();
    const double floorCpuStart = CpuSeconds();
    if (!SendFloor(host, port, data)) {
      std::fprintf(stderr, "mail_bench: the floor's send failed\n");
      return 1;
    }
    const double floor = Seconds(std::chrono::steady_clock::now() - floorStart);
    const double floorCpu = CpuSeconds() - floorCpuStart;
    // What our send does beside the sockets: the message composed, without sending.
    const auto composeStart = std::chrono::steady_clock::now();
    T_MailNews again(nullptr);
    again.SetFrom(mail->From());
    again.SetSubject(mail->Subject());
    again.SetBody(&mail->Body());
    again.Execute();
    const double compose = Seconds(std::chrono::steady_clock::now() - composeStart);
    // Our send looks the local host's name up for HELO and for the Message-ID.
    const auto lookUpStart = std::chrono::steady_clock::now();
    const std::string localName = LocalHostName();
    const double lookUp = Seconds(std::chrono::steady_clock::now() - lookUpStart);
    if (i == 0) continue;
    std::printf("%s\tours\t%.3f\n%s\tone send a line\t%.3f\n", path.c_str(), ours * 1000,
                path.c_str(), floor * 1000);
    if (!submission.empty())
      std::printf("%s\tours\t%.3f\n%s\tours on port 25\t%.3f\n", tlsPath.c_str(), overTls * 1000,
                  tlsPath.c_str(), ours * 1000);
    std::printf("mail: CPU time of the process\tours\t%.3f\n", cpu * 1000);
    std::printf("mail: CPU time of the process\tone send a line\t%.3f\n", floorCpu * 1000);
    std::printf("mail: composing the message, no sends\tours\t%.3f\n", compose * 1000);
    std::printf("mail: one look-up of the local host name\tours\t%.3f\n", lookUp * 1000);
    std::fflush(stdout);
  }
  // Our last message and the floor's last one, as the server stored them.
  const int stored = LastStored(state + "/spool");
  for (int n : {stored - 1, stored}) {
    if (ReadFile(state + "/spool/" + std::to_string(n) + ".eml") != message) {
      std::fprintf(stderr, "mail_bench: the server stored another message than was composed\n");
      return 1;
    }
  }
  const std::string tlsSpool = submission + "/starttls/spool/";
  if (!submission.empty() &&
      ReadFile(tlsSpool + std::to_string(LastStored(tlsSpool)) + ".eml") != message) {
    std::fprintf(stderr, "mail_bench: the submission server stored another message\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mail_bench STATE_DIR [ROUNDS [SUBMISSION_STATE_DIR]]\n");
    return 2;
  }
  return Run(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 7, argc > 3 ? argv[3] : "");
}
