/*
 * Turns UTF-16 markup into tokens for a tree builder, one per call of Next(). A state machine,
 * Run(), walks the input with pos_ and gathers character data in text_ while it builds a tag,
 * comment, doctype or end of file in token_. When both are ready, the text goes out first and the
 * other token is held for the next call. Both objects are reused, so a returned reference must be
 * read before Next() is called again. Between calls the caller may steer the machine with
 * SetState, SetLastStartTagName and SetCdataAllowed, which affect only input not yet read.
 */
#include "html/tokenizer.h"

#include <unordered_set>

#include "html/character_references.h"
#include "platform/ascii.h"

namespace html {
namespace {

// Lies outside the range of char16_t (0 to 0xFFFF), so it cannot be mistaken for an input
// character. This is why consumed characters are held as int.
constexpr int kEof = -1;
constexpr char16_t kReplacement = 0xFFFD;

// The point at which the machine goes on; it survives from one call of Next() to the next. Several
// states exist only to remember characters that are consumed but not yet written anywhere, such as
// a '<' or the dashes that may close a comment. Leaving such a state without ending the construct
// has to write them back.
enum class State : uint8_t {
  Data,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  TagOpen,
  EndTagOpen,
  TagName,
  RcdataLessThan,
  RcdataEndTagOpen,
  RcdataEndTagName,
  RawtextLessThan,
  RawtextEndTagOpen,
  RawtextEndTagName,
  ScriptDataLessThan,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThan,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThan,
  ScriptDataDoubleEscapeEnd,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen,
  CommentStart,
  CommentStartDash,
  Comment,
  CommentLessThan,
  CommentLessThanBang,
  CommentLessThanBangDash,
  CommentLessThanBangDashDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword,
  BeforeDoctypePublicIdentifier,
  DoctypePublicIdentifierDoubleQuoted,
  DoctypePublicIdentifierSingleQuoted,
  AfterDoctypePublicIdentifier,
  BetweenDoctypePublicAndSystemIdentifiers,
  AfterDoctypeSystemKeyword,
  BeforeDoctypeSystemIdentifier,
  DoctypeSystemIdentifierDoubleQuoted,
  DoctypeSystemIdentifierSingleQuoted,
  AfterDoctypeSystemIdentifier,
  BogusDoctype,
  CdataSection,
  CdataSectionBracket,
  CdataSectionEnd,
  // The end-of-file token has been emitted; every further call emits it again.
  Finished,
};

bool IsHighSurrogate(int c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(int c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes one code point in one to four bytes: U+FFFD becomes EF BF BD, U+1F600 becomes F0 9F 98
// 80. It does not check for surrogates, so callers replace a lone one beforehand.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

// Holds the whole machine. in_ may point into normalized_ and attribute_ into token_, so a
// member-wise copy would point into the old object; the owner keeps it behind a pointer at a fixed
// address.
class Tokenizer::Impl {
 public:
  // Turns each CR LF pair and each lone CR into one LF, so "a\r\nb\rc" is read as "a\nb\nc" and no
  // state has to deal with CR. Input without a CR is not copied: in_ then points at the caller's
  // characters, which must outlive the tokenizer.
  explicit Impl(std::u16string_view input) {
    if (input.find(u'\r') != std::u16string_view::npos) {
      normalized_.reserve(input.size());
      for (size_t i = 0; i < input.size(); ++i) {
        char16_t c = input[i];
        if (c == u'\r') {
          c = u'\n';
          // Skips the LF of a pair, since the CR has already been turned into one.
          if (i + 1 < input.size() && input[i + 1] == u'\n') ++i;
        }
        normalized_.push_back(c);
      }
      input = normalized_;
    }
    // Set only after normalized_ is complete, because push_back could otherwise move the buffer.
    in_ = input.data();
    size_ = input.size();
    text_.kind = TokenKind::Characters;
  }

  // For "ab<i>" the first call returns the characters "ab" and sets held_, and the second returns
  // the start tag without running the machine. The end of file is held back in the same way when
  // text precedes it.
  const Token& Next() {
    if (held_) {
      held_ = false;
      return token_;
    }
    // Safe to reuse only here, once the caller has finished with the previous run of text.
    text_.data.clear();
    const bool tokenReady = Run();
    if (!text_.data.empty()) {
      // When Run() stopped early (false), token_ is not a finished token, so nothing is held and
      // the next call runs the machine again. It stops early only with text gathered, so the
      // return of token_ below is reached with a finished token.
      held_ = tokenReady;
      return text_;
    }
    return token_;
  }

  // Sets the state for the input after the last character consumed; nothing already read is
  // tokenized again. To read an element's content as, say, RCDATA, call this after its start tag
  // was returned and before the next call of Next(), since emitting the tag has put the machine in
  // the data state.
  void SetState(TokenizerState state) {
    // Keeps the end of input final: the calls that follow go on giving the end of file token.
    if (state_ == State::Finished) return;
    switch (state) {
      case TokenizerState::Data:
        state_ = State::Data;
        break;
      case TokenizerState::Rcdata:
        state_ = State::Rcdata;
        break;
      case TokenizerState::Rawtext:
        state_ = State::Rawtext;
        break;
      case TokenizerState::ScriptData:
        state_ = State::ScriptData;
        break;
      case TokenizerState::Plaintext:
        state_ = State::Plaintext;
        break;
      case TokenizerState::CdataSection:
        state_ = State::CdataSection;
        break;
    }
  }

  // Sets the name whose end tag closes RCDATA, RAWTEXT or script data when no start tag came from
  // this input. It must be in lower case, as it is compared with a lowered name; the next start
  // tag emitted replaces it.
  void SetLastStartTagName(std::string_view name) { lastStartTag_.assign(name); }
  // Read at the moment a "<![CDATA[" is met, so the caller has to keep it up to date before each
  // call of Next().
  void SetCdataAllowed(bool allowed) { cdataAllowed_ = allowed; }

 private:
  // Runs the state machine until token_ holds a finished token (true), or until the characters
  // gathered so far must go to the tree builder before the tokenizer can go on (false).
  bool Run();

  // At the end of the input this returns kEof and leaves pos_ alone, so it can be called there
  // repeatedly.
  int Consume() { return pos_ < size_ ? in_[pos_++] : kEof; }
  // Steps back by the one character just consumed. kEof did not move pos_, so it must not be
  // undone; states can therefore hand back whatever they read without testing for the end first.
  void Unconsume(int c) {
    if (c != kEof) --pos_;
  }
  // Moves pos_ past the characters for which `keep` holds and returns where the run began.
  template <typename Keep>
  size_t SkipWhile(Keep keep) {
    // The loop may stop at once, in which case start equals pos_ and AppendRun adds nothing.
    const size_t start = pos_;
    while (pos_ < size_ && keep(in_[pos_])) ++pos_;
    return start;
  }
  // Copies the input from `start` up to pos_ in one go. It has to be called before the next
  // Consume(), which would move pos_ past the character that ended the run.
  void AppendRun(std::u16string& out, size_t start) {
    if (pos_ > start) out.append(in_ + start, pos_ - start);
  }
  // Looks ahead without consuming. pos_ never exceeds size_, so the subtraction cannot wrap
  // around.
  bool LookingAt(std::u16string_view word) const {
    return size_ - pos_ >= word.size() && std::u16string_view(in_ + pos_, word.size()) == word;
  }
  // `word` in lower case.
  bool LookingAtIgnoringCase(std::string_view word) const {
    if (size_ - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      // Only the input is lowered, so a capital letter in `word` would never match.
      if (AsciiLower(in_[pos_ + i]) != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
  }
  // A consumed character that is not ASCII, into a UTF-8 name: a surrogate pair is read whole,
  // a lone surrogate (which UTF-8 cannot hold) becomes U+FFFD.
  void AppendNameCharacter(std::string& name, int c) {
    char32_t code = static_cast<char32_t>(c);
    if (IsHighSurrogate(c) && pos_ < size_ && IsLowSurrogate(in_[pos_])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is consumed here,
      // within the same expression.
      code = 0x10000 + ((code - 0xD800) << 10) + (in_[pos_++] - 0xDC00);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      code = kReplacement;
    }
    AppendUtf8(name, code);
  }

  // Makes token_ an empty token of the given kind. It has to run before anything is written for a
  // new token, because the name, data, identifiers and flags of the last one are still there.
  void ResetToken(TokenKind kind) {
    token_.kind = kind;
    token_.name.clear();
    // The attributes move to spare_ instead of being destroyed, so that their string buffers serve
    // later tags.
    for (TokenAttribute& attribute : token_.attributes) spare_.push_back(std::move(attribute));
    token_.attributes.clear();
    token_.selfClosing = false;
    token_.data.clear();
    token_.hasName = false;
    token_.forceQuirks = false;
    token_.hasPublicId = false;
    token_.hasSystemId = false;
    token_.publicId.clear();
    token_.systemId.clear();
    // The attribute it pointed to has just been moved away. The set of names belongs to a single
    // tag as well and is emptied for the next.
    attribute_ = nullptr;
    attributeRepeated_ = false;
    attributeNames_.clear();
  }
  // Finishes the tag in token_; the caller has already chosen the next state. It returns true so
  // that a state can end Run() with it directly.
  bool EmitTag() {
    // Drops a repeated last attribute, which no BeginAttribute() came after to remove.
    FinishAttribute();
    // End tags go out without attributes or the self-closing flag, whatever the markup had: "</p
    // class=x/>" is emitted as a plain "p" end tag.
    if (token_.kind == TokenKind::EndTag) {
      for (TokenAttribute& attribute : token_.attributes) spare_.push_back(std::move(attribute));
      token_.attributes.clear();
      token_.selfClosing = false;
    } else {
      // Remembered for TextEndTagName(), which lets only an end tag of this name close the text.
      lastStartTag_ = token_.name;
    }
    return true;
  }
  // Resetting token_ discards whatever was being built, so input that stops inside a tag, such as
  // "<div cla", yields no tag at all. Text gathered before it is kept in text_ and still goes out
  // first.
  bool EmitEof() {
    ResetToken(TokenKind::EndOfFile);
    state_ = State::Finished;
    return true;
  }
  // A comment or doctype cut off by the end of the input: it goes out now, the end of file next.
  bool EmitBeforeEof() {
    state_ = State::Finished;
    return true;
  }
  // Emits the doctype marked as quirky. `beforeEof` tells whether the input ended here, in which
  // case the end of file must follow, or a '>' was consumed and data goes on.
  bool EmitForceQuirks(bool beforeEof) {
    token_.forceQuirks = true;
    if (beforeEof) return EmitBeforeEof();
    state_ = State::Data;
    return true;
  }

  void BeginAttribute() {
    // Has to come before the new attribute is added: it removes a repeated one by popping the last
    // element.
    FinishAttribute();
    if (spare_.empty()) {
      token_.attributes.emplace_back();
    } else {
      // Takes a used attribute for its buffers. New ones are made only when none is spare, so
      // their total number stays at the largest count a single tag has needed.
      token_.attributes.push_back(std::move(spare_.back()));
      spare_.pop_back();
      token_.attributes.back().name.clear();
      token_.attributes.back().value.clear();
    }
    // Taken after the vector has grown, since growth may move its elements. It stays valid until
    // the next attribute is added or the token is reset.
    attribute_ = &token_.attributes.back();
    attributeRepeated_ = false;
  }
  // The name is complete: a name the tag already has makes this attribute go once its value is
  // read (the first one wins).
  void EndAttributeName() {
    // The current attribute is the last element, so this counts those before it and the search
    // cannot find the attribute itself.
    const size_t before = token_.attributes.size() - 1;
    const std::string& name = attribute_->name;
    if (before < 16) {
      for (size_t i = 0; i < before; ++i) {
        if (token_.attributes[i].name == name) {
          attributeRepeated_ = true;
          return;
        }
      }
      return;
    }
    // Tags with very many attributes keep a set of the names, so that they stay linear.
    if (attributeNames_.empty()) {
      // Runs once per tag, when 16 attributes already precede the current one. From then on each
      // new name is added by the insert below, which also reports whether it was there before.
      for (size_t i = 0; i < before; ++i) attributeNames_.insert(token_.attributes[i].name);
    }
    attributeRepeated_ = !attributeNames_.insert(name).second;
  }
  // Closes the current attribute and, when its name was a repeat, takes it out of the tag. In "<a
  // x=1 x=2>" the second x is read in full and removed here, which leaves x=1.
  void FinishAttribute() {
    if (attribute_ != nullptr && attributeRepeated_) {
      spare_.push_back(std::move(token_.attributes.back()));
      token_.attributes.pop_back();
    }
    attribute_ = nullptr;
    attributeRepeated_ = false;
  }

  // After an '&' in data, RCDATA or an attribute value: appends what the reference stands for
  // to `out` (or the characters themselves when they are no reference) and moves past them.
  void CharacterReference(std::u16string& out, bool inAttribute);

  // The end tag name states of RCDATA, RAWTEXT and (escaped) script data, which leave the text
  // only for the end tag of the element that opened it. True when a tag was emitted.
  bool TextEndTagName(State textState) {
    // Handles one character per call; the state stays the same while letters arrive, so Run()
    // comes back here. It expects temporary_ to be empty and token_ to be a fresh end tag when the
    // first letter is read.
    const int c = Consume();
    if (IsAsciiAlpha(c)) {
      // The name is kept twice: lowered for the comparison, and as written in case it turns out to
      // be text.
      token_.name.push_back(static_cast<char>(AsciiLower(c)));
      temporary_.push_back(static_cast<char16_t>(c));
      return false;
    }
    // Both tests are needed: the name must be that of the last start tag, and a space, '/' or '>'
    // must follow. After "<title>", "</TITLE>" ends the text, while "</b>" and "</title1>" remain
    // text. With no name remembered, no end tag can match.
    if (!lastStartTag_.empty() && token_.name == lastStartTag_) {
      if (IsAsciiWhitespace(c)) {
        state_ = State::BeforeAttributeName;
        return false;
      }
      if (c == '/') {
        state_ = State::SelfClosingStartTag;
        return false;
      }
      if (c == '>') {
        state_ = State::Data;
        return EmitTag();
      }
    }
    // Not the end tag sought: the "</" and the letters withheld so far return to the text with
    // their original case. The character after them is read again in the text state, since it may
    // itself be a '<'.
    text_.data.append(u"</");
    text_.data.append(temporary_);
    Unconsume(c);
    state_ = textState;
    return false;
  }

  // The "script" test of the double escape states: the letters since '<' or '</'.
  bool TemporaryIsScript() const { return temporary_ == u"script"; }

  // Stays empty unless the input holds a CR; otherwise in_ points into it, so it must not change
  // after construction.
  std::u16string normalized_;
  const char16_t* in_ = nullptr;
  size_t size_ = 0;
  // Index of the next character to read, between 0 and size_.
  size_t pos_ = 0;
  State state_ = State::Data;

  Token text_;         // the run of characters gathered before token_
  Token token_;        // the tag, comment, doctype or end of file being built or emitted
  bool held_ = false;  // token_ is finished and goes out on the next call

  std::string lastStartTag_;  // empty while no start tag has been emitted
  std::u16string temporary_;  // the letters of a possible end tag name or "script"
  bool cdataAllowed_ = false;

  TokenAttribute* attribute_ = nullptr;  // the last of token_.attributes, while being read
  // Set when the current name is complete and acted on when the attribute is finished, so that its
  // value is still read past properly.
  bool attributeRepeated_ = false;
  std::unordered_set<std::string> attributeNames_;
  std::vector<TokenAttribute> spare_;  // attributes of earlier tags, kept for their buffers
};

void Tokenizer::Impl::CharacterReference(std::u16string& out, bool inAttribute) {
  // The '&' is already consumed, so the reader gets what follows it and returns how many of those
  // characters to skip. The state does not change, and the calling state simply goes on after the
  // reference.
  pos_ += ReadCharacterReference(std::u16string_view(in_ + pos_, size_ - pos_), inAttribute, out);
}

// One case for each state of the HTML standard's tokenizer, in its order, so that the two read
// side by side; cut apart, the states would lose the loop they share.
// NOLINTNEXTLINE(readability-function-size)
bool Tokenizer::Impl::Run() {
  // Refers to the string that Next() tests after the run; characters collect here across many
  // states until a token is finished.
  std::u16string& text = text_.data;
  // Each case either returns or leaves the switch, and the loop then handles the new state_. A
  // state that breaks without changing state_ runs again.
  for (;;) {
    switch (state_) {
      case State::Data: {
        // Copies plain characters as one run. What stops it is '<', '&', NUL or the end of the
        // input, so the last branch below can only be the end. The other text states are built in
        // the same way.
        const size_t start = SkipWhile([](char16_t c) { return c != '<' && c != '&' && c != 0; });
        AppendRun(text, start);
        const int c = Consume();
        if (c == '<') {
          state_ = State::TagOpen;
        } else if (c == '&') {
          // The decoded characters go straight to the text and are not scanned again, so a '<'
          // written as a reference cannot open a tag.
          CharacterReference(text, false);
        } else if (c == 0) {
          text.push_back(0);  // the tree builder decides what a NUL in data becomes
        } else {
          return EmitEof();
        }
        break;
      }
      case State::Rcdata: {
        const size_t start = SkipWhile([](char16_t c) { return c != '<' && c != '&' && c != 0; });
        AppendRun(text, start);
        const int c = Consume();
        if (c == '<') {
          state_ = State::RcdataLessThan;
        } else if (c == '&') {
          CharacterReference(text, false);
        } else if (c == 0) {
          // Unlike the data state, a NUL is replaced here and not passed on to the tree builder.
          text.push_back(kReplacement);
        } else {
          return EmitEof();
        }
        break;
      }
      case State::Rawtext:
      case State::ScriptData: {
        // '&' does not stop the run: character references are not decoded in these two states.
        const size_t start = SkipWhile([](char16_t c) { return c != '<' && c != 0; });
        AppendRun(text, start);
        const int c = Consume();
        if (c == '<') {
          state_ = state_ == State::Rawtext ? State::RawtextLessThan : State::ScriptDataLessThan;
        } else if (c == 0) {
          text.push_back(kReplacement);
        } else {
          return EmitEof();
        }
        break;
      }
      // No markup is recognised here, so this state runs to the end of the input.
      case State::Plaintext: {
        const size_t start = SkipWhile([](char16_t c) { return c != 0; });
        AppendRun(text, start);
        if (Consume() == kEof) return EmitEof();
        text.push_back(kReplacement);
        break;
      }

      // The '<' is consumed but not yet in the text. The branches that find no markup have to add
      // it: in "a < b" the space puts '<' into the text and is then read again as data.
      case State::TagOpen: {
        const int c = Consume();
        if (c == '!') {
          state_ = State::MarkupDeclarationOpen;
        } else if (c == '/') {
          state_ = State::EndTagOpen;
        } else if (IsAsciiAlpha(c)) {
          // The first letter is handed back so that the tag name state reads and lowers it like
          // the rest.
          ResetToken(TokenKind::StartTag);
          Unconsume(c);
          state_ = State::TagName;
        } else if (c == '?') {
          ResetToken(TokenKind::Comment);
          // The '?' is handed back and becomes part of the comment: "<?x?>" gives a comment with
          // the data "?x?".
          Unconsume(c);
          state_ = State::BogusComment;
        } else if (c == kEof) {
          text.push_back(u'<');
          return EmitEof();
        } else {
          text.push_back(u'<');
          Unconsume(c);
          state_ = State::Data;
        }
        break;
      }
      case State::EndTagOpen: {
        const int c = Consume();
        if (IsAsciiAlpha(c)) {
          ResetToken(TokenKind::EndTag);
          Unconsume(c);
          state_ = State::TagName;
        } else if (c == '>') {
          // "</>" produces nothing at all, neither text nor a token.
          state_ = State::Data;
        } else if (c == kEof) {
          text.append(u"</");
          return EmitEof();
        } else {
          // An end tag that does not begin with a letter is a comment up to the next '>': "</3>"
          // gives a comment holding "3".
          ResetToken(TokenKind::Comment);
          Unconsume(c);
          state_ = State::BogusComment;
        }
        break;
      }
      case State::TagName: {
        // Reads the whole name in an inner loop. The breaks inside leave only that loop; the one
        // after it leaves the switch.
        std::string& name = token_.name;
        for (;;) {
          const int c = Consume();
          if (IsAsciiLower(c) || IsAsciiDigit(c)) {
            name.push_back(static_cast<char>(c));
          } else if (IsAsciiWhitespace(c)) {
            state_ = State::BeforeAttributeName;
            break;
          } else if (c == '/') {
            state_ = State::SelfClosingStartTag;
            break;
          } else if (c == '>') {
            state_ = State::Data;
            return EmitTag();
          } else if (IsAsciiUpper(c)) {
            name.push_back(static_cast<char>(AsciiLower(c)));
          } else if (c == 0) {
            AppendUtf8(name, kReplacement);
          } else if (c == kEof) {
            // The unfinished tag is dropped along with its name.
            return EmitEof();
          } else {
            // Also takes the remaining ASCII characters, such as ':' or '-', which AppendUtf8
            // writes as a single byte.
            AppendNameCharacter(name, c);
          }
        }
        break;
      }

      case State::RcdataLessThan:
      case State::RawtextLessThan: {
        const bool rcdata = state_ == State::RcdataLessThan;
        const int c = Consume();
        if (c == '/') {
          // TextEndTagName() appends to this. Letters left over from an earlier attempt would
          // otherwise show up in the text.
          temporary_.clear();
          state_ = rcdata ? State::RcdataEndTagOpen : State::RawtextEndTagOpen;
        } else {
          text.push_back(u'<');
          Unconsume(c);
          state_ = rcdata ? State::Rcdata : State::Rawtext;
        }
        break;
      }
      case State::RcdataEndTagOpen:
      case State::RawtextEndTagOpen:
      case State::ScriptDataEndTagOpen:
      case State::ScriptDataEscapedEndTagOpen: {
        const int c = Consume();
        // Only a look at the next character: the first letter must be read by TextEndTagName(),
        // which records it in both spellings.
        Unconsume(c);
        if (IsAsciiAlpha(c)) {
          // Overwrites token_ even though the tag may prove to be text. That loses nothing,
          // because Run() is only entered when no finished token is held.
          ResetToken(TokenKind::EndTag);
          state_ = state_ == State::RcdataEndTagOpen       ? State::RcdataEndTagName
                   : state_ == State::RawtextEndTagOpen    ? State::RawtextEndTagName
                   : state_ == State::ScriptDataEndTagOpen ? State::ScriptDataEndTagName
                                                           : State::ScriptDataEscapedEndTagName;
        } else {
          text.append(u"</");
          state_ = state_ == State::RcdataEndTagOpen       ? State::Rcdata
                   : state_ == State::RawtextEndTagOpen    ? State::Rawtext
                   : state_ == State::ScriptDataEndTagOpen ? State::ScriptData
                                                           : State::ScriptDataEscaped;
        }
        break;
      }
      case State::RcdataEndTagName:
        if (TextEndTagName(State::Rcdata)) return true;
        break;
      case State::RawtextEndTagName:
        if (TextEndTagName(State::Rawtext)) return true;
        break;
      case State::ScriptDataEndTagName:
        if (TextEndTagName(State::ScriptData)) return true;
        break;
      case State::ScriptDataEscapedEndTagName:
        if (TextEndTagName(State::ScriptDataEscaped)) return true;
        break;

      case State::ScriptDataLessThan: {
        const int c = Consume();
        if (c == '/') {
          temporary_.clear();
          state_ = State::ScriptDataEndTagOpen;
        } else if (c == '!') {
          // Written at once, since these characters are script text whether or not an escape
          // begins.
          text.append(u"<!");
          state_ = State::ScriptDataEscapeStart;
        } else {
          text.push_back(u'<');
          Unconsume(c);
          state_ = State::ScriptData;
        }
        break;
      }
      // Both dashes of "<!--" are needed to enter the escaped part; anything else returns to plain
      // script data. The second leads to the dash-dash state, so "<!-->" closes the escape again
      // immediately.
      case State::ScriptDataEscapeStart:
      case State::ScriptDataEscapeStartDash: {
        const int c = Consume();
        if (c == '-') {
          text.push_back(u'-');
          state_ = state_ == State::ScriptDataEscapeStart ? State::ScriptDataEscapeStartDash
                                                          : State::ScriptDataEscapedDashDash;
        } else {
          Unconsume(c);
          state_ = State::ScriptData;
        }
        break;
      }
      case State::ScriptDataEscaped: {
        const size_t start = SkipWhile([](char16_t c) { return c != '-' && c != '<' && c != 0; });
        AppendRun(text, start);
        const int c = Consume();
        if (c == '-') {
          text.push_back(u'-');
          state_ = State::ScriptDataEscapedDash;
        } else if (c == '<') {
          // The '<' is withheld here because an end tag can still close the script from the
          // escaped state.
          state_ = State::ScriptDataEscapedLessThan;
        } else if (c == 0) {
          text.push_back(kReplacement);
        } else {
          return EmitEof();
        }
        break;
      }
      case State::ScriptDataEscapedDash:
      case State::ScriptDataEscapedDashDash: {
        // Tells whether two dashes directly precede, as only then does '>' end the escape. Further
        // dashes keep it true, so "--->" works like "-->".
        const bool dashDash = state_ == State::ScriptDataEscapedDashDash;
        const int c = Consume();
        if (c == '-') {
          text.push_back(u'-');
          state_ = State::ScriptDataEscapedDashDash;
        } else if (c == '<') {
          state_ = State::ScriptDataEscapedLessThan;
        } else if (c == '>' && dashDash) {
          text.push_back(u'>');
          state_ = State::ScriptData;
        } else if (c == 0) {
          text.push_back(kReplacement);
          state_ = State::ScriptDataEscaped;
        } else if (c == kEof) {
          return EmitEof();
        } else {
          text.push_back(static_cast<char16_t>(c));
          state_ = State::ScriptDataEscaped;
        }
        break;
      }
      case State::ScriptDataEscapedLessThan: {
        const int c = Consume();
        if (c == '/') {
          temporary_.clear();
          state_ = State::ScriptDataEscapedEndTagOpen;
        } else if (IsAsciiAlpha(c)) {
          // Starts collecting the letters after '<' to see whether they spell "script". The '<'
          // goes to the text now, because no tag can come of it.
          temporary_.clear();
          text.push_back(u'<');
          Unconsume(c);
          state_ = State::ScriptDataDoubleEscapeStart;
        } else {
          text.push_back(u'<');
          Unconsume(c);
          state_ = State::ScriptDataEscaped;
        }
        break;
      }
      // The two states differ only in direction: the word "script" enters the double escaped part
      // after '<' and leaves it after '</'. In "<!--<script></script>--></script>" the first end
      // tag merely ends the double escape, and the second one closes the element.
      case State::ScriptDataDoubleEscapeStart:
      case State::ScriptDataDoubleEscapeEnd: {
        const bool start = state_ == State::ScriptDataDoubleEscapeStart;
        const int c = Consume();
        if (IsAsciiWhitespace(c) || c == '/' || c == '>') {
          text.push_back(static_cast<char16_t>(c));
          if (start) {
            state_ = TemporaryIsScript() ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
          } else {
            state_ = TemporaryIsScript() ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
          }
        } else if (IsAsciiAlpha(c)) {
          // Lowered for the comparison, while the text keeps the letter as written.
          temporary_.push_back(static_cast<char16_t>(AsciiLower(c)));
          text.push_back(static_cast<char16_t>(c));
        } else {
          // A character such as the '1' in "<script1" rules the word out, so the state falls back
          // to where it came from.
          Unconsume(c);
          state_ = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
        }
        break;
      }
      case State::ScriptDataDoubleEscaped: {
        const size_t start = SkipWhile([](char16_t c) { return c != '-' && c != '<' && c != 0; });
        AppendRun(text, start);
        const int c = Consume();
        if (c == '-') {
          text.push_back(u'-');
          state_ = State::ScriptDataDoubleEscapedDash;
        } else if (c == '<') {
          // Written straight away, unlike in the escaped state: no end tag is recognised here, so
          // the '<' is text in every case.
          text.push_back(u'<');
          state_ = State::ScriptDataDoubleEscapedLessThan;
        } else if (c == 0) {
          text.push_back(kReplacement);
        } else {
          return EmitEof();
        }
        break;
      }
      case State::ScriptDataDoubleEscapedDash:
      case State::ScriptDataDoubleEscapedDashDash: {
        const bool dashDash = state_ == State::ScriptDataDoubleEscapedDashDash;
        const int c = Consume();
        if (c == '-') {
          text.push_back(u'-');
          state_ = State::ScriptDataDoubleEscapedDashDash;
        } else if (c == '<') {
          text.push_back(u'<');
          state_ = State::ScriptDataDoubleEscapedLessThan;
        } else if (c == '>' && dashDash) {
          text.push_back(u'>');
          state_ = State::ScriptData;
        } else if (c == 0) {
          text.push_back(kReplacement);
          state_ = State::ScriptDataDoubleEscaped;
        } else if (c == kEof) {
          return EmitEof();
        } else {
          text.push_back(static_cast<char16_t>(c));
          state_ = State::ScriptDataDoubleEscaped;
        }
        break;
      }
      case State::ScriptDataDoubleEscapedLessThan: {
        const int c = Consume();
        if (c == '/') {
          temporary_.clear();
          text.push_back(u'/');
          state_ = State::ScriptDataDoubleEscapeEnd;
        } else {
          // Nothing has to be restored, as the '<' is already in the text. Handing the character
          // back lets a second '<' start a new attempt.
          Unconsume(c);
          state_ = State::ScriptDataDoubleEscaped;
        }
        break;
      }

      case State::BeforeAttributeName: {
        SkipWhile([](char16_t c) { return IsAsciiWhitespace(c); });
        const int c = Consume();
        if (c == '/' || c == '>' || c == kEof) {
          // The ends of the tag are left to the next state, so that they are handled in one place.
          Unconsume(c);
          state_ = State::AfterAttributeName;
        } else {
          BeginAttribute();
          if (c == '=') {
            // A '=' with no name before it is the first character of the name: "<a =b>" has an
            // attribute called "=b". Handing it back would end an empty name instead.
            attribute_->name.push_back('=');
          } else {
            Unconsume(c);
          }
          state_ = State::AttributeName;
        }
        break;
      }
      case State::AttributeName: {
        // Stays valid throughout the loop, since no attribute is added while a name is being read.
        std::string& name = attribute_->name;
        for (;;) {
          const int c = Consume();
          // The usual name characters go first, ahead of the tests for the ends of the name; the
          // rest of ASCII is taken the same way further down.
          // NOLINTNEXTLINE(bugprone-branch-clone)
          if (IsAsciiLower(c) || c == '-' || IsAsciiDigit(c)) {
            name.push_back(static_cast<char>(c));
          } else if (IsAsciiWhitespace(c) || c == '/' || c == '>' || c == kEof) {
            // Has to run on every way out of the name, as it decides whether the attribute is a
            // repeat. An attribute that ends here without '=' keeps its empty value.
            EndAttributeName();
            Unconsume(c);
            state_ = State::AfterAttributeName;
            break;
          } else if (c == '=') {
            EndAttributeName();
            state_ = State::BeforeAttributeValue;
            break;
          } else if (IsAsciiUpper(c)) {
            name.push_back(static_cast<char>(AsciiLower(c)));
          } else if (c == 0) {
            AppendUtf8(name, kReplacement);
          } else if (c < 0x80) {
            name.push_back(static_cast<char>(c));
          } else {
            AppendNameCharacter(name, c);
          }
        }
        break;
      }
      case State::AfterAttributeName: {
        SkipWhile([](char16_t c) { return IsAsciiWhitespace(c); });
        const int c = Consume();
        if (c == '/') {
          state_ = State::SelfClosingStartTag;
        } else if (c == '=') {
          // Belongs to the name just read, so "a = b" works with spaces. attribute_ is set here:
          // the state before attribute names comes here only for '/', '>' or the end of the input,
          // so a '=' must follow a name.
          state_ = State::BeforeAttributeValue;
        } else if (c == '>') {
          state_ = State::Data;
          return EmitTag();
        } else if (c == kEof) {
          return EmitEof();
        } else {
          // A second name after a space: "a b" gives two attributes, the first with an empty
          // value.
          BeginAttribute();
          Unconsume(c);
          state_ = State::AttributeName;
        }
        break;
      }
      case State::BeforeAttributeValue: {
        SkipWhile([](char16_t c) { return IsAsciiWhitespace(c); });
        const int c = Consume();
        if (c == '"') {
          state_ = State::AttributeValueDoubleQuoted;
        } else if (c == '\'') {
          state_ = State::AttributeValueSingleQuoted;
        } else if (c == '>') {
          // "<a b=>" ends the tag and leaves b with an empty value.
          state_ = State::Data;
          return EmitTag();
        } else {
          // The first character of the value is handed back, as it may be a '&' or NUL that needs
          // its usual treatment. The end of the input is also left to the unquoted state.
          Unconsume(c);
          state_ = State::AttributeValueUnquoted;
        }
        break;
      }
      case State::AttributeValueDoubleQuoted:
      case State::AttributeValueSingleQuoted: {
        const char16_t quote = state_ == State::AttributeValueDoubleQuoted ? u'"' : u'\'';
        std::u16string& value = attribute_->value;
        const size_t start = SkipWhile([quote](char16_t c) { return c != quote && c != '&' && c != 0; });
        AppendRun(value, start);
        const int c = Consume();
        if (c == quote) {
          state_ = State::AfterAttributeValueQuoted;
        } else if (c == '&') {
          // Passes true because a reference in an attribute value is read by different rules than
          // one in text. The state remains, so the value goes on after it.
          CharacterReference(value, true);
        } else if (c == 0) {
          value.push_back(kReplacement);
        } else {
          return EmitEof();
        }
        break;
      }
      case State::AttributeValueUnquoted: {
        std::u16string& value = attribute_->value;
        // A '/' does not stop the run: "<a b=x/>" has the value "x/" and is not self-closing.
        const size_t start =
            SkipWhile([](char16_t c) { return !IsAsciiWhitespace(c) && c != '&' && c != '>' && c != 0; });
        AppendRun(value, start);
        const int c = Consume();
        if (IsAsciiWhitespace(c)) {
          state_ = State::BeforeAttributeName;
        } else if (c == '&') {
          CharacterReference(value, true);
        } else if (c == '>') {
          state_ = State::Data;
          return EmitTag();
        } else if (c == 0) {
          value.push_back(kReplacement);
        } else {
          return EmitEof();
        }
        break;
      }
      case State::AfterAttributeValueQuoted: {
        const int c = Consume();
        if (IsAsciiWhitespace(c)) {
          state_ = State::BeforeAttributeName;
        } else if (c == '/') {
          state_ = State::SelfClosingStartTag;
        } else if (c == '>') {
          state_ = State::Data;
          return EmitTag();
        } else if (c == kEof) {
          return EmitEof();
        } else {
          // A missing space between attributes is tolerated: a="1"b="2" gives both.
          Unconsume(c);
          state_ = State::BeforeAttributeName;
        }
        break;
      }
      case State::SelfClosingStartTag: {
        const int c = Consume();
        if (c == '>') {
          token_.selfClosing = true;
          state_ = State::Data;
          return EmitTag();
        }
        if (c == kEof) return EmitEof();
        // A '/' without '>' directly after it has no effect: "<a / b>" is a tag with the attribute
        // b.
        Unconsume(c);
        state_ = State::BeforeAttributeName;
        break;
      }

      case State::BogusComment: {
        // The state that leads here has already reset token_ to a comment and may have put the
        // first characters into its data.
        std::u16string& data = token_.data;
        const size_t start = SkipWhile([](char16_t c) { return c != '>' && c != 0; });
        AppendRun(data, start);
        const int c = Consume();
        if (c == '>') {
          state_ = State::Data;
          return true;
        }
        if (c == kEof) return EmitBeforeEof();
        data.push_back(kReplacement);
        break;
      }
      case State::MarkupDeclarationOpen: {
        if (LookingAt(u"--")) {
          pos_ += 2;
          ResetToken(TokenKind::Comment);
          state_ = State::CommentStart;
        } else if (LookingAtIgnoringCase("doctype")) {
          // Only the keyword is skipped. token_ is not yet a doctype; the states that follow reset
          // it.
          pos_ += 7;
          state_ = State::Doctype;
        } else if (LookingAt(u"[CDATA[")) {
          // Whether a CDATA section may open depends on the tree builder's current node, which
          // the characters before it may still change: they go out first.
          if (!text.empty()) return false;
          // When the run stopped just above, neither pos_ nor state_ had moved. The next call thus
          // arrives here again with no text gathered and with the value the caller has set by
          // then.
          pos_ += 7;
          if (cdataAllowed_) {
            state_ = State::CdataSection;
          } else {
            ResetToken(TokenKind::Comment);
            // Where no section is allowed, the opening characters become comment data:
            // "<![CDATA[x]]>" gives the comment "[CDATA[x]]".
            token_.data = u"[CDATA[";
            state_ = State::BogusComment;
          }
        } else {
          // Nothing is skipped, so "<!x>" gives a comment holding "x".
          ResetToken(TokenKind::Comment);
          state_ = State::BogusComment;
        }
        break;
      }
      case State::CommentStart: {
        const int c = Consume();
        if (c == '-') {
          state_ = State::CommentStartDash;
        } else if (c == '>') {
          // "<!-->" is a complete, empty comment.
          state_ = State::Data;
          return true;
        } else {
          Unconsume(c);
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentStartDash: {
        const int c = Consume();
        if (c == '-') {
          state_ = State::CommentEnd;
        } else if (c == '>') {
          state_ = State::Data;
          return true;
        } else if (c == kEof) {
          return EmitBeforeEof();
        } else {
          // The dash was withheld because "<!--->" is an empty comment too. Here it is data after
          // all: "<!---a-->" holds "-a".
          token_.data.push_back(u'-');
          Unconsume(c);
          state_ = State::Comment;
        }
        break;
      }
      case State::Comment: {
        std::u16string& data = token_.data;
        const size_t start = SkipWhile([](char16_t c) { return c != '<' && c != '-' && c != 0; });
        AppendRun(data, start);
        const int c = Consume();
        if (c == '<') {
          data.push_back(u'<');
          state_ = State::CommentLessThan;
        } else if (c == '-') {
          // Dashes are not written until it is clear that they do not close the comment. The
          // states that follow carry them: one in the end dash state, two in the end state.
          state_ = State::CommentEndDash;
        } else if (c == 0) {
          data.push_back(kReplacement);
        } else {
          return EmitBeforeEof();
        }
        break;
      }
      // From here on the '<' and '!' are already in the data and only dashes are withheld. A
      // further '<' keeps the state, so that "<<!--" is noticed as well.
      case State::CommentLessThan: {
        const int c = Consume();
        if (c == '!') {
          token_.data.push_back(u'!');
          state_ = State::CommentLessThanBang;
        } else if (c == '<') {
          token_.data.push_back(u'<');
        } else {
          Unconsume(c);
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentLessThanBang: {
        const int c = Consume();
        if (c == '-') {
          state_ = State::CommentLessThanBangDash;
        } else {
          Unconsume(c);
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentLessThanBangDash: {
        const int c = Consume();
        if (c == '-') {
          state_ = State::CommentLessThanBangDashDash;
        } else {
          Unconsume(c);
          // One dash is withheld at this point, which is exactly what the end dash state stands
          // for; it writes the dash and continues the comment.
          state_ = State::CommentEndDash;
        }
        break;
      }
      case State::CommentLessThanBangDashDash:
        // "<!--" nested inside a comment: whatever follows, the comment end state decides.
        state_ = State::CommentEnd;
        break;
      case State::CommentEndDash: {
        const int c = Consume();
        if (c == '-') {
          state_ = State::CommentEnd;
        } else if (c == kEof) {
          // A withheld dash is dropped when the input ends, and the comment goes out with the data
          // it has.
          return EmitBeforeEof();
        } else {
          token_.data.push_back(u'-');
          Unconsume(c);
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentEnd: {
        const int c = Consume();
        if (c == '>') {
          state_ = State::Data;
          return true;
        }
        if (c == '!') {
          state_ = State::CommentEndBang;
        } else if (c == '-') {
          // Of three dashes the first is data and the last two may still close: "<!--a--->" holds
          // "a-".
          token_.data.push_back(u'-');
        } else if (c == kEof) {
          return EmitBeforeEof();
        } else {
          // Two dashes inside a comment are plain data, so both come back before the text goes on.
          token_.data.append(u"--");
          Unconsume(c);
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentEndBang: {
        const int c = Consume();
        if (c == '-') {
          token_.data.append(u"--!");
          // The "--!" is settled as data, while the new dash may begin the real end and so counts
          // as withheld.
          state_ = State::CommentEndDash;
        } else if (c == '>') {
          // "--!>" closes a comment just as "-->" does, and the "--!" does not become data.
          state_ = State::Data;
          return true;
        } else if (c == kEof) {
          return EmitBeforeEof();
        } else {
          token_.data.append(u"--!");
          Unconsume(c);
          state_ = State::Comment;
        }
        break;
      }

      case State::Doctype: {
        const int c = Consume();
        if (c == kEof) {
          // No doctype token has been started on this path, so it must be made before it can be
          // marked.
          ResetToken(TokenKind::Doctype);
          return EmitForceQuirks(true);
        }
        // The space after the keyword is optional: "<!doctypehtml>" still has the name "html".
        if (!IsAsciiWhitespace(c)) Unconsume(c);
        state_ = State::BeforeDoctypeName;
        break;
      }
      case State::BeforeDoctypeName: {
        SkipWhile([](char16_t c) { return IsAsciiWhitespace(c); });
        const int c = Consume();
        // The doctype token begins here, before any of the ways out below. The states after it
        // only add to it.
        ResetToken(TokenKind::Doctype);
        if (c == '>') return EmitForceQuirks(false);
        if (c == kEof) return EmitForceQuirks(true);
        // Separates a doctype with a name from "<!DOCTYPE>", which goes out quirky and without
        // one.
        token_.hasName = true;
        if (c == 0) {
          AppendUtf8(token_.name, kReplacement);
        } else if (c < 0x80) {
          token_.name.push_back(static_cast<char>(AsciiLower(c)));
        } else {
          AppendNameCharacter(token_.name, c);
        }
        state_ = State::DoctypeName;
        break;
      }
      case State::DoctypeName: {
        const int c = Consume();
        if (IsAsciiWhitespace(c)) {
          state_ = State::AfterDoctypeName;
        } else if (c == '>') {
          // A name alone is a complete doctype, so forceQuirks stays false.
          state_ = State::Data;
          return true;
        } else if (c == 0) {
          AppendUtf8(token_.name, kReplacement);
        } else if (c == kEof) {
          return EmitForceQuirks(true);
        } else if (c < 0x80) {
          token_.name.push_back(static_cast<char>(AsciiLower(c)));
        } else {
          AppendNameCharacter(token_.name, c);
        }
        break;
      }
      case State::AfterDoctypeName: {
        SkipWhile([](char16_t c) { return IsAsciiWhitespace(c); });
        if (pos_ == size_) return EmitForceQuirks(true);
        if (in_[pos_] == '>') {
          ++pos_;
          state_ = State::Data;
          return true;
        }
        if (LookingAtIgnoringCase("public")) {
          pos_ += 6;
          state_ = State::AfterDoctypePublicKeyword;
        } else if (LookingAtIgnoringCase("system")) {
          pos_ += 6;
          state_ = State::AfterDoctypeSystemKeyword;
        } else {
          // Any other word after the name makes the page quirky, and the rest up to '>' is
          // skipped.
          token_.forceQuirks = true;
          state_ = State::BogusDoctype;
        }
        break;
      }
      // Four states share this body: public or system, and directly after the keyword or after a
      // space. A quote is accepted in both positions, so PUBLIC"x" works without a space.
      case State::AfterDoctypePublicKeyword:
      case State::BeforeDoctypePublicIdentifier:
      case State::AfterDoctypeSystemKeyword:
      case State::BeforeDoctypeSystemIdentifier: {
        const bool system =
            state_ == State::AfterDoctypeSystemKeyword || state_ == State::BeforeDoctypeSystemIdentifier;
        const bool afterKeyword =
            state_ == State::AfterDoctypePublicKeyword || state_ == State::AfterDoctypeSystemKeyword;
        const int c = Consume();
        if (IsAsciiWhitespace(c)) {
          if (afterKeyword) {
            state_ = system ? State::BeforeDoctypeSystemIdentifier : State::BeforeDoctypePublicIdentifier;
          }
        } else if (c == '"' || c == '\'') {
          if (system) {
            // Set when the quote opens, so an empty identifier ("") can be told from a missing
            // one.
            token_.hasSystemId = true;
            state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted : State::DoctypeSystemIdentifierSingleQuoted;
          } else {
            token_.hasPublicId = true;
            state_ = c == '"' ? State::DoctypePublicIdentifierDoubleQuoted : State::DoctypePublicIdentifierSingleQuoted;
          }
        } else if (c == '>') {
          return EmitForceQuirks(false);
        } else if (c == kEof) {
          return EmitForceQuirks(true);
        } else {
          token_.forceQuirks = true;
          Unconsume(c);
          state_ = State::BogusDoctype;
        }
        break;
      }
      case State::DoctypePublicIdentifierDoubleQuoted:
      case State::DoctypePublicIdentifierSingleQuoted:
      case State::DoctypeSystemIdentifierDoubleQuoted:
      case State::DoctypeSystemIdentifierSingleQuoted: {
        const bool system = state_ == State::DoctypeSystemIdentifierDoubleQuoted ||
                            state_ == State::DoctypeSystemIdentifierSingleQuoted;
        const char16_t quote =
            state_ == State::DoctypePublicIdentifierDoubleQuoted || state_ == State::DoctypeSystemIdentifierDoubleQuoted
                ? u'"'
                : u'\'';
        std::u16string& identifier = system ? token_.systemId : token_.publicId;
        // '>' also stops the run, even inside the quotes. An identifier that was never closed
        // therefore cannot swallow the rest of the page: the doctype ends there, quirky, with what
        // was read so far.
        const size_t start = SkipWhile([quote](char16_t c) { return c != quote && c != '>' && c != 0; });
        AppendRun(identifier, start);
        const int c = Consume();
        if (c == quote) {
          state_ = system ? State::AfterDoctypeSystemIdentifier : State::AfterDoctypePublicIdentifier;
        } else if (c == 0) {
          identifier.push_back(kReplacement);
        } else if (c == '>') {
          return EmitForceQuirks(false);
        } else {
          return EmitForceQuirks(true);
        }
        break;
      }
      case State::AfterDoctypePublicIdentifier:
      case State::BetweenDoctypePublicAndSystemIdentifiers: {
        const int c = Consume();
        if (IsAsciiWhitespace(c)) {
          state_ = State::BetweenDoctypePublicAndSystemIdentifiers;
        } else if (c == '>') {
          // A public identifier without a system identifier is a finished doctype and does not set
          // forceQuirks here.
          state_ = State::Data;
          return true;
        } else if (c == '"' || c == '\'') {
          token_.hasSystemId = true;
          state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted : State::DoctypeSystemIdentifierSingleQuoted;
        } else if (c == kEof) {
          return EmitForceQuirks(true);
        } else {
          token_.forceQuirks = true;
          Unconsume(c);
          state_ = State::BogusDoctype;
        }
        break;
      }
      case State::AfterDoctypeSystemIdentifier: {
        SkipWhile([](char16_t c) { return IsAsciiWhitespace(c); });
        const int c = Consume();
        if (c == '>') {
          state_ = State::Data;
          return true;
        }
        if (c == kEof) return EmitForceQuirks(true);
        // Text after the system identifier is ignored without making the page quirky.
        Unconsume(c);
        state_ = State::BogusDoctype;
        break;
      }
      case State::BogusDoctype: {
        // Skips to '>' without storing anything. forceQuirks goes out as the state leading here
        // left it.
        SkipWhile([](char16_t c) { return c != '>'; });
        if (Consume() == kEof) return EmitBeforeEof();
        state_ = State::Data;
        return true;
      }

      case State::CdataSection: {
        // Only ']' matters in a section: '<', '&' and NUL go to the text unchanged.
        const size_t start = SkipWhile([](char16_t c) { return c != ']'; });
        AppendRun(text, start);
        if (Consume() == kEof) return EmitEof();
        state_ = State::CdataSectionBracket;
        break;
      }
      case State::CdataSectionBracket: {
        const int c = Consume();
        if (c == ']') {
          state_ = State::CdataSectionEnd;
        } else {
          // The single bracket withheld so far was text. The character after it is read again in
          // the section state.
          text.push_back(u']');
          Unconsume(c);
          state_ = State::CdataSection;
        }
        break;
      }
      case State::CdataSectionEnd: {
        const int c = Consume();
        if (c == ']') {
          // With three brackets in a row the first is text and the last two may still close:
          // "x]]]>" gives "x]".
          text.push_back(u']');
        } else if (c == '>') {
          // The closing "]]>" is dropped and the run does not end, so text before, inside and
          // after a section can go out as one token.
          state_ = State::Data;
        } else {
          text.append(u"]]");
          Unconsume(c);
          state_ = State::CdataSection;
        }
        break;
      }

      case State::Finished:
        // Resets token_ each time, so the repeated end of file token is always empty.
        return EmitEof();
    }
  }
}

// The input is not copied here; unless it contains a CR, the caller has to keep it alive as long
// as the tokenizer.
Tokenizer::Tokenizer(std::u16string_view input) : impl_(std::make_unique<Impl>(input)) {}
// Defined here because destroying the unique_ptr needs the complete type Impl.
Tokenizer::~Tokenizer() = default;
const Token& Tokenizer::Next() { return impl_->Next(); }
void Tokenizer::SetState(TokenizerState state) { impl_->SetState(state); }
void Tokenizer::SetLastStartTagName(std::string_view name) { impl_->SetLastStartTagName(name); }
void Tokenizer::SetCdataAllowed(bool allowed) { impl_->SetCdataAllowed(allowed); }

}  // namespace html
