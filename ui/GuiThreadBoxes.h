// The boxes and questions that the engine shows while a command's work runs on its own thread:
// each is shown by the GUI thread, and the work waits for the answer. The log's lines so far
// reach the pane first, so that the box comes after the lines that led to it. A work that the
// window holds waits before its box, which would stand over the window's own question.
#pragma once

#include "archive/Reporting.h"
#include "ui/GuiThread.h"
#include "ui/WorkHold.h"
#include "workflows/FormatCheck.h"

#include <functional>
#include <string>
#include <vector>

namespace qvui {

class TGuiThreadMessageBox final : public qv::IMessageBox {
public:
    TGuiThreadMessageBox(qv::IMessageBox& shown, TWorkHold& hold, std::function<void()> beforeShown)
        : Shown(shown), Hold(hold), BeforeShown(std::move(beforeShown)) {}
    void Show(const std::string& text) override {
        Hold.WaitWhileHeld();
        RunOnGuiThread([&] {
            BeforeShown();
            Shown.Show(text);
        });
    }

private:
    qv::IMessageBox& Shown;
    TWorkHold& Hold;
    std::function<void()> BeforeShown;
};

// answered hears, on the GUI thread, what the user answered about the changes.
class TGuiThreadFormatQuestion final : public qv::IFormatQuestion {
public:
    using TAnswered =
        std::function<void(const std::vector<qv::TFormatChange>& changes, qv::EFormatAnswer)>;
    TGuiThreadFormatQuestion(qv::IFormatQuestion& asked, TWorkHold& hold,
                             std::function<void()> beforeShown, TAnswered answered)
        : Asked(asked), Hold(hold), BeforeShown(std::move(beforeShown)),
          Answered(std::move(answered)) {}
    bool ReplaceDespiteFormat(const std::vector<qv::TFormatChange>& changes) override {
        bool answer = false;
        Hold.WaitWhileHeld();
        RunOnGuiThread([&] {
            BeforeShown();
            answer = Asked.ReplaceDespiteFormat(changes);
            Answered(changes, answer ? qv::EFormatAnswer::Replace : qv::EFormatAnswer::Refuse);
        });
        return answer;
    }
    bool OffersConversion() const override { return Asked.OffersConversion(); }
    qv::EFormatAnswer AnswerFormatChanges(const std::vector<qv::TFormatChange>& changes) override {
        qv::EFormatAnswer answer = qv::EFormatAnswer::Refuse;
        Hold.WaitWhileHeld();
        RunOnGuiThread([&] {
            BeforeShown();
            answer = Asked.AnswerFormatChanges(changes);
            Answered(changes, answer);
        });
        return answer;
    }
    bool MatchesLoudness() const override { return Asked.MatchesLoudness(); }

private:
    qv::IFormatQuestion& Asked;
    TWorkHold& Hold;
    std::function<void()> BeforeShown;
    TAnswered Answered;
};

} // namespace qvui
