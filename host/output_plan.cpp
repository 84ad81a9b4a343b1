#include "host/output_plan.h"

#include <cstdio>
#include <filesystem>

#include "host/commands.h"

namespace host {
namespace fs = std::filesystem;

std::string SamePathKey(const std::string& path) {
  std::error_code failed;
  fs::path absolute = fs::absolute(path, failed);
  if (failed) return path;
  fs::path canonical = fs::weakly_canonical(absolute, failed);
  return (failed ? absolute.lexically_normal() : canonical).string();
}

namespace {

// A relative path that stays inside its folder.
bool IsContained(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute()) return false;
  for (const fs::path& part : relative.lexically_normal()) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

bool PlanOutputs(const html::OpenedPage& page, bool fromStandardInput, const OutputChoice& choice,
                 const std::set<std::string>& inputs, std::vector<PlannedOutput>& outputs, std::string& error) {
  outputs.clear();
  bool toStandardOutput = (choice.kind == OutputChoice::Kind::File && choice.path == "-") ||
                          (choice.kind == OutputChoice::Kind::InPlace && fromStandardInput);
  for (size_t i = 0; i < page.documents.size(); ++i) {
    const html::OpenedDocument& opened = page.documents[i];
    const bool top = i == 0;
    std::string path;
    if (toStandardOutput) {
      if (!top) {
        PrintError("warning: frame " + opened.relativePath + " is translated but not saved (the page goes to standard output)");
        continue;
      }
      path = "-";
    } else if (choice.kind == OutputChoice::Kind::InPlace) {
      path = opened.location;
    } else {
      fs::path relative = top && fromStandardInput ? fs::path("stdin.html") : fs::path(opened.relativePath);
      if (!top || choice.kind == OutputChoice::Kind::Folder) {
        if (!IsContained(relative)) {
          error = "frame " + opened.relativePath + " lies outside the page's folder; use --in-place to translate it";
          return false;
        }
      }
      fs::path base = choice.kind == OutputChoice::Kind::Folder ? fs::path(choice.path)
                                                                : fs::path(choice.path).parent_path();
      path = (top && choice.kind == OutputChoice::Kind::File) ? choice.path : (base / relative).string();
    }
    if (path.empty()) {
      error = "document " + opened.relativePath + " has no file to write back to";
      return false;
    }
    if (choice.kind != OutputChoice::Kind::InPlace && path != "-" && inputs.count(SamePathKey(path))) {
      error = "the output " + path + " is an input; choose another place, or --in-place to overwrite the inputs";
      return false;
    }
    outputs.push_back({opened.document, path});
  }
  return true;
}

bool SaveOutputs(const std::vector<PlannedOutput>& outputs, std::string& written, std::string& error) {
  written.clear();
  for (const PlannedOutput& output : outputs) {
    if (output.path == "-") {
      std::string bytes = html::SerializeDocument(output.document.Get());
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        error = "cannot write standard output";
        return false;
      }
      continue;
    }
    std::error_code failed;
    fs::path parent = fs::path(output.path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, failed);
    if (failed) {
      error = "cannot make the folder " + parent.string() + ": " + failed.message();
      return false;
    }
    std::string saveError;
    if (!html::SaveDocumentFile(output.document.Get(), output.path, saveError)) {
      error = "cannot write " + output.path + ": " + saveError;
      return false;
    }
    written += (written.empty() ? "" : ", ") + output.path;
  }
  return true;
}

}  // namespace host
