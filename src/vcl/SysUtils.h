// Exceptions and text/number conversions of the platform layer. Portable.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// The root of every error the program raises. Its message is what the standard
// error box shows.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

#define SCRIVLO_EXCEPTION(Name, Base) \
  class Name : public Base {          \
   public:                            \
    using Base::Base;                 \
  }

SCRIVLO_EXCEPTION(EConvertError, Exception);
SCRIVLO_EXCEPTION(EInvalidOperation, Exception);
SCRIVLO_EXCEPTION(EComponentError, Exception);
SCRIVLO_EXCEPTION(EStringListError, Exception);
SCRIVLO_EXCEPTION(ERegistryException, Exception);
SCRIVLO_EXCEPTION(EStreamError, Exception);
SCRIVLO_EXCEPTION(EFCreateError, EStreamError);
SCRIVLO_EXCEPTION(EFOpenError, EStreamError);
SCRIVLO_EXCEPTION(EReadError, EStreamError);
SCRIVLO_EXCEPTION(EWriteError, EStreamError);
SCRIVLO_EXCEPTION(EResNotFound, Exception);
SCRIVLO_EXCEPTION(EOutOfResources, Exception);
SCRIVLO_EXCEPTION(EMenuError, Exception);

#undef SCRIVLO_EXCEPTION

// Text to a signed 32-bit number: blanks at the start are skipped, then either an
// optional sign and decimal digits, or "$" and one to eight hexadecimal digits, must
// make up the rest. Hexadecimal gives the 32-bit pattern ("$FFFFFFFF" is -1).
bool TryStrToInt(std::string_view text, int& value);
int StrToIntDef(std::string_view text, int defaultValue);
int StrToInt(std::string_view text);  // EConvertError "'%s' is not a valid integer value"

std::string IntToStr(long long value);
// The magnitude of `value` in decimal with leading zeros up to `width` characters.
std::string PadNumber(int value, int width);
