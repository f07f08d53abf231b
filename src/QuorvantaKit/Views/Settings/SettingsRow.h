#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class ThemedLabel;

// A labelled row of a settings form: the label (and an optional smaller
// second line) on the left, the row's controls on the right.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRow(const QString &label, const QString &detail = {}, QWidget *parent = nullptr);

    QString label() const;
    // Adds a control on the right, after those added before; a control
    // without a name or words of its own takes the row's label as its name.
    void addContent(QWidget *widget);

private:
    ThemedLabel *m_label = nullptr;
    ThemedLabel *m_detail = nullptr;
    QHBoxLayout *m_content = nullptr;
};
