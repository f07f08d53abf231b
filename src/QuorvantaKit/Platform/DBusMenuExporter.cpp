#include "Platform/DBusMenuExporter.h"

#include <QDBusAbstractAdaptor>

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
        setAutoRelaySignals(false);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, MenuLayoutItem &layout)
    {
        Q_UNUSED(recursionDepth);
        Q_UNUSED(propertyNames);
        const MenuLayoutItem whole = m_menu->layout();
        if (parentId == 0) {
            layout = whole;
        } else {
            layout = MenuLayoutItem{parentId, m_menu->properties(parentId), {}};
        }
        return m_menu->revision();
    }

    MenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        MenuItemPropertiesList list;
        QList<int> wanted = ids;
        if (wanted.isEmpty()) {
            for (const auto &item : m_menu->items())
                wanted.append(item.id);
        }
        for (int id : wanted) {
            QVariantMap properties = m_menu->properties(id);
            if (!propertyNames.isEmpty()) {
                for (auto it = properties.begin(); it != properties.end();) {
                    if (propertyNames.contains(it.key()))
                        ++it;
                    else
                        it = properties.erase(it);
                }
            }
            list.append(MenuItemProperties{id, properties});
        }
        return list;
    }

    QDBusVariant GetProperty(int id, const QString &name)
    {
        return QDBusVariant(m_menu->properties(id).value(name));
    }

    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        m_menu->event(id, eventId);
    }

    QList<int> EventGroup(const MenuEventList &events)
    {
        QList<int> errors;
        for (const MenuEvent &event : events) {
            if (event.id != 0 && m_menu->properties(event.id).isEmpty())
                errors.append(event.id);
            else
                m_menu->event(event.id, event.eventId);
        }
        return errors;
    }

    bool AboutToShow(int id)
    {
        if (id == 0)
            emit m_menu->aboutToShow();
        return false;
    }

    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
    {
        idErrors.clear();
        if (ids.contains(0))
            emit m_menu->aboutToShow();
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const MenuItemPropertiesList &updatedProps,
                                const MenuItemRemovedPropertiesList &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter *m_menu;
};

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, QString objectPath, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_path(std::move(objectPath))
{
    registerTypes();
    m_adaptor = new DBusMenuAdaptor(this);
}

DBusMenuExporter::~DBusMenuExporter()
{
    m_bus.unregisterObject(m_path);
}

bool DBusMenuExporter::publish()
{
    return m_bus.registerObject(m_path, this, QDBusConnection::ExportAdaptors);
}

void DBusMenuExporter::setItems(std::vector<Item> items)
{
    if (items == m_items)
        return;
    bool sameRows = items.size() == m_items.size();
    for (std::size_t i = 0; sameRows && i < items.size(); ++i)
        sameRows = items[i].id == m_items[i].id && items[i].separator == m_items[i].separator;

    if (!sameRows) {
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
        const QVariantMap before = properties(m_items[i].id);
        m_items[i] = items[i];
        const QVariantMap after = properties(items[i].id);
        QVariantMap changed;
        QStringList gone;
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
            properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(item.shortcut));
        }
        return properties;
    }
    return {};
}

MenuLayoutItem DBusMenuExporter::layout() const
{
    MenuLayoutItem root{0, properties(0), {}};
    for (const Item &item : m_items)
        root.children.append(MenuLayoutItem{item.id, properties(item.id), {}});
    return root;
}

void DBusMenuExporter::event(int id, const QString &eventId)
{
    if (eventId != QLatin1String("clicked") || id == 0)
        return;
    for (const Item &item : m_items) {
        if (item.id == id && item.enabled && item.visible && !item.separator) {
            emit triggered(id);
            return;
        }
    }
}

#include "DBusMenuExporter.moc"
