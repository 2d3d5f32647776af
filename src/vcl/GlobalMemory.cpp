/*
 * Allocates movable global memory and locks it for access, throwing EOutOfResources when either
 * step fails.
 */
#include "GlobalMemory.h"

#include "SysUtils.h"

TGlobalMemory::TGlobalMemory(std::size_t size) : handle_(GlobalAlloc(GMEM_MOVEABLE, size)) {
  if (!handle_) throw EOutOfResources("Out of system resources");
}

void TGlobalMemory::Reset(HGLOBAL handle) {
  if (handle_ && handle_ != handle) GlobalFree(handle_);
  handle_ = handle;
}

TGlobalLock::TGlobalLock(HGLOBAL handle)
    : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {
  // A null handle ends here too; as the constructor throws, the destructor never runs and nothing
  // is unlocked.
  if (!data_) throw EOutOfResources("Out of system resources");
}

TGlobalLock::~TGlobalLock() { GlobalUnlock(handle_); }
