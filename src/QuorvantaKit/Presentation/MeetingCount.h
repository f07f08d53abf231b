#pragma once

#include <QCoreApplication>
#include <QString>

// The caption of a number of meetings: "1 meeting", else "%1 meetings".
class MeetingCount {
    Q_DECLARE_TR_FUNCTIONS(MeetingCount)
public:
    static QString label(qint64 count);
};
