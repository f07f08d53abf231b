#pragma once

#include "Platform/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class DBusMenuAdaptor;

// A flat menu published as com.canonical.dbusmenu (version 3) on a bus
// object, as tray hosts read it: the layout, the items' properties, and the
// clicks coming back as triggered(id). Only the protocol's own signals are
// put on the bus.
//
// Any process of the session may call it, so every call answers only items
// that exist, each once, with work and a reply bounded by the menu's size;
// a call about an unknown item, or larger than any menu needs, gets an error
// reply (never a reply that cannot be sent, nor none at all). The exporter
// carries the call context of the calls its protocol object answers (QtDBus
// gives it to the object an adaptor belongs to), to answer with an error.
class DBusMenuExporter : public QObject, protected QDBusContext {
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

    // --- The protocol's methods, as the bus calls them ---
    // More ids or property names in one call than this are refused.
    static constexpr int maxIdsPerCall = StatusNotifierTypes::mostGroupEntries;
    static constexpr int maxNamesPerCall = 256;
    // An error reply: its D-Bus error name and message.
    struct Refusal {
        QString name;
        QString message;
    };
    using Answer = std::optional<Refusal>;
    // Each fills its result and answers none, or answers the refusal.
    Answer getLayout(int parentId, const QStringList &propertyNames, StatusNotifierTypes::MenuLayoutItem &layout) const;
    Answer getGroupProperties(const QList<int> &ids, const QStringList &propertyNames,
                              StatusNotifierTypes::MenuItemPropertiesList &result) const;
    Answer getProperty(int id, const QString &name, QVariant &value) const;
    Answer onEvent(int id, const QString &eventId);
    Answer onEventGroup(const StatusNotifierTypes::MenuEventList &events, QList<int> &idErrors);
    Answer onAboutToShow(int id);
    Answer onAboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    // A row was clicked.
    void triggered(int id);
    // The host is about to show the menu.
    void aboutToShow();

private:
    friend class DBusMenuAdaptor;
    bool exists(int id) const;
    void event(int id, const QString &eventId);

    QDBusConnection m_bus;
    QString m_path;
    std::vector<Item> m_items;
    uint m_revision = 1;
    DBusMenuAdaptor *m_adaptor = nullptr;
};
