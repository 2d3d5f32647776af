// Sending a 1 MiB message of 15,000 lines to a real SMTP server on loopback (the mail
// tests' server), beside Python's smtplib sending the same message to the same server.
// Each message line is its own send, as the program does it.
//   mail_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MailFixtures.h"
#include "tcpip.h"

namespace {

const std::string kSource = SCRIVLO_SOURCE_DIR;
constexpr int kLines = 15000;
constexpr std::size_t kMessageBytes = 1u << 20;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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
    std::fprintf(stderr, "mail_bench: the SMTP server did not start\n");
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
  std::size_t headerBytes =
      header.ComposedLines().Text().size() + std::string("To: bob@b.example\r\n").size();
  FillBody(mail->Body(), kMessageBytes - headerBytes);

  T_MailNews composed(nullptr);
  composed.SetFrom(mail->From());
  composed.SetSubject(mail->Subject());
  composed.SetBody(&mail->Body());
  composed.Execute();
  TStringList lines;
  lines.Assign(composed.ComposedLines());
  lines.Insert(4, "To: bob@b.example");
  const std::string message = lines.Text();
  const std::string messageFile = state + "/message.eml";
  std::ofstream(messageFile, std::ios::binary) << message;

  std::vector<double> ours;
  std::clock_t cpu = 0;
  for (int i = 0; i <= rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    mail->Execute();
    if (i > 0) {
      ours.push_back(Seconds(std::chrono::steady_clock::now() - start));
      cpu += std::clock() - cpuStart;
    }
  }
  const std::string stored = ReadFile(state + "/spool/" + std::to_string(rounds + 1) + ".eml");
  if (stored != message) {
    std::fprintf(stderr, "mail_bench: the server stored another message than was composed\n");
    return 1;
  }

  std::vector<double> python;
  const std::string command = "/usr/bin/python3 " + kSource + "/bench/smtplib_send.py " +
                              messageFile + " " + host + " " + std::to_string(port) + " " +
                              std::to_string(rounds + 1);
  if (FILE* out = popen(command.c_str(), "r")) {
    char text[64];
    for (int i = 0; std::fgets(text, sizeof text, out); ++i)
      if (i > 0) python.push_back(std::atof(text));
    pclose(out);
  }
  if (python.size() != static_cast<std::size_t>(rounds)) {
    std::fprintf(stderr, "mail_bench: smtplib did not report its rounds\n");
    return 1;
  }
  const std::string pythonStored =
      ReadFile(state + "/spool/" + std::to_string(2 * rounds + 2) + ".eml");
  if (pythonStored != message) {
    std::fprintf(stderr, "mail_bench: smtplib's message was stored otherwise\n");
    return 1;
  }

  const double a = Median(ours), b = Median(python);
  std::printf("message: %zu bytes, %d lines (%d body lines), %d rounds, medians:\n", message.size(),
              lines.Count(), kLines, rounds);
  std::printf("  T_Mail (a send per line): %8.1f ms\n", a * 1000);
  std::printf("    of which this process's CPU: %6.1f ms a round\n",
              1000.0 * static_cast<double>(cpu) / CLOCKS_PER_SEC / rounds);
  std::printf("  Python smtplib:           %8.1f ms\n", b * 1000);
  std::printf("  ratio T_Mail / smtplib:   %8.2f\n", a / b);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char dir[] = "/tmp/mail_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string state = dir;
  const std::string server = "bash " + kSource + "/tests/support/smtp-server ";
  if (std::system((server + "start " + state + " 127.0.0.1 0 600").c_str()) != 0) return 1;
  const int result = Run(state, rounds);
  std::system((server + "stop " + state).c_str());
  std::system(("rm -rf " + state).c_str());
  return result;
}
