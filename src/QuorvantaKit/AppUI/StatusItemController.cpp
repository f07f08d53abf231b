#include "AppUI/StatusItemController.h"

#include "App/AppModel.h"
#include "AppUI/MenuBarIcons.h"
#include "Diagnostics/Feedback.h"
#include "Platform/FreedMemory.h"
#include "Platform/PrivateIconFolder.h"
#include "Platform/StatusNotifierItem.h"
#include "Platform/SystemTimeZone.h"
#include "Platform/TrayColors.h"
#include "Presentation/Theme.h"
#include "Support/AppSettings.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"
#include "Views/Shared/SymbolIcons.h"
#include "Views/Shared/PlainToolTip.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <future>

namespace {

const QString productName = QStringLiteral("Quorvanta");

struct MenuRowText {
    int id;
    QString label;
    QList<QStringList> shortcut;
    QKeySequence keys;
};

// The comma key as the panel's menu library reads a shortcut: the GTK
// library takes X key names ("comma"), the Qt-drawn menus of KDE Plasma and
// LXQt take Qt's (",") and show no shortcut for a name they do not know.
QString commaKeyName()
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (const QStringView part : QStringView(desktop).split(u':')) {
        if (part.compare(u"KDE", Qt::CaseInsensitive) == 0 || part.compare(u"LXQt", Qt::CaseInsensitive) == 0)
            return QStringLiteral(",");
    }
    return QStringLiteral("comma");
}

// The tray's connection is named by its generation, one more after each
// reconnection, so that a new one never reuses a broken one.
int trayConnectionGeneration = 1;

QString trayConnectionName()
{
    return QStringLiteral("quorvanta-tray-%1").arg(trayConnectionGeneration);
}

// The panel's answer to "is there a tray host", asked ahead with the
// connection; the first choice of tray takes it, later ones ask again.
std::shared_future<bool> aheadHost;

QString iconSlug(const QString &symbol)
{
    QString slug = symbol;
    slug.replace(u'.', u'-');
    return slug;
}

} // namespace

void StatusItemController::connectStandardBusAhead()
{
    // The connection stays registered under its name once this handle is
    // gone. The panel is asked for its tray host on it too, so that the
    // item's first choice of tray need not wait for that answer either.
    auto host = std::make_shared<std::promise<bool>>();
    aheadHost = host->get_future().share();
    QThreadPool::globalInstance()->start([name = trayConnectionName(), host] {
        host->set_value(StatusNotifierItem::hostAvailable(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)));
    });
}

const QList<int> &StatusItemController::pixmapSizes()
{
    static const QList<int> sizes{16, 22, 24, 32, 48};
    return sizes;
}

StatusItemController::Dependencies StatusItemController::standard()
{
    Dependencies deps;
    deps.defaults = &UserDefaults::shared();
    // A connection of the tray's own: should the bus ever drop it, the
    // single-instance name and the notifications on the shared one stay.
    // A connection made ahead under this name is taken as it stands, else
    // this waits for the one being made.
    deps.bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, trayConnectionName());
    deps.reconnect = [] {
        QDBusConnection::disconnectFromBus(trayConnectionName());
        ++trayConnectionGeneration;
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, trayConnectionName());
    };
    deps.statusNotifierHost = [] {
        if (aheadHost.valid()) {
            const bool host = aheadHost.get();
            aheadHost = {};
            return host;
        }
        return StatusNotifierItem::hostAvailable(QDBusConnection(trayConnectionName()));
    };
    deps.symbolImage = [](const QString &symbol, int side, const QColor &color) {
        return SymbolIcons::tinted(symbol, side, color, 1.0);
    };
    deps.panelColor = []() -> std::optional<QColor> {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            if (auto tray = TrayColors::x11Foreground())
                return tray;
        }
        // GNOME's top bar is dark whatever the theme.
        if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
            return QColor(Qt::white);
        return std::nullopt;
    };
    deps.iconColor = [] { return QApplication::palette().color(QPalette::WindowText); };
    deps.themeHasIcon = [](const QString &name) { return QIcon::hasThemeIcon(name); };
    deps.root = &PopoverRoot::placeholder;
    deps.x11Tray = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    deps.pointer = []() -> std::optional<QPoint> {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return std::nullopt;
        return QCursor::pos();
    };
    deps.iconBases = PrivateIconFolder::standardBases();
    deps.timeZone = &SystemTimeZone::current;
    return deps;
}

namespace {
constexpr int itemShownDeadlineMs = 1000;
}

StatusItemController::StatusItemController(AppModel &model, Dependencies dependencies)
    : m_model(model), m_deps(std::move(dependencies))
{

    // What the item shows (the live or next meeting, the sign-in, the brief's
    // dot) and the settings redraw it on a later pass of the event loop, once
    // for a burst of changes.
    connect(&m_model, &AppModel::agendaChanged, this, &StatusItemController::scheduleUpdate);
    connect(&m_model, &AppModel::isGoogleSignedInChanged, this, &StatusItemController::scheduleUpdate);
    connect(&m_model, &AppModel::briefUnseenChanged, this, &StatusItemController::scheduleUpdate);
    connect(m_deps.defaults, &UserDefaults::changed, this, [this](const QString &) { scheduleUpdate(); },
            Qt::QueuedConnection);

    // The popup's window and views are made when it opens and released a
    // while after it closes: at rest the app holds only the tray item.
    m_releaseTimer = new QTimer(this);
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(m_deps.keepClosedPopup);
    connect(m_releaseTimer, &QTimer::timeout, this, &StatusItemController::releasePopup);

    chooseTray();
    updateButton();
    if (m_tray == Tray::none)
        show();
    // A panel that never answers the registration does not hold back the rest.
    if (m_tray == Tray::statusNotifier && !m_itemShown)
        QTimer::singleShot(itemShownDeadlineMs, this, [this] { markItemShown(); });
    else
        QMetaObject::invokeMethod(this, [this] { markItemShown(); }, Qt::QueuedConnection);
}

void StatusItemController::markItemShown()
{
    if (m_itemShown)
        return;
    m_itemShown = true;
    emit itemShown();
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::scheduleUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updateQueued = false;
            updateButton();
        },
        Qt::QueuedConnection);
}

void StatusItemController::chooseTray()
{
    const bool host = m_deps.statusNotifierHost ? m_deps.statusNotifierHost() : StatusNotifierItem::hostAvailable(m_deps.bus);
    if (host)
        useTray(Tray::statusNotifier);
    else if (m_deps.x11Tray())
        useTray(Tray::x11);
    else
        useTray(Tray::none);
}

void StatusItemController::useTray(Tray tray)
{
    if (m_trayChosen && tray == m_tray)
        return;
    m_trayChosen = true;
    Log::shared().write(Log::Level::info, Log::Category::app, QStringLiteral("tray.chosen"), std::nullopt,
                        {{QStringLiteral("tray"), tray == Tray::statusNotifier ? QStringLiteral("sni")
                                                  : tray == Tray::x11          ? QStringLiteral("x11")
                                                                               : QStringLiteral("none")}});
    m_tray = tray;
    if (tray != Tray::x11) {
        m_x11.reset();
        m_x11Menu.reset();
    }
    if (tray == Tray::statusNotifier && !m_sni) {
        m_sni = std::make_unique<StatusNotifierItem>(m_deps.bus, QStringLiteral("quorvanta"));
        connect(m_sni.get(), &StatusNotifierItem::activated, this,
                [this](QPoint hint) { togglePopover(hint); });
        connect(m_sni.get(), &StatusNotifierItem::secondaryActivated, this,
                [this](QPoint hint) { togglePopover(hint); });
        connect(&m_sni->menu(), &DBusMenuExporter::triggered, this, &StatusItemController::menuRowChosen);
        connect(m_sni.get(), &StatusNotifierItem::connectionLost, this, &StatusItemController::reconnectTray,
                Qt::QueuedConnection);
        connect(m_sni.get(), &StatusNotifierItem::registrationChanged, this, [this](bool registered) {
            // The panel's watcher went away: fall back to what else exists; it came back: use it again.
            if (registered)
                markItemShown();
            if (!registered && m_tray == Tray::statusNotifier)
                useTray(m_deps.x11Tray() ? Tray::x11 : Tray::none);
            else if (registered && m_tray != Tray::statusNotifier)
                useTray(Tray::statusNotifier);
        });
        if (!m_sni->publish())
            Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("tray.publish_failed"));
    }
    if (tray == Tray::x11 && !m_x11) {
        m_x11 = std::make_unique<QSystemTrayIcon>();
        m_x11Menu = std::make_unique<QMenu>();
        connect(m_x11.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                togglePopover();
        });
        m_x11->setContextMenu(m_x11Menu.get());
    }
    if (m_popup)
        m_popup->setMode(popupMode());
    if (m_shown) {
        pushIcon();
        pushTitle();
        pushMenu();
    }
    if (m_x11)
        m_x11->show();
    emit trayChanged(tray);
}

void StatusItemController::reconnectTray()
{
    if (m_sni && !m_sni->isConnectionLost())
        return;
    m_sni.reset();
    const QDBusConnection next = m_deps.reconnect ? m_deps.reconnect() : QDBusConnection(QString());
    if (!next.isConnected()) {
        // No bus to reach now: whatever else the desktop has meanwhile, and another try later.
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("tray.reconnect_failed"));
        useTray(m_deps.x11Tray() ? Tray::x11 : Tray::none);
        QTimer::singleShot(m_reconnectDelay, this, &StatusItemController::reconnectTray);
        m_reconnectDelay = std::min<std::chrono::milliseconds>(m_reconnectDelay * 2, std::chrono::minutes(5));
        return;
    }
    m_reconnectDelay = std::chrono::seconds(1);
    m_deps.bus = next;
    m_trayChosen = false;
    chooseTray();
    Log::shared().write(Log::Level::notice, Log::Category::app, QStringLiteral("tray.reconnected"));
}

void StatusItemController::updateButton()
{
    const bool showNext = m_deps.defaults->boolean(AppSettings::Key::menubarShowNextMeeting);
    const AgendaSnapshot &agenda = m_model.agenda();
    const StatusItemContent content = StatusItemContent::resolve(m_model.isGoogleSignedIn(), agenda.todayAndLookAhead(),
                                                                 agenda.now, showNext, m_deps.timeZone());

    const bool symbolChanged = !m_shown || m_shown->symbol != content.symbol;
    const bool titleChanged = !m_shown || m_shown->title != content.title;
    m_shown = content;
    if (symbolChanged)
        pushIcon();
    if (symbolChanged || titleChanged)
        pushTitle();
    if (titleChanged)
        pushMenu();
    updateBriefDot(m_model.briefUnseen());
}

QColor StatusItemController::symbolColor() const
{
    if (m_deps.panelColor) {
        if (const std::optional<QColor> panel = m_deps.panelColor())
            return *panel;
    }
    return m_deps.iconColor();
}

QString StatusItemController::iconFolder() const
{
    return m_iconFolder ? m_iconFolder->path() : QString();
}

QImage StatusItemController::image(int size) const
{
    return image(size, symbolColor());
}

QImage StatusItemController::image(int size, const QColor &color) const
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!m_shown)
        return image;
    const qreal unit = size / 18.0;
    const QRectF symbolRect(0.5 * unit, 0.5 * unit, 17 * unit, 17 * unit);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage symbol;
    if (m_shown->symbol == StatusItemContent::freeDaySymbol) {
        // A template: its coverage, in the icon colour.
        symbol = MenuBarIcons::freeDay(MenuBarIcons::FreeStyle::happy, symbolRect.width());
        QPainter tint(&symbol);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(symbol.rect(), color);
    } else {
        // The hourglass is drawn a little smaller, as a bold symbol of 16 in 18.
        const int pixels = m_shown->symbol == QLatin1String("hourglass.tophalf.filled") ? qRound(16 * unit)
                                                                                       : qRound(symbolRect.width());
        symbol = m_deps.symbolImage(m_shown->symbol, pixels, color).toImage();
        symbol.setDevicePixelRatio(1);
    }
    if (!symbol.isNull()) {
        const QPointF origin = symbolRect.center() - QPointF(symbol.width() / 2.0, symbol.height() / 2.0);
        painter.drawImage(origin, symbol);
    }
    if (m_dotOpacity) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::shared().color(Theme::Color::orange, *m_dotOpacity));
        painter.drawEllipse(QRectF(symbolRect.right() - 5 * unit, symbolRect.top(), 6 * unit, 6 * unit));
    }
    return image;
}

QString StatusItemController::writeIconFile(const QString &name, const QImage &image)
{
    // Each image lives in a folder of its own, given to the host as the theme
    // path: a host that already listed a folder keeps that listing for a while
    // and would not find an image written into it afterwards, while a path it
    // has not seen yet is read afresh.
    if (const auto written = m_writtenIcons.constFind(name); written != m_writtenIcons.constEnd())
        return *written;
    if (!m_iconFolder)
        m_iconFolder = std::make_unique<PrivateIconFolder>(m_deps.iconBases);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    const QString folder = m_iconFolder->write(name, png);
    if (!folder.isEmpty())
        m_writtenIcons.insert(name, folder);
    return folder;
}

void StatusItemController::pushIcon()
{
    if (!m_shown)
        return;
    const std::optional<QColor> panel = m_deps.panelColor ? m_deps.panelColor() : std::nullopt;
    const QColor color = panel.value_or(m_deps.iconColor());
    QList<QImage> images;
    for (int size : pixmapSizes())
        images.append(image(size, color));
    if (m_sni) {
        // The drawn free-day image says what it means where the host shows the tooltip.
        m_sni->setToolTipDescription(m_shown->symbol == StatusItemContent::freeDaySymbol ? MenuBarIcons::freeDayDescription()
                                                                                       : QString());
        // Where the panel tells no colour, a symbol the icon theme has goes by
        // its symbolic name, which the host draws in the panel's own colour;
        // the images stay as the fallback. A dot needs our own image.
        const QString themed = SymbolIcons::themeName(m_shown->symbol);
        const QString symbolic = themed.isEmpty() ? QString() : themed + QStringLiteral("-symbolic");
        if (!panel && !m_dotOpacity && !symbolic.isEmpty() && m_deps.themeHasIcon && m_deps.themeHasIcon(symbolic)) {
            m_sni->setIcon(symbolic, images, QString());
        } else {
            // Panels that load icons by name find this image under its own name in our folder.
            QString name = QStringLiteral("quorvanta-") + iconSlug(m_shown->symbol) + u'-' + color.name(QColor::HexRgb).mid(1);
            if (m_dotOpacity)
                name += QStringLiteral("-dot%1").arg(qRound(*m_dotOpacity * 100));
            const QString folder = writeIconFile(name, images.constLast());
            m_sni->setIcon(folder.isEmpty() ? QString() : name, images, folder);
        }
    }
    if (m_x11) {
        QIcon icon;
        for (const QImage &image : images)
            icon.addPixmap(QPixmap::fromImage(image));
        m_x11->setIcon(icon);
    }
}

void StatusItemController::pushTitle()
{
    if (!m_shown)
        return;
    const QString title = m_shown->title.value_or(QString());
    // No tooltip while the popup is shown: it says nothing the popup does not.
    const bool tooltip = !isPopoverShown();
    if (m_sni) {
        m_sni->setTitle(title.isEmpty() ? productName : title);
        m_sni->setLabel(title, title);
        m_sni->setToolTipShown(tooltip);
    }
    if (m_x11 && !tooltip) {
        m_x11->setToolTip(QString());
    } else if (m_x11) {
        QString tip = productName;
        if (!title.isEmpty())
            tip += QStringLiteral(" — ") + title;
        else if (m_shown->symbol == StatusItemContent::freeDaySymbol)
            tip += QStringLiteral(" — ") + MenuBarIcons::freeDayDescription();
        // Qt's tray shows its tooltip as rich text when it looks like markup.
        m_x11->setToolTip(PlainToolTip::from(tip));
    }
}

void StatusItemController::pushMenu()
{
    const QString title = m_shown && m_shown->title ? *m_shown->title : productName;
    const QList<MenuRowText> rows{
        {rowTitle, title, {}, {}},
        {rowSeparator1, {}, {}, {}},
        {rowSettings, tr("Settings…"), {{QStringLiteral("Control"), commaKeyName()}},
         QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {rowUpdates, tr("Check for Updates…"), {}, {}},
        {rowSeparator2, {}, {}, {}},
        {rowQuit, tr("Quit Quorvanta"), {{QStringLiteral("Control"), QStringLiteral("q")}}, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    if (m_sni) {
        std::vector<DBusMenuExporter::Item> items;
        for (const MenuRowText &row : rows) {
            DBusMenuExporter::Item item;
            item.id = row.id;
            item.label = row.label;
            item.separator = row.label.isEmpty();
            item.shortcut = row.shortcut;
            items.push_back(item);
        }
        m_sni->menu().setItems(std::move(items));
    }
    if (m_x11Menu) {
        m_x11Menu->clear();
        for (const MenuRowText &row : rows) {
            if (row.label.isEmpty()) {
                m_x11Menu->addSeparator();
                continue;
            }
            QAction *action = m_x11Menu->addAction(row.label);
            action->setShortcut(row.keys);
            const int id = row.id;
            connect(action, &QAction::triggered, this, [this, id] { menuRowChosen(id); });
        }
    }
}

void StatusItemController::menuRowChosen(int id)
{
    switch (id) {
    case rowTitle:
        show();
        break;
    case rowSettings:
        emit settingsRequested();
        break;
    case rowUpdates:
        emit checkForUpdatesRequested();
        break;
    case rowQuit:
        emit quitRequested();
        break;
    default:
        break;
    }
}

void StatusItemController::updateBriefDot(bool show)
{
    if (!show) {
        if (!m_dotOpacity)
            return;
        m_dotOpacity.reset();
        if (m_pulseTimer)
            m_pulseTimer->stop();
        pushIcon();
        return;
    }
    if (m_dotOpacity)
        return; // an existing dot keeps its pulse
    m_dotOpacity = 1.0;
    m_pulseStep = 0;
    if (!m_pulseTimer) {
        m_pulseTimer = new QTimer(this);
        m_pulseTimer->setSingleShot(true);
        m_pulseTimer->setInterval(m_deps.pulseHalf);
        connect(m_pulseTimer, &QTimer::timeout, this, &StatusItemController::pulseStep);
    }
    m_pulseTimer->start();
    pushIcon();
}

void StatusItemController::pulseStep()
{
    // Five pulses: the dot fades to a quarter and back, then stays at full opacity.
    if (!m_dotOpacity)
        return;
    ++m_pulseStep;
    m_dotOpacity = m_pulseStep % 2 == 1 ? 0.25 : 1.0;
    pushIcon();
    if (m_pulseStep < 2 * pulseCount)
        m_pulseTimer->start();
}

std::optional<QRect> StatusItemController::anchorFor(const std::optional<QPoint> &hint)
{
    if (m_tray == Tray::none)
        return std::nullopt;
    if (m_tray == Tray::x11 && m_x11) {
        const QRect icon = m_x11->geometry();
        if (icon.isValid() && !icon.isEmpty())
            return icon;
    }
    const std::vector<PopupPlacement::Screen> screens = PopupHost::screens();
    const std::optional<QPoint> pointer = m_deps.pointer();
    // A click on the item: where the host says, or the pointer that clicked.
    if (hint) {
        if (const auto point = PopupPlacement::anchorPoint(hint, pointer, screens)) {
            m_lastAnchor = QRect(*point, QSize(1, 1));
            return m_lastAnchor;
        }
    }
    // An opening without a click (a second start, the menu, an alert): where
    // the item was last clicked, else the panel of the pointer's screen.
    if (m_lastAnchor)
        return m_lastAnchor;
    if (pointer)
        return PopupPlacement::panelAnchor(*pointer, screens);
    return std::nullopt;
}

PopupHost::Mode StatusItemController::popupMode() const
{
    return m_tray == Tray::none ? PopupHost::Mode::window : PopupHost::Mode::popup;
}

PopupHost &StatusItemController::ensurePopup()
{
    if (m_popup)
        return *m_popup;
    m_popup = std::make_unique<PopupHost>(m_deps.root(m_model), popupMode());
    m_popup->setAccessibleName(productName);
    connect(m_popup.get(), &PopupHost::closed, this, &StatusItemController::popupClosed);
    // The tray menu's keys work inside the popup too, unless the root view
    // carries them itself (two actions on one key would both stay silent).
    const QList<QAction *> rootKeys = m_popup->root()->actions();
    const auto rootCarries = [&rootKeys](const QKeySequence &keys) {
        return std::any_of(rootKeys.begin(), rootKeys.end(), [&keys](QAction *a) { return a->shortcut() == keys; });
    };
    const QKeySequence settingsKeys(Qt::CTRL | Qt::Key_Comma);
    if (!rootCarries(settingsKeys)) {
        auto *settings = new QAction(m_popup.get());
        settings->setShortcut(settingsKeys);
        connect(settings, &QAction::triggered, this, &StatusItemController::settingsRequested);
        m_popup->addAction(settings);
    }
    const QKeySequence quitKeys(Qt::CTRL | Qt::Key_Q);
    if (!rootCarries(quitKeys)) {
        auto *quit = new QAction(m_popup.get());
        quit->setShortcut(quitKeys);
        connect(quit, &QAction::triggered, this, &StatusItemController::quitRequested);
        m_popup->addAction(quit);
    }
    return *m_popup;
}

void StatusItemController::show(const std::optional<QPoint> &hint)
{
    m_releaseTimer->stop();
    PopupHost &popup = ensurePopup();
    if (popup.isVisible())
        return;
    popup.open(anchorFor(hint));
    // The panel's tooltip would stay over the popup's header.
    pushTitle();
    m_model.markBriefSeen();
}

void StatusItemController::togglePopover(const std::optional<QPoint> &hint)
{
    if (isPopoverShown()) {
        closePopover();
        return;
    }
    // A press on the icon closes the open popup before the panel sends its
    // click (as a press anywhere outside it does); some panels then send the
    // click, which must not open it again.
    if (m_pressClosedPopupAt && m_deps.monotonicNow() - *m_pressClosedPopupAt < closingClick)
        return;
    show(hint);
}

void StatusItemController::closePopover()
{
    if (m_popup && m_popup->isVisible())
        m_popup->close();
}

bool StatusItemController::isPopoverShown() const
{
    return m_popup && m_popup->isVisible();
}

void StatusItemController::popupClosed()
{
    // Closed by a press (outside it, maybe on the icon), not by a key or a command.
    const bool pressed = m_deps.mouseButtonDown ? m_deps.mouseButtonDown()
                                                : QGuiApplication::mouseButtons() != Qt::NoButton;
    if (pressed)
        m_pressClosedPopupAt = m_deps.monotonicNow();
    else
        m_pressClosedPopupAt.reset();
    pushTitle();
    Feedback::setScreen(QStringLiteral("closed"), {});
    m_model.showDay(0, false);
    m_releaseTimer->start();
}

void StatusItemController::releasePopup()
{
    if (!m_popup || m_popup->isVisible())
        return;
    // The views' ending saves what they hold: an open note's text reaches the
    // model (and its journal) as it does when the app quits; the search's
    // text and the unfolded meeting live in the model and the view state,
    // which outlive the views.
    m_popup.reset();
    // The images drawn for the popup (its window's icon, the symbols and the
    // style's pieces) are drawn again when it next opens.
    QPixmapCache::clear();
    FreedMemory::releaseNow();
}
