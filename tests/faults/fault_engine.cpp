/*
 * Answers translation calls by upper-casing ASCII letters, and spoils one chosen call in one
 * chosen way, so that a test can see how the caller copes. Each of the three interface methods
 * first has its call counted, which tells it whether this is the call to spoil; otherwise it gives
 * a proper answer. The counters are kept per method and start at one, so the same fault can be
 * aimed at the first call or at a later one. Out parameters are cleared before any other result is
 * decided, so an early return leaves null there.
 */
#include "tests/faults/fault_engine.h"

#include <algorithm>
#include <vector>

#include "engines/run_list.h"
#include "platform/bstr.h"

namespace faults {

// The default takes in the Runs faults and None as well, which is why Count tests for None by
// itself. A new string or list fault needs a case here, or it would be counted against
// TranslateRuns.
FaultMethod MethodOf(Fault fault) {
  switch (fault) {
    case Fault::StringErrorNoText:
    case Fault::StringNull:
    case Fault::StringEmpty:
    case Fault::StringHundredfold:
      return FaultMethod::TranslateString;
    case Fault::ListError:
    case Fault::ListNull:
      return FaultMethod::CreateRunList;
    default:
      return FaultMethod::TranslateRuns;
  }
}

// The names are string literals, so the pointer stays valid. A fault without a case here comes out
// as "?".
const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "None";
    case Fault::StringErrorNoText:
      return "StringErrorNoText";
    case Fault::StringNull:
      return "StringNull";
    case Fault::StringEmpty:
      return "StringEmpty";
    case Fault::StringHundredfold:
      return "StringHundredfold";
    case Fault::RunsError:
      return "RunsError";
    case Fault::RunsErrorWithResult:
      return "RunsErrorWithResult";
    case Fault::RunsFalseWithResult:
      return "RunsFalseWithResult";
    case Fault::RunsNullResult:
      return "RunsNullResult";
    case Fault::RunsEmptyText:
      return "RunsEmptyText";
    case Fault::RunsTooFew:
      return "RunsTooFew";
    case Fault::RunsTooMany:
      return "RunsTooMany";
    case Fault::RunsPastTheEnd:
      return "RunsPastTheEnd";
    case Fault::RunsBeforeTheStart:
      return "RunsBeforeTheStart";
    case Fault::RunsWholeOutside:
      return "RunsWholeOutside";
    case Fault::RunsOverlapping:
      return "RunsOverlapping";
    case Fault::RunsHundredfold:
      return "RunsHundredfold";
    case Fault::ListError:
      return "ListError";
    case Fault::ListNull:
      return "ListNull";
  }
  return "?";
}

// None is left out, since it spoils nothing. The size is part of the type: a new fault needs the
// number raised here and in the declaration, and a number raised without a new entry would
// silently add a zero-valued Fault.
const std::array<Fault, 18>& AllFaults() {
  static const std::array<Fault, 18> faults = {
      Fault::StringErrorNoText,   Fault::StringNull,       Fault::StringEmpty,
      Fault::StringHundredfold,   Fault::RunsError,        Fault::RunsErrorWithResult,
      Fault::RunsFalseWithResult, Fault::RunsNullResult,   Fault::RunsEmptyText,
      Fault::RunsTooFew,          Fault::RunsTooMany,      Fault::RunsPastTheEnd,
      Fault::RunsBeforeTheStart,  Fault::RunsWholeOutside, Fault::RunsOverlapping,
      Fault::RunsHundredfold,     Fault::ListError,        Fault::ListNull};
  return faults;
}

// Changes units in place, so the result is as long as the source and run positions still fit.
// Character references keep their case, since "&AMP;" in place of "&amp;" could change the
// meaning: "a&amp;b" becomes "A&amp;B".
std::u16string FaultEngine::Upper(std::u16string_view text) {
  std::u16string out(text);
  bool inReference = false;
  for (char16_t& unit : out) {
    if (unit == u'&') {
      // A reference lasts until the first unit that is no ASCII letter, digit or '#', usually the
      // semicolon. A bare ampersand therefore shields the letters right after it: "r&d x" becomes
      // "R&d X".
      inReference = true;
    } else if (inReference && !((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                                (unit >= u'0' && unit <= u'9') || unit == u'#')) {
      inReference = false;
    } else if (!inReference && unit >= u'a' && unit <= u'z') {
      unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
  }
  return out;
}

bool FaultEngine::Count(FaultMethod method) {
  // Counting comes before the callers check their arguments, so a call with a null pointer uses up
  // a number too.
  const int number = ++counts_[static_cast<int>(method)];
  const bool fails = fault_ != Fault::None && MethodOf(fault_) == method && number == faultCall_;
  // Once set, this stays set, so it can be asked after the job whether the fault was ever reached.
  delivered_ = delivered_ || fails;
  return fails;
}

namespace {

std::u16string Repeated(const std::u16string& text, int times) {
  std::u16string out;
  out.reserve(text.size() * times);
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The explicit length keeps embedded nulls, and an empty text gives an empty BSTR instead of a
// null one. Whoever receives the string has to free it.
BSTR Allocate(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

}  // namespace

HRESULT FaultEngine::TranslateString(BSTR text, BSTR* translation) {
  const bool fails = Count(FaultMethod::TranslateString);
  if (!translation) return E_POINTER;
  *translation = nullptr;
  // A null BSTR stands for an empty string by COM convention, so it succeeds with a null
  // translation, even on the call picked to fail.
  if (!text) return S_OK;
  const std::u16string good = Upper(std::u16string_view(text, SysStringLen(text)));
  if (!fails) {
    *translation = Allocate(good);
    return S_OK;
  }
  switch (fault_) {
    case Fault::StringErrorNoText:
      return E_FAIL;
    case Fault::StringNull:
      return S_OK;
    case Fault::StringEmpty:
      *translation = SysAllocString(u"");
      return S_OK;
    // Only StringHundredfold is left here, because Count reports failure solely for faults of this
    // method. Five characters come back as 500.
    default:
      *translation = Allocate(Repeated(good, 100));
      return S_OK;
  }
}

HRESULT FaultEngine::TranslateRuns(IFormatRunList* list, IFormatRunList** result) {
  const bool fails = Count(FaultMethod::TranslateRuns);
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!list) return E_POINTER;
  std::u16string source;
  std::vector<engines::RunValues> runs;
  if (FAILED(engines::ReadRunList(list, source, runs))) return E_FAIL;
  std::u16string translated = Upper(source);
  // Equals the source's length too, so runs that no fault touches still fit the translated text.
  const LONG length = static_cast<LONG>(translated.size());
  HRESULT status = S_OK;
  if (fails) {
    switch (fault_) {
      case Fault::RunsError:
        return E_FAIL;
      case Fault::RunsNullResult:
        return S_OK;
      // Unlike RunsError, this goes on to build a full result, which is handed out together with
      // the failure code.
      case Fault::RunsErrorWithResult:
        status = E_FAIL;
        break;
      // S_FALSE passes SUCCEEDED but is not S_OK, which tells apart callers that test for one or
      // the other.
      case Fault::RunsFalseWithResult:
        status = S_FALSE;
        break;
      case Fault::RunsEmptyText:
        translated.clear();
        break;
      case Fault::RunsTooFew:
        if (!runs.empty()) runs.pop_back();
        break;
      // Adds two copies of the first run, or two default ones when there are none: three runs
      // become five.
      case Fault::RunsTooMany:
        runs.push_back(runs.empty() ? engines::RunValues{} : runs[0]);
        runs.push_back(runs.back());
        break;
      // Run 0 stays as it is. With a text of 17, run 1 starts at 19 and run 2 at 20.
      case Fault::RunsPastTheEnd:
        for (size_t i = 1; i < runs.size(); ++i) runs[i].start = length + 1 + static_cast<LONG>(i);
        break;
      // The run's own length is subtracted too, so that its end also lies before the text: run 1
      // with length 4 starts at -6 and ends at -2.
      case Fault::RunsBeforeTheStart:
        for (size_t i = 1; i < runs.size(); ++i) runs[i].start = -runs[i].length - 1 - static_cast<LONG>(i);
        break;
      case Fault::RunsWholeOutside:
        if (!runs.empty()) runs[0].start = length + 5;
        break;
      case Fault::RunsOverlapping:
        for (size_t i = 1; i < runs.size(); ++i) {
          // Each run after run 0 is widened to cover its next neighbour as well, and the last one
          // its previous. From (4, 4) and (13, 4), run 1 becomes (4, 13), and run 2, joined with
          // the widened run 1, becomes (4, 13) too.
          const engines::RunValues& other = runs[i + 1 < runs.size() ? i + 1 : i - 1];
          const LONG from = std::min(runs[i].start, other.start);
          const LONG to = std::max(runs[i].End(), other.End());
          runs[i].start = from;
          runs[i].length = to - from;
        }
        break;
      case Fault::RunsHundredfold:
        translated = Repeated(translated, 100);
        // The first run is stretched over the whole repeated text, while the others keep their
        // places in the first copy.
        if (!runs.empty()) {
          runs[0].start = 0;
          runs[0].length = static_cast<LONG>(translated.size());
        }
        break;
      default:
        break;
    }
  }
  // The list is built from whatever the fault left of the text and runs. Detach then passes the
  // reference to the caller without releasing it.
  ComPtr<engines::RunList> answer = engines::RunList::Make(translated, runs);
  if (!answer) return E_OUTOFMEMORY;
  *result = answer.Detach();
  return status;
}

HRESULT FaultEngine::CreateRunList(IFormatRunList** list) {
  const bool fails = Count(FaultMethod::CreateRunList);
  if (!list) return E_POINTER;
  *list = nullptr;
  // ListNull reports success and leaves the cleared pointer, so a caller that checks only the
  // status is left with a null list.
  if (fails) return fault_ == Fault::ListError ? E_FAIL : S_OK;
  ComPtr<engines::RunList> created = engines::RunList::Make();
  if (!created) return E_OUTOFMEMORY;
  *list = created.Detach();
  return S_OK;
}

}  // namespace faults
