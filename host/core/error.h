// Host-side errors. Host implementations are ordinary C++ that throws HostError; the table
// thunks turn it into a raise once every C++ scope of the implementation has been left.
#ifndef HOST_CORE_ERROR_H
#define HOST_CORE_ERROR_H

#include "hostapi/errors.h"
#include "hostapi/hft.h"

#include <stdexcept>
#include <string>

namespace host {

class HostError : public std::runtime_error {
public:
  HostError(LSErrorCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  explicit HostError(LSErrorCode code);
  LSErrorCode code() const { return code_; }

private:
  LSErrorCode code_;
};

// The standard text of a host error code.
std::string errorName(LSErrorCode code);

// Remembers the message that goes with the next raise of `code`, so reports can say more
// than the number.
void noteErrorMessage(LSErrorCode code, const std::string& message);

// The message of the latest raise when it had `code`, else the standard text.
std::string errorMessage(LSErrorCode code);

// One line for a user: "error 0x40000003 (bad parameter): message".
std::string describeError(LSErrorCode code);

// Turns the exception being handled into a host code, noting its message. Call it only from
// inside a catch block.
LSErrorCode codeOfCurrentException() noexcept;

} // namespace host

#endif
