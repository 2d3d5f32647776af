// Movable global memory, as the clipboard and the common dialogs exchange it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <utility>

// Owns one global memory handle (or none) and frees it, unless it was handed on.
class TGlobalMemory {
 public:
  TGlobalMemory() = default;
  // New memory of that size; EOutOfResources when there is none.
  explicit TGlobalMemory(std::size_t size);
  ~TGlobalMemory() { Reset(); }
  TGlobalMemory(const TGlobalMemory&) = delete;
  TGlobalMemory& operator=(const TGlobalMemory&) = delete;

  HGLOBAL Get() const { return handle_; }
  // Takes over `handle` (freeing the one held before, unless it is the same).
  void Reset(HGLOBAL handle = nullptr);
  // Hands the memory on: it is no longer freed here.
  HGLOBAL Release() { return std::exchange(handle_, nullptr); }

 private:
  HGLOBAL handle_ = nullptr;
};

// The memory locked for as long as this object lives.
class TGlobalLock {
 public:
  explicit TGlobalLock(HGLOBAL handle);
  ~TGlobalLock();
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  void* Data() const { return data_; }
  std::size_t Size() const { return GlobalSize(handle_); }

 private:
  HGLOBAL handle_;
  void* data_;
};
