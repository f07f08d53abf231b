#pragma once

#include "Services/AI/PrepNote.h"

#include <QString>

#include <optional>

// Where one meeting's prep note stands: a note is shown, the last attempt
// failed (with the text shown to the user), or a generation is running.
// Two states are equal when they have the same case and equal payloads.
class PrepState {
public:
    enum class Kind { ready, failed, loading };

    // A running generation; also the default value.
    PrepState() = default;

    static PrepState ready(PrepNote note);
    static PrepState failed(QString text);
    static PrepState loading() { return PrepState(); }

    Kind kind() const { return m_kind; }
    bool isReady() const { return m_kind == Kind::ready; }
    bool isFailed() const { return m_kind == Kind::failed; }
    bool isLoading() const { return m_kind == Kind::loading; }

    // The note of a ready state; null otherwise.
    const PrepNote *note() const { return m_note ? &*m_note : nullptr; }
    // The failure text of a failed state; empty otherwise.
    const QString &failureText() const { return m_failure; }

    bool operator==(const PrepState &) const = default;

private:
    Kind m_kind = Kind::loading;
    std::optional<PrepNote> m_note;
    QString m_failure;
};
