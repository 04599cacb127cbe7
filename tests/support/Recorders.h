// The event log and the message box of the tests: they keep what the engine reports.
#pragma once

#include "archive/Reporting.h"

#include <functional>
#include <string>
#include <vector>

namespace qvtest {

class TRecordingLog final : public qv::IEventLog {
public:
    void AddLine(const std::string& line) override {
        Lines.push_back(line);
        if (OnLine) {
            OnLine(line);
        }
    }
    std::vector<std::string> Lines;
    // Called after each line is kept: a test acts at an exact step of the engine.
    std::function<void(const std::string&)> OnLine;
};

class TRecordingBox final : public qv::IMessageBox {
public:
    void Show(const std::string& text) override { Texts.push_back(text); }
    std::vector<std::string> Texts;
};

} // namespace qvtest
