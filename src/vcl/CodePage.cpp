#include "CodePage.h"

LeadByteSet LeadBytesOf(UINT codePage) {
  LeadByteSet set;
  CPINFO info{};
  if (!GetCPInfo(codePage, &info)) return set;
  for (int i = 0; i + 1 < MAX_LEADBYTES && (info.LeadByte[i] || info.LeadByte[i + 1]); i += 2)
    set.AddRange(info.LeadByte[i], info.LeadByte[i + 1]);
  return set;
}

const LeadByteSet& AnsiLeadBytes() {
  static const LeadByteSet set = LeadBytesOf(CP_ACP);
  return set;
}
