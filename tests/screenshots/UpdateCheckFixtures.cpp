// The window of "Check for Updates…" in each phase of the check.
#include "ViewCatalogue.h"

#include "Views/Settings/UpdateCheckWindow.h"

namespace {
// Puts a new window directly into the given phase, so no real check is run. The scenes fill the
// check by position: phase, version, release notes, then message. The window has no parent, so it
// passes to the caller.
QWidget *window(Updater::UserCheck check)
{
    auto *view = new UpdateCheckWindow(nullptr);
    view->showCheck(check);
    return view;
}
} // namespace

// Registers the scenes in the order of the appends. Each one is a function that builds its window
// when called, so the texts follow the language of that moment.
void addUpdateCheck(QList<ViewCatalogue::Family> &families)
{
    using Phase = Updater::UserCheck::Phase;
    ViewCatalogue::Family family{QStringLiteral("update-check"), {}};
    // Checking and up-to-date need nothing but the phase, so the other three values stay empty.
    family.views.append({QStringLiteral("checking"), [] { return window({Phase::checking, {}, {}, {}}); }, {}});
    family.views.append({QStringLiteral("up-to-date"), [] { return window({Phase::upToDate, {}, {}, {}}); }, {}});
    family.views.append({QStringLiteral("available"),
                         [] {
                             // The one scene with both a version and notes. The notes have several
                             // lines, so the window's handling of longer text can be seen.
                             return window({Phase::available, QStringLiteral("1.4.0"),
                                            ViewCatalogue::text("• Daily briefs arrive faster.\n• Travel warnings name "
                                                                "the earlier meeting.\n• Fixes a crash when a calendar "
                                                                "has no name.",
                                                                "• 하루 브리핑이 더 빨리 도착합니다.\n• 이동 경고에 앞 회의 "
                                                                "이름이 표시됩니다.\n• 이름 없는 캘린더에서 생기던 충돌을 "
                                                                "고쳤습니다."),
                                            {}});
                         },
                         {}});
    // Keeps the version of the available scene but leaves the notes empty.
    family.views.append({QStringLiteral("installing"), [] { return window({Phase::installing, QStringLiteral("1.4.0"), {}, {}}); }, {}});
    family.views.append({QStringLiteral("failed"),
                         [] {
                             // The reason for the failure goes in the last value, while version
                             // and notes stay empty.
                             return window({Phase::failed, {}, {},
                                            ViewCatalogue::text("The update is not signed by Quorvanta.",
                                                                "업데이트에 Quorvanta 서명이 없습니다.")});
                         },
                         {}});
    family.views.append({QStringLiteral("package"),
                         [] {
                             // Uses the same last value as a failure, but under its own phase, so
                             // an explanation can be compared with an error.
                             return window({Phase::doesNotUpdate, {}, {},
                                            ViewCatalogue::text("This copy of Quorvanta is updated by the system's package manager.",
                                                                "이 Quorvanta는 시스템 패키지 관리자가 업데이트합니다.")});
                         },
                         {}});
    families.append(family);
}
