// Sending a 1 MiB message of 15,000 lines to a real SMTP server on loopback (the mail
// tests' server, started by bench/mail-bench.sh, which then has Python's smtplib send the
// same message to the same server). Each message line is its own send, as the program
// does it.
//   mail_bench STATE_DIR [ROUNDS]
// STATE_DIR is the server's (tests/support/smtp-server); the message composed is left
// there as message.eml. Prints the median time of ROUNDS sends after one more to warm up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "MailFixtures.h"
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

int Run(const std::string& state, int rounds) {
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
  TcpIpTestDoor::SetPort(*smtp, static_cast<std::uint16_t>(port));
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

  std::vector<double> times;
  double cpu = 0;
  for (int i = 0; i <= rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    mail->Execute();
    if (i > 0) {
      times.push_back(Seconds(std::chrono::steady_clock::now() - start));
      cpu += CpuSeconds() - cpuStart;
    }
  }
  if (ReadFile(state + "/spool/" + std::to_string(rounds + 1) + ".eml") != message) {
    std::fprintf(stderr, "mail_bench: the server stored another message than was composed\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("message: %zu bytes, %d lines (%d body lines), %d rounds, medians:\n", message.size(),
              lines.Count(), kLines, rounds);
  std::printf("  T_Mail (a send per line): %8.1f ms\n", times[times.size() / 2] * 1000);
  std::printf("    this process's CPU:     %8.1f ms a round\n", 1000.0 * cpu / rounds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mail_bench STATE_DIR [ROUNDS]\n");
    return 2;
  }
  return Run(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 7);
}
