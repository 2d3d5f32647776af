// One owner for every kind of handle the program holds. A kind names its handle type,
// the value that means "none" and the call that gives a handle back; Handles.h has the
// Windows kinds. An owner frees what it holds when it goes or takes another; moving
// hands the handle on, and the owner moved from then holds none and frees nothing.
#pragma once

#include <utility>

template <class Kind>
class UniqueHandle {
 public:
  using Handle = typename Kind::Handle;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return !(handle_ == Kind::None()); }

  // Frees the handle held (unless it is `handle` itself) and holds `handle`.
  void reset(Handle handle = Kind::None()) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (!(old == Kind::None()) && !(old == handle)) Kind::Close(old);
  }
  // Frees the handle now and says whether the kind's close call succeeded (for the kinds
  // whose close can fail in a way that matters, as a file's can: its last bytes may not
  // reach the disk). Holding none is success.
  bool close() noexcept {
    if (handle_ == Kind::None()) return true;
    return Kind::Close(release());
  }
  // Hands the handle on without freeing it: for the places where the system or
  // another owner takes it over.
  Handle release() noexcept { return std::exchange(handle_, Kind::None()); }

 private:
  Handle handle_ = Kind::None();
};
