// How the engine reports to its front ends: one line per step to the event log, and its own
// messages (a fixed text followed by a path or a name) to the message box.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class IEventLog {
public:
    virtual ~IEventLog() = default;
    // Appends one line to the log.
    virtual void AddLine(const std::string& line) = 0;
    // For a front end that shows how far a long command is: the entries and bytes that a pass
    // over the archive is to handle, then each entry as it is done. A pass may follow another
    // (the work folder's extraction, then the packing). Nothing by default.
    virtual void WorkAhead(std::int64_t /*entries*/, std::uint64_t /*bytes*/) {}
    virtual void EntryDone(std::uint64_t /*bytes*/) {}
};

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Shows the text and returns when the user has dismissed it.
    virtual void Show(const std::string& text) = 0;
    // A call of the system that failed: fixed + name is the message ("Unable to create " +
    // name); path is the file it was about and error the call's errno value (0: none known), for
    // a front end that tells them. The window shows the message as it is.
    virtual void ShowFailure(const std::string& fixed, const std::string& name,
                             const std::string& path, int error) {
        (void)path;
        (void)error;
        Show(fixed + name);
    }
};

// Reporters that drop what they are told, for callers that want only the result.
class TQuietLog final : public IEventLog {
public:
    void AddLine(const std::string&) override {}
};

class TQuietBox final : public IMessageBox {
public:
    void Show(const std::string&) override {}
};

} // namespace qv
