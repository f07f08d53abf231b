#pragma once

#include "Platform/BrowserOpener.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

class QProcess;

namespace QuorvantaTest {

// A real browser for end-to-end sign-in tests: every opened address starts a
// headless Chromium with a throw-away profile; all of them are killed when
// the opener goes.
class HeadlessChromium final : public BrowserOpener {
public:
    static inline const QString path = QStringLiteral("/usr/bin/chromium");
    static bool isInstalled();

    ~HeadlessChromium() override;

    bool open(const QUrl &url) override;
    // What the browsers printed so far, for a failing test's message.
    QString output() const;

    QList<QUrl> opened;

private:
    QTemporaryDir m_profile;
    QList<QProcess *> m_processes;
};

} // namespace QuorvantaTest
