#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>

// The folder where reports wait until the endpoint has accepted them: one
// JSON file per report (mode 0600) in an owner-only folder, named so that
// names sort by the order of writing. The folder is capped in files and bytes;
// the oldest reports go first. Safe to use from any thread.
class ReportSpool {
public:
    explicit ReportSpool(QString directory, int maxFiles = 100, qint64 maxBytes = 5 * 1024 * 1024);

    const QString &directory() const { return m_directory; }

    // Writes one report; gives its file name, or an empty name when it could not be stored
    // (a write failure, or a single report larger than the byte cap).
    QString write(const QByteArray &json);
    // File names of the waiting reports, oldest first.
    QStringList pending() const;
    // The report's JSON. Empty when it is gone; also empty for what this
    // program never writes (a link, a pipe, another user's file, a file over the
    // byte cap, text that is not a JSON object), which is set aside as
    // "<name>.set-aside", out of the uploads, with a log entry.
    QByteArray read(const QString &name) const;
    void remove(const QString &name);
    // Removes every waiting report, and what was set aside.
    void clear();

private:
    void enforceCaps(const QString &keep);

    QString m_directory;
    int m_maxFiles;
    qint64 m_maxBytes;
    mutable std::mutex m_lock;
    quint64 m_sequence = 0;
};
