#include "Views/Popover/ConnectGoogleView.h"

#include "App/AppModel.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Support/OAuthConfig.h"
#include "Support/UserDefaults.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/WrappingPolicy.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel *connectLabel(qreal size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size, weight));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setSizePolicy(wrappingPolicy(QSizePolicy::Preferred, QSizePolicy::Minimum));
    return label;
}

void tint(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

ConnectGoogleView::ConnectGoogleView(QWidget *parent)
    : QWidget(parent), m_symbol(new Glyph(u"calendar.badge.clock"_symbol, 34, QFont::Light, this)),
      m_headline(connectLabel(15, QFont::DemiBold, this)), m_explanation(connectLabel(12, QFont::Normal, this)),
      m_warning(connectLabel(11, QFont::Normal, this)), m_setup(connectLabel(11, QFont::Normal, this)),
      m_spinner(new MiniSpinner(16, this)),
      m_finish(connectLabel(12, QFont::Normal, this)), m_hint(connectLabel(11, QFont::Normal, this)),
      m_cancel(new PillButton(QString(), u"xmark"_symbol, PillButton::Style::subtle(), std::nullopt, {}, this)),
      m_signIn(new PillButton(QString(), u"person.crop.circle.fill"_symbol,
                              PillButton::Style::filled(Theme::shared().color(Theme::Color::accent)), std::nullopt, {},
                              this)),
      m_error(connectLabel(11, QFont::Normal, this))
{
    setObjectName(QStringLiteral("connectGoogle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(m_headline);
    column->addWidget(m_explanation);
    column->addWidget(m_warning);
    column->addWidget(m_setup);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_finish);
    column->addWidget(m_hint);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    column->addWidget(m_signIn, 0, Qt::AlignHCenter);
    column->addWidget(m_error);
    m_setup->setObjectName(QStringLiteral("googleSetupHint"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The key and the file's path are there to be copied.
    m_setup->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(m_signIn, &QAbstractButton::clicked, this, &ConnectGoogleView::signInRequested);
    connect(m_cancel, &QAbstractButton::clicked, this, &ConnectGoogleView::cancelRequested);
    connect(&Theme::shared(), &Theme::changed, this, &ConnectGoogleView::applyTheme);
    retranslate();
    applyTheme();
    apply();
}

ConnectGoogleView::ConnectGoogleView(AppModel &model, std::function<bool()> configured, QWidget *parent)
    : ConnectGoogleView(parent)
{
    if (!configured)
        configured = [] { return OAuthConfig::googleClientID().has_value(); };
    AppModel *source = &model;
    connect(this, &ConnectGoogleView::signInRequested, source, &AppModel::signInWithGoogle);
    connect(this, &ConnectGoogleView::cancelRequested, source, &AppModel::cancelGoogleSignIn);
    const auto follow = [this, source, configured] {
        setState({ConnectGoogleContent::action(configured(), source->isGoogleSigningIn()), source->errorMessage()});
    };
    connect(source, &AppModel::isGoogleSigningInChanged, this, follow);
    connect(source, &AppModel::errorMessageChanged, this, follow);
    // The configuration can change under the screen; it is read again whenever it is shown.
    connect(source, &AppModel::isGoogleSignedInChanged, this, follow);
    m_follow = follow;
    follow();
}

void ConnectGoogleView::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    apply();
}

void ConnectGoogleView::apply()
{
    using Action = ConnectGoogleContent::Action;
    const Action action = m_state.action;
    m_warning->setVisible(action == Action::notConfigured);
    m_setup->setVisible(action == Action::notConfigured);
    m_spinner->setVisible(action == Action::signingIn);
    m_finish->setVisible(action == Action::signingIn);
    m_hint->setVisible(action == Action::signingIn);
    m_cancel->setVisible(action == Action::signingIn);
    m_signIn->setVisible(action == Action::ready);
    m_error->setText(m_state.error.value_or(QString()));
    m_error->setVisible(m_state.error.has_value());
    updateGeometry();
}

void ConnectGoogleView::showEvent(QShowEvent *event)
{
    if (m_follow)
        m_follow();
    QWidget::showEvent(event);
}

void ConnectGoogleView::retranslate()
{
    m_headline->setText(tr("Connect Google Calendar"));
    m_explanation->setText(tr("See today's meetings, get a chime before each one, and walk in with a prep note from "
                              "related email and Slack."));
    m_warning->setText(tr("Google sign-in isn't set up in this build."));
    m_setup->setText(ConnectGoogleContent::setupHint(UserDefaults::sharedFilePath(), QDir::homePath()));
    m_finish->setText(tr("Finish signing in in your browser…"));
    m_hint->setText(tr("If Google says it hasn't verified this app, click Advanced → Go to Quorvanta."));
    m_cancel->setText(tr("Cancel"));
    m_cancel->setAccessibleName(tr("Cancel"));
    m_signIn->setText(tr("Sign in with Google"));
    m_signIn->setAccessibleName(tr("Sign in with Google"));
    m_spinner->setAccessibleName(tr("Signing in"));
    m_cancel->updateGeometry();
    m_signIn->updateGeometry();
}

void ConnectGoogleView::applyTheme()
{
    const Theme &theme = Theme::shared();
    m_symbol->setColor(theme.color(Theme::Color::accent));
    tint(m_headline, theme.color(Theme::Color::label));
    tint(m_explanation, theme.color(Theme::Color::secondaryLabel));
    tint(m_finish, theme.color(Theme::Color::secondaryLabel));
    tint(m_hint, theme.color(Theme::Color::secondaryLabel));
    tint(m_warning, Tone::warning());
    tint(m_setup, theme.color(Theme::Color::secondaryLabel));
    tint(m_error, Tone::error());
}

void ConnectGoogleView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
