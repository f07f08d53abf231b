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
    QByteArray read(const QString &name) const;
    void remove(const QString &name);
    // Removes every waiting report.
    void clear();

private:
    void enforceCaps(const QString &keep);

    QString m_directory;
    int m_maxFiles;
    qint64 m_maxBytes;
    mutable std::mutex m_lock;
    quint64 m_sequence = 0;
};
