// The boxes and questions that the engine shows while a command's work runs on its own thread:
// each is shown by the GUI thread, and the work waits for the answer. The log's lines so far
// reach the pane first, so that the box comes after the lines that led to it.
#pragma once

#include "archive/Reporting.h"
#include "ui/GuiThread.h"
#include "workflows/FormatCheck.h"

#include <functional>
#include <string>
#include <vector>

namespace qvui {

class TGuiThreadMessageBox final : public qv::IMessageBox {
public:
    TGuiThreadMessageBox(qv::IMessageBox& shown, std::function<void()> beforeShown)
        : Shown(shown), BeforeShown(std::move(beforeShown)) {}
    void Show(const std::string& text) override {
        RunOnGuiThread([&] {
            BeforeShown();
            Shown.Show(text);
        });
    }

private:
    qv::IMessageBox& Shown;
    std::function<void()> BeforeShown;
};

class TGuiThreadFormatQuestion final : public qv::IFormatQuestion {
public:
    TGuiThreadFormatQuestion(qv::IFormatQuestion& asked, std::function<void()> beforeShown)
        : Asked(asked), BeforeShown(std::move(beforeShown)) {}
    bool ReplaceDespiteFormat(const std::vector<qv::TFormatChange>& changes) override {
        bool answer = false;
        RunOnGuiThread([&] {
            BeforeShown();
            answer = Asked.ReplaceDespiteFormat(changes);
        });
        return answer;
    }
    bool OffersConversion() const override { return Asked.OffersConversion(); }
    qv::EFormatAnswer AnswerFormatChanges(const std::vector<qv::TFormatChange>& changes) override {
        qv::EFormatAnswer answer = qv::EFormatAnswer::Refuse;
        RunOnGuiThread([&] {
            BeforeShown();
            answer = Asked.AnswerFormatChanges(changes);
        });
        return answer;
    }

private:
    qv::IFormatQuestion& Asked;
    std::function<void()> BeforeShown;
};

} // namespace qvui
