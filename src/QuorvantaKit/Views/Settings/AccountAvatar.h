#pragma once

#include "Presentation/Theme.h"

#include <QUrl>
#include <QWidget>

#include <optional>

// An account's round face (its photo, or its initial on the name's palette
// colour while the photo loads, when it fails, or without one) with the
// service's tile as a small badge cut out of its bottom-right edge.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    AccountAvatar(const QString &name, std::optional<QUrl> photoURL, const QString &badgeSymbol, Theme::Color badgeTint,
                  qreal size, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QString initial() const;
    // Whether the face shows the loaded photo.
    bool showsPhoto() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    std::optional<QUrl> m_photoURL;
    QString m_badgeSymbol;
    Theme::Color m_badgeTint;
    qreal m_size;
};
