/*
 * Turns the engine name a user gives into an engine or an error message, and rewrites Apertium
 * pair names between three-letter and two-letter language codes. CreateEngine cuts the choice at
 * its first colon into a kind and an argument, checks the argument as that kind needs, and builds
 * the engine; a refusal goes through Refuse. The pair functions search one constant table, kCodes,
 * in both directions. No state is kept between calls, so they may come in any order.
 */
#include "engines/engine_choice.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "engines/apertium_engine.h"
#include "engines/command_engine.h"
#include "engines/pseudo_engine.h"
#include "platform/ascii.h"

namespace engines {
namespace {

// The null engine marks the refusal. An empty `why` leaves out the colon and the reason, so the
// message goes straight to the list.
CreatedEngine Refuse(std::string_view choice, const std::string& why) {
  return {ComPtr<EngineBase>(), "unknown engine \"" + std::string(choice) + "\"" + (why.empty() ? "" : ": " + why) +
                                    "\nengines:\n" + EngineListText()};
}

// ISO 639-3 codes of Apertium's pairs and their two-letter forms.
constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
    {"afr", "af"}, {"ara", "ar"}, {"arg", "an"}, {"ast", "ast"}, {"bel", "be"}, {"ben", "bn"}, {"bre", "br"},
    {"bul", "bg"}, {"cat", "ca"}, {"ces", "cs"}, {"cym", "cy"},  {"dan", "da"}, {"deu", "de"}, {"ell", "el"},
    {"eng", "en"}, {"epo", "eo"}, {"est", "et"}, {"eus", "eu"},  {"fao", "fo"}, {"fas", "fa"}, {"fin", "fi"},
    {"fra", "fr"}, {"gle", "ga"}, {"glg", "gl"}, {"heb", "he"},  {"hbs", "sh"}, {"hin", "hi"}, {"hun", "hu"},
    {"isl", "is"}, {"ita", "it"}, {"kaz", "kk"}, {"lav", "lv"},  {"lit", "lt"}, {"mkd", "mk"}, {"mlt", "mt"},
    {"nld", "nl"}, {"nno", "nn"}, {"nob", "nb"}, {"oci", "oc"},  {"pol", "pl"}, {"por", "pt"}, {"ron", "ro"},
    {"rus", "ru"}, {"slk", "sk"}, {"slv", "sl"}, {"spa", "es"},  {"sqi", "sq"}, {"srd", "sc"}, {"swe", "sv"},
    {"tat", "tt"}, {"tur", "tr"}, {"ukr", "uk"}, {"urd", "ur"},  {"uzb", "uz"}, {"zho", "zh"},
};

// Two letters pass through without a look at the table; "ast" comes back as itself because its row
// says so; another unlisted code gives an empty string.
std::string TwoLetterCode(std::string_view code) {
  if (code.size() == 2) return std::string(code);
  for (auto [three, two] : kCodes) {
    if (three == code) return std::string(two);
  }
  return {};
}

// "eng_US" gives "en-US"; a variant the tag cannot say ("_valencia") is left out.
std::string PairSideTag(std::string_view side) {
  // Without an underscore the position is npos, and substr(0, npos) takes the whole side as the
  // language.
  const size_t underscore = side.find('_');
  std::string tag = TwoLetterCode(side.substr(0, underscore));
  if (tag.empty() || underscore == std::string_view::npos) return tag;
  std::string_view region = side.substr(underscore + 1);
  // Only two capital ASCII letters count as a region: "US" is appended to the tag, while
  // "valencia" is dropped and leaves the bare language.
  const bool isRegion = region.size() == 2 && IsAsciiUpper(region[0]) && IsAsciiUpper(region[1]);
  return isRegion ? tag + "-" + std::string(region) : tag;
}

// The size test skips the row of "ast", whose second column has three letters, so "ast" gives an
// empty string here.
std::string ThreeLetterCode(std::string_view code) {
  for (auto [three, two] : kCodes) {
    if (two == code && two.size() == 2) return std::string(three);
  }
  return {};
}

}  // namespace

// A variant keeps its underscore and moves over unchanged: "es-en_US" gives "spa-eng_US". A pair
// already in three-letter codes gives an empty string, since "eng" matches no two-letter form.
std::string ApertiumThreeLetterPair(std::string_view pair) {
  const size_t dash = pair.find('-');
  if (dash == std::string_view::npos) return {};
  std::string from = ThreeLetterCode(pair.substr(0, dash));
  std::string_view target = pair.substr(dash + 1);
  const size_t underscore = target.find('_');
  std::string to = ThreeLetterCode(target.substr(0, underscore));
  if (from.empty() || to.empty()) return {};
  return from + "-" + to + std::string(underscore == std::string_view::npos ? "" : target.substr(underscore));
}

std::vector<std::string> InstalledApertiumPairs(const std::string& modesFolder) {
  std::vector<std::string> pairs;
  std::error_code failed;
  // Errors go into `failed` instead of being thrown: a folder that cannot be opened gives an empty
  // list, and an error on the way ends the walk with the pairs found so far.
  for (std::filesystem::directory_iterator it(modesFolder, failed), end; !failed && it != end; it.increment(failed)) {
    const std::filesystem::path& file = it->path();
    const std::string stem = file.stem().string();
    // A pair's own mode; the steps of its pipeline have modes of their own ("eng-spa-tagger").
    if (file.extension() == ".mode" && std::count(stem.begin(), stem.end(), '-') == 1) pairs.push_back(stem);
  }
  // A directory is walked in no specified order, so the sort is what makes the list stable.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::pair<std::string, std::string> ApertiumPairLanguages(std::string_view pair) {
  const size_t dash = pair.find('-');
  if (dash == std::string_view::npos) return {};
  // The variant stands at the end of the pair ("spa-eng_US") and belongs to the target.
  return {PairSideTag(pair.substr(0, dash)), PairSideTag(pair.substr(dash + 1))};
}

// Refuse puts this text into its errors, so a new kind or option in CreateEngine needs its line
// here too.
std::string EngineListText() {
  return "  pseudo                 pseudo-translation: accented look-alike letters, marked texts (default)\n"
         "  pseudo:reverse         ... and the words of each sentence in reverse order\n"
         "  pseudo:slow=MS         ... waiting MS milliseconds on every call (pseudo:reverse,slow=200)\n"
         "  apertium:PAIR          Apertium machine translation with an installed pair (apertium:eng-spa)\n"
         "  command:PROGRAM        a program speaking the JSON lines protocol, run with /bin/sh -c\n";
}

CreatedEngine CreateEngine(std::string_view choice, const EngineSettings& settings) {
  // Only the first colon splits, so a command may hold more of them: "command:./x a:b" gives the
  // argument "./x a:b".
  size_t colon = choice.find(':');
  std::string_view kind = choice.substr(0, colon);
  std::string_view argument = colon == std::string_view::npos ? std::string_view() : choice.substr(colon + 1);
  bool hasArgument = colon != std::string_view::npos;

  if (kind == "pseudo") {
    PseudoOptions options;
    if (hasArgument) {
      if (argument.empty()) return Refuse(choice, "no option after \"pseudo:\"");
      // The bound includes the argument's size so that a trailing comma is noticed: "reverse," has
      // size 8, the next round begins at 8, reads an empty option and refuses it.
      for (size_t begin = 0; begin <= argument.size();) {
        size_t comma = argument.find(',', begin);
        std::string_view option =
            argument.substr(begin, comma == std::string_view::npos ? argument.npos : comma - begin);
        if (option == "reverse") {
          options.reverse = true;
        } else if (option.starts_with("slow=")) {
          std::string_view digits = option.substr(5);
          long milliseconds = -1;
          auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), milliseconds);
          // The number must use up all the digits: "200ms" stops at the "m" and is refused, as are
          // an empty value, an overflow and a negative number.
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
    ComPtr<CommandEngine> engine = MakeEngine<CommandEngine>(std::string(argument), settings.timeout);
    // MakeEngine gives null when out of memory, hence the test before the languages are set.
    if (engine) engine->SetLanguages(settings.sourceLanguage, settings.targetLanguage);
    return {ComPtr<EngineBase>(engine.Get()), {}};
  }
  return Refuse(choice, "");
}

}  // namespace engines
