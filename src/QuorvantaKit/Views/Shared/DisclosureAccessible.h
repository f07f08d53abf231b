#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

// What assistive technology sees of a button that opens and closes a section
// (a button whose class has the property `expanded`): a button named by its
// accessible name or its text, pressed with the Press action, that says it is
// either expanded or collapsed, and expandable unless its `foldable` property
// says the section cannot fold. The button announces each change with
// `announce`.
class DisclosureAccessible final : public QAccessibleWidget {
public:
    explicit DisclosureAccessible(QAbstractButton *button);

    // Makes Qt build this interface for every such button; safe to call often.
    static void install();
    // Tells assistive technology that the section of `button` opened or closed.
    static void announce(QAbstractButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QAbstractButton *button() const;
};
