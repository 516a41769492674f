// The program's boxes as korvane shows them (over the page in front, modal to that page only),
// answered by a test: the first box a test waits for goes to answer_, and any box asked while it is
// being answered (a refusal, a note) is closed with Ok and its text noted when it lies over
// questionPage_. A ProgramFixture's SetUp hands prompter() to ShowBoxesThrough and its
// ProgramOptions() takes Options().
#pragma once

#include "console/app/MainProgram.h"
#include "ui/prompter/QtPrompter.h"

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace korv::test {

class PageBoxAnswers {
public:
    platform::Prompter& prompter() { return boxes_; }
    app::MainProgram::Options Options() {
        app::MainProgram::Options options;
        options.setBoxHost = [this](ui::PageBoxHost* host) { boxes_.SetPageBoxHost(host); };
        return options;
    }

    std::function<int(QMessageBox&)> answer_;
    QWidget* questionPage_ = nullptr;
    std::vector<std::string> overTheSamePage_;

private:
    bool asking_ = false;
    ui::QtPrompter boxes_{QStringLiteral("Korvane"), [this](QMessageBox& box) -> int {
                              if (asking_ || !answer_) {
                                  if (questionPage_ && questionPage_->isAncestorOf(&box))
                                      overTheSamePage_.push_back(box.text().toStdString());
                                  return QMessageBox::Ok;
                              }
                              asking_ = true;
                              const int answer = answer_(box);
                              asking_ = false;
                              return answer;
                          }};
};

} // namespace korv::test
