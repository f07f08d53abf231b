/*
 * Shows a warning for one meeting while the model lists that meeting's ID among its unsaved notes.
 * Three inputs are handled apart: the model's signal drives visibility, the theme's signal drives
 * colour, and a language change drives the wording.
 */
#include "Views/Meeting/Prep/UnsavedNoteNotice.h"

#include "App/AppModel.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/WrappingPolicy.h"
#include "Views/Shared/LabelColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr qreal textSize = 11;
} // namespace

UnsavedNoteNotice::UnsavedNoteNotice(AppModel &model, QString meetingID, QWidget *parent)
    : QWidget(parent), m_model(model), m_meetingID(std::move(meetingID))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_icon = new Glyph(u"exclamationmark.triangle.fill"_symbol, textSize, QFont::Normal, this);
    m_label = new QLabel(text(), this);
    m_label->setFont(Theme::font(textSize));
    // Plain text keeps Qt from reading a translation as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setSizePolicy(wrappingPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
    setAccessibleName(text());
    paint();
    connect(&model, &AppModel::unsavedNotesChanged, this, &UnsavedNoteNotice::update);
    connect(&Theme::shared(), &Theme::changed, this, &UnsavedNoteNotice::paint);
    // The signal reports later changes only, so the present state is read once here.
    update();
}

QString UnsavedNoteNotice::text()
{
    return tr("Not saved to disk yet (is it full?). Your edit is kept, and Quorvanta keeps trying to save it.");
}

// Hides QWidget::update(): inside this class, update() sets visibility and does not schedule a
// repaint.
void UnsavedNoteNotice::update()
{
    setVisible(m_model.unsavedNotes().contains(m_meetingID));
}

void UnsavedNoteNotice::paint()
{
    const QColor color = Tone::warning();
    m_icon->setColor(color);
    setLabelColor(m_label, color);
}

void UnsavedNoteNotice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The label and the accessible name hold copies of the translated string, so both are
        // fetched again.
        m_label->setText(text());
        setAccessibleName(text());
    }
    QWidget::changeEvent(event);
}
