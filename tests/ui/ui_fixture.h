#pragma once
// Shared set-up for the form-library tests: an application on a fast clock with a recorded
// transcript, answer lines from a string, and a watchdog so that a broken loop fails instead of
// hanging the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/support/json.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/form.h"
#include "ui/headless_front_end.h"
#include "ui/label.h"
#include "ui/timer.h"

namespace zelkor::ui::test {

using zelkor::testing::Json;
using zelkor::testing::parseJson;

class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: the test hung\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

class RecordedTranscript {
 public:
  std::unique_ptr<Transcript> make() {
    return std::make_unique<Transcript>([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  std::vector<std::string> raw() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Every line parsed (a line that is not one JSON object ending in a newline fails), or only
  // those of one event.
  std::vector<Json> events(const std::string& name = {}) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& line : lines_) {
      EXPECT_EQ(line.back(), '\n');
      EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
      Json j = parseJson(line);
      EXPECT_TRUE(j.has("event")) << line;
      if (name.empty() || j["event"].string == name) out.push_back(std::move(j));
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class UiTest : public ::testing::Test {
 protected:
  // A scaled clock: a 3000 ms timer passes in 3 ms.
  platform::SteadyClock clock{1000.0};
  RecordedTranscript transcript;
  std::ostringstream diagnostics;
  Watchdog watchdog{std::chrono::seconds(30)};
  std::unique_ptr<Application> app;

  void start(const std::string& answers = {}, std::unique_ptr<FrontEnd> frontEnd = nullptr,
             bool withAnswers = true) {
    Application::Setup setup;
    setup.clock = &clock;
    setup.frontEnd = std::move(frontEnd);
    setup.transcript = transcript.make();
    if (withAnswers) setup.answers = std::make_unique<AnswerScript>(answers, "answers.txt");
    setup.diagnostics = &diagnostics;
    app = std::make_unique<Application>(std::move(setup));
    app->setTitle("Zelkor");
  }
  void TearDown() override {
    app.reset();
    if (HasFailure())
      for (const auto& e : transcript.raw()) std::fprintf(stderr, "transcript: %s", e.c_str());
  }
};

// A question dialog in the manner of the program's confirmations: the go-on button writes 1
// into the caller's answer, the stop button 0, and closing otherwise leaves it alone.
class QuestionForm : public Form {
 public:
  explicit QuestionForm(Form* owner = nullptr) : Form("TQuestion", owner) {
    setCaption("Update Confirm ...");
    setBorderStyle(BorderStyle::Dialog);
    setBorderIcons(BorderIcons::systemMenuOnly());
    cmdOK.setKind(ButtonKind::Ok);
    cmdOK.setCaption("&Update");
    cmdCancel.setKind(ButtonKind::Cancel);
    cboDrives.setItems({"D: first", "E: second"});
    cmdOK.onClick = [this](Object&) {
      if (answer) *answer = 1;
    };
    cmdCancel.onClick = [this](Object&) {
      if (answer) *answer = 0;
    };
    cboDrives.onChange = [this](Object&) { Label1.setCaption("chose " + cboDrives.text()); };
  }

  unsigned char* answer = nullptr;
  Label Label1{*this, "Label1", "Click the Update button to start the Update."};
  ComboBox cboDrives{*this, "cboDrives"};
  Button cmdOK{*this, "cmdOK"};
  Button cmdCancel{*this, "cmdCancel"};
};

}  // namespace zelkor::ui::test
