#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QShortcut;

// Previous day, back to today and next day on one faint capsule, with the
// keys ←, T and → while shortcuts are enabled (the popover turns them off
// while a text field has the keyboard). "Today" is always shown; on today it
// is dimmed and disabled. The navigator does not limit the offset.
class DayNavigator : public QWidget {
    Q_OBJECT
public:
    DayNavigator(int offset, bool shortcutsEnabled, std::function<void(int)> onStep, std::function<void()> onToday,
                 QWidget *parent = nullptr);

    void setOffset(int offset);
    void setShortcutsEnabled(bool enabled);
    bool shortcutsEnabled() const { return m_shortcutsEnabled; }

    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *todayButton() const { return m_today; }
    QAbstractButton *nextButton() const { return m_next; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    int m_offset;
    bool m_shortcutsEnabled;
    std::function<void(int)> m_onStep;
    std::function<void()> m_onToday;
    QAbstractButton *m_previous;
    QAbstractButton *m_today;
    QAbstractButton *m_next;
    QShortcut *m_previousKey;
    QShortcut *m_todayKey;
    QShortcut *m_nextKey;
};
