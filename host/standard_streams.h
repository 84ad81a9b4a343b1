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

// Everything on standard input, to its end; false with the cause.
bool ReadStandardInput(std::string& bytes, std::string& error);
// Writes and flushes; false with the cause.
bool WriteStandardOutput(const std::string& bytes, std::string& error);

}  // namespace host
