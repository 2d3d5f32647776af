// Checks of the errors the mail components raise.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeinfo>

#include "tcpip.h"

// The error of type E that `f` raises, none when it raises nothing (a failure then, and
// so is an error of a type derived from E). Errors of other types pass on to the test.
template <class E, class F>
std::optional<E> Raised(F&& f) {
  try {
    f();
  } catch (const E& e) {
    EXPECT_TRUE(typeid(e) == typeid(E)) << "an error of a derived type: " << e.what();
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return std::nullopt;
}

template <class E, class F>
std::string MessageOf(F&& f) {
  const std::optional<E> e = Raised<E>(f);
  return e ? e->Message() : "(no error)";
}

// The SMTP server's refusal: its code and its text.
template <class F>
void ExpectRefusal(F&& f, int code, const std::string& text) {
  if (const std::optional<EProtocolError> e = Raised<EProtocolError>(f)) {
    EXPECT_EQ(e->ErrorCode, code);
    EXPECT_EQ(e->ProtocolName, "SMTP");
    EXPECT_EQ(e->Message(), text);
  }
}
