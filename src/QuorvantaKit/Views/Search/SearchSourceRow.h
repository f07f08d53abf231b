#pragma once

#include "Presentation/SearchAnswerContent.h"
#include "Views/Shared/HoverButton.h"

#include <optional>

// One cited source under an answer: "[n]", the hit's title on one line and
// its date. A click (or Return/Space with the keyboard) emits `clicked`.
class SearchSourceRow : public HoverButton {
    Q_OBJECT
public:
    explicit SearchSourceRow(const SearchAnswerContent::Source &source, QWidget *parent = nullptr);

    const SearchAnswerContent::Source &source() const { return m_source; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SearchAnswerContent::Source m_source;
    // Measuring the title shapes it, and layouts ask often; kept until the font changes.
    mutable std::optional<QSize> m_sizeHint;
};
