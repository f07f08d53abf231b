/*
 * Starts one Chromium process per opened address and keeps it in m_processes until the destructor
 * kills and deletes it.
 */
#include "testkit/HeadlessChromium.h"

#include <QFile>
#include <QProcess>

namespace QuorvantaTest {

bool HeadlessChromium::isInstalled()
{
    return QFile::exists(path);
}

HeadlessChromium::~HeadlessChromium()
{
    for (auto *process : m_processes) {
        // The processes are ended here because m_profile is destroyed after this body, and that
        // removes the directory they write to.
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
}

bool HeadlessChromium::open(const QUrl &url)
{
    opened.append(url);
    auto *process = new QProcess();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(path, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + m_profile.path(), url.toString(QUrl::FullyEncoded)});
    m_processes.append(process);
    return process->waitForStarted(10000);
}

QString HeadlessChromium::output() const
{
    QString out;
    // readAll drains each process, so a second call returns only what was printed since the first.
    for (auto *process : m_processes)
        out += QString::fromLocal8Bit(process->readAll());
    return out;
}

} // namespace QuorvantaTest
