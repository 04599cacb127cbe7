// The window's question of a replace whose files differ in sound format from their entries:
// "Convert" (the default), "Replace" as they are, or "Don't replace"; with the check box "Match
// loudness" (remembered in the user's settings), Convert gives every replacement its entry's
// loudness.
#pragma once

#include "workflows/FormatCheck.h"

#include <string>
#include <vector>

class QWidget;

namespace qvui {

// The text of the question: how many files differ, the first few by name.
std::string FormatQuestionText(const std::vector<qv::TFormatChange>& changes);

class TFormatQuestionBox final : public qv::IFormatQuestion {
public:
    explicit TFormatQuestionBox(QWidget* parent) : Parent(parent) {}
    bool ReplaceDespiteFormat(const std::vector<qv::TFormatChange>& changes) override;
    bool OffersConversion() const override { return true; }
    qv::EFormatAnswer AnswerFormatChanges(const std::vector<qv::TFormatChange>& changes) override;
    bool MatchesLoudness() const override { return Matching; }

private:
    QWidget* Parent;
    bool Matching = false; // the last answer was Convert with "Match loudness" checked
};

} // namespace qvui
