#include "engines/engine_choice.h"

#include <charconv>

#include "engines/apertium_engine.h"
#include "engines/command_engine.h"
#include "engines/pseudo_engine.h"

namespace engines {
namespace {

CreatedEngine Refuse(std::string_view choice, const std::string& why) {
  return {ComPtr<EngineBase>(), "unknown engine \"" + std::string(choice) + "\"" + (why.empty() ? "" : ": " + why) +
                                    "\nengines:\n" + EngineListText()};
}

}  // namespace

std::string EngineListText() {
  return "  pseudo                 pseudo-translation: accented look-alike letters, marked texts (default)\n"
         "  pseudo:reverse         ... and the words of each sentence in reverse order\n"
         "  pseudo:slow=MS         ... waiting MS milliseconds on every call (pseudo:reverse,slow=200)\n"
         "  apertium:PAIR          Apertium machine translation with an installed pair (apertium:eng-spa)\n"
         "  command:PROGRAM        a program speaking the JSON lines protocol, run with /bin/sh -c\n";
}

CreatedEngine CreateEngine(std::string_view choice, const EngineSettings& settings) {
  size_t colon = choice.find(':');
  std::string_view kind = choice.substr(0, colon);
  std::string_view argument = colon == std::string_view::npos ? std::string_view() : choice.substr(colon + 1);
  bool hasArgument = colon != std::string_view::npos;

  if (kind == "pseudo") {
    PseudoOptions options;
    if (hasArgument) {
      if (argument.empty()) return Refuse(choice, "no option after \"pseudo:\"");
      for (size_t begin = 0; begin <= argument.size();) {
        size_t comma = argument.find(',', begin);
        std::string_view option = argument.substr(begin, comma == std::string_view::npos ? argument.npos : comma - begin);
        if (option == "reverse") {
          options.reverse = true;
        } else if (option.starts_with("slow=")) {
          std::string_view digits = option.substr(5);
          long milliseconds = -1;
          auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), milliseconds);
          if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || milliseconds < 0 ||
              milliseconds > 600000) {
            return Refuse(choice, "slow= takes milliseconds from 0 to 600000");
          }
          options.delay = std::chrono::milliseconds(milliseconds);
        } else {
          return Refuse(choice, "pseudo has no option \"" + std::string(option) + "\"");
        }
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
      }
    }
    return {ComPtr<EngineBase>(MakeEngine<PseudoEngine>(options).Get()), {}};
  }
  if (kind == "apertium") {
    if (argument.empty()) return Refuse(choice, "apertium needs a language pair (apertium:eng-spa)");
    ApertiumOptions options{std::string(argument), settings.timeout, settings.apertiumModes};
    return {ComPtr<EngineBase>(MakeEngine<ApertiumEngine>(options).Get()), {}};
  }
  if (kind == "command") {
    if (argument.empty()) return Refuse(choice, "command needs a program (command:./my-engine)");
    return {ComPtr<EngineBase>(MakeEngine<CommandEngine>(std::string(argument), settings.timeout).Get()), {}};
  }
  return Refuse(choice, "");
}

}  // namespace engines
