#include "Diagnostics/InstalledProduct.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

class RunningProduct final : public InstalledProduct {
public:
    RunningProduct()
    {
        const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        m_location = locationOf(executable, QDir::homePath(), qEnvironmentVariableIsSet("APPIMAGE"));
    }
    bool isBundled() const override { return m_location != Location::elsewhere; }
    Location location() const override { return m_location; }

private:
    Location m_location;
};

} // namespace

InstalledProduct::~InstalledProduct() = default;

QString InstalledProduct::rawValue(Location location)
{
    switch (location) {
    case Location::installed: return QStringLiteral("installed");
    case Location::diskImage: return QStringLiteral("disk_image");
    case Location::translocated: return QStringLiteral("translocated");
    case Location::elsewhere: return QStringLiteral("elsewhere");
    }
    return QStringLiteral("elsewhere");
}

std::shared_ptr<InstalledProduct> InstalledProduct::current()
{
    static const std::shared_ptr<InstalledProduct> product = std::make_shared<RunningProduct>();
    return product;
}

InstalledProduct::Location InstalledProduct::locationOf(const QString &executablePath, const QString &home,
                                                        bool insideAppImage)
{
    if (insideAppImage)
        return Location::diskImage;
    if (executablePath.startsWith(QLatin1String("/usr/")) || executablePath.startsWith(QLatin1String("/opt/")))
        return Location::installed;
    if (!home.isEmpty() && executablePath.startsWith(QDir(home).filePath(QStringLiteral(".local")) + QLatin1Char('/')))
        return Location::installed;
    return Location::elsewhere;
}
