/*
 * Decides where the documents of a run are written, and later writes one page's files there.
 * PlanOutputs turns the opened pages and the output choice into one PagePlan per page, giving each
 * file its real path and its way of being written. SavePage later takes one plan, serialises its
 * documents in memory, stages the replaceable ones through StagedFiles, writes to standard output
 * and devices, and renames last. CheckOutputTarget is shared by planning, saving and SaveFile, so
 * a place is judged by one rule at both times.
 */
#include "host/output_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "host/commands.h"
#include "host/leftovers.h"
#include "host/standard_streams.h"

namespace host {
namespace fs = std::filesystem;

namespace {

// Works on the text of the path only, so links are not resolved: in /w, "docs/../a.html" gives
// /w/a.html. When the working folder cannot be read, the path is kept as given, merely normalised.
fs::path Absolute(const std::string& path) {
  std::error_code failed;
  fs::path absolute = fs::absolute(path, failed);
  return (failed ? fs::path(path) : absolute).lexically_normal();
}

// A relative path that stays inside its folder.
bool IsContained(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute()) return false;
  // Normalised first, so that "a/../b.html" passes as "b.html", while "a/../../b.html" becomes
  // "../b.html" and is turned down.
  for (const fs::path& part : relative.lexically_normal()) {
    if (part == "..") return false;
  }
  return true;
}

// Shortens the first folder against each of the others, comparing whole path parts and not
// characters: /site/ab and /site/abc share /site, not /site/ab. Without folders it gives the
// working folder.
fs::path CommonFolder(const std::vector<fs::path>& folders) {
  if (folders.empty()) return Absolute(".");
  fs::path common = folders.front();
  for (const fs::path& folder : folders) {
    fs::path shared;
    auto a = common.begin();
    auto b = folder.begin();
    for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) shared /= *a;
    common = shared;
  }
  return common;
}

// How a document's name reads in messages: relative to the working folder when it lies below it.
std::string Shown(const std::string& location) {
  fs::path relative = Absolute(location).lexically_relative(Absolute("."));
  // From /w, /w/p/f.html reads as "p/f.html"; /x/f.html would read as "../x/f.html", so its full
  // location is shown instead.
  return !relative.empty() && IsContained(relative) ? relative.string() : location;
}

// "-" and the names the system gives standard output: written into whatever it is (a pipe too).
bool NamesStandardOutput(const std::string& path) {
  // Compared as plain text, so "./-" still names a file called "-".
  return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISCHR(mode)) return "a character device";
  return "not a regular file";
}

}  // namespace

// `way` is set only when the answer is true. stat follows links, so it is the kind of the file at
// the end of a link that counts.
bool CheckOutputTarget(const std::string& shown, const std::string& real, bool device, PlannedFile::Way& way,
                       std::string& error) {
  struct stat information {};
  if (::stat(real.c_str(), &information) == 0) {
    if (S_ISREG(information.st_mode)) {
      way = PlannedFile::Way::Replace;
      return true;
    }
    if (device && S_ISCHR(information.st_mode)) {
      way = PlannedFile::Way::WriteInto;
      return true;
    }
    error = "the output " + shown + " exists and is " + KindOfFile(information.st_mode) +
            ", not a file that can be replaced; choose a file name (or -o - for standard output)";
    return false;
  }
  // ENOENT alone means that the place is free. Any other cause, such as a folder that may not be
  // searched, leaves open what stands there, so the output is refused.
  if (errno != ENOENT) {
    error = "cannot use the output " + shown + ": " + std::strerror(errno);
    return false;
  }
  // The nearest folder above it that exists must be a folder.
  for (fs::path above = fs::path(real).parent_path(); !above.empty(); above = above.parent_path()) {
    if (::stat(above.c_str(), &information) == 0) {
      if (S_ISDIR(information.st_mode)) break;
      error =
          "cannot write " + shown + ": " + above.string() + " is " + KindOfFile(information.st_mode) + ", not a folder";
      return false;
    }
    // The parent of the root is the root itself, so without this the walk up would not end.
    if (above == above.root_path()) break;
  }
  way = PlannedFile::Way::Replace;
  return true;
}

// Two passes are needed: the first collects the inputs of all pages, because an output of the
// first page may be an input of the last. Each page must hold at least one document, the top one
// first. On a refusal `plans` can hold the pages planned before it, and `warnings` is added to,
// not cleared.
bool PlanOutputs(const std::vector<PageToPlan>& pages, const OutputChoice& choice, std::vector<PagePlan>& plans,
                 std::vector<std::string>& warnings, std::string& error) {
  plans.clear();
  // Every document opened is an input: its real file, and the name to show for it.
  std::map<std::string, std::string> inputs;
  std::vector<fs::path> pageFolders;
  for (const PageToPlan& page : pages) {
    for (size_t i = 0; i < page.page->documents.size(); ++i) {
      const html::OpenedDocument& document = page.page->documents[i];
      // A page read from standard input has no file of its own to protect; its frames do, and are
      // listed.
      bool standardInput = i == 0 && page.name == "-";
      if (!standardInput)
        inputs.emplace(html::RealPathKey(document.location), i == 0 ? page.name : Shown(document.location));
    }
    // Only the top documents set the common folder. Pages /s/a/1.html and /s/b/2.html give /s, so
    // the first goes to a/1.html below the output folder.
    pageFolders.push_back(Absolute(page.page->documents.front().location).parent_path());
  }
  const fs::path common = CommonFolder(pageFolders);

  std::map<std::string, std::string> targets;  // real output -> the document going there
  for (const PageToPlan& page : pages) {
    PagePlan plan;
    plan.name = page.name;
    const bool fromStandardInput = page.name == "-";
    // A page from standard input has no file to be written over, so in place it goes to standard
    // output.
    bool toStream = (choice.kind == OutputChoice::Kind::File && NamesStandardOutput(choice.path)) ||
                    (choice.kind == OutputChoice::Kind::InPlace && fromStandardInput);
    for (size_t i = 0; i < page.page->documents.size(); ++i) {
      const html::OpenedDocument& opened = page.page->documents[i];
      const bool top = i == 0;
      const std::string source = top ? page.name : Shown(opened.location);
      PlannedFile file;
      file.document = opened.document;
      if (toStream) {
        // Only the top document can go to a stream; a frame costs a warning and not the run.
        if (!top) {
          warnings.push_back("frame " + opened.relativePath + " is translated but not saved (the page goes to " +
                             (NamesStandardOutput(choice.path) || choice.kind == OutputChoice::Kind::InPlace
                                  ? std::string("standard output")
                                  : choice.path) +
                             ")");
          continue;
        }
        file.path = file.shown = "-";
        file.way = PlannedFile::Way::StandardOutput;
        plan.files.push_back(file);
        continue;
      }
      if (choice.kind == OutputChoice::Kind::InPlace) {
        file.shown = top ? page.name : Shown(opened.location);
      } else if (choice.kind == OutputChoice::Kind::Folder) {
        fs::path relative = Absolute(opened.location).lexically_relative(common);
        // A frame can lie above the common folder: with the single page /s/a/1.html, the frame
        // /s/menu.html becomes "../menu.html", which would land outside the output folder.
        if (!IsContained(relative)) {
          error =
              source + " lies outside the folder " + common.string() + " of the pages; use --in-place to translate it";
          return false;
        }
        file.shown = (fs::path(choice.path) / relative).string();
      } else if (top) {
        file.shown = choice.path;
      } else {
        fs::path relative(opened.relativePath);
        if (!IsContained(relative)) {
          error = "frame " + opened.relativePath + " lies outside the page's folder; use --in-place to translate it";
          return false;
        }
        // With the output out/p.html, the frame "f/menu.html" goes to out/f/menu.html.
        file.shown = (fs::path(choice.path).parent_path() / relative).string();
      }
      if (file.shown.empty()) {
        error = "document " + source + " has no file to write back to";
        return false;
      }
      // Both checks below compare real paths, so an output that reaches an input through a link is
      // still found.
      file.path = html::RealPathKey(file.shown);
      const bool namedByO = choice.kind == OutputChoice::Kind::File && top;
      // A device is accepted only for the top document under a name the user gave; a frame or a
      // file in an output folder that meets one is refused.
      if (!CheckOutputTarget(file.shown, file.path, namedByO, file.way, error)) return false;
      if (file.way == PlannedFile::Way::WriteInto) toStream = true;  // its frames have nowhere to go
      if (choice.kind != OutputChoice::Kind::InPlace) {
        if (auto input = inputs.find(file.path); input != inputs.end()) {
          error = "the output " + file.shown + " is the input " + input->second +
                  "; choose another place, or --in-place to overwrite the inputs";
          return false;
        }
      }
      // Frames count too: two pages changed in place that share one frame file clash here.
      // Documents for standard output have left the loop body before this point, so several pages
      // may go there.
      if (auto taken = targets.emplace(file.path, source); !taken.second) {
        error = taken.first->second + " and " + source + " would both be written to " + file.shown +
                "; translate them in separate runs";
        return false;
      }
      plan.files.push_back(file);
    }
    plans.push_back(std::move(plan));
  }
  return true;
}

namespace {

// write may take fewer bytes than offered: of 10000 bytes it may take 4096, and the next call
// starts at byte 4096. An interrupted call is repeated. After a failure errno still holds the
// cause, which the callers put in their message.
bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// An existing character device, opened and written.
bool WriteInto(const PlannedFile& file, const std::string& bytes, std::string& error) {
  // Without O_CREAT, a device that has gone since the check gives an error and not a new plain
  // file. O_NOCTTY keeps a terminal from becoming the controlling terminal of this process.
  int fd = ::open(file.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  bool ok = fd >= 0 && WriteAll(fd, bytes);
  // Kept before close, which may change errno. A failing close is reported only when the writing
  // went well, so the first cause wins.
  int cause = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    cause = errno;
  }
  if (!ok) error = "cannot write " + file.shown + " (" + std::strerror(cause) + ")";
  return ok;
}

// Temporary files beside their targets, renamed into place together; whatever is not renamed
// is removed, with the folders made for it.
class StagedFiles {
 public:
  // Commit empties the name of each temporary it renames, so only the others are unlinked. They go
  // before the folders, and the folders innermost first, because rmdir removes only empty ones.
  ~StagedFiles() {
    for (const Staged& staged : staged_) {
      if (!staged.temporary.empty()) ::unlink(staged.temporary.c_str());
    }
    if (!committed_) {
      for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) ::rmdir(folder->c_str());
    }
  }

  bool Stage(const PlannedFile& file, const std::string& bytes, std::string& error) {
    fs::path target(file.path);
    if (!MakeFolders(target.parent_path(), file.shown, error)) return false;
    // Named with this run's process id: a run killed while saving leaves a file that the next
    // save of the same page knows for a leftover, and removes.
    std::string prefix = ".";  // appended: gcc 12 wrongly warns (-Wrestrict) on "." + std::string&&
    prefix += target.filename().string();
    prefix += ".orvhtml-";
    RemoveLeftovers(target.parent_path().string(), prefix);
    // The temporary stands in the target's own folder because rename cannot move a file to another
    // file system.
    std::string pattern = target.parent_path().string() + "/" + NameForThisRun(prefix) + "XXXXXX";
    // mkstemp writes the name it chose over the X's, so from here `pattern` is the real name of
    // the file.
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
      error =
          "cannot write " + file.shown + ": cannot create a temporary file beside it (" + std::strerror(errno) + ")";
      return false;
    }
    // Noted before the first byte is written, so that the destructor removes the file if a step
    // below fails.
    staged_.push_back({pattern, file.path});
    // Keep the permissions of a page that is being replaced; a new one gets the usual mode.
    struct stat existing {};
    // mkstemp makes the file readable by its owner alone, so the mode has to be set. fchmod does
    // not apply the umask, hence the masking by hand: 022 gives 0644, 077 gives 0600.
    if (::stat(file.path.c_str(), &existing) == 0)
      ::fchmod(fd, existing.st_mode & 07777);
    else
      ::fchmod(fd, 0644 & ~CurrentUmask());
    // fsync brings the bytes to the disk before the rename; otherwise a crash could leave the
    // target's name on a file without its contents.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
      error = "cannot write " + file.shown + " (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    // Some file systems report a failed write only at close, so its answer counts too.
    if (::close(fd) != 0) {
      error = "cannot write " + file.shown + " (" + std::strerror(errno) + ")";
      return false;
    }
    return true;
  }

  // Set before the first rename, `committed_` keeps the new folders even when a later rename
  // fails, since they may already hold finished files.
  bool Commit(std::string& error) {
    committed_ = true;
    for (Staged& staged : staged_) {
      if (::rename(staged.temporary.c_str(), staged.target.c_str()) != 0) {
        error = "cannot replace " + staged.target + " (" + std::strerror(errno) + ")";
        return false;
      }
      staged.temporary.clear();
    }
    return true;
  }

 private:
  // umask tells the old mask only by setting a new one, so the old one is put back at once.
  static mode_t CurrentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }

  // Walks up to the nearest folder that exists, then makes the missing ones from the outside in:
  // for out/a/b with only out there, it collects out/a/b and out/a, and makes out/a first.
  bool MakeFolders(const fs::path& folder, const std::string& shown, std::string& error) {
    std::vector<fs::path> missing;
    for (fs::path above = folder; !above.empty(); above = above.parent_path()) {
      std::error_code failed;
      if (fs::exists(above, failed)) break;
      missing.push_back(above);
      if (above == above.root_path()) break;
    }
    for (auto each = missing.rbegin(); each != missing.rend(); ++each) {
      // EEXIST is no failure: another process may have made the folder since the walk.
      if (::mkdir(each->c_str(), 0777) != 0 && errno != EEXIST) {
        error =
            "cannot write " + shown + ": cannot make the folder " + each->string() + " (" + std::strerror(errno) + ")";
        return false;
      }
      madeFolders_.push_back(*each);
    }
    return true;
  }

  // One file waiting for its rename; an empty `temporary` means that it has been renamed.
  struct Staged {
    std::string temporary;
    std::string target;
  };
  std::vector<Staged> staged_;
  std::vector<fs::path> madeFolders_;
  bool committed_ = false;
};

}  // namespace

bool SavePage(const PagePlan& plan, std::string& written, std::string& error) {
  written.clear();
  std::vector<std::string> texts(plan.files.size());
  // All documents are serialised before the disk is touched, so one that fails costs neither a
  // temporary file nor a folder.
  for (size_t i = 0; i < plan.files.size(); ++i) {
    std::string why;
    std::vector<std::string> notes;
    const bool serialised = html::SerializeDocumentInto(plan.files[i].document.Get(), texts[i], why, &notes);
    // What the save neutralised so that the page reads back as it was translated.
    for (const std::string& note : notes) {
      PrintError((i == 0 ? plan.name : plan.files[i].shown) + ": warning: " + note);
    }
    if (!serialised) {
      error = "cannot save the translation of " + (i == 0 ? plan.name : plan.files[i].shown) + ": " + why +
              "; nothing was written for this page";
      return false;
    }
  }
  StagedFiles staged;
  for (size_t i = 0; i < plan.files.size(); ++i) {
    if (plan.files[i].way != PlannedFile::Way::Replace) continue;
    // What came to the place since the plan (a FIFO, a device) is never replaced either.
    PlannedFile::Way way;
    // `way` is not used afterwards; the call is made for its refusal. Passing false for the device
    // turns down a character device that now stands where a file was planned.
    if (!CheckOutputTarget(plan.files[i].shown, plan.files[i].path, false, way, error) ||
        !staged.Stage(plan.files[i], texts[i], error)) {
      error += "; nothing was written for this page";
      return false;
    }
  }
  // Bytes sent to a stream cannot be taken back, so they go out only after all files are staged.
  // They go before the renames, so that a broken pipe still leaves the old files in place.
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const PlannedFile& file = plan.files[i];
    if (file.way == PlannedFile::Way::StandardOutput) {
      if (!WriteStandardOutput(texts[i], error)) return false;
    } else if (file.way == PlannedFile::Way::WriteInto) {
      if (!WriteInto(file, texts[i], error)) return false;
    }
  }
  if (!staged.Commit(error)) return false;
  // For example "out/p.html, out/f/menu.html"; it stays empty when the page went to standard
  // output.
  for (const PlannedFile& file : plan.files) {
    if (file.way != PlannedFile::Way::StandardOutput) written += (written.empty() ? "" : ", ") + file.shown;
  }
  return true;
}

bool SaveFile(const std::string& name, const std::string& bytes, std::string& error) {
  if (NamesStandardOutput(name)) return WriteStandardOutput(bytes, error);
  PlannedFile file;
  file.shown = name;
  file.path = html::RealPathKey(name);
  if (!CheckOutputTarget(file.shown, file.path, true, file.way, error)) return false;
  if (file.way == PlannedFile::Way::WriteInto) return WriteInto(file, bytes, error);
  StagedFiles staged;
  // Commit runs only after a full Stage; if either fails, the destructor of `staged` removes the
  // temporary.
  return staged.Stage(file, bytes, error) && staged.Commit(error);
}

}  // namespace host
