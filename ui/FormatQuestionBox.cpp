/*
 * Builds the text of the sound format question, shows it in a modal box with three buttons and a
 * check box, and turns the clicked button into an answer. The yes-or-no form of the question runs
 * the same box and reduces its answer. The check box starts from the user's settings, and its
 * state outlives the box in Matching, so MatchesLoudness speaks of the latest answer.
 */
#include "ui/FormatQuestionBox.h"

#include "ui/UserSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace qvui {

namespace {

constexpr std::size_t NamesShown = 5;
const QString MatchLoudnessKey = QStringLiteral("MatchLoudness");

} // namespace

std::string FormatQuestionText(const std::vector<qv::TFormatChange>& changes) {
    const bool one = changes.size() == 1;
    std::string text = std::to_string(changes.size()) +
                       (one ? " file differs in sound format from the entry it replaces:"
                            : " files differ in sound format from the entries they replace:");
    // With 7 changes, five lines name files and the line "..." stands for the other two; the count
    // in the first line still says 7.
    for (std::size_t i = 0; i < changes.size() && i < NamesShown; ++i) {
        text += "\n" + changes[i].Name + ": " + changes[i].Entry.Describe() + " -> " +
                changes[i].File.Describe();
    }
    if (changes.size() > NamesShown) {
        text += "\n...";
    }
    return text + (one ? "\nConvert it to its entry's format?"
                       : "\nConvert them to their entries' formats?");
}

// Convert counts as consent here too, so a caller that needs to tell it from Replace must use
// AnswerFormatChanges.
bool TFormatQuestionBox::ReplaceDespiteFormat(const std::vector<qv::TFormatChange>& changes) {
    return AnswerFormatChanges(changes) != qv::EFormatAnswer::Refuse;
}

qv::EFormatAnswer
TFormatQuestionBox::AnswerFormatChanges(const std::vector<qv::TFormatChange>& changes) {
    const std::string text = FormatQuestionText(changes);
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::NoButton, Parent);
    QPushButton* convert = box.addButton(QStringLiteral("Convert"), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton* refuse = box.addButton(QStringLiteral("Don't replace"), QMessageBox::RejectRole);
    box.setDefaultButton(convert);
    // Esc or closing the box counts as a click on this button, so neither replaces anything.
    box.setEscapeButton(refuse);
    auto* match = new QCheckBox(QStringLiteral("&Match loudness"), &box);
    match->setObjectName(QStringLiteral("MatchLoudness"));
    match->setToolTip(QStringLiteral("Converted files get the integrated loudness (EBU R128) of "
                                     "the entries they replace, their true peak at most -1 dBTP"));
    match->setChecked(OpenUserSettings()->value(MatchLoudnessKey, false).toBool());
    box.setCheckBox(match);
    box.exec();
    // Reset first, so that a Replace or a refusal does not keep the loudness choice of an earlier
    // Convert.
    Matching = false;
    if (box.clickedButton() == convert) {
        Matching = match->isChecked();
        // Saved on Convert alone: a check mark changed before another answer is forgotten.
        OpenUserSettings()->setValue(MatchLoudnessKey, Matching);
        return qv::EFormatAnswer::Convert;
    }
    return box.clickedButton() == replace ? qv::EFormatAnswer::Replace : qv::EFormatAnswer::Refuse;
}

} // namespace qvui
