#pragma once
// The desktop as the tests see it: message boxes, Yes/No questions, event-log
// lines, the activity symbol and the splash detail are recorded; the clock
// reads a fixed time. Each rig says what one pump() is (a virtual tick, the
// arrival of data).

#include <string>
#include <string_view>
#include <vector>

#include "link/UiPort.h"

namespace kiv::test {

class RecordingUi : public UiPort {
public:
    std::vector<std::string> messages, questions, logs, splash;
    std::vector<int> symbols;
    bool answerYes = true;

    explicit RecordingUi(std::string time = "12:01:07", std::string date = "12-05-2026")
        : m_time(std::move(time)), m_date(std::move(date)) {}

    void message(std::string_view text) override { messages.emplace_back(text); }
    bool askYesNo(std::string_view text) override {
        questions.emplace_back(text);
        return answerYes;
    }
    void log(std::string_view line) override { logs.emplace_back(line); }
    void appendToLastLog(std::string_view s) override {
        if (logs.empty()) logs.emplace_back();
        logs.back() += s;
    }
    size_t logCount() const override { return logs.size(); }
    void appendToLog(size_t index, std::string_view s) override {
        if (index < logs.size()) logs[index] += s;
    }
    std::string timeOfDay() override { return m_time; }
    std::string dateText() override { return m_date; }
    void activity(int symbol) override { symbols.push_back(symbol); }
    void splashDetail(std::string_view text) override { splash.emplace_back(text); }

private:
    std::string m_time, m_date;
};

}  // namespace kiv::test
