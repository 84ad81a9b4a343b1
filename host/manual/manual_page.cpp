/*
 * Builds two texts from the same command and option tables: the manual page in roff and a bash
 * completion script. Both go through the commands and, for each, take the options whose command
 * bits match and that are not hidden, so a new table entry shows up in both. The manual's sections
 * on exit status, environment and files are fixed text and must be kept in step by hand.
 */
#include "host/manual/manual_page.h"

#include "engines/engine_choice.h"
#include "host/option_table.h"

namespace host {
namespace {

// Text for roff: a leading dot or quote would be a request, a backslash an escape, a dash a hyphen.
std::string Roff(const std::string& text) {
  // Use it once on plain text, before any markup is added: a second pass would escape the
  // backslashes of the first.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // The mark \& has no width and moves the dot or quote off the start of the line. It is added
  // after the loop, which would otherwise turn its backslash into \e.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A letter o, the name out and the placeholder FILE give \fB\-o\fR, \fB\-\-out\fR \fIFILE\fR. A
// zero letter or a null placeholder leaves its part out.
std::string OptionHead(const Option& option) {
  std::string head;
  if (option.letter) head += std::string("\\fB\\-") + option.letter + "\\fR, ";
  head += "\\fB\\-\\-" + Roff(option.name) + "\\fR";
  if (option.placeholder) head += " \\fI" + Roff(option.placeholder) + "\\fR";
  return head;
}

// Gives the shell command that lists the words for a value; $current is expanded when the script
// runs, not here. Empty means there is nothing to suggest, or a Choice, whose words BashCompletion
// makes itself.
std::string WordsOfKind(Value value) {
  switch (value) {
    case Value::File:
      return "compgen -f -- \"$current\"";
    case Value::Folder:
      return "compgen -d -- \"$current\"";
    case Value::Engine:
      return "compgen -W 'pseudo pseudo:reverse pseudo:slow= apertium: command:' -- \"$current\"";
    default:
      return "";
  }
}

}  // namespace

std::string ManualPage(const std::string& version) {
  std::string page = ".TH ORVHTML 1 \"\" \"orvhtml " + Roff(version) + "\" \"User Commands\"\n";
  page +=
      ".SH NAME\n"
      "orvhtml \\- translate web pages in place, keeping their markup\n"
      ".SH SYNOPSIS\n";
  for (const CommandInfo& command : AllCommands()) {
    page += ".B orvhtml " + Roff(command.name) + "\n";
    // Operands are tested by their first character, so a command without any needs an empty string
    // in the table, not null.
    if (*command.operands) page += Roff(command.operands) + "\n";
    page += "[\\fIoptions\\fR]\n.br\n";
  }
  page +=
      ".B orvhtml \\-\\-version\n"
      ".SH DESCRIPTION\n"
      "\\fBorvhtml\\fR loads the component libOrvHTMLParser.so through its registry, as any host does, "
      "hands it each page with its frames and a translation engine, and writes the translations back "
      "in place of the text, so that every page keeps its markup and formatting. Folders are walked "
      "to their bottom and translated into a working copy, several pages at once.\n"
      ".SH COMMANDS\n";
  for (const CommandInfo& command : AllCommands()) {
    // The quotes keep the name and the operands together as one heading, although there are blanks
    // between them.
    page += ".SS \"";
    page += Roff(command.name);
    if (*command.operands) {
      page += ' ';
      page += Roff(command.operands);
    }
    page += "\"\n";
    // The full stop is added here, so a summary in the table should not end with one.
    page += Roff(command.summary) + ".\n";
    for (const Option& option : AllOptions()) {
      if (!(option.commands & command.set) || option.hidden) continue;
      page += ".TP\n" + OptionHead(option) + "\n" + Roff(option.help) + "\n";
    }
  }
  // No line break is added before .fi, so the engine list must end with its own; otherwise the
  // request would be printed as text and filling would stay off.
  page += ".SH ENGINES\n.nf\n" + Roff(engines::EngineListText()) + ".fi\n";
  page +=
      ".SH EXIT STATUS\n"
      ".TP\n0\ntranslated\n"
      ".TP\n1\nthe component could not be registered, loaded or created\n"
      ".TP\n2\nusage error\n"
      ".TP\n3\ninput or output error (a page, an output, a standard stream)\n"
      ".TP\n4\nstopped by Ctrl\\-C; nothing was written for the pages being translated\n"
      ".TP\n5\nrefused by a host setting (the message says which and how to clear it)\n"
      ".TP\n6\nengine error: some texts stayed untranslated, or the engine was given up\n"
      ".TP\n130\na second Ctrl\\-C\n"
      ".SH ENVIRONMENT\n"
      ".TP\nORV_REGISTRY_FILE\nthe registry file, when \\-\\-registry is not given\n"
      ".TP\nORV_MEMORY_FILE\nthe translation memory, when \\-\\-memory is not given; \\fBnone\\fR for none\n"
      ".SH FILES\n"
      ".TP\n$XDG_DATA_HOME/orvhtmlparser/registry.db\nthe registry (~/.local/share/...)\n"
      ".TP\n$XDG_CACHE_HOME/orvhtmlparser/memory.db\nthe translation memory (~/.cache/...)\n"
      ".TP\nlib/orvhtml/libOrvHTMLParser.so\nthe component, beside the program's libraries under its prefix; "
      "registered on first use\n";
  return page;
}

std::string BashCompletion() {
  std::string script =
      "# bash completion for orvhtml, made from its option table\n"
      "_orvhtml() {\n"
      "  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "    COMPREPLY=($(compgen -W '";
  // The blank after each name also parts the last one from --help, which follows inside the same
  // quotes.
  for (const CommandInfo& command : AllCommands()) script += std::string(command.name) + " ";
  script +=
      "--help --version' -- \"$current\"))\n"
      "    return\n"
      "  fi\n"
      "  case \"${COMP_WORDS[1]} $previous\" in\n";
  // The values of the options that take one, by their kind.
  for (const CommandInfo& command : AllCommands()) {
    for (const Option& option : AllOptions()) {
      // Flags without a value get no pattern, so the word after one is completed as an option or a
      // file at the end of the script.
      if (!(option.commands & command.set) || option.hidden || option.value == Value::None) continue;
      std::string words = WordsOfKind(option.value);
      if (option.value == Value::Choice) {
        std::string choices = option.choices;
        // Choices of "structured|quick" become compgen -W 'structured quick'. The list stands in
        // single quotes, so a choice cannot contain one.
        for (char& c : choices) {
          if (c == '|') c = ' ';
        }
        words = "compgen -W '" + choices + "' -- \"$current\"";
      }
      // The pattern holds the command and the option before the cursor, since options are matched
      // per command: "translate --out"|"translate -o" when there is a letter.
      std::string patterns = "\"";
      patterns += command.name;
      patterns += std::string(" --") + option.name + "\"";
      if (option.letter) {
        patterns += "|\"";
        patterns += command.name;
        patterns += std::string(" -") + option.letter + "\"";
      }
      script += "    " + patterns + ")";
      // Where there is nothing to suggest, true prints nothing and COMPREPLY stays empty; the
      // return then keeps options and files from being offered as the value.
      script += " COMPREPLY=($(" + (words.empty() ? std::string("true") : words) + ")); return ;;\n";
    }
  }
  script += "  esac\n  case \"${COMP_WORDS[1]}\" in\n";
  for (const CommandInfo& command : AllCommands()) {
    std::string options;
    for (const Option& option : AllOptions()) {
      if (!(option.commands & command.set) || option.hidden) continue;
      options += std::string(" --") + option.name;
    }
    // substr(1) drops the leading blank and throws on an empty string, so each command needs at
    // least one visible option.
    script += "    " + std::string(command.name) + ") local options='" + options.substr(1) + "' ;;\n";
  }
  // An unknown command gets no suggestions. For the others a word that starts with a dash is
  // completed from the options set above, and any other word as a file name.
  script +=
      "    *) return ;;\n"
      "  esac\n"
      "  if [[ $current == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$current\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -f -- \"$current\"))\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _orvhtml orvhtml\n";
  return script;
}

}  // namespace host
