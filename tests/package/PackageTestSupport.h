#pragma once

// Package folders and programs for the package tests, on real files.

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace package::testsupport {

// A fresh temporary folder, open to every user (some runs are
// unprivileged), removed with everything inside.
using Folder = updater::testsupport::TempFolder;

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A package folder with a two-statement script, small client files and the
// sample pictures.
void WriteSmallPackage(const std::string& folder);

// The built programs.
std::string SelfExtractorPath();
std::string BuilderPath();

// Runs a program in a folder and waits for it; its exit code, or -1 when it
// did not end normally. fileSizeLimit: the largest file it may write (its
// disk is full beyond that), 0 for none. unprivileged: it runs as an
// ordinary user when the test runs as root. outputFile: where its standard
// output and error go, empty for ours.
struct RunOptions {
  unsigned long fileSizeLimit = 0;
  bool unprivileged = false;
};
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, const RunOptions& options = {},
               const std::string& outputFile = std::string());

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

}  // namespace package::testsupport
