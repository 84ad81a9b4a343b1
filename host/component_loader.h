// Loading the component as a real host does: the class is found through the registry by its
// ProgID and created with CoCreateInstance. When the class is not registered (or its file is
// gone), the component file built beside orvhtml is registered first, and the user told once.
#pragma once

#include <string>

#include "outside/component.h"
#include "platform/com_ptr.h"

namespace host {

// The component file beside the running program (<dir of orvhtml>/libOrvHTMLParser.so).
std::string DefaultComponentFile();

// Calls the file's DllRegisterServer or DllUnregisterServer. False with a message on failure.
bool RegisterComponentFile(const std::string& file, bool unregister, std::string& error);

// Creates OrvHTMLParserObj by its ProgID (registering DefaultComponentFile() when needed; then
// `notice` says so, as it says when the registry names another component file than that one).
// Needs CoInitialize on the calling thread. Null with `error` on failure.
ComPtr<IOrvHTMLParserObj> LoadParserObject(std::string& notice, std::string& error);

}  // namespace host
