// The editable note in each of its states: the placeholder, a collapsed long
// note with More, the same expanded with Less, an edited note with the
// user's words coloured, the note under the pointer, the open editor, and a
// long Arabic note (long enough to be drawn unshaped were it Latin), its
// letters joined.
#include "ViewCatalogue.h"

#include "Presentation/NoteStyle.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Editor/NoteTextView.h"

#include <QPushButton>

namespace {

// Builds the editable note over fixed texts, one view for each state. generated() is the base
// text, userEdit() derives an edited copy from it, and editableNote() puts base and edit into the
// widget. States that need a user's action are reached by acting on the finished widget, with a
// click, a hover or beginEditing(), before the lambda returns it.
QString generated()
{
    return ViewCatalogue::text(
        "Goal: agree the Q3 hiring plan.\nOpen points: two backend roles, the design lead.\n"
        "Last time: Dana asked for salary bands before the meeting.\nRisks: budget freeze in August.\n"
        "Ask: who owns onboarding?\nBring: the headcount sheet.",
        "목표: 3분기 채용 계획 합의.\n미결 사항: 백엔드 두 자리, 디자인 리드.\n"
        "지난번: 다나가 회의 전에 급여 범위를 요청함.\n위험: 8월 예산 동결.\n"
        "질문: 온보딩 담당은 누구인가?\n준비물: 인원 현황표.");
}

std::optional<NoteEdit> userEdit()
{
    NoteEdit edit;
    edit.meetingID = QStringLiteral("fixture");
    // The base is the untouched text, so the edit holds both versions and the added words can be
    // told apart.
    edit.base = generated();
    // Adds a sentence to the end of the second line. section() with 0 and 1 returns the first two
    // lines without the break after them, so the break is put back before the rest, which starts
    // at index 2.
    edit.text = generated().section(QLatin1Char('\n'), 0, 1) +
                ViewCatalogue::text(" Mention the referral from Sam 🎉", " 샘의 추천 건 언급하기 🎉") + QLatin1Char('\n') +
                generated().section(QLatin1Char('\n'), 2);
    return edit;
}

EditableNote *editableNote(const QString &base, const std::optional<NoteEdit> &edit = std::nullopt)
{
    return new EditableNote(base, edit, 5, ViewCatalogue::text("No note yet. Click to write one.", "아직 노트가 없습니다. 클릭하여 작성하세요."),
                            [](const QString &) {});
}

QString longArabic()
{
    const QString paragraph = QStringLiteral(
        "الهدف: الاتفاق على خطة التوظيف للربع الثالث.\nنقاط مفتوحة: وظيفتان للخوادم وقائد التصميم.\n"
        "المخاطر: تجميد الميزانية في أغسطس.\n");
    QString text;
    // Appends whole paragraphs until the length reaches the limit, so the text ends at or above it
    // by less than one paragraph and follows the constant if that changes.
    while (text.size() < NoteStyle::unshapedLength)
        text += paragraph;
    return text;
}

} // namespace

void addNoteEditing(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family family{QStringLiteral("note-editing"), {}};
    family.views = {
        {QStringLiteral("placeholder"), [] { return editableNote(QString()); }, 300},
        {QStringLiteral("collapsed"), [] { return editableNote(generated()); }, 300},
        {QStringLiteral("expanded"),
         [] {
             auto *view = editableNote(generated());
             // A new note starts collapsed, so the button has to be clicked here.
             view->moreButton()->click();
             return view;
         },
         300},
        {QStringLiteral("edited"), [] { return editableNote(generated(), userEdit()); }, 300},
        {QStringLiteral("hovered"),
         [] {
             auto *view = editableNote(generated(), userEdit());
             // The hover goes to the inner text view, while the outer widget is what gets
             // returned.
             ViewCatalogue::hovered(view->noteView());
             return view;
         },
         300},
        {QStringLiteral("editing"),
         [] {
             auto *view = editableNote(generated(), userEdit());
             view->beginEditing();
             return view;
         },
         300},
        {QStringLiteral("long-arabic"), [] { return editableNote(longArabic()); }, 300},
    };
    families.append(family);
}
