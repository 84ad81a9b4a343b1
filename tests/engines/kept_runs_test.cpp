// Runs with the keep style come back with their text unchanged from every engine of ours, and
// the JSON lines protocol tells its program which runs those are and the languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engines/apertium_engine.h"
#include "engines/command_engine.h"
#include "engines/engine_choice.h"
#include "engines/pseudo_engine.h"
#include "tests/support/temporary_folder.h"

namespace {

using engines::FormattedText;
using engines::RunValues;
using namespace std::chrono_literals;

// Uses the positions of the result, not of the source, because a kept run may move. The run must
// lie inside the text: substr throws when the start is past the end.
std::u16string Slice(const FormattedText& result, size_t d) {
  return result.text.substr(size_t(result.runs[d].start), size_t(result.runs[d].length));
}

// "Run ls -l now": run 1 is the kept "ls -l".
const FormattedText kCommand{u"Run ls -l now.", {{0, 14, 0, 0, -1, 1}, {4, 5, kRunStyleKeep, 1, 0, 0}}};

// Keeping a run means that its characters stay as they are, not its place. The loop checks the
// kept text and that the words around it did change; the exact reversed string is checked
// afterwards.
TEST(KeptRuns, PseudoEnginesKeepTheTextAndMoveItWhole) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "plain");
    ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>(engines::PseudoOptions{reverse});
    FormattedText result;
    ASSERT_EQ(engine->TranslateFormatted(kCommand, result), S_OK);
    ASSERT_EQ(result.runs.size(), 2u);
    EXPECT_EQ(Slice(result, 1), u"ls -l") << Utf16ToUtf8(result.text);
    EXPECT_NE(result.text.find(u"Ŕûñ"), std::u16string::npos) << "the rest is translated: " << Utf16ToUtf8(result.text);
  }
  ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>(engines::PseudoOptions{true});
  FormattedText result;
  engine->TranslateFormatted(kCommand, result);
  // The words change places around the run, but "ls -l" moves as one piece and does not become "-l
  // ls". It starts at 5 here, after the bracket, "ñöŵ" and a space.
  EXPECT_EQ(result.text, u"[ñöŵ ls -l Ŕûñ.]");
}

TEST(KeptRuns, ApertiumCarriesTheTextPastThePipeline) {
  // Needs the installed language pair, so the test is skipped, not failed, on a machine without
  // it.
  if (!std::filesystem::exists("/usr/share/apertium/modes/eng-spa.mode"))
    GTEST_SKIP() << "apertium-eng-spa is not installed";
  ComPtr<engines::ApertiumEngine> engine =
      engines::MakeEngine<engines::ApertiumEngine>(engines::ApertiumOptions{"eng-spa"});
  // Words that the pair would translate, inside and around the kept run.
  const FormattedText source{u"Type the red house here", {{0, 23}, {5, 13, kRunStyleKeep, 1, 0, 0}}};
  ComPtr<engines::RunList> list = engines::RunList::Make(source.text, source.runs);
  ComPtr<IFormatRunList> answer;
  // Goes through the public call, so the result must also pass the base's checks. A refused answer
  // would give back the source with S_OK, which is why the test also looks for "Type" below.
  ASSERT_EQ(engine->TranslateRuns(list.Get(), answer.Out()), S_OK) << engine->LastError();
  FormattedText result;
  engines::ReadRunList(answer.Get(), result.text, result.runs);
  ASSERT_EQ(result.runs.size(), 2u);
  EXPECT_EQ(Slice(result, 1), u"the red house") << Utf16ToUtf8(result.text);
  // Shows that the words outside the run were really translated and that the source was not simply
  // returned.
  EXPECT_EQ(result.text.find(u"Type"), std::u16string::npos) << Utf16ToUtf8(result.text);
}

TEST(KeptRuns, TheCommandProtocolSaysTranslateFalseAndTheLanguages) {
  const TemporaryFolder temporary;
  const std::string& folder = temporary.path();
  const std::string program = folder + "/echo-request";
  // Answers with the request itself as the text, and the runs as they came.
  std::ofstream(program)
      << "#!/usr/bin/env python3\n"
         "import json, sys\n"
         "for line in sys.stdin:\n"
         "    r = json.loads(line)\n"
         "    a = {'text': json.dumps({k: r[k] for k in sorted(r) if k != 'text'}, sort_keys=True)}\n"
         "    if 'runs' in r: a['runs'] = [{'start': 0, 'length': 0} for _ in r['runs']]\n"
         "    print(json.dumps(a), flush=True)\n";
  // The script needs the execute permission to be started by its path. The stream that wrote it
  // was a temporary, so the file is already closed here.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  ComPtr<engines::CommandEngine> engine = engines::MakeEngine<engines::CommandEngine>(program, 10s);
  engine->SetLanguages("en", "pt-BR");
  FormattedText result;
  // Calls the engine's own method and not TranslateRuns: the script answers with runs of length 0
  // at 0, which would not cover the text as the base demands of run 0.
  ASSERT_EQ(engine->TranslateFormatted(kCommand, result), S_OK) << engine->LastError();
  // The script sorts the keys and leaves out the text, so the request can be compared as one
  // string. Only the kept run carries "translate": false; an ordinary run has no such field.
  EXPECT_EQ(Utf16ToUtf8(result.text),
            "{\"from\": \"en\", \"runs\": [{\"length\": 14, \"parent\": -1, \"start\": 0}, "
            "{\"length\": 5, \"parent\": 0, \"start\": 4, \"translate\": false}], \"to\": \"pt-BR\"}");
  std::u16string plain;
  // A plain request has no "runs" field at all, while the languages set once on the engine are
  // sent again.
  ASSERT_EQ(engine->TranslatePlain(u"hello", plain), S_OK);
  EXPECT_EQ(Utf16ToUtf8(plain), "{\"from\": \"en\", \"to\": \"pt-BR\"}");

  ComPtr<engines::CommandEngine> silent = engines::MakeEngine<engines::CommandEngine>(program, 10s);
  ASSERT_EQ(silent->TranslatePlain(u"hello", plain), S_OK);
  EXPECT_EQ(Utf16ToUtf8(plain), "{}") << "no languages, no fields";
  engine.Reset();
  silent.Reset();
}

TEST(KeptRuns, ApertiumPairsNameTheirLanguages) {
  // Three-letter codes become two-letter ones where known, and "xyz" gives an empty name. A suffix
  // such as US is kept as a region, "en-US", but "valencia" is dropped. Without a second half, as
  // in "eng", both names are empty.
  const std::pair<const char*, std::pair<std::string, std::string>> cases[] = {
      {"eng-spa", {"en", "es"}},          {"spa-eng_US", {"es", "en-US"}}, {"en-ca", {"en", "ca"}},
      {"cat-spa_valencia", {"ca", "es"}}, {"xyz-eng", {"", "en"}},         {"eng", {"", ""}},
  };
  for (const auto& [pair, languages] : cases) EXPECT_EQ(engines::ApertiumPairLanguages(pair), languages) << pair;
}

}  // namespace
