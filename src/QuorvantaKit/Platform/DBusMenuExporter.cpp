/*
 * Serves a flat menu over D-Bus. A bus call lands in a slot of the adaptor, which hands it to the
 * exporter's matching method; that method fills a result or returns a refusal, and refused() turns
 * the refusal into the call's error reply. Changes go the other way: setItems() compares the new
 * rows with m_items, raises m_revision and emits through the adaptor. Both directions describe an
 * item with properties(), which looks it up in m_items by id. Clicks leave as triggered().
 */
#include "Platform/DBusMenuExporter.h"

#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QSet>

#include <algorithm>

using namespace StatusNotifierTypes;

// The com.canonical.dbusmenu interface of the exporter's object.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter *menu) : QDBusAbstractAdaptor(menu), m_menu(menu)
    {
        // With relaying on, a signal of the exporter that matched one of the adaptor's would be
        // passed on by itself; here signals go out only where setItems() emits them.
        setAutoRelaySignals(false);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // QtDBus sends the return value as the first output and each non-const reference parameter as
    // a further one, so the reply is the revision followed by the layout.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, MenuLayoutItem &layout)
    {
        Q_UNUSED(recursionDepth); // the menu is flat: every depth gives the same tree
        if (refused(m_menu->getLayout(parentId, propertyNames, layout)))
            return 0;
        return m_menu->revision();
    }

    // The lists of ids and events come as groups, read no further than the
    // limit (a larger one is refused below all the same).
    MenuItemPropertiesList GetGroupProperties(const MenuIdGroup &ids, const QStringList &propertyNames)
    {
        MenuItemPropertiesList list;
        refused(m_menu->getGroupProperties(ids.ids, propertyNames, list));
        return list;
    }

    QDBusVariant GetProperty(int id, const QString &name)
    {
        QVariant value;
        if (refused(m_menu->getProperty(id, name, value)))
            return QDBusVariant(QString());
        // On a refusal the slot returns a null string rather than an empty QVariant, because
        // QtDBus cannot marshal a variant without a type.
        return QDBusVariant(value);
    }

    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        refused(m_menu->onEvent(id, eventId));
    }

    QList<int> EventGroup(const MenuEventGroup &events)
    {
        QList<int> errors;
        refused(m_menu->onEventGroup(events.events, errors));
        return errors;
    }

    bool AboutToShow(int id)
    {
        refused(m_menu->onAboutToShow(id));
        return false; // the layout never needs an update before showing
    }

    QList<int> AboutToShowGroup(const MenuIdGroup &ids, QList<int> &idErrors)
    {
        refused(m_menu->onAboutToShowGroup(ids.ids, idErrors));
        // The returned list would name the items that need an update, and is empty for the same
        // reason as the false above; unknown ids travel in idErrors.
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const MenuItemPropertiesList &updatedProps,
                                const MenuItemRemovedPropertiesList &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Sends the refusal as the call's error reply (the slot's own return value is then dropped).
    bool refused(const DBusMenuExporter::Answer &answer)
    {
        if (!answer)
            return false;
        // Outside a bus call there is no message to reply to, so a slot called directly only gets
        // the true result. The exporter inherits QDBusContext as protected; the adaptor reaches it
        // as a friend.
        if (m_menu->calledFromDBus())
            m_menu->sendErrorReply(answer->name, answer->message);
        return true;
    }

    DBusMenuExporter *m_menu;
};

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, QString objectPath, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_path(std::move(objectPath))
{
    registerTypes();
    // The adaptor must be a child of the object that is registered, since QtDBus finds adaptors
    // among its children. The parent also deletes it.
    m_adaptor = new DBusMenuAdaptor(this);
}

DBusMenuExporter::~DBusMenuExporter()
{
    // Runs before the QObject base deletes the adaptor, so no call can reach a half-destroyed
    // menu.
    m_bus.unregisterObject(m_path);
}

bool DBusMenuExporter::publish()
{
    // ExportAdaptors exposes the adaptor's interface alone; the exporter's own signals and methods
    // stay off the bus.
    return m_bus.registerObject(m_path, this, QDBusConnection::ExportAdaptors);
}

void DBusMenuExporter::setItems(std::vector<Item> items)
{
    if (items == m_items)
        return;
    // Rows count as the same only with equal length and the same id and separator flag at each
    // position, so moving a row is a layout change even if no label differs.
    bool sameRows = items.size() == m_items.size();
    for (std::size_t i = 0; sameRows && i < items.size(); ++i)
        sameRows = items[i].id == m_items[i].id && items[i].separator == m_items[i].separator;

    if (!sameRows) {
        // The rows and the revision are in place before the signal goes out, so a host that
        // answers it with GetLayout reads the new state.
        m_items = std::move(items);
        ++m_revision;
        emit m_adaptor->LayoutUpdated(m_revision, 0);
        return;
    }
    MenuItemPropertiesList updated;
    MenuItemRemovedPropertiesList removed;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == m_items[i])
            continue;
        // properties() reads m_items, so the old map must be taken before the row is overwritten
        // and the new one after it.
        const QVariantMap before = properties(m_items[i].id);
        m_items[i] = items[i];
        const QVariantMap after = properties(items[i].id);
        QVariantMap changed;
        QStringList gone;
        // A key missing from the old map yields an invalid variant and so counts as changed.
        // Disabling a row adds enabled=false here; enabling it again drops the key, which the next
        // loop reports as removed, and the host falls back to the default.
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (before.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
        }
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!after.contains(it.key()))
                gone.append(it.key());
        }
        if (!changed.isEmpty())
            updated.append(MenuItemProperties{items[i].id, changed});
        if (!gone.isEmpty())
            removed.append(MenuItemRemovedProperties{items[i].id, gone});
    }
    ++m_revision;
    emit m_adaptor->ItemsPropertiesUpdated(updated, removed);
}

QVariantMap DBusMenuExporter::properties(int id) const
{
    // The root is no entry of m_items, and this test comes first, which is why id 0 is not
    // available to rows.
    if (id == 0)
        return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    for (const Item &item : m_items) {
        if (item.id != id)
            continue;
        // Only values that differ from the protocol's defaults are sent.
        QVariantMap properties;
        if (item.separator) {
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            properties.insert(QStringLiteral("label"), item.label);
        }
        if (!item.enabled)
            properties.insert(QStringLiteral("enabled"), false);
        if (!item.visible)
            properties.insert(QStringLiteral("visible"), false);
        if (!item.shortcut.isEmpty()) {
            // The host gets this as a nested list of strings, for which QtDBus needs the list type
            // registered beforehand.
            properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(item.shortcut));
        }
        return properties;
    }
    // An unknown id gives an empty map, the same as a row with nothing to say would; the bus
    // methods therefore ask exists() first.
    return {};
}

MenuLayoutItem DBusMenuExporter::layout() const
{
    MenuLayoutItem root{0, properties(0), {}};
    for (const Item &item : m_items)
        root.children.append(MenuLayoutItem{item.id, properties(item.id), {}});
    return root;
}

namespace {

DBusMenuExporter::Refusal unknownItem(int id)
{
    return {QDBusError::errorString(QDBusError::InvalidArgs), QStringLiteral("No menu item with id %1").arg(id)};
}

DBusMenuExporter::Refusal tooMany(const char *what)
{
    return {QDBusError::errorString(QDBusError::LimitsExceeded),
            QStringLiteral("Too many %1 in one call").arg(QLatin1String(what))};
}

// Keeps only the wanted properties; all of them when none is named.
QVariantMap filtered(QVariantMap properties, const QSet<QString> &wanted)
{
    // Since defaults are left out of the map, asking for "enabled" on an enabled row gives an
    // empty map, not a value of true.
    if (wanted.isEmpty())
        return properties;
    for (auto it = properties.begin(); it != properties.end();) {
        if (wanted.contains(it.key()))
            ++it;
        else
            it = properties.erase(it);
    }
    return properties;
}

QSet<QString> nameSet(const QStringList &names)
{
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

bool DBusMenuExporter::exists(int id) const
{
    return id == 0 || std::any_of(m_items.begin(), m_items.end(), [id](const Item &item) { return item.id == id; });
}

DBusMenuExporter::Answer DBusMenuExporter::getLayout(int parentId, const QStringList &propertyNames,
                                                     MenuLayoutItem &result) const
{
    // Sizes are checked before any set is built or row looked up, so an oversized call costs next
    // to nothing. 256 names pass, 257 are refused.
    if (propertyNames.size() > maxNamesPerCall)
        return tooMany("property names");
    if (!exists(parentId))
        return unknownItem(parentId);
    const QSet<QString> wanted = nameSet(propertyNames);
    // A row has no children in a flat menu, so its subtree is the row alone.
    if (parentId != 0) {
        result = MenuLayoutItem{parentId, filtered(properties(parentId), wanted), {}};
        return std::nullopt;
    }
    result = MenuLayoutItem{0, filtered(properties(0), wanted), {}};
    for (const Item &item : m_items)
        result.children.append(MenuLayoutItem{item.id, filtered(properties(item.id), wanted), {}});
    return std::nullopt;
}

// Appends to `result`, so the caller passes an empty list. Unknown ids are skipped without an
// error, even when none of them exists.
DBusMenuExporter::Answer DBusMenuExporter::getGroupProperties(const QList<int> &ids, const QStringList &propertyNames,
                                                              MenuItemPropertiesList &result) const
{
    if (ids.size() > maxIdsPerCall)
        return tooMany("ids");
    if (propertyNames.size() > maxNamesPerCall)
        return tooMany("property names");
    const QSet<QString> wanted = nameSet(propertyNames);
    // No ids: every item. Otherwise the named items that exist, each once, in the order asked.
    QList<int> answered;
    // The root is not part of this answer; it is given only when id 0 is asked for by name.
    if (ids.isEmpty()) {
        for (const Item &item : m_items)
            answered.append(item.id);
    } else {
        // With rows 3 and 5, asking for 5, 9, 5, 3 answers 5 and then 3.
        QSet<int> seen;
        for (int id : ids) {
            if (exists(id) && !seen.contains(id)) {
                seen.insert(id);
                answered.append(id);
            }
        }
    }
    for (int id : answered)
        result.append(MenuItemProperties{id, filtered(properties(id), wanted)});
    return std::nullopt;
}

DBusMenuExporter::Answer DBusMenuExporter::getProperty(int id, const QString &name, QVariant &value) const
{
    if (!exists(id))
        return unknownItem(id);
    const QVariantMap all = properties(id);
    const auto found = all.constFind(name);
    // A property at its default is absent from the map, so "visible" of a visible row is refused
    // just like a name that means nothing.
    if (found == all.constEnd())
        return Refusal{QDBusError::errorString(QDBusError::InvalidArgs),
                       QStringLiteral("Menu item %1 has no property of that name").arg(id)};
    value = *found;
    return std::nullopt;
}

DBusMenuExporter::Answer DBusMenuExporter::onEvent(int id, const QString &eventId)
{
    if (!exists(id))
        return unknownItem(id);
    // The call succeeds even when event() ignores it, as for "hovered" or a disabled row; only an
    // unknown id is an error.
    event(id, eventId);
    return std::nullopt;
}

DBusMenuExporter::Answer DBusMenuExporter::onEventGroup(const MenuEventList &events, QList<int> &idErrors)
{
    if (events.size() > maxIdsPerCall)
        return tooMany("events");
    // Each item's event once, however often it is repeated; each unknown id reported once.
    QSet<QPair<int, QString>> done;
    QSet<int> unknown;
    bool anyFound = false;
    // With row 3 only, two clicks on 3 and one on 9 emit triggered(3) once and put 9 in idErrors.
    for (const MenuEvent &each : events) {
        // Looked up afresh for each event, because a handler of an earlier click may have replaced
        // the rows.
        if (!exists(each.id)) {
            if (!unknown.contains(each.id)) {
                unknown.insert(each.id);
                idErrors.append(each.id);
            }
            continue;
        }
        anyFound = true;
        const QPair<int, QString> key(each.id, each.eventId);
        if (done.contains(key))
            continue;
        done.insert(key);
        event(each.id, each.eventId);
    }
    // When no id at all was known the whole call fails, naming the first one. An empty group is
    // answered normally.
    if (!events.isEmpty() && !anyFound)
        return unknownItem(events.constFirst().id);
    return std::nullopt;
}

DBusMenuExporter::Answer DBusMenuExporter::onAboutToShow(int id)
{
    if (!exists(id))
        return unknownItem(id);
    // Only the root stands for the menu as a whole; for a row the call is accepted without effect.
    if (id == 0)
        emit aboutToShow();
    return std::nullopt;
}

DBusMenuExporter::Answer DBusMenuExporter::onAboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    if (ids.size() > maxIdsPerCall)
        return tooMany("ids");
    QSet<int> unknown;
    bool anyFound = false;
    bool root = false;
    for (int id : ids) {
        if (exists(id)) {
            anyFound = true;
            root = root || id == 0;
        } else if (!unknown.contains(id)) {
            unknown.insert(id);
            idErrors.append(id);
        }
    }
    if (!ids.isEmpty() && !anyFound)
        return unknownItem(ids.constFirst());
    // Emitted once after the loop however often id 0 occurs: 0, 0, 7 without a row 7 gives one
    // signal and 7 in idErrors.
    if (root)
        emit aboutToShow();
    return std::nullopt;
}

// Takes other arguments than QObject::event(), so it hides that method within the class and does
// not override it.
void DBusMenuExporter::event(int id, const QString &eventId)
{
    if (eventId != QLatin1String("clicked") || id == 0)
        return;
    for (const Item &item : m_items) {
        // The host's view may lag behind setItems(), so a click on a row that has since been
        // disabled or hidden is dropped here.
        if (item.id == id && item.enabled && item.visible && !item.separator) {
            emit triggered(id);
            // Leaves right after the signal: a handler may call setItems(), which can free the
            // vector this loop walks.
            return;
        }
    }
}

#include "DBusMenuExporter.moc"
