// The exception family used inside the program. Every exception knows its
// type name, which the tool's top-level trap prints before the message.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <stdexcept>
#include <string>

namespace tagwerk {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  // reason: the system's own description of what failed, kept apart from
  // the message so that a caller can show it on its own.
  Exception(const std::string& message, const std::string& reason)
      : std::runtime_error(message), reason_(reason) {}
  virtual const char* ClassName() const { return "Exception"; }
  std::string Message() const { return what(); }
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

#define TONLEIM_EXCEPTION(Name, Base, DefaultMessage)                               \
  class Name : public Base {                                                        \
   public:                                                                          \
    Name() : Base(DefaultMessage) {}                                                \
    explicit Name(const std::string& message) : Base(message) {}                    \
    Name(const std::string& message, const std::string& reason)                     \
        : Base(message, reason) {}                                                  \
    const char* ClassName() const override { return #Name; }                       \
  };

TONLEIM_EXCEPTION(EStreamError, Exception, "Stream error")
TONLEIM_EXCEPTION(EReadError, EStreamError, "Stream read error")
TONLEIM_EXCEPTION(EWriteError, EStreamError, "Stream write error")
TONLEIM_EXCEPTION(EFOpenError, EStreamError, "Cannot open file")
TONLEIM_EXCEPTION(EFCreateError, EStreamError, "Cannot create file")
TONLEIM_EXCEPTION(ERangeError, Exception, "Range check error")
TONLEIM_EXCEPTION(EInOutError, Exception, "I/O error")
TONLEIM_EXCEPTION(EAbstractError, Exception, "Abstract Error")

#undef TONLEIM_EXCEPTION

}  // namespace tagwerk
