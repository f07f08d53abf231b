#pragma once

#include <QWidget>

#include <optional>

// The upper-case caption over a group of rows, with an optional count, in the
// secondary colour.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString &title, std::optional<qint64> count = std::nullopt, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setCount(std::optional<qint64> count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownTitle() const;
    QString countText() const;

    QString m_title;
    std::optional<qint64> m_count;
};
