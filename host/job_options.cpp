/*
 * Fills the options of a page job from the parsed arguments and stops at the first wrong value,
 * with options left partly filled. The order matters: the engine is set before
 * ReadExtensionChoice, which is handed it, and the languages and the glossary's digest are copied
 * into the engine's settings after the extensions have been read.
 */
#include "host/job_options.h"

#include "host/commands.h"
#include "host/glossary_file.h"
#include "html/charset.h"

namespace host {

bool ReadJobOptions(const ParsedArguments& parsed, JobOptions& options, std::string& problem) {
  options = JobOptions();
  const std::string mode = parsed.Value("mode", kDefaultMode);
  if (mode != "structured" && mode != "quick") {
    problem = "--mode is structured or quick, not \"" + mode + "\"";
    return false;
  }
  options.quick = mode == "quick";
  options.charset = parsed.Value("charset");
  // This is a check alone: the label stays in options as the user wrote it, not in its canonical
  // form.
  if (parsed.Has("charset") && html::CanonicalCharset(options.charset, false).empty()) {
    problem =
        "--charset takes a label of one of the web's encodings (utf-8, windows-1252, iso-8859-2, koi8-r, "
        "shift_jis, gbk, ...), not \"" +
        options.charset + "\"";
    return false;
  }
  if (parsed.Has("timeout") && !ReadTimeout(parsed, options.engineSettings.timeout, problem)) return false;
  if (!ReadStreamOptions(parsed, options.stream, problem)) return false;
  options.engine = parsed.Value("engine", engines::kDefaultEngineSpec);
  if (!ReadExtensionChoice(parsed, options.engine, options.extensions, problem)) return false;
  options.engineSettings.sourceLanguage = options.extensions.sourceLanguage;
  options.engineSettings.targetLanguage = options.extensions.targetLanguage;
  options.engineSettings.answersIdentity = GlossaryIdentity(options.extensions.glossary);
  return true;
}

}  // namespace host
