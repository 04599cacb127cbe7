// The message box of the program's own messages and the error box of the platform's failures,
// each behind an interface so that a test can read them without a modal window.
#pragma once

#include "archive/Reporting.h"

#include <string>

class QWidget;

namespace qvui {

class IErrorBox {
public:
    virtual ~IErrorBox() = default;
    // Shows the failure's message and returns when the user has dismissed it.
    virtual void Show(const std::string& message) = 0;
};

// A question with Yes and No.
class IQuestionBox {
public:
    virtual ~IQuestionBox() = default;
    // True when the user answers Yes.
    virtual bool Ask(const std::string& question) = 0;
};

class TYesNoBox final : public IQuestionBox {
public:
    explicit TYesNoBox(QWidget* parent) : Parent(parent) {}
    bool Ask(const std::string& question) override;

private:
    QWidget* Parent;
};

// One text, one "OK" button, no icon, captioned with the application's title.
class TPlainMessageBox final : public qv::IMessageBox {
public:
    explicit TPlainMessageBox(QWidget* parent) : Parent(parent) {}
    void Show(const std::string& text) override;

private:
    QWidget* Parent;
};

// The failure's message with an error icon and "OK".
class TCriticalErrorBox final : public IErrorBox {
public:
    explicit TCriticalErrorBox(QWidget* parent) : Parent(parent) {}
    void Show(const std::string& message) override;

private:
    QWidget* Parent;
};

} // namespace qvui
