#pragma once

#include <QDateTime>
#include <QString>

// What the empty-day panel says: the day has no meetings (with the caller's
// headline), today's meetings are over, the meetings are loading, or loading
// them failed. Chosen by the agenda.
struct EmptyAgendaKind {
    enum class Case { free, finished, loading, failed };

    Case kind = Case::loading;
    // The headline, already localised; only for `free`.
    QString title;
    // Any instant of the day; only for `free` and `finished`.
    QDateTime day;

    static EmptyAgendaKind free(const QString &title, const QDateTime &day);
    static EmptyAgendaKind finished(const QDateTime &day);
    static EmptyAgendaKind loading();
    static EmptyAgendaKind failed();

    // Same case and equal payloads: titles as text, days as instants.
    bool operator==(const EmptyAgendaKind &other) const;
};
