// A file error report whose answers the test scripts, recording every error.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "persistence/file_error.h"

namespace tessello::testing {

class ScriptedReporter : public FileErrorReporter {
 public:
  // Answers in order; Cancel once they run out. `beforeAnswer` runs first
  // (to create a missing file before a Retry, for instance).
  explicit ScriptedReporter(std::deque<FileErrorAnswer> answers = {}, std::function<void()> beforeAnswer = {})
      : answers_(std::move(answers)), beforeAnswer_(std::move(beforeAnswer)) {}

  FileErrorAnswer Report(const FileError& error) override {
    errors.push_back(error);
    if (beforeAnswer_) beforeAnswer_();
    if (answers_.empty()) return FileErrorAnswer::Cancel;
    const FileErrorAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  std::vector<FileError> errors;

 private:
  std::deque<FileErrorAnswer> answers_;
  std::function<void()> beforeAnswer_;
};

}  // namespace tessello::testing
