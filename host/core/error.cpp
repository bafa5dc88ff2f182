/*
 * Gives error codes their texts and carries a detailed message alongside a raise, which itself
 * passes only a number. codeOfCurrentException turns a C++ exception into a code and notes its
 * message; errorMessage later finds that note by the code. There is a single note for the whole
 * host, so each new one replaces the last.
 */
#include "error.h"

#include <cstdio>
#include <new>

namespace host {
namespace {
LSErrorCode gNotedCode = 0;
std::string gNotedMessage;
// Keeps the initial code 0 from passing for a real note.
bool gHaveNote = false;
} // namespace

// Without a message of its own, the exception carries the standard text.
HostError::HostError(LSErrorCode code) : std::runtime_error(errorName(code)), code_(code) {}

std::string errorName(LSErrorCode code) {
  switch (code) {
  case LSErrNoMemorySure:
  case LSErrNoMemory:
    return "out of memory";
  case LSErrGeneral:
    return "general failure";
  case LSErrBadParameter:
    return "bad parameter";
  case LSErrNotImplemented:
    return "not implemented";
  case LSErrBadHandle:
    return "invalid handle";
  case LSErrAtomTableFull:
    return "the atom table is full";
  case LSErrWalkBudget:
    return "the walk exceeded its step budget: the document's references revisit objects "
           "without end";
  case LSErrTraversalBusy:
    return "a traversal cannot be changed or destroyed from inside its own callbacks";
  case LSErrFrameworkEnded:
    return "the object-inspection framework has ended";
  case LSErrNoDocument:
    return "no document";
  case LSErrDocNoModify:
    return "the document cannot be modified";
  case LSErrDocNoFile:
    return "the document has no file to measure (save it first) or its file is empty";
  case LSErrFileTempPath:
    return "no temporary path";
  case LSErrFileOpen:
    return "the file cannot be opened";
  case LSErrFileNotFound:
    return "file not found";
  case LSErrFileWrite:
    return "write error";
  case LSErrFileRead:
    return "read error";
  case LSErrPDFBadFile:
    return "the file cannot be read as PDF";
  case LSErrPDFNeedPassword:
    return "the document needs a password";
  case LSErrPDFBadObject:
    return "bad object";
  case LSErrDialogLayout:
    return "a dialog layout cannot be read";
  case LSErrDialogNoLayout:
    return "no such dialog layout";
  case LSErrNoSuite:
    return "a dialog-manager suite is missing";
  case LSErrDestSize:
    return "a destination cannot be sized";
  case LSErrDestConvert: // also LSErrCannotSize
    return "an object or destination of a kind that cannot be sized or converted";
  case LSErrAtomNoName:
    return "an atom has no name";
  case LSErrNameTreeKind:
    return "an object of the wrong kind in a name tree";
  case LSErrNameTreeKey:
    return "a name-tree key that is not a string";
  case LSErrNameTreeShape:
    return "a name tree that loops, shares a node or nests too deeply";
  case LSErrStructTreeShape:
    return "a structure tree that loops or nests too deeply";
  case LSErrContentLimit:
    return "page content nests too deeply or holds too many elements";
  case LSErrContentDecode:
    return "a page content stream cannot be decoded";
  default:
    break;
  }
  // Codes not listed above still get a more telling text when they belong to the file system
  // group.
  if (LSErrorSystem(code) == 0x0a) return "file error";
  return "error";
}

void noteErrorMessage(LSErrorCode code, const std::string& message) {
  gNotedCode = code;
  gNotedMessage = message;
  gHaveNote = true;
}

std::string errorMessage(LSErrorCode code) {
  // The note counts only for the code it was made with; any other code gets its standard text.
  // Reading does not clear it, so repeated calls agree.
  if (gHaveNote && gNotedCode == code && !gNotedMessage.empty()) return gNotedMessage;
  return errorName(code);
}

std::string describeError(LSErrorCode code) {
  // The text takes 16 characters, 8 for the prefix and 8 hex digits, plus the terminator.
  char head[32];
  std::snprintf(head, sizeof head, "error 0x%08x", code);
  std::string name = errorName(code);
  std::string message = errorMessage(code);
  std::string out = std::string(head) + " (" + name + ")";
  // The message is left out when it merely repeats the name, so a plain bad parameter is not
  // described twice.
  if (message != name) out += ": " + message;
  return out;
}

LSErrorCode codeOfCurrentException() noexcept {
  try {
    // Rethrows the exception in flight to sort it by type; with none being handled, this would end
    // the program.
    throw;
  } catch (const HostError& e) {
    noteErrorMessage(e.code(), e.what());
    return e.code();
  } catch (const std::bad_alloc&) {
    // Must come before std::exception, its base class, or memory failures would be reported as
    // general ones.
    noteErrorMessage(LSErrNoMemory, "out of memory");
    return LSErrNoMemory;
  } catch (const std::exception& e) {
    noteErrorMessage(LSErrGeneral, e.what());
    return LSErrGeneral;
  } catch (...) {
    noteErrorMessage(LSErrGeneral, "unknown failure");
    return LSErrGeneral;
  }
}

} // namespace host
