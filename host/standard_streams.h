// The standard streams, as the commands use them: a closed stream, a folder or a full disk is
// an error with its cause, never a silent loss.
//
// GuardStandardStreams runs first in main: a stream that was closed when the program started is
// noted and its descriptor taken by /dev/null, so that no file the program opens later (the
// registry, an output) can take its number and receive what was meant for the stream.
#pragma once

#include <string>

namespace host {

void GuardStandardStreams();
bool StandardStreamWasClosed(int fd);
// The program's exit status once the command gave `status`: a write to standard output or
// error that failed on the way (a closed pipe, a full disk) makes a run that otherwise
// succeeded an input or output error, as a failed output file does.
int StandardStreamsStatus(int status);

// `text` as it may go to a terminal: control characters (ESC, CR, BEL, ..., and the C1 controls
// in UTF-8) are written as \xNN, so that what a page or an engine says cannot move the cursor,
// retitle the window or hide a line. Line breaks and tabs stay.
std::string Printable(const std::string& text);

// Everything on standard input, to its end; false with the cause.
bool ReadStandardInput(std::string& bytes, std::string& error);
// Writes and flushes; false with the cause.
bool WriteStandardOutput(const std::string& bytes, std::string& error);

// Standard input line by line, as it comes (a terminal's lines are answered one by one); a line
// keeps every byte but its closing "\n".
class LineReader {
 public:
  // False with the cause when standard input is closed or a folder.
  bool Ready(std::string& error);
  // False at the end, or on a read error (then error() says what).
  bool Next(std::string& line);
  const std::string& error() const { return error_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool ended_ = false;
  std::string error_;
};

}  // namespace host
