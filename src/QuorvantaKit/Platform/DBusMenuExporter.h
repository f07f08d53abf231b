#pragma once

#include "Platform/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class DBusMenuAdaptor;

// A flat menu published as com.canonical.dbusmenu (version 3) on a bus
// object, as tray hosts read it: the layout, the items' properties, and the
// clicks coming back as triggered(id). Only the protocol's own signals are
// put on the bus.
class DBusMenuExporter : public QObject {
    Q_OBJECT
public:
    // One row of the menu. A separator has no label; ids are positive and unique.
    struct Item {
        int id = 0;
        QString label;
        bool enabled = true;
        bool visible = true;
        bool separator = false;
        // Key combinations shown beside the label, e.g. {{"Control", "q"}}.
        QList<QStringList> shortcut;

        bool operator==(const Item &) const = default;
    };

    DBusMenuExporter(QDBusConnection bus, QString objectPath, QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    // Puts the menu on the bus at its path; false when the path is taken.
    bool publish();
    const QString &objectPath() const { return m_path; }

    // Replaces the rows. A change of labels or states alone announces
    // ItemsPropertiesUpdated; a change of the rows themselves LayoutUpdated.
    // Nothing is announced when nothing changed.
    void setItems(std::vector<Item> items);
    const std::vector<Item> &items() const { return m_items; }
    uint revision() const { return m_revision; }

    // The wire form of the tree, and of one item's properties (id 0 is the root).
    StatusNotifierTypes::MenuLayoutItem layout() const;
    QVariantMap properties(int id) const;

signals:
    // A row was clicked.
    void triggered(int id);
    // The host is about to show the menu.
    void aboutToShow();

private:
    friend class DBusMenuAdaptor;
    void event(int id, const QString &eventId);

    QDBusConnection m_bus;
    QString m_path;
    std::vector<Item> m_items;
    uint m_revision = 1;
    DBusMenuAdaptor *m_adaptor = nullptr;
};
