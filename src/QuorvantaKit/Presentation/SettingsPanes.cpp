/*
 * Keeps the raw name, height and symbol of each settings tab in one table, read through row(); the
 * table's order is also the order of allCases. Titles sit in a separate switch, where tr() gets
 * the literals that translation tools extract. A new pane therefore needs both a row and a title
 * case.
 */
#include "Presentation/SettingsPanes.h"

namespace {

struct Row {
    SettingsPanes::Pane pane;
    const char *raw;
    int height;
    const char *symbol;
};

// One row per tab, in tab order.
const Row rows[] = {
    {SettingsPanes::Pane::general, "general", 600, "gearshape"},
    {SettingsPanes::Pane::accounts, "accounts", 450, "person.crop.circle"},
    {SettingsPanes::Pane::alerts, "alerts", 640, "bell.badge"},
    {SettingsPanes::Pane::ai, "ai", 590, "kavri"},
    {SettingsPanes::Pane::about, "about", 460, "info.circle"},
};

const Row &row(SettingsPanes::Pane pane)
{
    for (const Row &r : rows)
        if (r.pane == pane)
            return r;
    // A pane missing from the table takes the values of general, so its raw name would not lead
    // back to it through fromRaw.
    return rows[0];
}

} // namespace

const QList<SettingsPanes::Pane> &SettingsPanes::allCases()
{
    // Built on the first call and kept, so callers may hold the reference.
    static const QList<Pane> all = [] {
        QList<Pane> list;
        for (const Row &r : rows)
            list.append(r.pane);
        return list;
    }();
    return all;
}

QString SettingsPanes::rawValue(Pane pane)
{
    return QString::fromLatin1(row(pane).raw);
}

std::optional<SettingsPanes::Pane> SettingsPanes::fromRaw(const QString &raw)
{
    // The match is exact and case-sensitive: "ai" is found, "AI" gives nullopt.
    for (const Row &r : rows)
        if (raw == QLatin1String(r.raw))
            return r.pane;
    return std::nullopt;
}

QString SettingsPanes::title(Pane pane)
{
    switch (pane) {
    case Pane::general: return tr("General");
    case Pane::accounts: return tr("Accounts");
    case Pane::alerts: return tr("Alerts");
    case Pane::ai: return tr("AI");
    case Pane::about: return tr("About");
    }
    return {};
}

int SettingsPanes::height(Pane pane)
{
    return row(pane).height;
}

QString SettingsPanes::tabSymbol(Pane pane)
{
    return QString::fromLatin1(row(pane).symbol);
}

QString SettingsPanes::screen(Pane pane)
{
    return QStringLiteral("settings.") + rawValue(pane);
}
