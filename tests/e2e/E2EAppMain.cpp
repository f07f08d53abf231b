// The application as the end-to-end test runs it: the shipped entry, after
// the outside services' addresses were taken from the environment so that
// they point at the test's loopback fake servers, and with the test probe
// on the session bus. Built beside the tests only; never installed or
// packaged (the shipped executable is src/main, which reads none of this).
//
//   QV_E2E_GOOGLE_ACCOUNTS_URL  Google sign-in, tokens, revocation, user info
//   QV_E2E_GOOGLE_API_URL       Calendar, Gmail, People
//   QV_E2E_SLACK_API_URL        the Slack Web API
//   QV_E2E_GEOCODING_URL        the geocoder
//   QV_E2E_GOOGLE_CLIENT_ID     the OAuth client id
//   QV_E2E_AI_URL               the AI server
//   QV_E2E_SLACK_RELAY_URL      the Slack sign-in relay
//   QV_E2E_REPORTING_DSN        where error reports go
//   QV_E2E_KEYRING              a JSON file of keyring items (key: base64 value):
//                               the app keeps its secrets in memory, starting
//                               with these, and leaves the desktop's keyring alone
//   QV_E2E_NOTE_WRITE_DELAY_MS  every write of notes.json waits this long on the
//                               file queue (to end the app before one lands)
#include "E2EProbe.h"
#include "testkit/MemorySecretStore.h"

#include "App/AppModel.h"
#include "AppUI/QuorvantaApp.h"
#include "Support/AppInfo.h"
#include "Support/ServiceEndpoints.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <chrono>
#include <thread>

namespace {

void useEnvironment()
{
    using ServiceEndpoints::Service;
    const std::pair<const char *, Service> roots[] = {
        {"QV_E2E_GOOGLE_ACCOUNTS_URL", Service::googleAccounts},
        {"QV_E2E_GOOGLE_API_URL", Service::googleAPIs},
        {"QV_E2E_SLACK_API_URL", Service::slack},
        {"QV_E2E_GEOCODING_URL", Service::geocoding},
    };
    for (const auto &[variable, service] : roots)
        if (qEnvironmentVariableIsSet(variable))
            ServiceEndpoints::setRoot(service, QUrl(qEnvironmentVariable(variable)));

    QVariantMap info;
    QFile file(QStringLiteral(":/quorvanta/buildinfo.json"));
    if (file.open(QIODevice::ReadOnly))
        info = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    const std::pair<const char *, const char *> values[] = {
        {"QV_E2E_GOOGLE_CLIENT_ID", "QVGoogleClientID"},
        {"QV_E2E_AI_URL", "QVAIProxyURL"},
        {"QV_E2E_SLACK_RELAY_URL", "QVSlackAuthURL"},
        {"QV_E2E_REPORTING_DSN", "QVReportingDSN"},
    };
    for (const auto &[variable, key] : values)
        if (qEnvironmentVariableIsSet(variable))
            info.insert(QString::fromLatin1(key), qEnvironmentVariable(variable));
    AppInfo::overrideInfoForTesting(info);

    if (qEnvironmentVariableIsSet("QV_E2E_KEYRING")) {
        auto store = std::make_shared<MemorySecretStore>();
        QFile items(qEnvironmentVariable("QV_E2E_KEYRING"));
        if (items.open(QIODevice::ReadOnly)) {
            const QJsonObject object = QJsonDocument::fromJson(items.readAll()).object();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                store->put(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
        }
        Keychain::replaceSystemStore(std::move(store));
    }
    if (const int delay = qEnvironmentVariableIntValue("QV_E2E_NOTE_WRITE_DELAY_MS"); delay > 0)
        AppModel::setNoteWriteProbeForTesting([delay] { std::this_thread::sleep_for(std::chrono::milliseconds(delay)); });
}

void installProbe() { E2EProbe::install(); }

} // namespace

// Runs as soon as the application object exists, before the app claims its
// name on the bus.
Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char **argv)
{
    useEnvironment();
    return QuorvantaApp::main(argc, argv);
}
