// Adds a certificate authority (a DER file) to the current user's trusted roots, so that
// the test prefix trusts the test run's own mail servers:  scrivlo_add_root FILE
// A state directory's "unavailable" mark beside the file means that those servers did
// not start; then nothing is added.
#include <windows.h>
// wincrypt.h needs the types of windows.h
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scrivlo_add_root FILE\n");
    return 2;
  }
  const std::string file = argv[1];
  const std::string folder = file.substr(0, file.find_last_of("\\/") + 1);
  if (std::ifstream(folder + "unavailable")) {
    std::printf("servers unavailable: no authority added\n");
    return 0;
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> der{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (der.empty()) {
    std::fprintf(stderr, "scrivlo_add_root: cannot read %s\n", file.c_str());
    return 1;
  }
  if (!CertAddEncodedCertificateToSystemStoreA("ROOT", reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()))) {
    std::fprintf(stderr, "scrivlo_add_root: not added (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("added %s to the trusted roots\n", file.c_str());
  return 0;
}
