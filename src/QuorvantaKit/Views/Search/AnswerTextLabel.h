#pragma once

#include <QHash>
#include <QLabel>

// A wrapping plain-text label that remembers its height for each width it
// was asked about, so laying out a long answer measures its text once per
// width rather than once per question of the layout.
class AnswerTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit AnswerTextLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    mutable QHash<int, int> m_heights;
};
